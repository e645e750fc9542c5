// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// libzip, loaded when a workbook is first opened rather than with every
// program: through it the loader would also map and relocate OpenSSL's
// libcrypto, about 4 ms of each start of brovik-cli and brovik-plot, which
// most commands never need. ZipLibrary.cpp defines the functions the readers
// call under libzip's own names (as <zip.h> declares them) and hands each
// call to the library's function; include this header, not <zip.h>.

#include <zip.h>
