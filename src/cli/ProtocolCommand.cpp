// pelmatic-cli protocol: builds the test protocol from an archive record or a data workbook per part,
// through the built-in Word and Excel, and writes it as a .docx.

#include "archive/Extraction.h"
#include "platform/Console.h"
#include "platform/Paths.h"
#include "cli/CliHost.h"
#include "cli/Command.h"
#include "cli/EvaluationArgs.h"
#include "cli/OfficeOption.h"
#include "cli/RecordArg.h"
#include "cli/SourceLoading.h"
#include "office/OfficeServers.h"
#include "platform/FilePublish.h"
#include "ooxml/FolderOutput.h"
#include "ooxml/Session.h"
#include "protocol/HarmonicsInForce.h"
#include "protocol/HarmonicsEvaluation.h"
#include "protocol/LongDate.h"
#include "jobs/ProtocolJob.h"
#include "protocol/ProtocolSettings.h"
#include "protocol/ProtocolTemplates.h"
#include "protocol/ProtocolText.h"
#include "templatecheck/TemplateCheck.h"
#include "protocol/VoltageLegacy.h"
#include "text/Utf8.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace pelmatic::cli {

// Needed ahead of the definition at the end, because RunProtocol passes the command to
// ReportUsageError; extern also keeps the const from being local to this file.
extern const Command ProtocolCommand;

namespace {

namespace fs = std::filesystem;

// What the command line asks for. Selection and Settings end up in ProtocolJob, while the other
// members steer RunProtocol itself. An empty Output or Templates means the option was not given,
// and an option written with an empty value counts the same.
struct ProtocolOptions {
    jobs::JobRequest Selection{jobs::JobKindProtocol, {}, {}};
    protocol::ProtocolSettings Settings;
    // Kept apart from the date text so that an explicit empty --date stays empty instead of
    // becoming today's date.
    bool DateGiven = false;
    std::string Output;
    bool Force = false;
    std::string Templates;
    office::OfficeBackend Office = office::OfficeBackend::BuiltIn;
};

// ---- arguments --------------------------------------------------------------------------------------

// ARCHIVE@TIME names a record of an archive, whatever the archive is called; anything else a data
// workbook. The kind goes into the selection with the path, so the job never guesses it from the name.
std::string ParseSource(const std::string& option, std::string_view text, archive::RecordRef& entry,
                        jobs::EntrySource& kind) {
    // A path already filled in means the option came earlier; overwriting it would silently drop
    // the first source.
    if (!entry.Path.empty())
        return option + " указан дважды";
    if (text.empty())
        return option + ": нужна запись архива (ARCHIVE@TIME) или книга с данными";
    ArchiveAtTime record;
    const std::string error = ParseArchiveAtTime(text, record);
    if (error.empty()) {
        entry.Path = record.Archive;
        entry.Time = record.Time;
        kind = jobs::EntrySource::Archive;
        return {};
    }
    // The text did not parse as a record, yet it names an archive, so the parse error is more use
    // than trying it as a workbook. The first test catches a bare archive name, the second a name
    // followed by '@' and a malformed time. With no '@', rfind returns npos and substr keeps the
    // whole text.
    if (HasArchiveExtension(text) || HasArchiveExtension(text.substr(0, text.rfind('@'))))
        return option + ": " + error;
    entry.Path = std::string(text);
    kind = jobs::EntrySource::Workbook;
    return {};
}

std::size_t CharacterCount(std::string_view text)
{
    return text::CountCharacters(text);
}

// The meter's serial number: at most four digits, as the settings dialog takes it.
std::string ParseMeter(std::string_view text, std::string& meter)
{
    // Characters are counted, not bytes: three Cyrillic letters take six bytes in UTF-8, but
    // should be refused by the digit test below and not as too long. Empty text passes both tests
    // and leaves the number blank.
    if (CharacterCount(text) > 4)
        return "--meter: не больше 4 цифр (заводской номер прибора), а не \"" + std::string(text) + "\"";
    for (const char c : text)
        if (c < '0' || c > '9')
            return "--meter: только цифры (заводской номер прибора), а не \"" + std::string(text) + "\"";
    meter = std::string(text);
    return {};
}

// The flag tells ParseArgs whether a value follows the name. The table only admits a name; its
// effect comes from a branch in ParseOptions or from one of the two helpers at the end of that
// chain, so a new option needs both.
constexpr OptionSpec ProtocolOptionSpecs[] = {
    {"--voltage", true},     {"--harmonics", true},   {"--number", true},      {"--date", true},
    {"--meter", true},       {"--chief-name", true},  {"--chief-post", true},  {"--device-name", true},
    {"--device-type", true}, {"--device-mode", true}, {"--class", true},       {"--power-factor", true},
    {"--stationarity", true}, {"-o", true},           {"--output", true},      {"--force", false},
    {"--templates", true},    PELMATIC_EVALUATION_OPTION_SPECS, PELMATIC_OFFICE_OPTION_SPEC, {"--head-name", true},
    PELMATIC_REPORT_OPTION_SPECS,
};

// Returns the first usage error, or empty text when options is complete; after an error options
// may be partly filled. Single options are read in the loop, and rules that join several wait
// until after it, so the order on the command line does not matter to them.
std::string ParseOptions(std::span<const std::string_view> args, ProtocolOptions& options)
{
    ParsedArgs parsed;
    if (std::string error = ParseArgs(args, ProtocolOptionSpecs, parsed); !error.empty())
        return error;
    if (!parsed.Positionals.empty())
        return "лишний аргумент \"" + std::string(parsed.Positionals.front()) + "\"";
    protocol::ProtocolSettings& s = options.Settings;
    // For the plain text settings a repeated option overwrites the earlier value, while
    // ParseSource refuses a second source.
    for (const auto& [name, value] : parsed.Options) {
        const std::string option(name);
        std::string error;
        if (option == "--voltage")
            error = ParseSource(option, value, options.Selection.Voltage, options.Selection.VoltageSource);
        else if (option == "--harmonics")
            error = ParseSource(option, value, options.Selection.Harmonics, options.Selection.HarmonicsSource);
        else if (option == "--number")
            s.ProtocolNo = std::string(value);
        else if (option == "--date") {
            s.ProtocolDate = std::string(value);
            options.DateGiven = true;
        }
        else if (option == "--meter")
            error = ParseMeter(value, s.OmraNo);
        else if (option == "--chief-name")
            s.ChiefName = std::string(value);
        else if (option == "--head-name")
            s.HeadName = std::string(value);
        else if (option == "--chief-post")
            s.ChiefPost = std::string(value);
        else if (option == "--device-name")
            s.DeviceName = std::string(value);
        else if (option == "--device-type")
            s.DeviceType = std::string(value);
        else if (option == "--device-mode")
            s.DeviceMode = std::string(value);
        else if (option == "-o" || option == "--output")
            options.Output = std::string(value);
        else if (option == "--force")
            options.Force = true;
        else if (option == "--templates")
            options.Templates = std::string(value);
        else if (option == "--office")
            error = ParseOfficeOption(value, options.Office);
        else if (!ParseReportOption(option, value, s, error))
            ParseEvaluationOption(option, value, s, error);
        if (!error.empty())
            return error;
    }
    if (options.Selection.Voltage.Path.empty() && options.Selection.Harmonics.Path.empty())
        return "нет данных для протокола: укажите --voltage, --harmonics или оба";
    if (!options.Output.empty() && options.Office == office::OfficeBackend::System)
        return "-o нельзя вместе с --office system: протокол остаётся открытым в Word, не сохранённым";
    // A name ending in a separator, such as "reports/", has an empty filename part and cannot name
    // a document.
    if (!options.Output.empty() && platform::PathFromUtf8(options.Output).filename().empty())
        return "-o: нужно имя файла, а не папки: \"" + options.Output + "\"";
    // Passes on which sources were given, because the demands on some settings depend on it: class
    // C, for one, needs a power factor only with --harmonics.
    return CheckEvaluationOptions(s, {.Voltage = !options.Selection.Voltage.Path.empty(),
                                      .Harmonics = !options.Selection.Harmonics.Path.empty()});
}

// ---- where the document goes ------------------------------------------------------------------------

// Said of an -o name that a regular file has.
std::string TakenText(const fs::path& path)
{
    return "файл " + platform::Utf8FromPath(path) + " уже есть; чтобы заменить его, добавьте --force, или выберите "
                                                    "другое имя";
}

// Said of an -o name that something other than a regular file has (--force would not replace it).
std::string NotAFileText(const fs::path& path, const std::string& kind)
{
    return platform::Utf8FromPath(path) + " — это " + kind + ", а не файл; выберите для протокола другое имя";
}

// The one file named by -o: the document appears under that name only once complete, never over
// something already there unless --force allows replacing it.
class FileOutput final : public ooxml::OutputLocation {
public:
    FileOutput(fs::path path, bool force) : m_path(std::move(path)), m_force(force) {}

    fs::path Write(const std::string& stem, const std::string& extension, const std::string& bytes) override
    {
        // Anything but one .docx is refused, since there is a single name to give out. m_written
        // is set only after publishing, so a Write that threw leaves the way open for another
        // attempt.
        if (extension != ".docx" || m_written)
            throw std::runtime_error("только один документ может быть записан в " + platform::Utf8FromPath(m_path) + " (" + stem +
                                     extension + ")");
        const fs::path folder = m_path.parent_path().empty() ? fs::path(".") : m_path.parent_path();
        platform::RemoveStaleTemporaries(folder);
        platform::StagedFile staged(folder, bytes, m_path);
        // RunProtocol looked at the name before the job started, but a file may have appeared
        // there since. PublishNew returning false is that case, and the new file is left alone.
        if (m_force)
            staged.PublishReplacing(m_path);
        else if (!staged.PublishNew(m_path))
            throw std::runtime_error(TakenText(m_path));
        m_written = true;
        return m_path;
    }
    // Records the path for RunProtocol, which takes an empty m_published to mean that no document
    // came out.
    void Published(const fs::path& path) override { m_published = path; }

    const std::optional<fs::path>& published() const { return m_published; }

private:
    fs::path m_path;
    bool m_force = false;
    bool m_written = false;
    std::optional<fs::path> m_published;
};

// A FolderOutput that remembers the document it wrote.
class FolderDocument final : public ooxml::OutputLocation {
public:
    explicit FolderDocument(fs::path folder) : m_folder(std::move(folder)) {}
    fs::path Write(const std::string& stem, const std::string& extension, const std::string& bytes) override
    {
        return m_folder.Write(stem, extension, bytes);
    }
    void Published(const fs::path& path) override
    {
        // Write passes any extension on, so other files may be reported here too; only the .docx
        // is the result whose path RunProtocol prints.
        if (path.extension() == ".docx")
            m_published = path;
    }
    const std::optional<fs::path>& published() const { return m_published; }

private:
    ooxml::FolderOutput m_folder;
    std::optional<fs::path> m_published;
};

// A declared P the harmonics record cannot carry, as a usage error; empty when it can, or when the values
// cannot be read (the job reports that, naming the source).
std::string CheckDeclaredPower(const ProtocolOptions& options)
{
    const archive::RecordRef& entry = options.Selection.Harmonics;
    // Without harmonics or a declared power there is nothing to compare, and no file is opened.
    if (entry.Path.empty() || !options.Settings.ActivePower)
        return {};
    // The source is read here just for the check: ProtocolJob gets the selection, not these
    // values. The kind stored by ParseSource picks the reader, so an archive with an unusual name
    // is still read as one.
    const LoadedValues loaded = options.Selection.HarmonicsSource == jobs::EntrySource::Archive
                                    ? LoadArchiveRecord({entry.Path, entry.Time}, false)
                                    : LoadWorkbook(entry.Path, protocol::HarmonicValueCount);
    const protocol::SettingsRefusal refusal = protocol::CheckDeclaredPower(options.Settings, loaded.Values);
    return refusal ? "--power: " + refusal.Message : std::string();
}

// Refuses what it can before the Office servers are set up: usage errors first, then an unusable
// output name or templates folder. Only then does the job run. The exit code is judged at the end
// from the job's status, the messages shown, an interruption and, for the built-in servers, the
// document published.
int RunProtocol(std::span<const std::string_view> args, CommandIo& io)
{
    ProtocolOptions options;
    if (std::string error = ParseOptions(args, options); !error.empty())
        return ReportUsageError(ProtocolCommand, error, io);
    if (std::string error = CheckDeclaredPower(options); !error.empty())
        return ReportUsageError(ProtocolCommand, error, io);
    if (!options.DateGiven)
        options.Settings.ProtocolDate = protocol::ProtocolDateToday();
    // The number identifies the report on every page; without one the header keeps a line for it.
    if (options.Settings.ProtocolNo.find_first_not_of(" \t") == std::string::npos)
        io.err << "pelmatic-cli protocol: предупреждение: " << protocol::TextNoProtocolNumber
               << " — в колонтитуле каждой страницы оставлена строка, чтобы вписать его от руки\n";

    // Exactly one of file and folder gets set below, and output points to the same object. The
    // concrete pointers are kept because published() is declared in those classes.
    std::shared_ptr<FileOutput> file;
    std::shared_ptr<FolderDocument> folder;
    std::shared_ptr<ooxml::OutputLocation> output;
    if (!options.Output.empty()) {
        const fs::path path = platform::PathFromUtf8(options.Output);
        std::error_code error;
        const fs::path parent = path.parent_path().empty() ? fs::path(".") : path.parent_path();
        if (!fs::is_directory(parent, error)) {
            io.err << "pelmatic-cli protocol: " << options.Output << ": папки " << platform::Utf8FromPath(parent)
                   << " нет\n";
            return ExitFailure;
        }
        // Only a regular file is ever replaced: a folder, a FIFO, a device or a link is refused whatever
        // --force says (as root, -o /dev/null --force would otherwise replace /dev/null).
        if (const std::string kind = platform::NonRegularKind(path); !kind.empty()) {
            io.err << "pelmatic-cli protocol: " << NotAFileText(path, kind) << '\n';
            return ExitFailure;
        }
        // Testing now spares the user a whole job that could not be saved. symlink_status looks at
        // the name itself and does not follow a link.
        if (fs::exists(fs::symlink_status(path, error)) && !options.Force) {
            io.err << "pelmatic-cli protocol: " << TakenText(path) << '\n';
            return ExitFailure;
        }
        file = std::make_shared<FileOutput>(path, options.Force);
        output = file;
    } else {
        folder = std::make_shared<FolderDocument>(fs::current_path());
        output = folder;
    }

    fs::path templates = options.Templates.empty() ? protocol::DefaultTemplateDir() : platform::PathFromUtf8(options.Templates);
    // A single file stands in for the folder as a quick test that it is the right one;
    // TemplatesFitForProtocol examines the set later, once there is a host to pass it.
    if (!fs::is_regular_file(templates / std::string(protocol::ReportTemplate))) {
        io.err << "pelmatic-cli protocol: шаблонов протокола нет в " << platform::Utf8FromPath(templates)
               << " (укажите их папку в --templates)\n";
        return ExitFailure;
    }

    // COM for this thread first: the system's objects are released before it ends.
    const office::SystemOfficeThread com;
    // Locals are destroyed in reverse order of declaration, so servers must stay below com.
    office::OfficeServers servers;
    // The backend in used can differ from the request: with --office system on a computer without
    // Office it comes back as BuiltIn. The code below therefore tests used, and in that case the
    // protocol is written to the current folder, as -o was refused with system.
    const office::OfficeBackend used = ooxml::RegisterOfficeServers(servers, options.Office, com, output);
    ReportOfficeBackend(options.Office, used, io.err);
    if (used == office::OfficeBackend::System) {
        // Word and Excel run in processes of their own, in another working folder: every file they
        // open is named by its full path, in the system's separators.
        const auto full = [](const fs::path& path) {
            std::error_code error;
            fs::path absolute = fs::absolute(path, error);
            // If the full path cannot be formed, the path is passed on as given. make_preferred
            // changes only the separators, on Windows from slash to backslash.
            fs::path result = error ? path : absolute;
            return result.make_preferred();
        };
        templates = full(templates);
        // An empty Path marks a source that was not given and has to stay empty.
        for (auto* entry : {&options.Selection.Voltage, &options.Selection.Harmonics})
            if (!entry->Path.empty())
                entry->Path = platform::Utf8FromPath(full(platform::PathFromUtf8(entry->Path)));
    }
    // Declared outside the block because host and guard live only inside it, and these results are
    // needed after both are gone.
    archive::Status status = archive::StatusOk;
    std::size_t messages = 0;
    bool interrupted = false;
    int exitInterrupted = 0;
    {
        // The second argument is true only when messages go to the real stderr and that is a
        // terminal; for a caller's own stream the terminal test is skipped, as it says nothing
        // about that stream.
        CliHost host(io.err, &io.err == &std::cerr && CliHost::StderrIsTerminal());
        platform::InterruptGuard guard;
        // The templates are checked before the job does any work; a set unfit for it is refused.
        if (templatecheck::TemplatesFitForProtocol(host, templates))
            status = protocol::ProtocolJob(host, servers, options.Selection, options.Settings, templates);
        // If the templates are refused, status is still StatusOk, so the count of messages shown
        // has to make the command fail.
        messages = host.MessagesShown();
        interrupted = platform::InterruptGuard::Interrupted();
        // 128 + the signal, as the export reports it (130 for Ctrl+C, 143 for SIGTERM).
        exitInterrupted = platform::InterruptGuard::ExitCode();
    }
    if (used == office::OfficeBackend::System) {
        // Word holds the protocol, open and unsaved, for the user.
        if (interrupted) {
            io.err << "Создание протокола прервано.\n";
            return exitInterrupted;
        }
        // No document is published to check here, so status and messages alone decide.
        if (status != archive::StatusOk || messages > 0)
            return ExitFailure;
        io.out << "Протокол открыт в Microsoft Word, не сохранён.\n";
        return ExitSuccess;
    }
    const std::optional<fs::path>& written = file ? file->published() : folder->published();
    // An interruption that came after the document was published does not count as a cancel: the
    // file exists, and the ordinary tests below decide.
    if (interrupted && !written) {
        io.err << "Создание протокола прервано; документ не сохранён.\n";
        return exitInterrupted;
    }
    // A published document is not enough for success: one message from the job already gives
    // ExitFailure, and the path is then not printed.
    if (status != archive::StatusOk || messages > 0 || !written) {
        // Only for the case in which nothing else explains the failure: no message, a good status,
        // and still no document. A refusal already told through the host would otherwise get a
        // second, vaguer line.
        if (!written && messages == 0 && status == archive::StatusOk)
            io.err << "pelmatic-cli protocol: документ не записан\n";
        return ExitFailure;
    }
    io.out << written->string() << '\n';
    return ExitSuccess;
}

} // namespace

// Name, summary, help text and entry function, in that order. PELMATIC_EVALUATION_OPTIONS_HELP is
// joined to the neighbouring string literals at compile time, so the help stays one string.
// Defaults and ranges quoted here are plain text and have to be kept in step with the code that
// applies them.
const Command ProtocolCommand{
    "protocol",
    "build the test protocol (.docx) from archive records or data workbooks",
    "usage: pelmatic-cli protocol [--voltage SRC] [--harmonics SRC] [SETTINGS] [-o OUT.docx [--force]]\n"
    "                             [--office builtin|system]\n"
    "\n"
    "Builds the test protocol through the built-in Word and Excel: the report with its header, the\n"
    "voltage-fluctuation section (Dmax, steady-state change, time above 3 %, chart) and the\n"
    "current-harmonics section (orders 1 to 40 against the class limits, chart), each with its verdict.\n"
    "Prints the path of the document written. At least one of --voltage and --harmonics is needed.\n"
    "\n"
    "Sources (SRC):\n"
    "  ARCHIVE@TIME           a record of an archive (any name), TIME as \"YYYY-MM-DD hh:mm:ss\"\n"
    "                         (see 'list')\n"
    "  WORKBOOK               a data workbook (.xlsx, .xls, .ods, .csv), values in column A of its\n"
    "                         first sheet, as 'export' writes them\n"
    "  --voltage SRC          the voltage-fluctuation record (9000 values)\n"
    "  --harmonics SRC        the current-harmonics record (I1, then K(2)..K(40))\n"
    "\n"
    "Settings (as in the settings dialog of the desktop program):\n"
    "  --number TEXT          protocol number\n"
    "  --date TEXT            protocol date (default: today in the long form of the locale, for example\n"
    "                         \"18 декабря 2026 г.\" under ru_RU; ISO 8601 without a locale)\n"
    "  --meter DIGITS         serial number of the meter, at most 4 digits\n"
    "  --chief-name TEXT      who ran the test\n"
    "  --head-name TEXT       head of the test laboratory, who approves the protocol\n"
    "  --chief-post TEXT      that person's post\n"
    "  --device-name TEXT     name of the equipment under test\n"
    "  --device-type TEXT     model of the equipment under test\n"
    "  --device-mode TEXT     its operating mode\n"
    "  --manufacturer TEXT    its manufacturer\n"
    "  --serial-number TEXT   its serial number\n"
    "  --rated-voltage V      its rated voltage, 1 to 1000 V\n"
    "  --rated-power W        its rated power, 0.1 to 100000 W\n"
    "  --rated-current A      its rated current, 0.001 to 1000 A\n"
    "  --receipt-date TEXT    the date the laboratory received it\n"
    "  --customer-name TEXT   the customer\n"
    "  --customer-address TEXT  the customer's address\n"
    "  --lab-name TEXT        the test laboratory (in every page header)\n"
    "  --lab-address TEXT     its address\n"
    "  --lab-accreditation TEXT  the number of its accreditation certificate\n"
    "  --test-place TEXT      where the test was carried out\n"
    "  --test-date TEXT       its date(s) for data workbooks (an archive record gives its own)\n"
    "  --meter-certificate TEXT  the meter's verification certificate number\n"
    "  --meter-valid-until TEXT  the date that certificate is valid until\n"
    "  --coverage K           coverage factor of the stated uncertainties, 1 to 3 (default 2)\n"
    "  --declared-by manufacturer|test\n"
    "                         where λ and P come from: declared by the manufacturer (default) or\n"
    "                         set at the test\n"
    "  --class A|B|C|D        equipment class of the harmonic current limits (default A)\n"
    "  --power-factor X       power factor, 0 to 100 (class C limit of the 3rd harmonic; default 0);\n"
    "                         a value above 1 is a percentage: 95 is taken as 0.95. Class C with\n"
    "                         --harmonics needs one above 0\n"
    "  --stationarity N       stationarity criterion, 1 to 25 % per second (default 10)\n"
    PELMATIC_EVALUATION_OPTIONS_HELP    "\n"
    "Output:\n"
    "  -o, --output OUT.docx  write the protocol to OUT.docx; an existing file is never replaced\n"
    "                         unless --force is given (default: \"Протокол.docx\" in the current\n"
    "                         folder, numbered \"Протокол (2).docx\" ... when taken)\n"
    "  --force                replace OUT.docx if it exists\n"
    "  --templates DIR        the folder of the templates (default: \"templates\" beside the program)\n"
    "  --office builtin|system\n"
    "                         the built-in Word and Excel (default), or Microsoft Office of this\n"
    "                         Windows PC (the built-in ones when it is not installed): the protocol\n"
    "                         then stays open in Word, unsaved, and -o is refused\n"
    "\n"
    "A progress bar is shown on stderr when it is a terminal; Ctrl+C cancels (nothing is written).\n"
    "Exit codes: 0 the protocol was written, 1 a file or record failed or the job reported a failure\n"
    "(its message is on stderr), 2 a usage error, 130 when cancelled.\n",
    RunProtocol,
};

} // namespace pelmatic::cli
