#ifndef PELMATIC_TESTS_SUPPORT_CLIRUN_H
#define PELMATIC_TESTS_SUPPORT_CLIRUN_H

#include "cli/Command.h"

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace pelmatic::testsupport {

/// What a pelmatic-cli command gave: its exit code and what it wrote to each stream.
struct CliRun {
    int code = 0;
    std::string out;
    std::string err;
};

/// Runs pelmatic-cli in process with `args` (the command first), its streams kept.
inline CliRun RunCommand(const std::vector<std::string>& args)
{
    const std::vector<std::string_view> views(args.begin(), args.end());
    std::ostringstream out, err;
    cli::CommandIo io{out, err};
    const int code = cli::RunCli(views, io);
    return {code, out.str(), err.str()};
}

} // namespace pelmatic::testsupport

#endif
