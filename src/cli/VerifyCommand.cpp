// pelmatic-cli verify: checks a written protocol against the evidence it carries.

#include "cli/Command.h"
#include "cli/Json.h"
#include "platform/Paths.h"
#include "protocol/ProtocolTemplates.h"
#include "verify/ProtocolVerification.h"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace pelmatic::cli {

// Lets RunVerify refer to the command before its definition, and gives the const object external
// linkage.
extern const Command VerifyCommand;

namespace {

// Every name listed here needs a branch in RunVerify's option loop, which has no final else and
// would pass over one it doesn't know.
constexpr OptionSpec VerifyOptionSpecs[] = {
    {"--archive", true},
    {"--templates", true},
    {"--json", false},
};

// Prints one line per check in the report's order, then a single verdict.
void PrintText(const std::string& file, const verify::VerificationReport& report, std::ostream& out)
{
    out << "Проверка протокола " << file << '\n';
    for (const verify::VerificationCheck& check : report.checks)
        out << (check.agrees ? "  совпадает: " : "  НЕ СОВПАДАЕТ: ") << check.what << '\n';
    // Missing evidence is tested before Verified(), so a document with nothing to check gets its
    // own verdict and is not described as contradicting its data.
    if (!report.evidenceFound)
        out << "Итог: нет данных для проверки\n";
    else
        out << (report.Verified() ? "Итог: протокол подтверждён своими данными\n"
                                  : "Итог: протокол НЕ подтверждён своими данными\n");
}

// Writes the report as one line of JSON. The keys are literals, while the file name and check
// texts go through JsonString, which also supplies their quotes.
void PrintJson(const std::string& file, const verify::VerificationReport& report, std::ostream& out)
{
    out << "{\"file\":" << JsonString(file) << ",\"evidence\":" << (report.evidenceFound ? "true" : "false")
        << ",\"verified\":" << (report.Verified() ? "true" : "false") << ",\"checks\":[";
    // The comma goes before each element except the first, so no checks give [] and two give one
    // comma between them.
    for (std::size_t i = 0; i < report.checks.size(); ++i)
        out << (i ? "," : "") << "{\"agrees\":" << (report.checks[i].agrees ? "true" : "false")
            << ",\"what\":" << JsonString(report.checks[i].what) << '}';
    out << "]}\n";
}

// Collects the paths and the output form, lets VerifyProtocol do all the checking, then prints the
// report and turns its verdict into the exit code.
int RunVerify(std::span<const std::string_view> args, CommandIo& io)
{
    ParsedArgs parsed;
    if (std::string error = ParseArgs(args, VerifyOptionSpecs, parsed); !error.empty())
        return ReportUsageError(VerifyCommand, error, io);
    if (parsed.Positionals.size() != 1)
        return ReportUsageError(VerifyCommand, "нужен один файл протокола (.docx)", io);
    std::filesystem::path templates = protocol::DefaultTemplateDir();
    // Stays empty without --archive, in which case the protocol is checked only against what it
    // carries.
    std::vector<std::filesystem::path> archives;
    bool json = false;
    // Each --archive adds to the list, whereas a repeated --templates replaces the folder given
    // before it.
    for (const auto& [name, value] : parsed.Options) {
        if (name == "--archive")
            archives.push_back(platform::PathFromUtf8(PathFromArgument(value)));
        else if (name == "--templates")
            templates = platform::PathFromUtf8(PathFromArgument(value));
        else if (name == "--json")
            json = true;
    }
    // Kept as typed for the printed report; PathFromArgument is applied only to the path that is
    // opened.
    const std::string file(parsed.Positionals.front());
    // An exception from the verification becomes a message and exit code 1, the same code as a
    // protocol that does not agree. The error text on io.err is what tells the two apart.
    try {
        const verify::VerificationReport report =
            verify::VerifyProtocol(platform::PathFromUtf8(PathFromArgument(file)), archives, templates);
        (json ? PrintJson : PrintText)(file, report, io.out);
        return report.Verified() ? ExitSuccess : ExitFailure;
    } catch (const std::exception& error) {
        io.err << error.what() << '\n';
        return ExitFailure;
    }
}

} // namespace

// The JSON keys and exit codes described in this help are produced by PrintJson and RunVerify, so
// a change there has to be repeated in the text.
const Command VerifyCommand{
    "verify",
    "check a protocol against the data and rules it carries",
    "usage: pelmatic-cli verify PROTOCOL.docx [--archive FILE]... [--json] [--templates DIR]\n"
    "\n"
    "Every protocol carries its evidence: the values as read, the method and settings, each source\n"
    "file's size and SHA-256 and every text it printed. verify reads it, checks its SHA-256 against the\n"
    "fingerprint printed on the page, evaluates the stored values again by the stored method and\n"
    "settings and compares what that prints with the stored texts, and finds the stored texts on the\n"
    "page (table cells in their order). Prints one line per check, \"совпадает\" or \"НЕ СОВПАДАЕТ\".\n"
    "\n"
    "  --archive FILE         also check this archive: its size and SHA-256 against those the protocol\n"
    "                         was made from, and the record's values bit for bit (may be repeated)\n"
    "  --json                 the report as JSON: {\"file\", \"evidence\", \"verified\", \"checks\":\n"
    "                         [{\"agrees\", \"what\"}]}\n"
    "  --templates DIR        the templates the evaluation is run through (default: \"templates\" beside\n"
    "                         the program)\n"
    "\n"
    "Exit codes: 0 everything agrees, 1 something does not, or the document carries no evidence\n"
    "(\"нет данных для проверки\"), 2 a usage error.\n",
    RunVerify,
};

} // namespace pelmatic::cli
