// The decision rule: simple acceptance against the limit, guarded acceptance with the expanded
// uncertainty, at the edges of the band and one binary step beyond.

#include "protocol/DecisionRule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace pelmatic::protocol {
namespace {

TEST(DecisionRule, GuardedAcceptanceConfirmsOnlyOutsideTheUncertaintyOfTheLimit)
{
    // Limit 3, U = 50 %: complies up to 2 (× 1.5 = 3), fails above 6 (× 0.5 = 3), not confirmed between.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double value;
        DecisionRule rule;
        Outcome outcome;
    } cases[] = {
        {2.0, DecisionRule::Guarded, Outcome::Complies},
        {std::nextafter(2.0, 3.0), DecisionRule::Guarded, Outcome::NotConfirmed},
        {3.0, DecisionRule::Guarded, Outcome::NotConfirmed},
        {6.0, DecisionRule::Guarded, Outcome::NotConfirmed},
        {std::nextafter(6.0, 7.0), DecisionRule::Guarded, Outcome::Fails},
        {nan, DecisionRule::Guarded, Outcome::NotConfirmed},
        {3.0, DecisionRule::Simple, Outcome::Complies},
        {std::nextafter(3.0, 4.0), DecisionRule::Simple, Outcome::Fails},
        {nan, DecisionRule::Simple, Outcome::Complies},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(Decide(c.value, 3.0, c.rule, 50.0), c.outcome);
    }
    // U = 0 is simple acceptance.
    EXPECT_EQ(Decide(3.0, 3.0, DecisionRule::Guarded, 0.0), Outcome::Complies);
    EXPECT_EQ(Decide(std::nextafter(3.0, 4.0), 3.0, DecisionRule::Guarded, 0.0), Outcome::Fails);
}

TEST(DecisionRule, EachSectionStatesItsRule)
{
    EXPECT_EQ(DecisionRuleText(DecisionRule::Simple, 0.0, 2.0),
              "Правило принятия решения: простая приёмка — измеренное значение сравнивается с нормой, "
              "неопределённость измерения не учитывается.");
    const std::string guarded = DecisionRuleText(DecisionRule::Guarded, 5.0, 2.0);
    EXPECT_NE(guarded.find("защитной полосой"), std::string::npos);
    EXPECT_NE(guarded.find("U = 5\u00A0% (k = 2)"), std::string::npos) << guarded;
    EXPECT_NE(guarded.find("«не подтверждено»"), std::string::npos);
    EXPECT_NE(LegacyDecisionRuleText().find("как в ранее выданных протоколах"), std::string::npos);
}

} // namespace
} // namespace pelmatic::protocol
