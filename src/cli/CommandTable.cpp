// The subcommands of pelmatic-cli: one line each, in the order of the overview.

#include "cli/Command.h"

namespace pelmatic::cli {

extern const Command ListCommand;
extern const Command ValuesCommand;
extern const Command EvaluateCommand;
extern const Command ExportCommand;
extern const Command ProtocolCommand;
extern const Command TemplatesCommand;
extern const Command VerifyCommand;

namespace {

const Command* const CommandTable[] = {
    &ListCommand,
    &ValuesCommand,
    &EvaluateCommand,
    &ExportCommand,
    &ProtocolCommand,
    &TemplatesCommand,
    &VerifyCommand,
};

} // namespace

std::span<const Command* const> Commands()
{
    return CommandTable;
}

} // namespace pelmatic::cli
