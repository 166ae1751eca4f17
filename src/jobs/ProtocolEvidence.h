#ifndef PELMATIC_JOBS_PROTOCOLEVIDENCE_H
#define PELMATIC_JOBS_PROTOCOLEVIDENCE_H

#include "evidence/EvidenceRecord.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pelmatic::protocol {

struct ProtocolSettings;

/// What a protocol job notes of its own making while it writes: every text it puts on the page and the
/// values each section evaluated. The job turns it into the evidence part at its end; verification runs
/// the job again with a log of its own and compares the two.
class EvidenceLog {
public:
    /// Notes `text`, placed at `where` (a placeholder, or a table cell named by its row and column).
    void Printed(std::string_view where, std::string_view text);
    /// Notes the values section `kind` ("voltage", "harmonics") evaluated.
    void Values(std::string_view kind, std::vector<double> values);

    const std::vector<evidence::PrintedText>& PrintedTexts() const { return m_printed; }
    /// Returns the values noted for `kind`, or null.
    const std::vector<double>* ValuesOf(std::string_view kind) const;

private:
    std::vector<evidence::PrintedText> m_printed;
    std::vector<std::pair<std::string, std::vector<double>>> m_values;
};

/// Returns every setting that enters a protocol, by its stored name, in a fixed order; numbers in the
/// shortest form that reads back exactly.
std::vector<std::pair<std::string, std::string>> SettingsEntries(const ProtocolSettings& settings);

/// Reads settings back from `entries` (as SettingsEntries writes them); a name it does not know, or a
/// value it cannot read, is named in the returned list of problems (in Russian), the setting left at its
/// default.
std::vector<std::string> SettingsFromEntries(const std::vector<std::pair<std::string, std::string>>& entries,
                                             ProtocolSettings& settings);

/// The line a reader can quote to match a printed copy to its file: the SHA-256 of each source file and
/// of the evidence part.
std::string FingerprintText(const std::vector<evidence::EvidenceSection>& sections, const std::string& evidenceDigest);

/// The words before the evidence part's digest in FingerprintText.
inline constexpr std::string_view FingerprintEvidenceLabel = "данные протокола — ";

} // namespace pelmatic::protocol

#endif
