// pelmatic-cli evaluate: the protocol's harmonics judgement and voltage-change evaluation of one record
// (or of a value list), printed as the protocol prints them or as JSON.

#include "archive/Extraction.h"
#include "cli/Command.h"
#include "cli/EvaluationArgs.h"
#include "cli/EvaluationJson.h"
#include "cli/Json.h"
#include "cli/RecordArg.h"
#include "cli/SourceLoading.h"
#include "office/DispatchDriver.h"
#include "office/Excel.h"
#include "office/Exception.h"
#include "ooxml/Session.h"
#include "platform/FilePublish.h"
#include "platform/Paths.h"
#include "protocol/HarmonicLimits.h"
#include "protocol/HarmonicsEvaluation.h"
#include "protocol/HarmonicsInForce.h"
#include "protocol/PrintedNumbers.h"
#include "protocol/ProtocolSettings.h"
#include "protocol/ProtocolText.h"
#include "protocol/SectionTexts.h"
#include "protocol/VoltageLegacy.h"
#include "protocol/VoltageSectionResult.h"
#include "text/Utf8.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace pelmatic::cli {

// Declared ahead because runEvaluate passes the command to ReportUsageError, while the definition
// at the end needs runEvaluate's address. The extern also gives the const object external linkage,
// without which the command table in another source file couldn't link to it.
extern const Command EvaluateCommand;

namespace {

using protocol::HarmonicsSectionResult;
using protocol::OrderJudgement;
using protocol::VoltageSectionResult;

// None doubles as "this part was not asked for": ParseOptions tests it to require at least one
// part, SetSource to refuse a second source, and runEvaluate to skip a part.
enum class SourceKind { None, Archive, ValuesFile, Workbook };

// Where the values of one part come from.
struct Source {
    SourceKind Kind = SourceKind::None;
    std::string Text; // as given, for messages
    ArchiveAtTime Record;
    // Filled for a value file or a workbook. An archive source leaves it empty and fills Record
    // instead, so a message has to pick the name by Kind.
    std::string Path;
};

struct EvaluateOptions {
    bool Json = false;
    Source Harmonics;
    Source Voltage;
    /// Class, power factor, stationarity and the evaluation method's settings.
    protocol::ProtocolSettings Settings;
};


// ---- arguments --------------------------------------------------------------------------------------

// ARCHIVE@TIME names an archive record, whatever the archive is called; anything else a workbook. A
// path ending in .IM2 (any letter case) without a valid @TIME is an archive named without its record.
std::string ParseRecordSource(std::string_view text, Source& source)
{
    source.Text = std::string(text);
    ArchiveAtTime record;
    const std::string error = ParseArchiveAtTime(text, record);
    if (error.empty()) {
        source.Kind = SourceKind::Archive;
        source.Record = std::move(record);
        return {};
    }
    // The first test catches "meter.IM2" with no time, the second "meter.im2@yesterday", where the
    // extension stands before the last "@". Without them both would be taken for workbooks and the
    // error about the time would be lost. When there is no "@", rfind returns npos and substr
    // keeps the whole text.
    if (HasArchiveExtension(text) || HasArchiveExtension(text.substr(0, text.rfind('@'))))
        return error;
    source.Kind = SourceKind::Workbook;
    source.Path = std::string(text);
    return {};
}

std::string SetSource(Source& source, const std::string& option, std::string_view value, bool valuesFile)
{
    // Each part takes one source in all, whichever option names it: --harmonics book.xlsx followed
    // by --harmonics-values list.json is refused, and the message quotes book.xlsx.
    if (source.Kind != SourceKind::None)
        return option + ": значения этой части уже заданы: \"" + source.Text + "\"";
    if (!valuesFile)
        return ParseRecordSource(value, source);
    source.Kind = SourceKind::ValuesFile;
    source.Text = std::string(value);
    source.Path = std::string(value);
    return {};
}

// ParseArgs accepts only the names listed here, and ParseOptions handles five of them itself. The
// others, such as --class and those from the macro, go on to ParseEvaluationOption, so an option
// added here needs a branch there or support in that function.
constexpr OptionSpec EvaluateOptionSpecs[] = {
    {"--json", false},          {"--harmonics", true}, {"--harmonics-values", true}, {"--class", true},
    {"--power-factor", true},   {"--voltage", true},   {"--voltage-values", true},   {"--stationarity", true},
    PELMATIC_EVALUATION_OPTION_SPECS,
};

// Works from syntax to meaning: ParseArgs cuts the line, the loop fills options in the order
// given, and the checks that need the whole line come last. The first error ends the work, and an
// empty text means success.
std::string ParseOptions(std::span<const std::string_view> args, EvaluateOptions& options)
{
    ParsedArgs parsed;
    if (std::string error = ParseArgs(args, EvaluateOptionSpecs, parsed); !error.empty())
        return error;
    if (!parsed.Positionals.empty())
        return "лишний аргумент \"" + std::string(parsed.Positionals.front()) + "\"";
    for (const auto& [name, value] : parsed.Options) {
        const std::string option(name);
        std::string error;
        if (option == "--json")
            options.Json = true;
        else if (option == "--harmonics")
            error = SetSource(options.Harmonics, option, value, false);
        else if (option == "--harmonics-values")
            error = SetSource(options.Harmonics, option, value, true);
        else if (option == "--voltage")
            error = SetSource(options.Voltage, option, value, false);
        else if (option == "--voltage-values")
            error = SetSource(options.Voltage, option, value, true);
        else
            ParseEvaluationOption(option, value, options.Settings, error);
        if (!error.empty())
            return error;
    }
    if (options.Harmonics.Kind == SourceKind::None && options.Voltage.Kind == SourceKind::None)
        return "укажите значения: --harmonics, --harmonics-values, --voltage или --voltage-values";
    // Checked after the loop because some rules tie options to parts, such as class C with
    // harmonics needing a power factor, and must hold whatever order the options came in.
    return CheckEvaluationOptions(options.Settings, {.Voltage = options.Voltage.Kind != SourceKind::None,
                                                     .Harmonics = options.Harmonics.Kind != SourceKind::None});
}

// ---- value files ------------------------------------------------------------------------------------

// Reads a JSON array of numbers; the strings "nan", "inf" and "-inf" stand for the values JSON cannot hold.
class NumberArrayParser {
public:
    // Keeps only a view, so the text must outlive the parser.
    explicit NumberArrayParser(std::string_view text) : m_text(text) {}

    // Values are appended to out as they are read, so after an error out still holds those before
    // it, and LoadValuesFile clears them. m_at is not reset, so one parser serves one call.
    std::string Parse(std::vector<double>& out)
    {
        SkipSpace();
        if (!Take('['))
            return Fail("ожидался знак «[»: файл значений — массив чисел JSON");
        SkipSpace();
        if (Take(']'))
            return Rest();
        for (;;) {
            double value = 0.0;
            if (std::string error = Value(value); !error.empty())
                return error;
            out.push_back(value);
            SkipSpace();
            if (Take(']'))
                return Rest();
            if (!Take(','))
                return Fail("ожидалась «,» или «]»");
            // A comma must be followed by another value: for "[1,]" Value meets the "]" and fails.
            SkipSpace();
        }
    }

private:
    std::string Value(double& value)
    {
        if (Take('"')) {
            const std::size_t end = m_text.find('"', m_at);
            // A missing closing quote gives an empty word, which matches none of the three names
            // and fails, so end + 1 below is computed only from a real position. On failure m_at
            // stays just behind the opening quote, and the message points there.
            const std::string_view word = end == std::string_view::npos ? std::string_view{} : m_text.substr(m_at, end - m_at);
            if (word == "nan")
                value = std::numeric_limits<double>::quiet_NaN();
            else if (word == "inf")
                value = std::numeric_limits<double>::infinity();
            else if (word == "-inf")
                value = -std::numeric_limits<double>::infinity();
            else
                return Fail("ожидалось число (строкой может быть только \"nan\", \"inf\" или \"-inf\")");
            m_at = end + 1;
            return {};
        }
        // The steps below only move m_at over the number, and from_chars then converts the span
        // that begins at start. On its own from_chars would also take forms that JSON forbids,
        // such as "01", "1." or a bare nan. For "-1.50e3" the span is all seven characters and the
        // value is -1500.
        const std::size_t start = m_at;
        // The JSON number grammar: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
        Take('-');
        // A leading zero stands alone: in "01" only the 0 is taken, and Parse then fails because a
        // digit follows where a comma or bracket is due.
        if (!Take('0') && !DigitRun())
            return Fail("ожидалось число");
        if (Take('.') && !DigitRun())
            return Fail("ожидалась цифра после «.»");
        if (Take('e') || Take('E')) {
            if (!Take('+'))
                Take('-');
            if (!DigitRun())
                return Fail("ожидалась цифра порядка числа");
        }
        const auto result = std::from_chars(m_text.data() + start, m_text.data() + m_at, value);
        if (result.ec == std::errc::result_out_of_range) {
            // Moved back so that the message gives the place where the number starts.
            m_at = start;
            return Fail("число слишком велико");
        }
        return {};
    }

    bool Digit()
    {
        if (m_at < m_text.size() && m_text[m_at] >= '0' && m_text[m_at] <= '9') {
            ++m_at;
            return true;
        }
        return false;
    }
    bool DigitRun()
    {
        if (!Digit())
            return false;
        while (Digit()) {
        }
        return true;
    }
    bool Take(char c)
    {
        if (m_at < m_text.size() && m_text[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }
    void SkipSpace()
    {
        while (m_at < m_text.size() &&
               (m_text[m_at] == ' ' || m_text[m_at] == '\t' || m_text[m_at] == '\n' || m_text[m_at] == '\r'))
            ++m_at;
    }
    // Only white space may follow the closing bracket, so a second array or stray text after it
    // fails the whole file.
    std::string Rest()
    {
        SkipSpace();
        return m_at == m_text.size() ? std::string{} : Fail("лишний текст после массива");
    }
    std::string Fail(const std::string& what) const
    {
        std::size_t line = 1;
        std::size_t column = 1;
        for (std::size_t k = 0; k < m_at && k < m_text.size(); ++k) {
            if (m_text[k] == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        return what + " (строка " + std::to_string(line) + ", знак " + std::to_string(column) + ")";
    }

    std::string_view m_text;
    std::size_t m_at = 0;
};

// The largest value file read: a million values as `values --json` writes them take about 25 MB.
constexpr std::uintmax_t MaxValuesFileBytes = 64u << 20;

LoadedValues LoadValuesFile(const std::string& path)
{
    LoadedValues loaded;
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    // Checked before opening, because a directory can open as a stream on some systems and a pipe
    // could make the read wait. A missing path goes on to the open below, which reports it.
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        const std::string kind = platform::NonRegularKindFollowing(platform::PathFromUtf8(path));
        loaded.Error = path + ": это " + (kind.empty() ? std::string("не обычный файл") : kind) +
                       ", а не файл значений";
        return loaded;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        loaded.Error = path + (std::filesystem::exists(status) ? ": файл не открывается (нет прав на чтение?)" : ": файл не найден");
        return loaded;
    }
    // Read up to the cap and one byte more, so that a file growing while read is bounded too.
    std::string text;
    char buffer[64 * 1024];
    // A short last read still counts: it sets the fail state, but gcount gives the bytes that
    // arrived, and the next read gives 0 and ends the loop. With pieces of 64 KiB, 1024 full reads
    // reach the cap exactly, and one more read shows whether the file goes on.
    while (text.size() <= MaxValuesFileBytes && file.read(buffer, sizeof buffer).gcount() > 0)
        text.append(buffer, static_cast<std::size_t>(file.gcount()));
    // Reaching the end of the file sets the eof and fail bits as a matter of course, so only the
    // bad bit marks a real read error here.
    if (file.bad()) {
        loaded.Error = path + ": ошибка чтения файла";
        return loaded;
    }
    if (text.size() > MaxValuesFileBytes) {
        loaded.Error = path + ": файл больше " + std::to_string(MaxValuesFileBytes >> 20) +
                       " МиБ — слишком велик для файла значений";
        return loaded;
    }
    if (std::string error = NumberArrayParser(text).Parse(loaded.Values); !error.empty()) {
        // Drops the numbers read before the error, so that a failed load carries no values.
        // runEvaluate relies on this when it passes loaded.Values to the power check without
        // looking at Error.
        loaded.Values.clear();
        loaded.Error = path + ": не файл значений: " + error;
    }
    return loaded;
}

// The voltage flag picks the kind of record in an archive and the row limit in a workbook; a value
// file is read the same way for both parts.
LoadedValues LoadSource(const Source& source, bool voltage)
{
    switch (source.Kind) {
    case SourceKind::Archive:
        return LoadArchiveRecord(source.Record, voltage);
    case SourceKind::ValuesFile:
        return LoadValuesFile(source.Path);
    case SourceKind::Workbook:
        // The harmonics section reads A1..A40 only; the voltage section reads until the first gap.
        return LoadWorkbook(source.Path, voltage ? protocol::SheetRowCount : protocol::HarmonicValueCount);
    case SourceKind::None:
        break;
    }
    return {};
}

// Reads a source; running out of memory on it is a message naming the file, not an abort.
LoadedValues Load(const Source& source, bool voltage)
{
    try {
        return LoadSource(source, voltage);
    } catch (const std::bad_alloc&) {
        LoadedValues loaded;
        loaded.Error = (source.Kind == SourceKind::Archive ? source.Record.Archive : source.Path) +
                       ": файл слишком велик: не хватило памяти";
        return loaded;
    }
}

// ---- output -----------------------------------------------------------------------------------------

// Pads UTF-8 text with spaces to `width` characters.
std::string Pad(std::string_view text, std::size_t width)
{
    // Counts characters, not bytes, because Cyrillic letters take two bytes in UTF-8. "Ток, А" is
    // 6 characters in 10 bytes, so width 16 adds 10 spaces; counting bytes would add only 6 and
    // shift the next column. Text as long as the width or longer comes back unchanged, with no gap
    // after it.
    const std::size_t characters = text::CountCharacters(text);
    std::string out(text);
    if (characters < width)
        out.append(width - characters, ' ');
    return out;
}

// What went wrong with a part's values, as a message; empty when they could be evaluated.
std::string LoadFailure(const Source& source, const LoadedValues& loaded)
{
    // Only an archive source has a status to explain, so the name comes from Record; the other
    // failures bring their whole message in Error.
    if (loaded.Status != archive::StatusOk)
        return source.Record.Archive + ": " + archive::describe(loaded.Status, source.Record.Archive);
    return loaded.Error;
}

// The message for too few values; an archive record that was not found has no values at all.
std::string ReadFailure(const Source& source, bool voltage, std::size_t index)
{
    // Index 0 means that not even the first value was there, which for an archive is how a missing
    // record shows itself. A value file or workbook without values gets the general format message
    // with the index instead.
    if (source.Kind == SourceKind::Archive && index == 0)
        return source.Record.Archive + ": запись " + (voltage ? "колебаний напряжения " : "гармоник тока ") +
               FormatRecordTime(source.Record.Time) + " не найдена.";
    return source.Text + ": " + std::string(protocol::TextDataFormatError) + " (не прочитано значение " +
           std::to_string(index) + ")";
}

void WriteFailureJson(JsonWriter& json, const LoadedValues& loaded)
{
    json.beginObject().key("status").value(std::uint64_t{loaded.Status});
    if (loaded.Status == archive::StatusOk)
        json.key("error").value(loaded.Error);
    json.endObject();
}

void WriteReadFailureJson(JsonWriter& json, std::size_t index)
{
    // The status is 0 because the load itself worked; the error and index members tell this object
    // from an evaluated part.
    json.beginObject()
        .key("status")
        .value(0)
        .key("error")
        .value(protocol::TextDataFormatError)
        .key("index")
        .value(std::uint64_t{index})
        .endObject();
}

void PrintHarmonics(std::ostream& out, const Source& source, const EvaluateOptions& options,
                    const HarmonicsSectionResult& e)
{
    const protocol::ProtocolSettings& s = options.Settings;
    out << "Гармоники тока, " << source.Text << ", " << e.Standard << ", класс "
        << protocol::DeviceClassLetter(s.DeviceClass)
        << ", коэффициент мощности " << protocol::PrintShortest(s.PowerFactor);
    // A factor above 1 was given as a percentage, so the fraction is shown beside it: 95 prints
    // with λ = 0.95.
    if (s.PowerFactor > 1.0)
        out << " (λ = " << protocol::PrintShortest(e.Lambda) << ')';
    out << e.SettingsText << '\n';
    // These widths and those of the order rows below must stay equal, or the headings drift away
    // from their columns. The verdict comes last and needs no padding.
    out << "  " << Pad("n", 4) << Pad("Ток, А", 16) << Pad("Норма, А", 16) << Pad("Отношение, %", 16)
        << "Заключение\n";
    out << "  " << Pad("1", 4) << e.FundamentalText << '\n';
    for (const OrderJudgement& j : e.Orders)
        out << "  " << Pad(std::to_string(j.Order), 4) << Pad(j.CurrentText, 16) << Pad(j.LimitText, 16)
            << Pad(j.RatioText, 16) << j.VerdictText << '\n';
    // The lead stands before the verdict because, by the legacy method, it says that the result is
    // a recalculation by old rules and not a statement of conformity.
    out << "  " << e.ResultLead << ": " << e.ResultText;
    if (!e.Reason.empty())
        out << " (" << e.Reason << ')';
    out << '\n';
}

void PrintVoltage(std::ostream& out, const Source& source, const VoltageSectionResult& e)
{
    out << "Колебания напряжения, " << source.Text << ", " << e.Standard << ", " << e.SettingsText << '\n';
    for (const protocol::VoltageQuantity* row : e.Rows())
        out << "  " << Pad(row->TextLabel, 32) << Pad(row->ValueText, e.TextValueWidth) << row->VerdictText << '\n';
    for (const protocol::InformativeRow& row : e.InformativeRows)
        out << "  " << Pad(row.Label, 32) << Pad(row.Value, 16) << row.Note << '\n';
    out << "  " << e.ResultLead << ": " << e.ResultText;
    if (!e.Reason.empty())
        out << " (" << e.Reason << ')';
    out << '\n';
}

// Gets a part's values; on failure reports it (stderr, and the JSON part) and returns nothing.
std::optional<std::vector<double>> LoadPart(const Source& source, bool voltage, JsonWriter* json, CommandIo& io)
{
    LoadedValues loaded = Load(source, voltage);
    // An empty failure text means that the values can be used. Otherwise stderr gets the message
    // in both output modes, and in JSON mode the object written here becomes the value of the key
    // that the caller has just written.
    if (const std::string failure = LoadFailure(source, loaded); !failure.empty()) {
        io.err << failure << '\n';
        if (json)
            WriteFailureJson(*json, loaded);
        return std::nullopt;
    }
    // Values is a member of a local object, so a plain return would copy it.
    return std::move(loaded.Values);
}

void ReportReadFailure(const Source& source, bool voltage, std::size_t index, JsonWriter* json, CommandIo& io)
{
    io.err << ReadFailure(source, voltage, index) << '\n';
    if (json)
        WriteReadFailureJson(*json, index);
}

// Evaluates the harmonics part; returns false when its values could not be had.
bool RunHarmonics(const EvaluateOptions& options, JsonWriter* json, CommandIo& io)
{
    // The key goes out before loading, so each path below must write exactly one value after it:
    // the failure object from LoadPart or ReportReadFailure, or the evaluated result.
    if (json)
        json->key("harmonics");
    const std::optional<std::vector<double>> values = LoadPart(options.Harmonics, false, json, io);
    if (!values)
        return false;
    const HarmonicsSectionResult e = protocol::EvaluateHarmonicsSection(*values, options.Settings);
    // Too few values show up only during evaluation, so this is a second kind of failure after a
    // load that worked. FailedIndex goes into the message and the JSON object.
    if (!e.Readable) {
        ReportReadFailure(options.Harmonics, false, e.FailedIndex, json, io);
        return false;
    }
    if (json)
        WriteHarmonicsJson(*json, e);
    else
        PrintHarmonics(io.out, options.Harmonics, options, e);
    return true;
}

// Evaluates the voltage part; returns false when its values could not be had.
bool RunVoltage(const EvaluateOptions& options, JsonWriter* json, CommandIo& io)
{
    // As in RunHarmonics, the key comes first and needs exactly one value on each path. The true
    // passed to the helpers below selects the voltage record and the voltage wording of the
    // messages.
    if (json)
        json->key("voltage");
    const std::optional<std::vector<double>> values = LoadPart(options.Voltage, true, json, io);
    if (!values)
        return false;
    const VoltageSectionResult e = protocol::EvaluateVoltageSection(*values, options.Settings);
    if (!e.Readable) {
        ReportReadFailure(options.Voltage, true, e.FailedIndex, json, io);
        return false;
    }
    if (json)
        WriteVoltageJson(*json, e);
    else
        PrintVoltage(io.out, options.Voltage, e);
    return true;
}

int runEvaluate(std::span<const std::string_view> args, CommandIo& io)
{
    EvaluateOptions options;
    if (const std::string error = ParseOptions(args, options); !error.empty())
        return ReportUsageError(EvaluateCommand, error, io);
    // A declared P the record cannot carry is refused before anything is printed; values that cannot be
    // read are reported by the evaluation below.
    if (options.Harmonics.Kind != SourceKind::None && options.Settings.ActivePower) {
        // A load error is passed over here, since RunHarmonics loads the source again and reports
        // it. These values serve the power check alone.
        const LoadedValues loaded = Load(options.Harmonics, false);
        if (const auto refusal = protocol::CheckDeclaredPower(options.Settings, loaded.Values))
            return ReportUsageError(EvaluateCommand, "--power: " + refusal.Message, io);
    }

    std::optional<JsonWriter> writer;
    if (options.Json) {
        writer.emplace(io.out);
        writer->beginObject();
    }
    // Null stands for text output in the functions above. Otherwise it points into writer, which
    // lives until this function returns.
    JsonWriter* const json = writer ? &*writer : nullptr;

    bool ok = true;
    bool printed = false;
    if (options.Harmonics.Kind != SourceKind::None) {
        printed = RunHarmonics(options, json, io);
        ok = printed;
    }
    if (options.Voltage.Kind != SourceKind::None) {
        // The blank line separates two printed parts, so it is left out when harmonics printed no
        // table, and in JSON mode, where the writer lays out the text.
        if (printed && !json)
            io.out << '\n';
        // RunVoltage stands to the left of && so that it runs even after harmonics failed; the
        // other way round, a bad harmonics source would suppress the voltage part. One failed part
        // is enough for exit code 1.
        ok = RunVoltage(options, json, io) && ok;
    }

    // The outer object is closed after failures too: a failed part has written its own object, so
    // the document stays complete.
    if (json) {
        json->endObject();
        io.out << '\n';
    }
    io.out.flush();
    return ok ? ExitSuccess : ExitFailure;
}

} // namespace

// With constinit the compiler must set the object up before any code runs, so the command table
// can be used even during start-up. The help text must keep its first line beginning with "usage:
// ", because ReportUsageError strips that prefix and shows the rest of the line. The options macro
// is joined to its neighbours by literal concatenation, so it has to expand to string literals.
constinit const Command EvaluateCommand{
    "evaluate",
    "judge harmonic currents against their limits and evaluate voltage changes, as the protocol does",
    "usage: pelmatic-cli evaluate [--json] [--harmonics SOURCE | --harmonics-values FILE.json]\n"
    "           [--class A|B|C|D] [--power-factor X]\n"
    "           [--voltage SOURCE | --voltage-values FILE.json] [--stationarity N]\n"
    "           [--norms legacy|current] [--nominal-voltage V] [--steady-tolerance PCT]\n"
    "           [--dmax-limit 4|6|7] [--power W] [--decision-rule simple|guarded]\n"
    "           [--harmonics-uncertainty PCT] [--voltage-uncertainty PCT]\n"
    "           [--designation-3-2 TEXT] [--designation-3-3 TEXT]\n"
    "           [--designation-3-2-legacy TEXT] [--designation-3-3-legacy TEXT]\n"
    "\n"
    "Evaluates the values of a current-harmonics record, a voltage-fluctuation record, or both, with\n"
    "the arithmetic and the texts of the protocol: the table of orders 2 to 40 against the limits of\n"
    "the equipment class, and Dmax, the steady-state change and the time above 3 %, with verdicts.\n"
    "\n"
    "  --harmonics SOURCE        ARCHIVE@TIME (a current-harmonics record) or a workbook whose\n"
    "                            column A holds I1 and the ratios of orders 2 to 40 (A1..A40)\n"
    "  --harmonics-values FILE   a JSON array of the 40 values: I1 (A), then K(2)..K(40)\n"
    "  --class A|B|C|D           equipment class (default A)\n"
    "  --power-factor X          power factor, for the class C limit of order 3 (default 0); a value\n"
    "                            above 1 is a percentage: 95 is taken as 0.95. Class C with harmonics\n"
    "                            needs one above 0 and at most 100\n"
    "  --voltage SOURCE          ARCHIVE@TIME (a voltage-fluctuation record) or a workbook whose\n"
    "                            column A holds the values, read up to the first cell without a number\n"
    "  --voltage-values FILE     a JSON array of the voltage values\n"
    "  --stationarity N          stationarity criterion, % per second, 1 to 25 (default 10)\n"
    PELMATIC_EVALUATION_OPTIONS_HELP
    "  --json                    print {\"harmonics\":{...},\"voltage\":{...}} with the parts asked for\n"
    "\n"
    "TIME is \"YYYY-MM-DD hh:mm:ss\" as `pelmatic-cli list` prints it. A SOURCE ending in @TIME names\n"
    "an archive record, whatever the archive's name; any other names a workbook. Value files may hold the\n"
    "strings \"nan\", \"inf\" and \"-inf\" as `pelmatic-cli values --json` writes them.\n"
    "JSON members: harmonics {status, norms, I1, orders: [{h, current, limit (null without a limit),\n"
    "ratio (likewise), complies, texts: {current, limit, ratio, verdict}}] for h = 2..40, passed, texts:\n"
    "{standard, I1, result, resultLead}}; voltage {status, norms, N, U0, Dmax, SteadyStateChange,\n"
    "OverLimitTime, verdicts: {Dmax, SteadyStateChange, OverLimitTime} (true: conforms), passed, curve (N\n"
    "numbers), texts: {standard, Dmax: {value, verdict}, SteadyStateChange: {...}, OverLimitTime: {...},\n"
    "result, resultLead}}. standard is the designation the protocol prints for the standard, as the\n"
    "--designation options set it. By the legacy method the verdict is a recalculation by the old rules\n"
    "for comparison with protocols issued earlier, not a statement of conformity: resultLead is the lead\n"
    "of the protocol's verdict line that says so (\"Перерасчёт по правилам IEC 61000-3-3:1994 (...)\"), and\n"
    "the text output prints it before the verdict. With --norms current: harmonics adds P (null when not\n"
    "declared), inputCurrent, disregardBelow, evaluated and per order status (applies, no-limit,\n"
    "disregarded); voltage keeps N, U0, Dmax, SteadyStateChange and OverLimitTime (the legacy numbers,\n"
    "for comparison) and gives Un, tolerance, skipped, steadyStates [{first, last, level}], changes\n"
    "[{first, last, dmax, dc (null when open), tmax}], dc, dmax, tmax (null when not evaluated), limits\n"
    "{dc, dmax, tmax}, verdicts {dc, dmax, tmax}, evaluated, passed, curve ((v - Un) / Un x 100) and\n"
    "texts {standard, dc, dmax, tmax, pst: {label, value, comparison}, result} of the current method (no\n"
    "resultLead), and flicker {seconds, pst (null when withheld), pstReason (null when not), pinstMax,\n"
    "aliasBand {aboveHz, share, pinst}, comparison (below, above or null: Pst beside 1.0, informative,\n"
    "never in the verdict), plt (always null), pltReason}.\n"
    "A part that could not be extracted is {\"status\":N} (the archive status), one whose\n"
    "file could not be read {\"status\":0,\"error\":TEXT}, and one with too few values (40 harmonic\n"
    "values, 10 voltage values) {\"status\":0,\"error\":\"Неверный формат данных.\",\"index\":I}.\n"
    "\n"
    "Exit code 0 when every part was evaluated (whatever its verdict), 1 when a file or record failed\n"
    "or held too few values, 2 for a usage error.\n",
    runEvaluate,
};

} // namespace pelmatic::cli
