#ifndef PELMATIC_EVIDENCE_EVIDENCERECORD_H
#define PELMATIC_EVIDENCE_EVIDENCERECORD_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pelmatic::evidence {

/// The namespace and version of the evidence part; a reader refuses other versions.
inline constexpr std::string_view EvidenceNamespace = "urn:pelmatic:protocol-evidence";
inline constexpr int EvidenceVersion = 1;

/// Where a section's values came from: an archive record or a data workbook, with the file's size and
/// SHA-256 as they were when the protocol was made.
struct EvidenceSource {
    /// "archive" or "workbook".
    std::string kind;
    /// The file's name without its folder, and its path as given to the program.
    std::string file;
    std::string path;
    std::uint64_t size = 0;
    /// 64 lowercase hexadecimal digits.
    std::string sha256;
    /// The record's time "YYYY-MM-DD hh:mm:ss" for an archive source; empty for a workbook.
    std::string record;
    /// The record's time as the archive stores it: its eight fields, space-separated; empty for a workbook.
    std::string time;
    /// How the section names its source on the page.
    std::string text;
};

/// One text the job put on the page, with what it stands for (a placeholder's name or a table row).
struct PrintedText {
    std::string where;
    std::string text;
    bool operator==(const PrintedText&) const = default;
};

/// One section of the protocol: what it was evaluated from and what it printed.
struct EvidenceSection {
    /// "voltage" or "harmonics".
    std::string kind;
    EvidenceSource source;
    /// The values as read, bit for bit: 9000 voltages, or I1 and the 39 ratios.
    std::vector<double> values;
};

/// What a protocol was built from and what it concluded, as its evidence part holds it.
struct EvidenceRecord {
    std::string program;
    std::string version;
    /// Every setting that entered the protocol, by its stored name, in a fixed order.
    std::vector<std::pair<std::string, std::string>> settings;
    std::vector<EvidenceSection> sections;
    /// Every text the job filled in, in the order it did so.
    std::vector<PrintedText> printed;
};

/// Writes the record as the evidence part's XML (UTF-8, one fixed form: the same record always gives the
/// same bytes).
std::string EvidenceXml(const EvidenceRecord& record);

/// Reads an evidence part. Returns nothing with `error` set (in Russian) when the text is not an evidence
/// part of a version this program reads.
std::optional<EvidenceRecord> ReadEvidenceXml(std::string_view xml, std::string& error);

/// Returns the value of setting `name`, or nothing.
std::optional<std::string> SettingValue(const EvidenceRecord& record, std::string_view name);

} // namespace pelmatic::evidence

#endif
