/*
 * Turns what a protocol job used and printed into plain strings, and reads the settings part back.
 * While the job writes, it fills an EvidenceLog; at the end SettingsEntries flattens the settings,
 * and FingerprintText names the sources beside the digest of the finished evidence part.
 * SettingsFromEntries reverses SettingsEntries, and both walk the same name-to-member tables, so a
 * table row is written and read under one name. The digest covers the settings entries, so their
 * names, order and number format all affect it.
 */
#include "jobs/ProtocolEvidence.h"
#include "protocol/ProtocolSettings.h"

#include "protocol/StandardDesignations.h"

#include <charconv>
#include <cmath>

namespace pelmatic::protocol {

namespace {

// std::to_chars without a precision writes the fewest digits that read back to the same double,
// whatever the locale: 0.1 gives "0.1". The longest such text is 24 characters, so the buffer of
// 32 is enough.
std::string ExactNumber(double value)
{
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

// Accepts only a text that is a finite number from end to end: "1.5" passes, while "", " 1.5",
// "1.5x", "inf" and "nan" fail. `value` may change even on failure ("1.5x" leaves 1.5 in it), so
// callers read into a scratch variable and copy it on success.
bool ReadNumber(const std::string& text, double& value)
{
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && result.ec == std::errc{} && result.ptr == text.data() + text.size() &&
           std::isfinite(value);
}

/// The text settings by their stored names.
struct TextField {
    const char* name;
    std::string ProtocolSettings::*field;
};
// Row order here is the order of the entries. A renamed row makes entries stored under the old
// name unknown to SettingsFromEntries.
constexpr TextField TextFields[] = {
    {"ProtocolNo", &ProtocolSettings::ProtocolNo},
    {"ProtocolDate", &ProtocolSettings::ProtocolDate},
    {"OmraNo", &ProtocolSettings::OmraNo},
    {"ChiefPost", &ProtocolSettings::ChiefPost},
    {"ChiefName", &ProtocolSettings::ChiefName},
    {"HeadName", &ProtocolSettings::HeadName},
    {"DeviceName", &ProtocolSettings::DeviceName},
    {"DeviceType", &ProtocolSettings::DeviceType},
    {"DeviceMode", &ProtocolSettings::DeviceMode},
};

/// The numbers that are always set.
struct NumberField {
    const char* name;
    double ProtocolSettings::*field;
};
// These have no "left out" form: an empty text is refused on reading, not taken as zero.
constexpr NumberField NumberFields[] = {
    {"PowerFactor", &ProtocolSettings::PowerFactor},
    {"NominalVoltage", &ProtocolSettings::NominalVoltage},
    {"SteadyTolerance", &ProtocolSettings::SteadyTolerance},
    {"CoverageFactor", &ProtocolSettings::CoverageFactor},
};

/// The numbers that may be left out ("" when they are).
struct OptionalField {
    const char* name;
    std::optional<double> ProtocolSettings::*field;
};
constexpr OptionalField OptionalFields[] = {
    {"ActivePower", &ProtocolSettings::ActivePower},
};

} // namespace

void EvidenceLog::Printed(std::string_view where, std::string_view text)
{
    // The part is XML: characters it cannot hold (control characters the page drops too) are left out.
    std::string kept;
    kept.reserve(text.size());
    // The cast matters where char is signed: bytes of 0x80 and above, which make up Cyrillic in
    // UTF-8, would be negative and be dropped as control characters. A carriage return is dropped,
    // so "a\r\nb" is kept as "a\nb".
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n')
            kept += c;
    m_printed.push_back({std::string(where), std::move(kept)});
}

void EvidenceLog::Values(std::string_view kind, std::vector<double> values)
{
    // Appends without looking for an earlier entry of the same kind; ValuesOf returns the first
    // one noted.
    m_values.emplace_back(std::string(kind), std::move(values));
}

// The pointer leads into the log's own storage, so a later call of Values may invalidate it. A
// kind noted with no values gives an empty vector, not null.
const std::vector<double>* EvidenceLog::ValuesOf(std::string_view kind) const
{
    for (const auto& [name, values] : m_values)
        if (name == kind)
            return &values;
    return nullptr;
}

std::vector<std::pair<std::string, std::string>> SettingsEntries(const ProtocolSettings& s)
{
    std::vector<std::pair<std::string, std::string>> entries;
    entries.emplace_back("Norms", std::string(NormsName(s.Norms)));
    entries.emplace_back("DeviceClass", std::to_string(s.DeviceClass));
    entries.emplace_back("Stationarity", std::to_string(s.Stationarity));
    entries.emplace_back("DmaxLimit", std::to_string(s.DmaxLimit));
    for (const NumberField& f : NumberFields)
        entries.emplace_back(f.name, ExactNumber(s.*f.field));
    // An unset number becomes "", which keeps it distinct from a set zero, written "0".
    for (const OptionalField& f : OptionalFields)
        entries.emplace_back(f.name, (s.*f.field) ? ExactNumber(*(s.*f.field)) : std::string());
    for (const NumberSetting& f : ReportNumberSettings)
        entries.emplace_back(std::string(f.Key), (s.*f.Field) ? ExactNumber(*(s.*f.Field)) : std::string());
    entries.emplace_back("Decision", std::string(DecisionRuleName(s.Decision)));
    entries.emplace_back("Declared", std::string(DeclaredOriginName(s.Declared)));
    for (const TextField& f : TextFields)
        entries.emplace_back(f.name, s.*f.field);
    for (const TextSetting& f : ReportTextSettings)
        entries.emplace_back(std::string(f.Key), s.*f.Field);
    for (const DesignationSetting& f : DesignationSettings)
        entries.emplace_back(std::string(f.Key), s.*f.Field);
    return entries;
}

// Each entry is handled by itself: a bad one adds a problem and the loop goes on. Settings not
// named in `entries` keep the values `s` came with, so the caller passes a default-constructed one
// to get defaults.
std::vector<std::string> SettingsFromEntries(const std::vector<std::pair<std::string, std::string>>& entries,
                                             ProtocolSettings& s)
{
    std::vector<std::string> problems;
    const auto refuse = [&problems](const std::string& name, const std::string& value) {
        problems.push_back("настройка " + name + " = «" + value + "» не читается");
    };
    for (const auto& entry : entries) {
        // Named references, not structured bindings: the lambda below captures them (clang 14).
        const std::string& name = entry.first;
        const std::string& value = entry.second;
        double number = 0.0;
        bool known = true, read = true;
        if (name == "Norms")
            read = ParseNormsName(value, s.Norms);
        else if (name == "Decision")
            read = ParseDecisionRuleName(value, s.Decision);
        else if (name == "Declared")
            read = ParseDeclaredOriginName(value, s.Declared);
        else if (name == "DeviceClass" || name == "Stationarity" || name == "DmaxLimit") {
            // Whole numbers from 0 to 999 pass: "2" is taken, "2.5", "-1" and "1000" are refused.
            // The range is checked before the casts below, because converting a double that the
            // integer type cannot hold is undefined.
            read = ReadNumber(value, number) && number == std::floor(number) && number >= 0 && number < 1000;
            if (read && name == "DeviceClass")
                s.DeviceClass = static_cast<int>(number);
            else if (read && name == "Stationarity")
                s.Stationarity = static_cast<unsigned>(number);
            else if (read)
                s.DmaxLimit = static_cast<int>(number);
        } else {
            // From here a name counts as unknown until one of the tables matches it.
            known = false;
            for (const NumberField& f : NumberFields)
                if (name == f.name) {
                    known = true;
                    read = ReadNumber(value, number);
                    if (read)
                        s.*f.field = number;
                }
            // Mirrors the writing side: "" clears the number and counts as read, anything else
            // must parse. On a refused text the member keeps its earlier value.
            const auto optional = [&](std::optional<double> ProtocolSettings::*field) {
                known = true;
                if (value.empty())
                    (s.*field).reset();
                else if ((read = ReadNumber(value, number)))
                    s.*field = number;
            };
            for (const OptionalField& f : OptionalFields)
                if (name == f.name)
                    optional(f.field);
            for (const NumberSetting& f : ReportNumberSettings)
                if (name == f.Key)
                    optional(f.Field);
            for (const TextField& f : TextFields)
                if (name == f.name) {
                    known = true;
                    s.*f.field = value;
                }
            for (const TextSetting& f : ReportTextSettings)
                if (name == f.Key) {
                    known = true;
                    s.*f.Field = value;
                }
            // A designation goes onto the page again: one the setting would refuse is not taken.
            for (const DesignationSetting& f : DesignationSettings)
                if (name == f.Key) {
                    known = true;
                    // An empty result from the parser means the designation was accepted.
                    read = ParseDesignationSetting(f, value, s).empty();
                }
        }
        // Tested before `read`, which is still true for a name no table matched.
        if (!known)
            problems.push_back("настройка " + name + " этой программе неизвестна");
        else if (!read)
            refuse(name, value);
    }
    return problems;
}

std::string FingerprintText(const std::vector<evidence::EvidenceSection>& sections, const std::string& evidenceDigest)
{
    std::string text = "Контрольная сумма исходных данных (SHA-256): ";
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const evidence::EvidenceSource& source = sections[i].source;
        // Path and digest must both match the first section's. Voltage and harmonics from one
        // archive thus give one item, while two different files give two.
        if (i > 0 && source.path == sections[0].source.path && source.sha256 == sections[0].source.sha256)
            continue; // both records of one archive
        // Each source ends with "; ", so the evidence label can follow directly. A source without
        // a digest is still listed, with words in place of the hash.
        text += (source.kind == "archive" ? "архив «" : "файл «") + source.file + "» — " +
                (source.sha256.empty() ? "не определена (файл не прочитан этой программой)" : source.sha256) + "; ";
    }
    // The evidence digest comes last, so everything after the label is the digest itself.
    text += std::string(FingerprintEvidenceLabel) + evidenceDigest;
    return text;
}

} // namespace pelmatic::protocol
