// pelmatic-cli export: the Excel export job with the console as its host and the built-in spreadsheet
// server writing the workbooks into a folder.

#include "archive/Extraction.h"
#include "cli/CliHost.h"
#include "cli/Command.h"
#include "cli/Json.h"
#include "cli/OfficeOption.h"
#include "cli/RecordArg.h"
#include "jobs/ExportJob.h"
#include "office/OfficeServers.h"
#include "ooxml/FolderOutput.h"
#include "ooxml/Session.h"
#include "platform/Console.h"
#include "platform/Paths.h"
#include "text/Utf8.h"

#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace pelmatic::cli {

// A const object at namespace scope has internal linkage by default. Declaring it extern first
// makes it visible to other files, and also lets runExport name it before its definition at the
// end.
extern const Command ExportCommand;

namespace {

namespace fs = std::filesystem;

// What the command line asked for. After a successful parse at least one of the two records is
// set, and archivesNamed relies on that.
struct ExportArgs {
    bool Json = false;
    std::optional<ArchiveAtTime> Voltage;
    std::optional<ArchiveAtTime> Harmonics;
    // Empty means the option was not given, since an explicitly empty name is refused.
    std::string OutputDir;
    office::OfficeBackend Office = office::OfficeBackend::BuiltIn;
};

// An option added here also needs its own branch in parseExportArgs, whose last branch treats
// every remaining name as one of the two record options.
constexpr OptionSpec ExportOptions[] = {
    {"--json", false}, {"--voltage", true}, {"--harmonics", true}, {"--output-dir", true}, PELMATIC_OFFICE_OPTION_SPEC};

// Returns the usage error, or an empty string when the arguments are taken. It stops at the first
// error, so out may then be partly filled.
std::string parseExportArgs(std::span<const std::string_view> args, ExportArgs& out)
{
    ParsedArgs parsed;
    if (std::string error = ParseArgs(args, ExportOptions, parsed); !error.empty())
        return error;
    bool haveDir = false;
    for (const auto& [name, value] : parsed.Options) {
        if (name == "--json") {
            out.Json = true;
        } else if (name == "--office") {
            if (std::string error = ParseOfficeOption(value, out.Office); !error.empty())
                return error;
        } else if (name == "--output-dir") {
            if (haveDir)
                return "параметр --output-dir указан дважды";
            if (value.empty())
                return "--output-dir: пустое имя папки";
            out.OutputDir = std::string(value);
            haveDir = true;
        } else {
            // Only --voltage and --harmonics get this far, so one test tells them apart. The
            // reference lets both share the duplicate check and the parsing.
            auto& target = name == "--voltage" ? out.Voltage : out.Harmonics;
            if (target)
                return "параметр " + std::string(name) + " указан дважды";
            ArchiveAtTime record;
            if (std::string error = ParseArchiveAtTime(value, record); !error.empty())
                return std::string(name) + ": " + error;
            target = record;
        }
    }
    if (!parsed.Positionals.empty())
        return "лишний аргумент \"" + std::string(parsed.Positionals.front()) + "\"";
    if (!out.Voltage && !out.Harmonics)
        return "укажите запись: --voltage ARCHIVE@TIME или --harmonics ARCHIVE@TIME";
    // The folder is demanded by the office asked for, not the one finally used. With --office
    // system it may be left out, and runExport then falls back to the current folder.
    if (!haveDir && out.Office == office::OfficeBackend::BuiltIn)
        return "не указана папка для книг (--output-dir DIR)";
    return {};
}

/// The archives named, each once, for the message of a failed reading.
std::string archivesNamed(const ExportArgs& args)
{
    // With no voltage record the harmonics one must be present. Records from a.dat and b.dat give
    // "a.dat, b.dat"; two records from a.dat give "a.dat" once.
    std::string text = args.Voltage ? args.Voltage->Archive : args.Harmonics->Archive;
    if (args.Voltage && args.Harmonics && args.Harmonics->Archive != args.Voltage->Archive)
        text += ", " + args.Harmonics->Archive;
    return text;
}

void writeJson(std::ostream& out, archive::Status status, const std::vector<fs::path>& files)
{
    JsonWriter json(out);
    json.beginObject().key("status").value(std::uint64_t{status}).key("files").beginArray();
    // Becomes false as soon as one path is not valid UTF-8, which is possible where file names are
    // plain bytes.
    bool exact = true;
    for (const auto& file : files) {
        json.value(platform::Utf8FromPath(file));
        exact = exact && text::IsValidUtf8(platform::Utf8FromPath(file));
    }
    json.endArray();
    // Beside them, in the same order, the names that JSON text cannot carry as they are.
    if (!exact) {
        // The second array appears only when some name needs it, but then it lists all files, the
        // valid ones unchanged. Entry i of "filesBytes" thus belongs to entry i of "files".
        json.key("filesBytes").beginArray();
        for (const auto& file : files)
            json.value(text::IsValidUtf8(platform::Utf8FromPath(file))
                           ? platform::Utf8FromPath(file)
                           : PathBytesText(platform::Utf8FromPath(file)));
        json.endArray();
    }
    json.endObject();
    out << '\n';
}

/// Reports chosen records that the archive does not hold (the job wrote their sheets empty).
bool reportMissing(const ExportArgs& args, const office::ExportOutcome& outcome, CommandIo& io)
{
    // A count of zero values is the sign of a record not found. Both records are looked at before
    // returning, so two missing ones give two messages.
    bool missing = false;
    if (args.Voltage && outcome.VoltageValues == 0) {
        io.err << args.Voltage->Archive << ": запись колебаний напряжения " << FormatRecordTime(args.Voltage->Time)
               << " не найдена.\n";
        missing = true;
    }
    if (args.Harmonics && outcome.HarmonicValues == 0) {
        io.err << args.Harmonics->Archive << ": запись гармоник тока " << FormatRecordTime(args.Harmonics->Time)
               << " не найдена.\n";
        missing = true;
    }
    return missing;
}

// Runs in a fixed order: arguments, output folder, office servers, the job, the list of files, and
// last the messages that settle the exit code. A failure before the job returns at once, without
// any output on io.out.
int runExport(std::span<const std::string_view> args, CommandIo& io)
{
    ExportArgs options;
    if (const std::string error = parseExportArgs(args, options); !error.empty())
        return ReportUsageError(ExportCommand, error, io);

    // Only the records named on the command line are filled in; the other selection keeps its
    // default state.
    jobs::JobRequest selection;
    selection.JobKind = jobs::JobKindExport;
    if (options.Voltage)
        selection.Voltage = {options.Voltage->Time, options.Voltage->Archive};
    if (options.Harmonics)
        selection.Harmonics = {options.Harmonics->Time, options.Harmonics->Archive};

    std::error_code error;
    const fs::path outputDir = platform::PathFromUtf8(options.OutputDir.empty() ? "." : options.OutputDir);
    // Nothing is created for an omitted folder, and error then stays clear. The is_directory test
    // below also catches a path that exists but is no folder.
    if (!options.OutputDir.empty())
        fs::create_directories(outputDir, error);
    if (error || !fs::is_directory(outputDir)) {
        io.err << options.OutputDir << ": не удалось создать папку"
               << (error ? " (" + error.message() + ")" : std::string()) << ".\n";
        return ExitFailure;
    }

    // The callback below keeps a reference to this list, so it is declared before the servers and
    // outlives them.
    std::vector<fs::path> files;
    // COM for this thread first: the system's objects are released before it ends.
    const office::SystemOfficeThread com;
    office::OfficeServers servers;
    // Returns the office really in use, which can differ from the one requested. Later decisions
    // go by this value and not by options.Office.
    const office::OfficeBackend used = ooxml::RegisterOfficeServers(
        servers, options.Office, com,
        std::make_shared<ooxml::FolderOutput>(outputDir, [&files](const fs::path& path) {
            // Named with the system's separators throughout, whichever the folder was given with.
            files.push_back(fs::path(path).make_preferred());
        }));
    ReportOfficeBackend(options.Office, used, io.err);

    office::ExportOutcome outcome;
    archive::Status status;
    // Declared outside the block because the guard ends with the block, while the code is needed
    // further down.
    int exitInterrupted = 0;
    {
        // The bar is drawn only where it reaches a terminal: the process's own stderr, when it is one.
        CliHost host(io.err, &io.err == &std::cerr && CliHost::StderrIsTerminal());
        // Interrupts are caught only while the job runs. The exit code is read before the guard
        // goes out of scope.
        platform::InterruptGuard guard;
        status = office::ExportJob(host, servers, selection, outcome);
        // 128 + the signal, as a shell reports a command it ended (130 for Ctrl+C, 143 for SIGTERM).
        exitInterrupted = platform::InterruptGuard::ExitCode();
    }

    // The files are listed before the result is examined, so with --json the caller gets a
    // complete document, status included, even when the job failed or was cancelled.
    if (options.Json) {
        writeJson(io.out, status, files);
    } else {
        for (const auto& file : files)
            io.out << platform::Utf8FromPath(file) << '\n';
    }
    // Pushes the list out before any of the messages below go to io.err.
    io.out.flush();

    // A reading failure is tested first, then cancellation, then a failure in the job. The
    // missing-record check comes last, because a count of zero means "not found" only after a run
    // that went through.
    if (status != archive::StatusOk) {
        // The archive that fails, and for a damaged one whether the damage lies after the record.
        const archive::ExtractionFailure failure =
            archive::DescribeSelectionFailure(status, selection.Voltage, selection.Harmonics, true, true);
        // When the failure names no path of its own, the archives from the command line stand in
        // for it.
        io.err << (failure.Path.empty() ? archivesNamed(options) : failure.Path) << ": " << failure.Reason << '\n';
        return ExitFailure;
    }
    if (outcome.Cancelled) {
        io.err << "Экспорт прерван; книги не сохранены.\n";
        return exitInterrupted;
    }
    if (outcome.Failed)
        return ExitFailure; // the job has shown its message
    if (used == office::OfficeBackend::System)
        io.err << "Книги открыты в Microsoft Excel, не сохранены.\n";
    // A missing record makes the exit code a failure although its workbook, with an empty sheet,
    // has been produced.
    return reportMissing(options, outcome, io) ? ExitFailure : ExitSuccess;
}

} // namespace

// With constinit the compiler refuses an initialiser that would have to run at start-up, so the
// command can be read even while other static objects are being initialised.
constinit const Command ExportCommand{
    "export",
    "write voltage and/or harmonics records into new Excel workbooks",
    "usage: pelmatic-cli export [--voltage ARCHIVE@TIME] [--harmonics ARCHIVE@TIME] --output-dir DIR [--json]\n"
    "                           [--office builtin|system]\n"
    "\n"
    "Runs the Excel export: one workbook per record named, with a single worksheet holding the\n"
    "record's values in column A (value i in row i + 1): \"Периодные значения напряжения\" for the\n"
    "9000 voltages, \"Коэффициенты гармоник тока\" for the 40 harmonics values. The workbooks are\n"
    "written into DIR (created when missing) under unique names, never over an existing file, and\n"
    "their paths printed one a line. TIME is \"YYYY-MM-DD hh:mm:ss\" as `pelmatic-cli list` prints it;\n"
    "ARCHIVE@TIME is split at the last '@'.\n"
    "\n"
    "  --voltage ARCHIVE@TIME     the voltage-fluctuation record of ARCHIVE with that time\n"
    "  --harmonics ARCHIVE@TIME   the current-harmonics record of ARCHIVE with that time\n"
    "  --output-dir DIR           the folder the workbooks are written to\n"
    "  --json                     print {\"status\":N,\"files\":[...]}\n"
    "  --office builtin|system    the built-in servers (default) or Microsoft Office of this\n"
    "                             Windows PC (the built-in ones when it is not installed); with\n"
    "                             system the workbooks stay open in Excel, unsaved, and\n"
    "                             --output-dir is not needed\n"
    "\n"
    "A progress bar is shown on stderr when it is a terminal; Ctrl+C cancels (nothing is written).\n"
    "A record the archive does not hold gets an empty, named worksheet and is reported.\n"
    "Exit code 0 when every record was written, 1 when an archive or record failed or the export\n"
    "reported an error, 2 for a usage error, 130 when cancelled.\n",
    runExport,
};

} // namespace pelmatic::cli
