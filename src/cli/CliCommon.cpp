// SPDX-License-Identifier: GPL-3.0-or-later
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <sstream>

#include "Cli.h"
#include "files/FileAccess.h"
#include "text/Json.h"
#include "project/ProjectFile.h"

namespace brovik::cli {

// Holds what the subcommands share: the registries of commands and help, the parsing of options
// and node paths, and the reading and writing of files, projects and standard streams. Errors of
// the JSON parser, the file reader and the project store are turned into CliFailure or
// CliUsageError, and that type decides the exit status. Both registries are local statics built on
// first use, so registrars that run during static initialisation find them ready in whatever order
// they come. Standard input can be taken once per run, which readStdin() enforces for its callers.
std::vector<Command>& registry() {
    static std::vector<Command> commands;
    return commands;
}

std::map<std::string, CommandHelp>& helpRegistry() {
    static std::map<std::string, CommandHelp> help;
    return help;
}

// The usage line wrapped before 80 columns, continued under the command;
// an optional part in brackets stays on one line.
std::string wrappedUsage(const Command& command) {
    // The usage is cut at spaces outside brackets: "a [--b C] d" gives "a", "[--b C]" and "d".
    std::vector<std::string> parts;
    int depth = 0;
    for (char c : command.usage) {
        if (c == ' ' && depth == 0) {
            parts.emplace_back();
            continue;
        }
        if (parts.empty()) parts.emplace_back();
        if (c == '[') ++depth;
        // The test keeps a stray "]" from making the depth negative, after which no space would
        // split any more.
        if (c == ']' && depth > 0) --depth;
        parts.back() += c;
    }
    const std::string lead = "usage: brovik-cli ";
    // Continuation lines start below the first argument: for "catalog" that is 18 + 7 + 1 = 26
    // spaces.
    const std::string indent(lead.size() + command.name.size() + 1, ' ');
    std::string text = lead;
    std::size_t column = lead.size();
    for (const auto& part : parts) {
        // Two spaces in a row leave an empty part, which would add a space of its own.
        if (part.empty()) continue;
        // Breaks before a part that would pass column 79. At or before the indent there is no
        // break, so a part too long for any line is written as it is instead of leaving a blank
        // line above it.
        if (column > indent.size() && column + 1 + part.size() > 79) {
            text += "\n" + indent;
            column = indent.size();
        } else if (column > lead.size()) {
            text += ' ';
            ++column;
        }
        text += part;
        column += part.size();
    }
    return text + "\n";
}

std::string commandHelpText(const Command& command) {
    std::string text = wrappedUsage(command);
    auto it = helpRegistry().find(command.name);
    if (it != helpRegistry().end() && !it->second.details.empty()) text += "\n" + it->second.details;
    // back() is valid here because wrappedUsage() ends its text with a newline.
    if (text.back() != '\n') text += '\n';
    return text;
}

std::optional<std::string> ParsedArgs::option(const std::string& key) const {
    auto it = options.find(key);
    if (it == options.end()) return std::nullopt;
    return it->second;
}

std::string ParsedArgs::required(const std::string& key) const {
    auto v = option(key);
    if (!v) throw CliUsageError("missing option --" + key);
    return *v;
}

bool ParsedArgs::flag(const std::string& key) const {
    return std::find(flags.begin(), flags.end(), key) != flags.end();
}

ParsedArgs parseArgs(const std::vector<std::string>& args, const std::vector<std::string>& valueOptions,
                     const std::vector<std::string>& flagOptions) {
    const auto listed = [](const std::vector<std::string>& names, const std::string& key) {
        return std::find(names.begin(), names.end(), key) != names.end();
    };
    ParsedArgs out;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--") {
            // Everything after it is an argument, even a file named "-lab.xlsx".
            out.positional.insert(out.positional.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
            break;
        }
        // Only two leading dashes make an option, so "-" (standard input) and "-x" are positional.
        if (a.rfind("--", 0) != 0 || a.size() == 2) {
            out.positional.push_back(a);
            continue;
        }
        std::string key = a.substr(2);
        std::optional<std::string> value;
        // Cuts at the first "=": "--out=a=b" is key "out" with value "a=b", and "--out=" gives an
        // empty value, which still counts as one.
        if (auto eq = key.find('='); eq != std::string::npos) {
            value = key.substr(eq + 1);
            key.resize(eq);
        }
        if (listed(flagOptions, key)) {
            if (value) throw CliUsageError("option --" + key + " takes no value");
            if (out.flag(key)) throw CliUsageError("option --" + key + " is given twice");
            out.flags.push_back(key);
            continue;
        }
        if (!listed(valueOptions, key)) throw CliUsageError("unknown option --" + key);
        if (!value) {
            if (i + 1 >= args.size()) throw CliUsageError("option --" + key + " needs a value");
            // The next argument is taken as the value whatever it looks like, even with leading
            // dashes; ++i keeps the loop from reading it again.
            value = args[++i];
        }
        // emplace() leaves an existing key alone and reports false, which is how a repeated option
        // is noticed.
        if (!out.options.emplace(key, *value).second) throw CliUsageError("option --" + key + " is given twice");
    }
    return out;
}

TagPath parseNodePath(const std::string& text) {
    std::vector<std::string> keys;
    // The JSON form allows keys that contain a "/", which the plain form would split.
    if (!text.empty() && text.front() == '[') {
        Value v;
        try {
            v = parseJson(text);
        } catch (const JsonError& e) {
            throw CliUsageError(std::string("node path: ") + e.what());
        }
        // A text that starts with "[" and parses is an array, so asList() fits.
        for (const auto& k : v.asList()) {
            if (!k.isText()) throw CliUsageError("node path: every key must be a text");
            keys.push_back(k.asText());
        }
    } else {
        std::size_t start = 0;
        for (;;) {
            auto slash = text.find('/', start);
            // "a/b" gives "a" and "b". Empty keys after the first are kept, so "a/" gives "a" and
            // an empty key.
            keys.push_back(text.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
            if (slash == std::string::npos) break;
            start = slash + 1;
        }
    }
    // An empty text arrives here as one empty key, and "[]" as no key at all; both are refused.
    if (keys.empty() || keys.front().empty()) throw CliUsageError("node path is empty");
    return tagPathFromRootKeys(keys);
}

std::string readTextFile(const std::string& path) {
    // A regular file of bounded size only: a FIFO or a device named as an
    // argument file would block or never end.
    try {
        return readRegularFile(path, kMaxArgumentFileBytes);
    } catch (const FileReadError& e) {
        throw CliFailure(openErrorLine(path, e.what()));
    }
}

Value readJsonFile(const std::string& path) {
    std::string text = path == "-" ? readStdin() : readTextFile(path);
    try {
        return parseJson(text);
    } catch (const JsonError& e) {
        throw CliFailure("\"" + path + "\" is not valid JSON: " + e.what());
    }
}

std::string readStdin() {
    // A second reader would find it drained: say so instead of reading nothing.
    static bool taken = false;
    if (taken) throw CliUsageError("only one input can be - (standard input)");
    // Set before reading, so a second request is refused even when the first found no input.
    taken = true;
    std::ostringstream ss;
    // With empty input this sets only the fail bit of ss, and the result is an empty text.
    ss << std::cin.rdbuf();
    return ss.str();
}

Value readJsonStdin() {
    try {
        return parseJson(readStdin());
    } catch (const JsonError& e) {
        throw CliFailure(std::string("cannot read the input record: ") + e.what());
    }
}

Value loadProjectOrFail(const std::string& path) {
    try {
        if (path == "-") return decodeProject(readStdin());
        return loadProject(path);
    } catch (const ProjectFileError& e) {
        throw CliFailure(openErrorLine(path == "-" ? "standard input" : path, e.what()));
    }
}

std::string projectToSave(const ParsedArgs& args) {
    std::string path = args.required("project");
    // Saving needs a file to write back to, which standard input cannot offer.
    if (path == "-") throw CliUsageError("--project: this command saves the project, so it needs a file, not -");
    return path;
}

void writeStdout(std::string_view bytes) {
    // The flush belongs to the check: output is buffered, so a full disk may show only when the
    // bytes leave the buffer.
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0)
        throw CliFailure(std::string("Cannot write to standard output: ") + std::strerror(errno) + ".");
}

void saveProjectOrFail(const Value& root, const std::string& path) {
    try {
        saveProject(root, path);
    } catch (const ProjectFileError& e) {
        throw CliFailure(e.what());
    }
}

void printJson(const Value& value) {
    std::string text = toJson(value);
    text += '\n';
    std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
    std::cout.flush();
}

ProgressLine::ProgressLine(std::string what, bool quiet)
    : what_(std::move(what)), active_(!quiet && ::isatty(STDERR_FILENO)) {}

ProgressLine::~ProgressLine() {
    // Returns to the start of the line and erases it, so the next message starts on a clean line.
    // Nothing is sent when no progress was shown.
    if (shown_) std::fputs("\r\033[K", stderr);
}

void ProgressLine::operator()(std::size_t done, std::size_t total) {
    if (!active_) return;
    // "\r" without a newline makes each call overwrite the previous count.
    std::fprintf(stderr, "\r%s %zu/%zu", what_.c_str(), done, total);
    std::fflush(stderr);
    shown_ = true;
}

}  // namespace brovik::cli
