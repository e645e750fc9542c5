#pragma once
// The dispatcher of brovik-cli. Each subcommand lives in its own file and
// registers itself with BROVIK_CLI_COMMAND; failures are thrown and turned
// into one line on stderr with exit status 1 (CliFailure) or 2 (CliUsageError).

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/TagPath.h"
#include "model/Value.h"

namespace brovik::cli {

struct CliFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};
struct CliUsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

using CommandFn = int (*)(const std::vector<std::string>& args);

struct Command {
    std::string name;
    std::string usage;
    CommandFn run;
};

std::vector<Command>& registry();

struct CommandRegistrar {
    CommandRegistrar(const char* name, const char* usage, CommandFn fn) {
        registry().push_back(Command{name, usage, fn});
    }
};

#define BROVIK_CLI_COMMAND(ident, name, usage, fn) \
    static ::brovik::cli::CommandRegistrar brovikCliRegistrar_##ident(name, usage, fn)

// Options of the form "--key value" and positional arguments, in order.
struct ParsedArgs {
    std::map<std::string, std::string> options;
    std::vector<std::string> positional;
    std::optional<std::string> option(const std::string& key) const;
    std::string required(const std::string& key) const;  // CliUsageError when absent
};
// valueOptions are the option names that take a value; anything else starting
// with "--" is a usage error.
ParsedArgs parseArgs(const std::vector<std::string>& args, const std::vector<std::string>& valueOptions);

// A node path: "Processed Data/Run/Family/Fan" or a JSON array of the keys.
TagPath parseNodePath(const std::string& text);

// Reads a whole file; CliFailure when it cannot be read.
std::string readTextFile(const std::string& path);
// Reads a JSON file into a value; CliFailure with the reason.
Value readJsonFile(const std::string& path);
// Reads all of standard input.
std::string readStdin();
// Reads standard input as one JSON record; CliFailure with the reason.
Value readJsonStdin();

// Loads a project; CliFailure "FILE: cause" (the line the window shows too).
Value loadProjectOrFail(const std::string& path);
// Saves a project; CliFailure naming the file.
void saveProjectOrFail(const Value& root, const std::string& path);

// Writes JSON and a newline to stdout.
void printJson(const Value& value);

}  // namespace brovik::cli
