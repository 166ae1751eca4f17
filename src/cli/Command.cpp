/*
 * Dispatches a command line to a subcommand and provides the argument parsing and usage messages
 * for subcommands. RunCli handles the program's own help and version first, then looks up the
 * first word in the table from Commands() and answers a help request before the command sees its
 * arguments. The remaining arguments are decoded and handed to the command's Run, whose result
 * becomes the exit code. Help that was asked for goes to the output stream, while messages about a
 * wrong command line go to the error stream.
 */
#include "cli/Command.h"

#include "cli/Json.h"

#include <algorithm>

#ifndef PELMATIC_VERSION
#define PELMATIC_VERSION "0.0.0"
#endif

namespace pelmatic::cli {

const Command* FindCommand(std::string_view name)
{
    for (const Command* command : Commands()) {
        if (command->Name == name)
            return command;
    }
    return nullptr;
}

// The views stored in out point into the caller's argument text, so that text must outlive out.
// After an error, out keeps what was cut before it.
std::string ParseArgs(std::span<const std::string_view> args, std::span<const OptionSpec> specs, ParsedArgs& out)
{
    for (std::size_t k = 0; k < args.size(); ++k) {
        const std::string_view arg = args[k];
        if (arg == "--") {
            out.Positionals.insert(out.Positionals.end(), args.begin() + static_cast<std::ptrdiff_t>(k + 1),
                                   args.end());
            break;
        }
        // A lone "-" and an empty argument count as positional.
        if (arg.size() < 2 || arg[0] != '-') {
            out.Positionals.push_back(arg);
            continue;
        }
        // Without "=" find gives npos, and substr keeps the whole argument. "--class=B" splits
        // into "--class" and "B"; only the first "=" cuts, so a value may contain more of them.
        const std::size_t equals = arg.find('=');
        const std::string_view name = arg.substr(0, equals);
        const auto option = std::find_if(specs.begin(), specs.end(), [&](const OptionSpec& s) { return s.Name == name; });
        if (option == specs.end())
            return "неизвестный параметр " + std::string(name);
        if (!option->TakesValue) {
            if (equals != std::string_view::npos)
                return "параметр " + std::string(name) + " пишется без значения";
            out.Options.emplace_back(name, std::string_view{});
        } else if (equals != std::string_view::npos) {
            out.Options.emplace_back(name, arg.substr(equals + 1));
        } else if (k + 1 < args.size()) {
            // The next argument is taken as the value whatever it looks like, even "--" or another
            // option, and ++k keeps the loop from reading it again.
            out.Options.emplace_back(name, args[++k]);
        } else {
            return "после параметра " + std::string(name) + " нужно значение";
        }
    }
    return {};
}

int ReportUsageError(const Command& command, std::string_view error, CommandIo& io)
{
    // The help's first line shows the command's form after "usage: ".
    std::string_view form = std::string_view(command.Help).substr(0, std::string_view(command.Help).find('\n'));
    if (form.starts_with("usage: "))
        form.remove_prefix(7);
    io.err << "pelmatic-cli " << command.Name << ": " << error << '\n'
           << "Вызов: " << form << '\n'
           << "Подробнее: pelmatic-cli " << command.Name << " --help\n";
    return ExitUsage;
}

namespace {

void printOverview(std::ostream& out)
{
    out << "usage: pelmatic-cli COMMAND [OPTIONS] ...\n"
           "       pelmatic-cli --help | --version\n"
           "\n"
           "Reads archive files (*.IM2) of the power-quality meter.\n"
           "\n"
           "Commands:\n";
    for (const Command* command : Commands()) {
        out << "  " << command->Name;
        for (std::size_t pad = command->Name.size(); pad < 10; ++pad)
            out << ' ';
        out << command->Summary << '\n';
    }
    out << "\nRun 'pelmatic-cli COMMAND --help' for a command's options.\n"
           "Exit codes: 0 success, 1 a file or record failed, 2 a usage error.\n";
}

bool asksForHelp(std::span<const std::string_view> args)
{
    for (const std::string_view arg : args) {
        // Words after "--" are positional, so "evaluate -- --help" goes on to the command.
        if (arg == "--")
            return false;
        if (arg == "--help" || arg == "-h")
            return true;
    }
    return false;
}

} // namespace

int RunCli(std::span<const std::string_view> args, CommandIo& io)
{
    if (args.empty()) {
        printOverview(io.err);
        return ExitUsage;
    }
    const std::string_view first = args[0];
    if (first == "--help" || first == "-h" || first == "help") {
        if (args.size() > 1 && first == "help") {
            if (const Command* command = FindCommand(args[1])) {
                io.out << command->Help;
                return ExitSuccess;
            }
            io.err << "pelmatic-cli: неизвестная команда " << args[1] << '\n';
            return ExitUsage;
        }
        printOverview(io.out);
        return ExitSuccess;
    }
    if (first == "--version") {
        io.out << "pelmatic-cli " << PELMATIC_VERSION << '\n';
        return ExitSuccess;
    }
    const Command* command = FindCommand(first);
    if (command == nullptr) {
        io.err << "pelmatic-cli: неизвестная команда " << first << "\nСписок команд: pelmatic-cli --help\n";
        return ExitUsage;
    }
    if (asksForHelp(args.subspan(1))) {
        io.out << command->Help;
        return ExitSuccess;
    }
    // A path that JSON output gave byte for byte ("bytes:…") is taken back as the path it names.
    std::vector<std::string> decoded;
    decoded.reserve(args.size() - 1);
    for (const std::string_view arg : args.subspan(1))
        decoded.push_back(PathFromArgument(arg));
    // These views point into decoded, which owns the strings only until Run returns, so a command
    // must copy whatever it keeps longer.
    const std::vector<std::string_view> rest(decoded.begin(), decoded.end());
    return command->Run(rest, io);
}

} // namespace pelmatic::cli
