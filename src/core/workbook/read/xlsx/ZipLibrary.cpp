// SPDX-License-Identifier: GPL-3.0-or-later
#include "workbook/read/xlsx/ZipLibrary.h"

#include <dlfcn.h>

#include <string>

#include "model/Error.h"

namespace brovik::workbook::read::xlsx {
namespace {

// Loads libzip on demand and defines the zip_* functions as forwarders into it. The first call of
// a forwarder asks zipFunction for its address, which in turn makes zipLibrary load the library if
// that has not happened yet; later calls go straight through the stored pointer. A missing library
// or function therefore surfaces as an Error from whichever zip_* call needs it first. The handle
// is never closed, so the stored pointers stay valid.
void* zipLibrary() {
    // Initialising a local static is thread-safe and happens once. If the lambda throws, the
    // static stays uninitialised and the next call tries to load again.
    static void* const handle = [] {
        void* h = ::dlopen(BROVIK_LIBZIP_SONAME, RTLD_NOW | RTLD_LOCAL);
        if (!h) {
            // dlerror clears its message when read and may return null, so it is called once and
            // its result kept.
            const char* why = ::dlerror();
            throw Error(std::string("Workbooks cannot be read: the library " BROVIK_LIBZIP_SONAME
                                    " could not be loaded (") +
                        (why ? why : "unknown cause") + ").");
        }
        return h;
    }();
    return handle;
}

// Function is a function type, so the result has exactly the signature declared in <zip.h>: for
// zip_fclose it is int (*)(zip_file_t*).
template <typename Function>
Function* zipFunction(const char* name) {
    // The lookup names the library's handle, since a search of the whole program could find the
    // forwarder of the same name.
    void* f = ::dlsym(zipLibrary(), name);
    if (!f) throw Error(std::string("Workbooks cannot be read: " BROVIK_LIBZIP_SONAME " has no ") + name + ".");
    return reinterpret_cast<Function*>(f);
}

}  // namespace
}  // namespace brovik::workbook::read::xlsx

// Each forwarder finds its function once, on its first call.
#define BROVIK_ZIP_FORWARD(result, name, parameters, arguments)                                          \
    result name parameters {                                                                             \
        static auto* const function = brovik::workbook::read::xlsx::zipFunction<decltype(name)>(#name);                       \
        return function arguments;                                                                       \
    }

extern "C" {
// C linkage makes these definitions match the declarations in <zip.h>, and a differing signature
// does not compile. A further libzip function needs its own line here before it can be called this
// way.
BROVIK_ZIP_FORWARD(void, zip_error_init, (zip_error_t * error), (error))
BROVIK_ZIP_FORWARD(void, zip_error_fini, (zip_error_t * error), (error))
BROVIK_ZIP_FORWARD(int, zip_error_code_zip, (const zip_error_t* error), (error))
BROVIK_ZIP_FORWARD(zip_source_t*, zip_source_file_create,
                   (const char* name, zip_uint64_t start, zip_int64_t length, zip_error_t* error),
                   (name, start, length, error))
BROVIK_ZIP_FORWARD(zip_source_t*, zip_source_buffer_create,
                   (const void* data, zip_uint64_t size, int freep, zip_error_t* error), (data, size, freep, error))
BROVIK_ZIP_FORWARD(void, zip_source_free, (zip_source_t * source), (source))
BROVIK_ZIP_FORWARD(zip_t*, zip_open_from_source, (zip_source_t * source, int flags, zip_error_t* error),
                   (source, flags, error))
BROVIK_ZIP_FORWARD(void, zip_discard, (zip_t * archive), (archive))
BROVIK_ZIP_FORWARD(zip_int64_t, zip_get_num_entries, (zip_t * archive, zip_flags_t flags), (archive, flags))
BROVIK_ZIP_FORWARD(zip_int64_t, zip_name_locate, (zip_t * archive, const char* name, zip_flags_t flags),
                   (archive, name, flags))
BROVIK_ZIP_FORWARD(void, zip_stat_init, (zip_stat_t * stat), (stat))
BROVIK_ZIP_FORWARD(int, zip_stat_index, (zip_t * archive, zip_uint64_t index, zip_flags_t flags, zip_stat_t* stat),
                   (archive, index, flags, stat))
BROVIK_ZIP_FORWARD(zip_file_t*, zip_fopen_index, (zip_t * archive, zip_uint64_t index, zip_flags_t flags),
                   (archive, index, flags))
BROVIK_ZIP_FORWARD(zip_int64_t, zip_fread, (zip_file_t * file, void* buffer, zip_uint64_t size),
                   (file, buffer, size))
BROVIK_ZIP_FORWARD(int, zip_fclose, (zip_file_t * file), (file))
}
