// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <exception>
#include <iomanip>
#include <iostream>

#include "BuildVersions.h"
#include "Cli.h"
#include "memory/MemoryPolicy.h"

using namespace brovik::cli;

namespace {

// Runs the command line program: the first argument picks a subcommand, requests for help and
// version are answered here, and the rest goes to the command's own function. Commands and their
// help texts come from registries filled by static registrars. Errors thrown by a command end in
// main(), which prints them on stderr and turns them into an exit status: 2 for wrong usage, 1 for
// other failures. Otherwise the command's return value is the status.
std::vector<Command> sortedCommands() {
    // Sorts a copy: registration order depends on how the program was linked, and the registry
    // itself stays as it is.
    auto commands = registry();
    std::sort(commands.begin(), commands.end(), [](const Command& a, const Command& b) { return a.name < b.name; });
    return commands;
}

void printUsage(std::ostream& out) {
    out << "usage: brovik-cli COMMAND [ARGS]\n"
           "       brovik-cli help [COMMAND]\n"
           "       brovik-cli --version\n"
           "\n"
           "Batch use of Brovik's engine: import lab workbooks into a project, run\n"
           "interpolations, write catalogs, workbooks and plots, and probe the\n"
           "engine's range texts, curve fits and iso-lines from scripts.\n"
           "\n"
           "commands:\n";
    for (const auto& c : sortedCommands()) {
        auto help = helpRegistry().find(c.name);
        // setw() holds for the name alone, so the summary after it is not padded.
        out << "  " << std::left << std::setw(14) << c.name;
        if (help != helpRegistry().end()) out << help->second.summary;
        out << "\n";
    }
    out << "\n"
           "Run \"brovik-cli help COMMAND\" (or \"brovik-cli COMMAND -h\") for a\n"
           "command's arguments. \"--\" ends a command's options; an option given\n"
           "twice is refused. A file name \"-\" reads standard input or writes\n"
           "standard output. JSON files hold only the keys of their record: an\n"
           "unknown key or choice is refused, naming the nearest known one.\n"
           "Failures print one line on stderr and exit with 1; wrong arguments\n"
           "print the usage on stderr and exit with 2.\n";
}

void printVersion() {
    std::cout << "brovik-cli " << brovik::kBrovikVersion << "\n" << brovik::builtWithLine() << "\n";
}

// The pointer leads into the registry's vector and stays valid as long as no further command is
// registered. An unknown name gives null.
const Command* findCommand(const std::string& name) {
    for (const auto& c : registry())
        if (c.name == name) return &c;
    return nullptr;
}

// Returns the exit status for main(). A name with a leading dash is reported as an option, since
// that is what the user meant to type.
int unknownCommand(const std::string& name) {
    std::cerr << (name.rfind("-", 0) == 0 ? "unknown option " + name : "unknown command \"" + name + "\"") << "\n";
    printUsage(std::cerr);
    return 2;
}

// "--help" or "-h" asks for the command's help wherever it stands before a
// "--" (after which everything is taken as it is).
bool asksForHelp(const std::vector<std::string>& args) {
    for (const auto& a : args) {
        if (a == "--") return false;
        if (a == "--help" || a == "-h") return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    // A call without a command is an error, so the usage goes to stderr with status 2; help that
    // was asked for goes to stdout with status 0.
    if (argc < 2) {
        printUsage(std::cerr);
        return 2;
    }
    const std::string name = argv[1];
    // With only a command name both pointers are equal and args is empty.
    std::vector<std::string> args(argv + 2, argv + argc);
    if (name == "--help" || name == "-h" || (name == "help" && args.empty())) {
        printUsage(std::cout);
        return 0;
    }
    if (name == "--version") {
        printVersion();
        return 0;
    }
    if (name == "help") {
        // Null stands for a wrong number of arguments as well as an unknown name; the message
        // below tells them apart by args.size().
        const Command* c = args.size() == 1 ? findCommand(args.front()) : nullptr;
        if (!c) {
            std::cerr << (args.size() == 1 ? "unknown command \"" + args.front() + "\"" : "help takes one command")
                      << "\n";
            printUsage(std::cerr);
            return 2;
        }
        std::cout << commandHelpText(*c);
        return 0;
    }
    const Command* c = findCommand(name);
    if (!c) return unknownCommand(name);
    // Comes before the command runs, so help needs none of the required options.
    if (asksForHelp(args)) {
        std::cout << commandHelpText(*c);
        return 0;
    }
    brovik::useLargeBlockPolicy();  // before a project is read: its arrays are most of what a command holds
    // The handlers go from the special to the general. CliUsageError is an Error too, so behind
    // the Error handler it would end with status 1 and without the usage.
    try {
        return c->run(args);
    } catch (const CliUsageError& e) {
        std::cerr << e.what() << "\n" << wrappedUsage(*c);
        return 2;
    } catch (const brovik::Error& e) {
        std::cerr << e.what() << "\n";
        return 1;
    } catch (const std::exception& e) {
        // Not the engine's own (out of memory, a library's failure): still one line.
        std::cerr << e.what() << "\n";
        return 1;
    }
}
