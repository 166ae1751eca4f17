// The designations a protocol prints for its standards: what a user may type, what is refused and why,
// and how the page prints it.

#include "protocol/HarmonicsEvaluation.h"
#include "protocol/SectionTexts.h"
#include "protocol/StandardDesignations.h"
#include "protocol/VoltageSectionResult.h"

#include <vector>

#include <gtest/gtest.h>

namespace pelmatic::protocol {
namespace {

// Follows a standard's designation from what a user types to the printed page.
// ParseDesignationSetting trims the text and either stores it in the settings field and returns an
// empty string, or returns a refusal and leaves the field alone. PrintedDesignation then turns
// hyphens into U+2011 and puts the default in place of an empty text. The helper here hands the
// in-force harmonics setting to the parsing test, and the last test sets the fields directly and
// looks for the printed form in the section texts, scope and verdict.
const DesignationSetting& Current32()
{
    return DesignationSettingOf(StandardPart::Harmonics, NormsMethod::InForce);
}

TEST(StandardDesignations, EachStandardAndMethodHasItsSettingAndSourcedDefault)
{
    // Settings nobody has touched: what prints here is the default alone. The expected strings
    // spell each hyphen as U+2011, so a default printed with an ASCII hyphen fails.
    EvaluationSettings s;
    EXPECT_EQ(PrintedDesignation(s, StandardPart::Harmonics, NormsMethod::InForce), "IEC 61000\u20113\u20112:2018+A1:2020");
    EXPECT_EQ(PrintedDesignation(s, StandardPart::Voltage, NormsMethod::InForce),
              "ГОСТ IEC 61000\u20113\u20113\u20112015 (IEC 61000\u20113\u20113:2013)");
    EXPECT_EQ(PrintedDesignation(s, StandardPart::Harmonics, NormsMethod::Legacy), "IEC 61000\u20113\u20112:1995");
    EXPECT_EQ(PrintedDesignation(s, StandardPart::Voltage, NormsMethod::Legacy), "IEC 61000\u20113\u20113:1994");
    // Each setting prints its own field, none another's.
    for (const DesignationSetting& d : DesignationSettings) {
        // The key itself serves as the stored value, written through the pointer to member.
        // Comparing the addresses of the two table entries says when the printed text must equal
        // it: only on the entry's own row. A key must come through printing unchanged for this to
        // hold, so one with a hyphen in it would fail.
        EvaluationSettings one;
        one.*d.Field = std::string(d.Key);
        for (const DesignationSetting& other : DesignationSettings)
            EXPECT_EQ(PrintedDesignation(one, other.Part, other.Norms) == d.Key, &other == &d) << d.Key << other.Key;
    }
}

TEST(StandardDesignations, TextIsTakenAsTypedAndPrintedWithNoBreakHyphens)
{
    EvaluationSettings s;
    const std::pair<const char*, const char*> taken[] = {
        {"  ГОСТ IEC 61000-3-2-2021 (IEC 61000-3-2:2018+A1:2020)\t", "ГОСТ IEC 61000-3-2-2021 (IEC 61000-3-2:2018+A1:2020)"},
        // What a document or Word's replacement would read otherwise is plain text here.
        {"A & B <w:t> \"^p^&\" 'x' }} {: %1 $HOME", "A & B <w:t> \"^p^&\" 'x' }} {: %1 $HOME"},
        {"", ""},
        {"   ", ""},
    };
    for (const auto& [typed, kept] : taken) {
        SCOPED_TRACE(typed);
        // A value already in the field shows that empty or blank input overwrites it: typing three
        // spaces must leave "", not "before".
        s.Designation3_2 = "before";
        EXPECT_EQ(ParseDesignationSetting(Current32(), typed, s), "");
        EXPECT_EQ(s.Designation3_2, kept);
    }
    // U+2010 typed by the user becomes U+2011 as well, just like the ASCII hyphens beside it.
    EXPECT_EQ(PrintedDesignation(Current32(), "ГОСТ IEC 61000-3-2\u20102021"), "ГОСТ IEC 61000\u20113\u20112\u20112021");
    // An empty text prints the default, so clearing the field is how a user returns to it.
    EXPECT_EQ(PrintedDesignation(Current32(), ""), "IEC 61000\u20113\u20112:2018+A1:2020");
}

TEST(StandardDesignations, WhatCannotBePrintedAsOneLineOfTextIsRefusedSayingWhy)
{
    const std::string longest(MaxDesignationCharacters, 'x');
    // Each Г takes two bytes in UTF-8, so this text is 120 characters but 240 bytes. A limit
    // applied to the byte length would refuse it.
    std::string cyrillic;
    for (std::size_t i = 0; i < MaxDesignationCharacters; ++i)
        cyrillic += "Г";
    EXPECT_EQ(DesignationProblem(longest), "");
    EXPECT_EQ(DesignationProblem(cyrillic), "") << "characters are counted, not bytes";
    // The texts are std::string rather than const char* so that the embedded U+0000 survives; its
    // length of 4 is given explicitly for the same reason. The two UTF-8 rows differ: \xC3 is a
    // lead byte with nothing after it, while \xED\xA0\x80 is well shaped but encodes a surrogate,
    // which UTF-8 does not allow.
    const std::pair<std::string, const char*> refused[] = {
        {longest + "x", "не более 120 знаков, а в тексте 121"},
        {"IEC\t61000", "управляющий символ U+0009"},
        {"IEC 61000-3-2\nГОСТ", "управляющий символ U+000A"},
        {"IEC 61000-3-2\r", "управляющий символ U+000D"},
        {std::string("IEC\0", 4) + "61000", "управляющий символ U+0000"},
        {"IEC\x7F", "управляющий символ U+007F"},
        {"IEC\u0085", "управляющий символ U+0085"},
        {"IEC\u2028", "управляющий символ U+2028"},
        {"IEC 61000\u202E2-3", "символ направления письма U+202E"},
        {"\u2066IEC\u2069", "символ направления письма U+2066"},
        {"IEC\uFFFF", "символ U+FFFF"},
        {"IEC \xC3", "не в кодировке UTF-8"},
        {"IEC \xED\xA0\x80", "не в кодировке UTF-8"},
        {"{{:OMRA_No}}", "«{{» недопустимо"},
        {"ГОСТ {{:OMRA_LAB_NAME}}", "«{{» недопустимо"},
    };
    for (const auto& [text, why] : refused) {
        SCOPED_TRACE(why);
        EXPECT_NE(DesignationProblem(text).find(why), std::string::npos) << DesignationProblem(text);
        EvaluationSettings s;
        s.Designation3_3 = "kept";
        const std::string refusal =
            ParseDesignationSetting(DesignationSettingOf(StandardPart::Voltage, NormsMethod::InForce), text, s);
        // Searching backwards from position 0 can match only at the start, so the refusal must
        // open with the name of the setting and its norms.
        EXPECT_EQ(refusal.rfind("Обозначение стандарта (IEC 61000-3-3, нормы действующие): ", 0), 0u) << refusal;
        EXPECT_EQ(s.Designation3_3, "kept") << "a refused text leaves the setting as it was";
    }
}

TEST(StandardDesignations, SectionTextsNameTheStandardAsTheSettingsGiveIt)
{
    for (const NormsMethod norms : {NormsMethod::InForce, NormsMethod::Legacy}) {
        SCOPED_TRACE(NormsName(norms));
        EvaluationSettings s;
        // Only the two fields of the chosen norms are filled below; the other pair stays empty.
        // Reading the wrong pair would print a default, and the search for "61000" would find it.
        s.Norms = norms;
        (norms == NormsMethod::InForce ? s.Designation3_3 : s.Designation3_3Legacy) = "СТ-33 лаборатории";
        (norms == NormsMethod::InForce ? s.Designation3_2 : s.Designation3_2Legacy) = "СТ-32 лаборатории";
        const std::string voltage = "СТ\u201133 лаборатории", harmonics = "СТ\u201132 лаборатории";

        const std::string documents = NormativeDocumentsText(ContentsOf(true, true, s));
        // Harmonics must come first, at position 0, and voltage on a later line of its own.
        EXPECT_EQ(documents.find("— " + harmonics + " «"), 0u) << documents;
        EXPECT_NE(documents.find("\n— " + voltage + " «"), std::string::npos) << documents;
        EXPECT_EQ(documents.find("61000"), std::string::npos) << "no default beside the lab's designation";
        if (norms == NormsMethod::Legacy)
            EXPECT_NE(SubjectText(ContentsOf(true, true, s)).find("по правилам " + harmonics + " и " + voltage + " ("),
                      std::string::npos);

        const std::vector<double> voltage12(12, 230.0);
        const VoltageSectionResult v = EvaluateVoltageSection(voltage12, s);
        EXPECT_EQ(v.Standard, voltage);
        EXPECT_NE(v.ScopeText.find(voltage), std::string::npos) << v.ScopeText;
        EXPECT_NE(v.VerdictLine.Whole().find((norms == NormsMethod::Legacy ? "по правилам " : "по ") + voltage +
                                             (norms == NormsMethod::Legacy ? " (" : " по dc")),
                  std::string::npos)
            << v.VerdictLine.Whole();

        // Element 0 is the first harmonic at 1.0 and the other 39 stand at 0.01, one percent of
        // it.
        std::vector<double> harmonics40(40, 0.01);
        harmonics40[0] = 1.0;
        s.ActivePower = 100.0;
        const HarmonicsSectionResult h = EvaluateHarmonicsSection(harmonics40, s);
        EXPECT_EQ(h.Standard, harmonics);
        EXPECT_NE(h.VerdictLine.Whole().find(harmonics), std::string::npos) << h.VerdictLine.Whole();
        EXPECT_NE(h.ScopeText.find(" " + harmonics), std::string::npos) << h.ScopeText;
    }
}

} // namespace
} // namespace pelmatic::protocol
