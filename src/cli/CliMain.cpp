#include <algorithm>
#include <exception>
#include <iostream>

#include "Cli.h"

using namespace brovik::cli;

namespace {

void printUsage(std::ostream& out) {
    auto commands = registry();
    std::sort(commands.begin(), commands.end(), [](const Command& a, const Command& b) { return a.name < b.name; });
    out << "usage: brovik-cli COMMAND [ARGS]\n\ncommands:\n";
    for (const auto& c : commands) out << "  brovik-cli " << c.usage << "\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        printUsage(std::cerr);
        return 2;
    }
    std::string name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") {
        printUsage(std::cout);
        return 0;
    }
    std::vector<std::string> args(argv + 2, argv + argc);
    for (const auto& c : registry()) {
        if (c.name != name) continue;
        try {
            return c.run(args);
        } catch (const CliUsageError& e) {
            std::cerr << e.what() << "\nusage: brovik-cli " << c.usage << "\n";
            return 2;
        } catch (const std::exception& e) {
            std::cerr << e.what() << "\n";
            return 1;
        }
    }
    std::cerr << "unknown command \"" << name << "\"\n";
    printUsage(std::cerr);
    return 2;
}
