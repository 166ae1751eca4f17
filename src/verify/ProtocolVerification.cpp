/*
 * Checks a written protocol by computing again what its stored evidence allows and recording the
 * outcome of the comparisons as entries in one report. VerifyProtocol reads the document, parses
 * the evidence part into a record, and hands that record and the page text to the checks: first
 * the digests, then a rerun of the job on the stored values, then the page against the rerun or,
 * failing that, against the stored texts, and last the archives the user gave. The checks append
 * to the report in that order, and a mismatch becomes an entry rather than an exception, so the
 * later checks still run.
 */
#include "verify/ProtocolVerification.h"

#include "archive/Extraction.h"
#include "evidence/EvidenceRecord.h"
#include "evidence/Sha256.h"
#include "host/JobHost.h"
#include "office/OfficeServers.h"
#include "ooxml/Session.h"
#include "platform/Paths.h"
#include "jobs/ProtocolEvidence.h"
#include "jobs/ProtocolJob.h"
#include "jobs/SourceDigest.h"
#include "protocol/ProtocolSettings.h"
#include "verify/ProtocolDocument.h"

#include <cstring>
#include <sstream>

namespace pelmatic::verify {

namespace {

using evidence::EvidenceRecord;
using evidence::EvidenceSection;

/// A host that runs the job again without anyone watching: its messages are kept for the report.
class QuietHost final : public jobs::JobHost {
public:
    void SetCaption(const std::string&) override {}
    void SetStep(const std::string&) override {}
    void SetProgressRange(std::uint32_t, std::uint32_t) override {}
    void StepProgress() override {}
    // The rerun cannot be cancelled through its host.
    bool IsCancelRequested() override { return false; }
    int ShowMessage(const std::string& text, const std::string&, unsigned) override
    {
        // CheckEvaluation joins these with "; " as the reason when RebuildProtocol fails.
        messages.push_back(text);
        return 1;
    }
    std::vector<std::string> messages;
};

/// Where the protocol built again goes: kept in memory, to be read, never written to a file.
class KeptOutput final : public ooxml::OutputLocation {
public:
    std::filesystem::path Write(const std::string& stem, const std::string& extension, const std::string& bytes) override
    {
        // A later write replaces an earlier one, so the last document written is the one
        // CheckEvaluation reads.
        document = bytes;
        // Only a name for the caller to use: no file exists at this path.
        return platform::PathFromUtf8(stem + extension);
    }
    void Published(const std::filesystem::path&) override {}
    std::string document;
};

// Splits a page at its line ends, which are dropped. "a\n\nb\n" gives "a", "" and "b": an empty
// line in the middle is kept, but the last line end adds none. An empty page gives no lines.
std::vector<std::string> Lines(const std::string& page)
{
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < page.size();) {
        const auto end = page.find('\n', start);
        // Without a further line end, `end` is npos and the count is far too large; substr then
        // stops at the end of the page.
        lines.push_back(page.substr(start, end - start));
        start = end == std::string::npos ? page.size() : end + 1;
    }
    return lines;
}

// For messages only: the comparisons use the whole digest. A text of under 16 characters is shown
// whole.
std::string Short(const std::string& digest) { return digest.substr(0, 16) + "…"; }

/// A printed text as the page's text shows it: line ends and tabs inside a paragraph read as spaces.
std::string PageForm(std::string text)
{
    // One character for one, so "\r\n" becomes two spaces. The text is a copy, and the stored one
    // stays as it was for the messages.
    for (char& c : text)
        if (c == '\n' || c == '\r' || c == '\t' || c == '\v')
            c = ' ';
    return text;
}

// Reads eight numbers parted by white space. Returns false at the first that is missing or out of
// range, and `time` is then left untouched, because it is assigned only after the last is read.
// What follows the eighth number is ignored.
bool ReadTime(const std::string& fields, archive::SystemTime& time)
{
    std::istringstream in(fields);
    unsigned v[8];
    // The fields of the time are 16 bits wide: without the limit, 65536 would be cast to 0 and
    // pass as a valid field.
    for (unsigned& x : v)
        if (!(in >> x) || x > 65535)
            return false;
    time = {static_cast<std::uint16_t>(v[0]), static_cast<std::uint16_t>(v[1]), static_cast<std::uint16_t>(v[2]),
            static_cast<std::uint16_t>(v[3]), static_cast<std::uint16_t>(v[4]), static_cast<std::uint16_t>(v[5]),
            static_cast<std::uint16_t>(v[6]), static_cast<std::uint16_t>(v[7])};
    return true;
}

// A kind other than "voltage" counts as harmonics, as it does in CheckEvaluation and CheckArchive.
std::string SectionName(const EvidenceSection& section)
{
    return section.kind == "voltage" ? "раздел колебаний напряжения" : "раздел гармоник тока";
}

// Stricter than comparing with ==: 0.0 and -0.0 differ here, while two NaNs of the same bits
// agree. Empty vectors are settled before memcmp, since their data() may be null.
bool SameBits(const std::vector<double>& a, const std::vector<double>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

/// The evidence part's digest against the one the page prints, and each source's.
void CheckFingerprint(const EvidenceRecord& record, const std::string& page, VerificationReport& report)
{
    // The digest is taken of the record written out anew by EvidenceXml, not of the bytes found in
    // the document. A change in how EvidenceXml writes a record would therefore make protocols
    // already printed fail this check.
    const std::string digest = evidence::HexText(evidence::Sha256(evidence::EvidenceXml(record)));
    const std::string label(protocol::FingerprintEvidenceLabel);
    const auto at = page.find(label);
    if (at == std::string::npos) {
        report.checks.push_back({false, "на странице нет контрольной суммы данных протокола"});
    } else {
        // A SHA-256 in hex is 64 characters, two for each of its 32 bytes. If the page ends
        // sooner, substr gives what is left, which cannot equal the digest.
        const std::string printed = page.substr(at + label.size(), 64);
        report.checks.push_back(
            printed == digest
                ? VerificationCheck{true, "контрольная сумма данных протокола на странице (" + Short(digest) +
                                              ") совпадает с данными в документе"}
                : VerificationCheck{false, "контрольная сумма данных протокола на странице (" + Short(printed) +
                                               ") не совпадает с данными в документе (" + Short(digest) +
                                               "): данные протокола или строка на странице изменены"});
    }
    for (std::size_t s = 0; s < record.sections.size(); ++s) {
        const EvidenceSection& section = record.sections[s];
        if (s > 0 && section.source.sha256 == record.sections[0].source.sha256)
            continue; // both records of one archive, printed once
        // Has to come before the search below: with an empty digest that search would match on the
        // file's name alone.
        if (section.source.sha256.empty()) {
            report.checks.push_back({false, "контрольная сумма файла «" + section.source.file +
                                                "» при создании протокола не определена: источник не подтверждён"});
            continue;
        }
        // Name and digest are sought as one phrase, so a digest printed beside another file's name
        // does not count.
        const bool shown = page.find("«" + section.source.file + "» — " + section.source.sha256) != std::string::npos;
        report.checks.push_back({shown, "контрольная сумма файла «" + section.source.file + "» (" +
                                            Short(section.source.sha256) + ") " +
                                            (shown ? "напечатана на странице" : "на странице не найдена")});
    }
}

/// Runs the protocol's document part again on the stored values by the stored method and settings and
/// compares what it prints with what the evidence says was printed. Returns the text of the protocol
/// built again ("" when it could not be).
std::string CheckEvaluation(const EvidenceRecord& record, const std::filesystem::path& templateDir,
                            VerificationReport& report)
{
    protocol::ProtocolSettings settings;
    // A problem with the settings fails the report but does not stop the rerun, whose results are
    // then reported as well.
    for (const std::string& problem : protocol::SettingsFromEntries(record.settings, settings))
        report.checks.push_back({false, problem});

    jobs::JobRequest selection;
    selection.JobKind = jobs::JobKindProtocol;
    archive::VoltageValues voltage;
    archive::HarmonicValues harmonics;
    for (const EvidenceSection& section : record.sections) {
        const bool isVoltage = section.kind == "voltage";
        archive::RecordRef& entry = isVoltage ? selection.Voltage : selection.Harmonics;
        // Path and time only describe the record in the selection; the values the rerun works on
        // are those of the evidence, passed to RebuildProtocol apart from it.
        entry.Path = section.source.path;
        const bool fromArchive = section.source.kind == "archive";
        (isVoltage ? selection.VoltageSource : selection.HarmonicsSource) =
            fromArchive ? jobs::EntrySource::Archive : jobs::EntrySource::Workbook;
        // Only a section from an archive has its time read; for one from a workbook the entry
        // keeps its initial time.
        if (fromArchive && !ReadTime(section.source.time, entry.Time))
            report.checks.push_back({false, SectionName(section) + ": время записи в данных не читается"});
        if (isVoltage)
            voltage.assign(section.values.begin(), section.values.end());
        else
            harmonics.assign(section.values.begin(), section.values.end());
    }

    QuietHost host;
    office::OfficeServers servers;
    const auto output = std::make_shared<KeptOutput>();
    // The servers get the in-memory output before the rebuild, so that the document lands there.
    // The pointer is shared because the bytes are read from it after the rebuild.
    ooxml::RegisterBuiltInServers(servers, output);
    protocol::EvidenceLog log;
    if (!protocol::RebuildProtocol(host, servers, selection, settings, templateDir, voltage, harmonics, log)) {
        std::string why;
        for (const std::string& message : host.messages)
            why += (why.empty() ? "" : "; ") + message;
        // The empty text returned next makes VerifyProtocol compare the page with the stored texts
        // instead.
        report.checks.push_back({false, "пересчёт по сохранённым данным не выполнен: " + why});
        return {};
    }

    // Each stored text against the text printed at the same place by the evaluation run again; texts
    // the templates at hand have no place for cannot be checked and say so.
    const auto& again = log.PrintedTexts();
    // The same place can occur more than once, so the search goes on from the last match. With
    // places A, B, A printed again, a first stored A takes index 0 and a second one index 2.
    std::size_t cursor = 0, agreed = 0;
    for (const evidence::PrintedText& stored : record.printed) {
        std::size_t i = cursor;
        while (i < again.size() && again[i].where != stored.where)
            ++i;
        if (i == again.size()) {
            // The cursor stays where it was, so one text without a place does not keep those after
            // it from being matched.
            report.checks.push_back({false, "не пересчитано (в шаблонах нет места «" + stored.where + "»): «" +
                                                stored.text + "»"});
            continue;
        }
        // Moves on even when the texts differ: the place has been used, and the next stored text
        // belongs further on.
        cursor = i + 1;
        if (again[i].text == stored.text)
            ++agreed;
        else
            report.checks.push_back({false, "пересчёт не совпадает: «" + stored.where + "» в протоколе «" +
                                                stored.text + "», по данным и правилам «" + again[i].text + "»"});
    }
    std::string method = "метод " + evidence::SettingValue(record, "Norms").value_or("?");
    // A text without a place counts against the total like one that differs: of 10 stored texts,
    // one without a place and one different give 8 of 10, and the check fails.
    report.checks.push_back({agreed == record.printed.size(),
                             "пересчёт по сохранённым значениям (" + method + "): совпадают " +
                                 std::to_string(agreed) + " из " + std::to_string(record.printed.size()) +
                                 " напечатанных текстов"});
    // The name stands in messages where a file's name would, as these bytes have no file.
    return output->document.empty() ? std::string() : ReadProtocolDocument(output->document, "пересчёт").text;
}

/// The page against the protocol built again: every line the same but the fingerprint, which the
/// protocol built again has none of. Returns false when the two differ in more lines than they share
/// (the protocol was made from templates other than those at hand), and nothing is reported then.
bool CheckWholePage(const std::string& page, const std::string& again, VerificationReport& report)
{
    // The fingerprint follows the last text on a line of its own (a line break, or in Word a paragraph).
    std::vector<std::string> lines = Lines(page);
    for (std::string& line : lines)
        if (const auto at = line.find("Контрольная сумма исходных данных (SHA-256):"); at != std::string::npos) {
            // A label at the very start is handled apart, because at - 1 would wrap round to npos
            // and the search would cover the whole line. Otherwise the spaces before the label go
            // too, so "текст  Контрольная…" is left as "текст".
            const auto kept = at == 0 ? std::string::npos : line.find_last_not_of(' ', at - 1);
            line.erase(kept == std::string::npos ? 0 : kept + 1);
        }
    // Done after the cut, which can leave a line empty. Empty lines go from both sides, since the
    // comparison is by position and a stray one would shift those after it.
    std::erase_if(lines, [](const std::string& line) { return line.empty(); });
    std::vector<std::string> expected = Lines(again);
    std::erase_if(expected, [](const std::string& line) { return line.empty(); });
    std::vector<std::string> differences;
    std::size_t same = 0;
    // Runs to the end of the longer side; a line the other side lacks is shown as empty. Nothing
    // is realigned: if the page is x, a, b, c and a, b, c is expected, all four positions differ.
    for (std::size_t i = 0; i < std::max(lines.size(), expected.size()); ++i) {
        const std::string* a = i < lines.size() ? &lines[i] : nullptr;
        const std::string* b = i < expected.size() ? &expected[i] : nullptr;
        if (a && b && *a == *b)
            ++same;
        else
            differences.push_back("строка " + std::to_string(i + 1) + ": на странице «" + (a ? *a : "") +
                                  "», по данным и правилам «" + (b ? *b : "") + "»");
    }
    // Nothing has been added to the report yet, so the caller can still turn to CheckPage. With 40
    // lines, 20 that differ are reported here, but 21 against 19 return false.
    if (differences.size() > same)
        return false;
    // At most ten lines are quoted, while the summary gives the full count: 14 differences make
    // ten entries and a total of 14.
    for (std::size_t i = 0; i < differences.size() && i < 10; ++i)
        report.checks.push_back({false, differences[i]});
    report.checks.push_back({differences.empty(), differences.empty()
                                                      ? "текст страницы совпадает с пересчитанным строка в строку (" +
                                                            std::to_string(same) + " строк)"
                                                      : "текст страницы отличается от пересчитанного в " +
                                                            std::to_string(differences.size()) + " строках"});
    return true;
}

/// The stored texts against the page: each placeholder's text somewhere on it, the table cells in order.
void CheckPage(const EvidenceRecord& record, const std::string& page, VerificationReport& report)
{
    const std::vector<std::string> lines = Lines(page);
    // `line` is the first page line not yet taken by a table cell.
    std::size_t line = 0, found = 0;
    for (const evidence::PrintedText& stored : record.printed) {
        bool shown = false;
        const std::string text = PageForm(stored.text);
        if (stored.where.starts_with("{{:")) {
            // Sought as part of a line, since a placeholder may stand amid other text; this
            // neither uses nor moves the cell position.
            shown = page.find(text) != std::string::npos;
        } else {
            std::size_t i = line;
            while (i < lines.size() && lines[i] != text)
                ++i;
            // The position moves only on a match, so a missing cell does not use up the lines the
            // following cells need.
            if ((shown = i < lines.size()))
                line = i + 1;
        }
        if (shown)
            ++found;
        else
            report.checks.push_back({false, "на странице нет «" + stored.text + "» (" + stored.where +
                                                "): текст документа изменён"});
    }
    report.checks.push_back({found == record.printed.size(), "на странице найдены " + std::to_string(found) +
                                                                 " из " + std::to_string(record.printed.size()) +
                                                                 " текстов протокола"});
}

/// An archive given by the user against the sections made from an archive of its name.
void CheckArchive(const EvidenceRecord& record, const std::filesystem::path& path, VerificationReport& report)
{
    const std::string name = platform::Utf8FromPath(path.filename());
    const auto digest = protocol::MappedFileDigest(platform::Utf8FromPath(path));
    if (!digest) {
        report.checks.push_back({false, "архив «" + platform::Utf8FromPath(path) + "» не читается"});
        return;
    }
    const std::string hex = evidence::HexText(digest->digest);
    bool used = false;
    for (const EvidenceSection& section : record.sections) {
        // Matched by file name, not by the stored path, so the archive may now lie in another
        // folder.
        if (section.source.kind != "archive" || section.source.file != name)
            continue;
        // Set before the contents are compared, so an archive of the right name but other contents
        // is reported as different and not also as unused.
        used = true;
        if (digest->size != section.source.size || hex != section.source.sha256) {
            report.checks.push_back({false, "архив «" + name + "» не тот, по которому сделан протокол: размер " +
                                                std::to_string(digest->size) + " байт, SHA-256 " + Short(hex) +
                                                ", а в протоколе " + std::to_string(section.source.size) +
                                                " байт, " + Short(section.source.sha256)});
            // The values are not compared then, as they would come from a different file.
            continue;
        }
        report.checks.push_back({true, "архив «" + name + "»: размер и SHA-256 совпадают"});
        archive::RecordRef entry;
        // The path is that of the file given by the user; the stored time says which record in it
        // is meant.
        entry.Path = platform::Utf8FromPath(path);
        if (!ReadTime(section.source.time, entry.Time)) {
            report.checks.push_back({false, SectionName(section) + ": время записи в данных не читается"});
            continue;
        }
        archive::VoltageValues voltage;
        archive::HarmonicValues harmonics;
        const archive::Status status =
            archive::ExtractRecord(entry, section.kind == "voltage" ? &voltage : nullptr,
                                   section.kind == "voltage" ? nullptr : &harmonics);
        // Copied into plain doubles so that SameBits can compare either kind with the stored
        // values.
        const std::vector<double> extracted = section.kind == "voltage"
                                                  ? std::vector<double>(voltage.begin(), voltage.end())
                                                  : std::vector<double>(harmonics.begin(), harmonics.end());
        // A failed extraction never agrees, even when both sides are empty.
        const bool same = status == archive::StatusOk && SameBits(extracted, section.values);
        report.checks.push_back({same, SectionName(section) + ": значения записи " + section.source.record +
                                           (same ? " в архиве те же, бит в бит" : " в архиве другие")});
    }
    // An archive that belongs to no section is a failed check, so giving an unrelated one keeps
    // the report from being verified.
    if (!used)
        report.checks.push_back({false, "архив «" + name + "» не использован в этом протоколе"});
}

} // namespace

bool VerificationReport::Verified() const
{
    // An empty list has to be refused here, because the loop below would find no disagreement in
    // it.
    if (!evidenceFound || checks.empty())
        return false;
    for (const VerificationCheck& check : checks)
        if (!check.agrees)
            return false;
    return true;
}

VerificationReport VerifyProtocol(const std::filesystem::path& protocol, const std::vector<std::filesystem::path>& archives,
                                  const std::filesystem::path& templateDir)
{
    // An exception from reading the document leaves the function before there is a report.
    const ProtocolDocument document = ReadProtocolDocument(protocol);
    VerificationReport report;
    if (!document.evidenceXml) {
        report.checks.push_back({false, "нет данных для проверки: в документе нет части с данными протокола "
                                        "(протокол сделан до неё, или она удалена при сохранении)"});
        return report;
    }
    // Set before the part is parsed: an unreadable part thus counts as found, and the report fails
    // through the entry carrying the parser's error.
    report.evidenceFound = true;
    std::string error;
    const auto record = evidence::ReadEvidenceXml(*document.evidenceXml, error);
    if (!record) {
        report.checks.push_back({false, error});
        return report;
    }
    CheckFingerprint(*record, document.text, report);
    const std::string again = CheckEvaluation(*record, templateDir, report);
    // A protocol from the templates at hand is compared line by line; one from templates restyled since
    // (or elsewhere) by the texts the job printed into it.
    if (again.empty() || !CheckWholePage(document.text, again, report)) {
        // A notice, marked as agreeing so that it does not fail the report by itself. When the
        // rerun failed, CheckEvaluation has already added a failed entry.
        report.checks.push_back({true, "шаблоны протокола отличаются от шаблонов проверки: страница сверена "
                                       "по напечатанным значениям"});
        CheckPage(*record, document.text, report);
    }
    // The archives are checked whatever the page checks found, each against the same record.
    for (const std::filesystem::path& archive : archives)
        CheckArchive(*record, archive, report);
    return report;
}

} // namespace pelmatic::verify
