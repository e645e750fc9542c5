// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The dispatcher of brovik-cli. Each subcommand lives in its own file and
// registers itself with BROVIK_CLI_COMMAND and describes itself with
// BROVIK_CLI_HELP; failures are thrown and turned into one line on stderr with
// exit status 1 (CliFailure) or 2 (CliUsageError, followed by the usage).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/Error.h"
#include "model/TagPath.h"
#include "model/Value.h"

namespace brovik::cli {

struct CliFailure : Error {
    using Error::Error;
};
struct CliUsageError : Error {
    using Error::Error;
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

// What `help COMMAND`, `COMMAND --help` and the man page say of a command
// beyond its usage line: a one-line summary for the command list and the
// details (what it does, its options), plain text of lines under 80 columns.
struct CommandHelp {
    std::string summary;
    std::string details;
};
std::map<std::string, CommandHelp>& helpRegistry();

struct HelpRegistrar {
    HelpRegistrar(const char* name, const char* summary, const char* details) {
        helpRegistry()[name] = CommandHelp{summary, details};
    }
};

#define BROVIK_CLI_HELP(ident, name, summary, details) \
    static ::brovik::cli::HelpRegistrar brovikCliHelp_##ident(name, summary, details)

// "usage: brovik-cli USAGE", wrapped before 80 columns.
std::string wrappedUsage(const Command& command);
// The command's whole help: its usage and details.
std::string commandHelpText(const Command& command);

// Options of the form "--key value", flags ("--json") and positional
// arguments, in order.
struct ParsedArgs {
    std::map<std::string, std::string> options;
    std::vector<std::string> flags;
    std::vector<std::string> positional;
    std::optional<std::string> option(const std::string& key) const;
    std::string required(const std::string& key) const;  // CliUsageError when absent
    bool flag(const std::string& key) const;
};
// valueOptions are the option names that take a value ("--key value" or
// "--key=value"), flagOptions those that stand alone; anything else starting
// with "--" is a usage error, as are a flag given a value and an option given
// twice. "--" ends the options: what follows is positional.
ParsedArgs parseArgs(const std::vector<std::string>& args, const std::vector<std::string>& valueOptions,
                     const std::vector<std::string>& flagOptions = {});

// A node path: "Processed Data/Run/Family/Fan" or a JSON array of the keys.
TagPath parseNodePath(const std::string& text);

// Argument files (options, settings, line settings, import arguments) are
// small records; anything larger is refused before it is read.
inline constexpr std::uint64_t kMaxArgumentFileBytes = std::uint64_t{16} << 20;

// Reads a whole regular file of at most kMaxArgumentFileBytes; CliFailure
// "FILE: cause" when it cannot be read.
std::string readTextFile(const std::string& path);
// Reads a JSON file into a value, "-" from standard input; CliFailure with
// the reason.
Value readJsonFile(const std::string& path);
// Reads all of standard input; CliUsageError when a second input asks for it.
std::string readStdin();
// Reads standard input as one JSON record; CliFailure with the reason.
Value readJsonStdin();

// Loads a project ("-": from standard input); CliFailure "FILE: cause" (the
// line the window shows too).
Value loadProjectOrFail(const std::string& path);
// The --project of a command that saves it: a file, never "-".
std::string projectToSave(const ParsedArgs& args);
// Writes bytes to standard output; CliFailure when they cannot be written.
void writeStdout(std::string_view bytes);

// Hands `command` and its arguments unchanged to brovik-plot, the drawing
// program next to brovik-cli, and becomes it (same process, streams and exit
// status); `what` names what needs it ("plots") when it cannot be found.
// Returns only by throwing CliFailure.
int execDrawingProgram(const std::string& command, const std::vector<std::string>& args, const char* what);
// Saves a project; CliFailure naming the file.
void saveProjectOrFail(const Value& root, const std::string& path);

// Writes JSON and a newline to stdout.
void printJson(const Value& value);

// A progress counter on one line of stderr, shown only when stderr is a
// terminal (scripts reading stderr see only messages) and not when quiet;
// the line is wiped when the object goes.
class ProgressLine {
public:
    ProgressLine(std::string what, bool quiet);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;
    // (items done, all items), as the engine's progress callbacks give them.
    void operator()(std::size_t done, std::size_t total);

private:
    std::string what_;
    bool shown_ = false;
    bool active_;
};

}  // namespace brovik::cli
