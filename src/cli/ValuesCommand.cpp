// pelmatic-cli values: the decoded values of chosen records, as a job extracts them.

#include "archive/Extraction.h"
#include "archive/MappedFile.h"
#include "cli/Command.h"
#include "cli/Json.h"
#include "cli/RecordArg.h"

#include <cstdio>
#include <optional>
#include <string>

namespace pelmatic::cli {

// Declared ahead because runValues passes the command to ReportUsageError, and extern because a
// const object would otherwise stay local to this translation unit.
extern const Command ValuesCommand;

namespace {

// The checked command line. After parseValuesArgs succeeds, at least one of the two times is set;
// Archive may still be an empty string if that was the argument given.
struct ValuesArgs {
    bool Json = false;
    std::string Archive;
    // An unset time means this kind of record was not asked for, and the code below tests it to
    // decide what to read, print and report.
    std::optional<archive::SystemTime> Voltage;
    std::optional<archive::SystemTime> Harmonics;
};

constexpr OptionSpec ValuesOptions[] = {{"--json", false}, {"--voltage", true}, {"--harmonics", true}};

// Returns an error text, or "" when `out` is complete. On an error `out` may be partly filled, so
// the caller must drop it.
std::string parseValuesArgs(std::span<const std::string_view> args, ValuesArgs& out)
{
    ParsedArgs parsed;
    if (std::string error = ParseArgs(args, ValuesOptions, parsed); !error.empty())
        return error;
    // Repeating --json does no harm, but a second --voltage or --harmonics is refused because only
    // one time of each kind can be kept.
    for (const auto& [name, value] : parsed.Options) {
        if (name == "--json") {
            out.Json = true;
            continue;
        }
        // Whatever is neither --json nor --voltage counts as --harmonics here, so a new entry in
        // ValuesOptions needs its own branch above.
        auto& target = name == "--voltage" ? out.Voltage : out.Harmonics;
        if (target)
            return "параметр " + std::string(name) + " указан дважды";
        archive::SystemTime time;
        // The option name is put in front because both options take the same form of time, and the
        // bare message would not tell which one was wrong.
        if (std::string error = ParseRecordTime(value, time); !error.empty())
            return std::string(name) + ": " + error;
        target = time;
    }
    if (parsed.Positionals.empty())
        return "не указан архив";
    if (parsed.Positionals.size() > 1)
        return "только один архив (обе записи читаются из одного файла)";
    out.Archive = std::string(parsed.Positionals.front());
    // Checked last, so a missing archive is reported before a missing record.
    if (!out.Voltage && !out.Harmonics)
        return "укажите запись: --voltage TIME или --harmonics TIME";
    return {};
}

// Ten significant digits with trailing zeros dropped: 230.0 gives "230" and 1/3 gives
// "0.3333333333". This is for reading, not for getting the exact double back.
std::string formatNumber(double value)
{
    // The longest finite result has a sign, ten digits, a point and an exponent such as e-308, 17
    // characters in all, so 40 leaves ample room.
    char text[40];
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

// Reads `*values.Voltage` unchecked, so call it only when that record was asked for. With no
// values just the heading is printed.
void printVoltage(std::ostream& out, const ValuesArgs& values, const archive::VoltageValues& voltage)
{
    out << "Колебания напряжения, " << FormatRecordTime(*values.Voltage) << ", " << values.Archive << '\n';
    // Periods are numbered from 1, so voltage[0] is printed as 1.
    for (std::size_t k = 0; k < voltage.size(); ++k)
        out << "  " << k + 1 << '\t' << formatNumber(voltage[k]) << '\n';
}

// Needs values.Harmonics to be set. Element 0 is the fundamental's current in amperes, while the
// later ones are ratios to it, which is why it gets a line of its own.
void printHarmonics(std::ostream& out, const ValuesArgs& values, const archive::HarmonicValues& harmonics)
{
    out << "Гармоники тока, " << FormatRecordTime(*values.Harmonics) << ", " << values.Archive << '\n';
    // The heading is already out by now; stopping here keeps harmonics[0] from being read in an
    // empty vector.
    if (harmonics.empty())
        return;
    out << "  I1 = " << formatNumber(harmonics[0]) << " А\n"
        << "  n\tI(n)/I1\n";
    // Element k belongs to order k + 1, so the table starts with harmonics[1] as order 2.
    for (std::size_t k = 1; k < harmonics.size(); ++k)
        out << "  " << k + 1 << '\t' << formatNumber(harmonics[k]) << '\n';
}

void writeJson(std::ostream& out, const ValuesArgs& values, archive::Status status,
               const archive::VoltageValues& voltage, const archive::HarmonicValues& harmonics)
{
    JsonWriter json(out);
    json.beginObject().key("status").value(std::uint64_t{status});
    // The shape follows what was asked for, not what was found: with both options given, both keys
    // appear even if one array is empty, and a reader can rely on the command line to know the
    // layout.
    if (values.Voltage && values.Harmonics) {
        json.key("voltage").numbers(voltage);
        json.key("harmonics").numbers(harmonics);
    } else {
        json.key("values").numbers(values.Voltage ? voltage : harmonics);
    }
    json.endObject();
    out << '\n';
}

// Parses the arguments, reads the chosen records in one call, prints the result and then reports
// failures. Output is written even when the reading failed, so with --json the caller still gets
// an object carrying the status.
int runValues(std::span<const std::string_view> args, CommandIo& io)
{
    ValuesArgs values;
    if (const std::string error = parseValuesArgs(args, values); !error.empty())
        return ReportUsageError(ValuesCommand, error, io);

    // A kind that was not asked for keeps its default entry with an empty path, which the
    // extraction takes as no record chosen, and gets a null output pointer as well.
    archive::RecordRef voltageEntry;
    archive::RecordRef harmonicsEntry;
    if (values.Voltage)
        voltageEntry = {*values.Voltage, values.Archive};
    if (values.Harmonics)
        harmonicsEntry = {*values.Harmonics, values.Archive};
    archive::VoltageValues voltage;
    archive::HarmonicValues harmonics;
    // To the extraction an empty path means "no record chosen", which would pass for a reading that found
    // nothing; as an argument it names a file that cannot be opened, and that is what is reported.
    const archive::Status status =
        values.Archive.empty() ? archive::MappedFile().open(values.Archive)
                               : archive::ExtractSelectedRecords(voltageEntry, harmonicsEntry,
                                                                 values.Voltage ? &voltage : nullptr,
                                                                 values.Harmonics ? &harmonics : nullptr);
    if (status != archive::StatusOk) {
        // A failed reading gives no values, whatever was decoded before the failure.
        voltage.clear();
        harmonics.clear();
    }

    // Both forms are given the same vectors, which are empty by now if the reading failed.
    if (values.Json) {
        writeJson(io.out, values, status, voltage, harmonics);
    } else {
        if (values.Voltage)
            printVoltage(io.out, values, voltage);
        if (values.Voltage && values.Harmonics)
            io.out << '\n';
        if (values.Harmonics)
            printHarmonics(io.out, values, harmonics);
    }
    // Flushed before anything goes to io.err, so that on a shared terminal the values come ahead
    // of the messages about them.
    io.out.flush();

    if (status != archive::StatusOk) {
        io.err << values.Archive << ": " << archive::describe(status, values.Archive) << '\n';
        return ExitFailure;
    }
    // The reading itself succeeded here, so an empty vector means that no record carried the time.
    // Both kinds are tested before returning, and a run that misses both names both.
    bool missing = false;
    if (values.Voltage && voltage.empty()) {
        io.err << values.Archive << ": запись колебаний напряжения " << FormatRecordTime(*values.Voltage)
               << " не найдена.\n";
        missing = true;
    }
    if (values.Harmonics && harmonics.empty()) {
        io.err << values.Archive << ": запись гармоник тока " << FormatRecordTime(*values.Harmonics)
               << " не найдена.\n";
        missing = true;
    }
    // One missing record is enough for a failure exit, even if the other was found and printed.
    return missing ? ExitFailure : ExitSuccess;
}

} // namespace

// constinit makes the compiler reject this object if it can't be initialised at compile time, so
// its contents never depend on the order in which static objects are set up.
constinit const Command ValuesCommand{
    "values",
    "print the decoded values of a voltage and/or a harmonics record",
    "usage: pelmatic-cli values [--json] ARCHIVE [--voltage TIME] [--harmonics TIME]\n"
    "\n"
    "Reads the named records of ARCHIVE (both in one pass when both are named) and prints their\n"
    "values: the 9000 per-period voltages of a voltage-fluctuation record; the fundamental's rms\n"
    "current (A) and the ratios of orders 2 to 40 to it for a current-harmonics record.\n"
    "TIME is \"YYYY-MM-DD hh:mm:ss\" as `pelmatic-cli list` prints it.\n"
    "\n"
    "  --voltage TIME     the voltage-fluctuation record with that time\n"
    "  --harmonics TIME   the current-harmonics record with that time\n"
    "  --json             print {\"status\":N,\"values\":[...]} for one record, or\n"
    "                     {\"status\":N,\"voltage\":[...],\"harmonics\":[...]} for both\n"
    "                     (an empty array for a record not found)\n"
    "\n"
    "When several records of a kind carry the time, the last one in the archive's order is read.\n"
    "Exit code 0 when every record named was read, 1 when the file failed or a record was not found,\n"
    "2 for a usage error.\n",
    runValues,
};

} // namespace pelmatic::cli
