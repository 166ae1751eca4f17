// pelmatic-cli templates check: checks a set of protocol templates before a lab uses it.

#include "platform/Paths.h"
#include "cli/Command.h"
#include "protocol/ProtocolTemplates.h"
#include "templatecheck/TemplateCheck.h"

#include <filesystem>
#include <string>

namespace pelmatic::cli {

// A const at namespace scope has internal linkage unless declared extern first. This declaration
// makes the command visible to other translation units and lets RunTemplates name it before its
// definition below.
extern const Command TemplatesCommand;

namespace {

// The flag tells whether the option is followed by a value.
constexpr OptionSpec TemplatesOptionSpecs[] = {
    {"--templates", true},
};

// Settles the arguments before any template is touched: a wrong command line ends in a usage
// error, and only a complete one reaches CheckTemplates.
int RunTemplates(std::span<const std::string_view> args, CommandIo& io)
{
    ParsedArgs parsed;
    if (std::string error = ParseArgs(args, TemplatesOptionSpecs, parsed); !error.empty())
        return ReportUsageError(TemplatesCommand, error, io);
    // "check" is a required word, so a bare `templates` is a usage error and does not start a
    // check by default.
    if (parsed.Positionals.empty() || parsed.Positionals.front() != "check")
        return ReportUsageError(TemplatesCommand, "expected \"check\"", io);
    if (parsed.Positionals.size() > 1)
        return ReportUsageError(TemplatesCommand,
                                "лишний аргумент \"" + std::string(parsed.Positionals[1]) + "\"", io);
    // The default folder stands unless an option replaces it, and when --templates is repeated the
    // last one wins. The loop doesn't test `name` because the table holds a single option; a
    // second one would need a test here.
    std::filesystem::path folder = protocol::DefaultTemplateDir();
    for (const auto& [name, value] : parsed.Options)
        folder = platform::PathFromUtf8(value);
    const std::vector<templatecheck::TemplateProblem> problems = templatecheck::CheckTemplates(folder);
    // An empty list is the only sign of success. The verdict goes to standard output and the
    // problems to the error stream, so a script can keep them apart.
    if (problems.empty()) {
        io.out << "шаблоны в порядке\n";
        return ExitSuccess;
    }
    io.err << templatecheck::DescribeTemplateProblems(problems) << '\n';
    return ExitFailure;
}

} // namespace

// Ties the command's name, summary and help text to RunTemplates. The help repeats the option from
// TemplatesOptionSpecs by hand, so the two must be changed together.
const Command TemplatesCommand{
    "templates",
    "check the protocol templates (a restyled set before use)",
    "usage: pelmatic-cli templates check [--templates DIR]\n"
    "\n"
    "Checks the five protocol templates (report.doc, voltage.doc, current.doc, graph.tpl, hist.tpl) as\n"
    "the protocol checks them before it starts: the file format (Word and Excel 2007-365 packages), every\n"
    "placeholder present, spelt exactly and where it is filled (page header, main text, the table cell\n"
    "the section walks from), the tables the sections fill (voltage: 4 columns, 3 rows from\n"
    "{{:OMRA_Dmax}}; harmonics: 5 columns, orders 1 to 40 from {{:OMRA_CURRENT_TABLE}}) and the chart\n"
    "of each chart workbook. Prints \"шаблоны в порядке\", or every problem found, one a line as\n"
    "FILE: PROBLEM, on stderr.\n"
    "\n"
    "  --templates DIR        the folder of the templates (default: \"templates\" beside the program)\n"
    "\n"
    "Exit codes: 0 the templates are fit, 1 a problem was found, 2 a usage error.\n",
    RunTemplates,
};

} // namespace pelmatic::cli
