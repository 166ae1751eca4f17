// The flicker row and sentences: the comparison with 1.0 only where the method can tell, made on the
// value as printed, and the withheld Pst with its reason.

#include "protocol/FlickerTexts.h"
#include "protocol/PrintedNumbers.h"

#include <gtest/gtest.h>

#include <string>

namespace pelmatic::protocol {
namespace {

// A determined measurement over 180 s; the texts for a withheld value need the flag left unset.
FlickerMeasurement Measured(double pst)
{
    FlickerMeasurement m;
    m.Determined = true;
    m.Pst = pst;
    m.Seconds = 180.0;
    return m;
}

TEST(FlickerTexts, ComparisonOnlyWhereTheMethodCanTellOnThePrintedValue)
{
    // The expected comparison follows the two printed decimals, not the raw value: 0.9249 prints
    // as 0,92 and is compared, 0.9251 prints as 0,93 and gets a dash. On the upper side 1,08 still
    // gets the dash and 1,09 is the first printed value here reported as above 1,0.
    struct Case {
        double Pst;
        const char* Value;
        const char* Comparison;
    };
    const Case cases[] = {
        {0.0, "0,00", "≤ 1,0 (справочно)"},
        {0.92, "0,92", "≤ 1,0 (справочно)"},
        {0.9249, "0,92", "≤ 1,0 (справочно)"}, // printed 0,92: the page agrees with itself
        {0.9251, "0,93", "—"},
        {1.0, "1,00", "—"},
        {1.08, "1,08", "—"},
        {1.085, "1,08", "—"}, // 1.085 is 1.08499… in binary, printed 1,08
        {1.0851, "1,09", "> 1,0 (справочно)"},
        {2.5, "2,50", "> 1,0 (справочно)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PstValueText(Measured(c.Pst)), c.Value) << c.Pst;
        EXPECT_EQ(PstComparisonText(Measured(c.Pst)), c.Comparison) << c.Pst;
    }
}

TEST(FlickerTexts, WithheldPstSaysWhyAndComparesWithNothing)
{
    // Determined keeps its default, which the texts must treat as withheld.
    FlickerMeasurement m;
    m.Seconds = 180.0;
    m.Reason = "причина";
    EXPECT_EQ(PstValueText(m), "не определяется");
    EXPECT_EQ(PstComparisonText(m), "—");
    const std::string method = FlickerMethodText(m);
    EXPECT_NE(method.find("Pst не определяется: причина."), std::string::npos) << method;
    // The reverse check: a determined value must not carry the withheld sentence.
    EXPECT_EQ(FlickerMethodText(Measured(0.5)).find("Pst не определяется"), std::string::npos);
}

TEST(FlickerTexts, LabelAndMethodNameTheRecordsLength)
{
    // Whole seconds print without decimals and 90.5 with a decimal comma; the no-break space keeps
    // number and unit on one line.
    EXPECT_EQ(PstLabelText(180.0), "Pst за 180\u00A0с (справочно)");
    EXPECT_EQ(PstLabelText(90.5), "Pst за 90,5\u00A0с (справочно)");
    const std::string method = FlickerMethodText(Measured(0.5));
    // Position 0 means the sentence opens with the label. The designation goes through
    // NoBreakDesignation here as well, so the test follows whatever form that function gives it.
    EXPECT_EQ(method.find("Pst за 180\u00A0с (справочно) — по действующим значениям за период, метод " +
                          NoBreakDesignation("IEC 61000-4-15")),
              0u)
        << method;
    EXPECT_NE(method.find("период наблюдения 180\u00A0с вместо 10\u00A0мин; Plt не"), std::string::npos) << method;
}

} // namespace
} // namespace pelmatic::protocol
