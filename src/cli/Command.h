#ifndef PELMATIC_CLI_COMMAND_H
#define PELMATIC_CLI_COMMAND_H

#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pelmatic::cli {

/// Every file and record was read.
inline constexpr int ExitSuccess = 0;
/// A file or record failed.
inline constexpr int ExitFailure = 1;
/// The command line was wrong.
inline constexpr int ExitUsage = 2;

/// Where a command writes: data to `out`, failures and diagnostics to `err`.
struct CommandIo {
    std::ostream& out;
    std::ostream& err;
};

/// One subcommand of pelmatic-cli.
struct Command {
    /// The word that selects it: `pelmatic-cli NAME ...`.
    std::string_view Name;
    /// One line for the overview of `pelmatic-cli --help`.
    std::string_view Summary;
    /// The text of `pelmatic-cli NAME --help`: the usage line first, then the options.
    std::string_view Help;
    /// Runs the command on its arguments (without the program and command names; never "--help")
    /// and returns the exit code.
    int (*Run)(std::span<const std::string_view> args, CommandIo& io);
};

/// Returns the subcommands in the order of the overview.
std::span<const Command* const> Commands();

/// Returns the subcommand called `name`, or null.
const Command* FindCommand(std::string_view name);

/// Runs pelmatic-cli on its arguments (without the program name) and returns the exit code.
int RunCli(std::span<const std::string_view> args, CommandIo& io);

/// An option a command accepts: `--name` alone, or `--name VALUE` / `--name=VALUE`.
struct OptionSpec {
    std::string_view Name;
    bool TakesValue = false;
};

/// A command line cut into options (in the order given) and positional arguments.
struct ParsedArgs {
    std::vector<std::pair<std::string_view, std::string_view>> Options;
    std::vector<std::string_view> Positionals;
};

/// Cuts `args` by `specs`; everything after "--" is positional. Returns an error text or "".
std::string ParseArgs(std::span<const std::string_view> args, std::span<const OptionSpec> specs, ParsedArgs& out);

/// Prints a usage error for `command` and returns ExitUsage.
int ReportUsageError(const Command& command, std::string_view error, CommandIo& io);

} // namespace pelmatic::cli

#endif
