// The JSON of pelmatic-cli evaluate. Its members are a stable interface: what is particular to each
// method (its details beside the common members) is written here and nowhere else.

#include "cli/EvaluationJson.h"

#include "protocol/EvaluationSettings.h"
#include "protocol/FlickerTexts.h"
#include "protocol/SectionTexts.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace pelmatic::cli {

namespace {

using protocol::HarmonicsSectionResult;
using protocol::OrderJudgement;
using protocol::VoltageSectionResult;

// Joins several lambdas into one callable for std::visit. The using declaration brings every
// operator() into one overload set; without it a call would be ambiguous between the bases. A
// variant alternative that no handler accepts then fails to compile instead of being skipped at
// run time.
template <typename... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};
// Spelt out for compilers without class template argument deduction for aggregates (clang 14).
template <typename... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

// Call it right after the key has been written. It writes exactly one value either way, so the
// member is present in the output even when there is no number to give.
void WriteOptionalNumber(JsonWriter& json, bool present, double value)
{
    if (present)
        json.value(value);
    else
        json.null();
}

// A section's three-way result and the rest: passed, failed, or not confirmed within the uncertainty; or
// not evaluated / not applicable.
std::string_view SectionOutcome(bool evaluated, bool notApplicable, bool passed, bool unconfirmed)
{
    // The order of the tests matters. notApplicable counts only for a section that was not
    // evaluated, and a pass wins over unconfirmed. For example, evaluated with passed false and
    // unconfirmed true gives "not-confirmed"; with unconfirmed false it gives "failed".
    if (!evaluated)
        return notApplicable ? "not-applicable" : "not-evaluated";
    if (passed)
        return "passed";
    return unconfirmed ? "not-confirmed" : "failed";
}

// The decision rule the verdicts follow, the uncertainty it used (null under simple acceptance) and the
// section's outcome.
void WriteDecision(JsonWriter& json, protocol::DecisionRule rule, double uncertainty, std::string_view outcome)
{
    // Adds three members to the object the caller has open. The last key of this chain is left
    // waiting for its value, which the next line supplies.
    json.key("decisionRule").value(protocol::DecisionRuleName(rule)).key("uncertainty");
    WriteOptionalNumber(json, rule == protocol::DecisionRule::Guarded, uncertainty);
    json.key("outcome").value(outcome);
}

// The fundamental and the orders; `inForce` adds each order's status and outcome (the in-force method's).
void WriteOrders(JsonWriter& json, const HarmonicsSectionResult& e, bool inForce)
{
    // Writes into the section object that the caller opened and leaves that object open for the
    // members that follow.
    json.key("I1").value(e.Fundamental).key("orders").beginArray();
    for (const OrderJudgement& j : e.Orders) {
        json.beginObject().key("h").value(j.Order).key("current").value(j.Current).key("limit");
        // The limit and the ratio hang on the same flag, so they are either both numbers or both
        // null. An order without a limit still gets its "complies" and its texts.
        WriteOptionalNumber(json, j.LimitApplies, j.Limit);
        json.key("ratio");
        WriteOptionalNumber(json, j.LimitApplies, j.Ratio);
        json.key("complies").value(j.Complies);
        // The outcome is worked out from the section and the order together, which is why the
        // whole result is passed down to this loop.
        if (inForce)
            json.key("status").value(protocol::OrderStatusName(j.Status)).key("outcome").value(
                protocol::OutcomeName(protocol::OrderOutcome(e, j)));
        // The texts repeat the numeric members as formatted strings taken from the result; nothing
        // is formatted here.
        json.key("texts")
            .beginObject()
            .key("current")
            .value(j.CurrentText)
            .key("limit")
            .value(j.LimitText)
            .key("ratio")
            .value(j.RatioText)
            .key("verdict")
            .value(j.VerdictText)
            .endObject();
        json.endObject();
    }
    json.endArray();
}

// Passed and the texts; `resultLead`, where given, is the lead of the protocol's verdict line.
void WriteHarmonicsEnd(JsonWriter& json, const HarmonicsSectionResult& e, const std::string* resultLead)
{
    // Finishes what a caller began: besides its own "texts" object it closes the section object,
    // so nothing can be added to the section after this call.
    json.key("passed").value(e.Passed);
    json.key("texts")
        .beginObject()
        .key("standard")
        .value(e.Standard)
        .key("I1")
        .value(e.FundamentalText)
        .key("result")
        .value(e.ResultText);
    if (resultLead)
        json.key("resultLead").value(*resultLead);
    // The first endObject closes "texts", the second the section object opened in
    // WriteLegacyHarmonicsJson or WriteInForceHarmonicsJson.
    json.endObject().endObject();
}

void WriteLegacyHarmonicsJson(JsonWriter& json, const HarmonicsSectionResult& e)
{
    // The status is a constant here, not read from the result.
    json.beginObject().key("status").value(0).key("norms").value("legacy");
    WriteOrders(json, e, false);
    // The verdict is a recalculation: the lead of the protocol's verdict line says so.
    const std::string lead = e.VerdictLine.Whole();
    // The pointer is to a local string, which is enough because the text is written before the
    // call returns.
    WriteHarmonicsEnd(json, e, &lead);
}

void WriteInForceHarmonicsJson(JsonWriter& json, const HarmonicsSectionResult& e, const protocol::HarmonicsInForceDetails& d)
{
    json.beginObject().key("status").value(0).key("norms").value("current");
    json.key("P");
    // The argument is evaluated before the call, so value_or avoids reading an empty optional. The
    // 0.0 itself is never written: with no declared power the flag is false and P becomes null.
    WriteOptionalNumber(json, d.ActivePower.has_value(), d.ActivePower.value_or(0.0));
    json.key("inputCurrent").value(d.InputCurrent).key("disregardBelow").value(d.DisregardBelow);
    WriteOrders(json, e, true);
    json.key("evaluated").value(e.Evaluated);
    // Unlike the voltage section, this one passes on NotApplicable, so its outcome can be
    // "not-applicable" as well as "not-evaluated".
    WriteDecision(json, e.Decision, e.Uncertainty, SectionOutcome(e.Evaluated, e.NotApplicable, e.Passed, e.Unconfirmed));
    WriteHarmonicsEnd(json, e, nullptr);
}

// Adds one named object with value and verdict to the "texts" object the caller has open.
void WriteQuantityTexts(JsonWriter& json, std::string_view name, const std::string& value, const std::string& verdict)
{
    json.key(name).beginObject().key("value").value(value).key("verdict").value(verdict).endObject();
}

// Shared by both voltage methods, so a change to these names alters the output of both. It needs
// an open object and leaves it open.
void WriteLegacyVoltageNumbers(JsonWriter& json, const protocol::VoltageResults& r)
{
    json.key("U0")
        .value(r.ReferenceVoltage)
        .key("Dmax")
        .value(r.Dmax)
        .key("SteadyStateChange")
        .value(r.SteadyStateChange)
        .key("OverLimitTime")
        .value(std::uint64_t{r.OverLimitTime});
}

void WriteLegacyVoltageJson(JsonWriter& json, const VoltageSectionResult& e, const protocol::VoltageLegacyDetails& d)
{
    const protocol::VoltageResults& r = d.Results;
    // The braces around the count make a narrowing conversion a compile error instead of a silent
    // change of value.
    json.beginObject().key("status").value(0).key("norms").value("legacy").key("N").value(std::uint64_t{r.ValueCount});
    WriteLegacyVoltageNumbers(json, r);
    json.key("verdicts")
        .beginObject()
        .key("Dmax")
        .value(r.DmaxConforms)
        .key("SteadyStateChange")
        .value(r.SteadyStateChangeConforms)
        .key("OverLimitTime")
        .value(r.OverLimitTimeConforms)
        .endObject();
    json.key("passed").value(r.Passed);
    json.key("curve").numbers(e.Curve);
    // "texts" stays open across the three calls below and is closed on the line that writes
    // "resultLead"; the endObject after that closes the section.
    json.key("texts").beginObject().key("standard").value(e.Standard);
    WriteQuantityTexts(json, "Dmax", r.DmaxText, r.DmaxVerdictText);
    WriteQuantityTexts(json, "SteadyStateChange", r.SteadyStateChangeText, r.SteadyStateChangeVerdictText);
    WriteQuantityTexts(json, "OverLimitTime", r.OverLimitTimeText, r.OverLimitTimeVerdictText);
    // The verdict is a recalculation: the lead of the protocol's verdict line says so.
    json.key("result").value(r.ResultText).key("resultLead").value(e.VerdictLine.Whole()).endObject();
    json.endObject();
}

// The in-force method's flicker measurement: Pst (null, with the reason, when withheld), the figures of
// the alias band, the comparison the protocol prints, and Plt, which one record cannot give.
void WriteFlickerJson(JsonWriter& json, const protocol::FlickerMeasurement& f)
{
    // Adds a "flicker" member to the section object that the caller still has open.
    json.key("flicker").beginObject().key("seconds").value(f.Seconds).key("pst");
    // Two flags are at work. Determined governs Pst and its reason, Measured governs pinstMax and
    // the alias band figures. A record can thus have a null pst beside a numeric pinstMax when it
    // was measured but Pst was withheld.
    WriteOptionalNumber(json, f.Determined, f.Pst);
    json.key("pstReason");
    // Exactly one of pst and pstReason is null: a number comes without a reason, and a withheld
    // number comes with one.
    if (f.Determined)
        json.null();
    else
        json.value(f.Reason);
    json.key("pinstMax");
    WriteOptionalNumber(json, f.Measured, f.PinstMax);
    json.key("aliasBand").beginObject().key("aboveHz").value(protocol::FlickerAliasBandHz).key("share");
    WriteOptionalNumber(json, f.Measured, f.AliasBandShare);
    json.key("pinst");
    WriteOptionalNumber(json, f.Measured, f.AliasBandPinst);
    json.endObject().key("comparison");
    // The key "comparison" has just been written, so each case must write exactly one value. A new
    // enumerator without a case here would leave the key with no value and break the JSON.
    switch (protocol::ComparePst(f)) {
    case protocol::PstComparison::Below:
        json.value("below");
        break;
    case protocol::PstComparison::Above:
        json.value("above");
        break;
    case protocol::PstComparison::None:
        json.null();
        break;
    }
    json.key("plt").null().key("pltReason").value(protocol::TextReasonNoPlt).endObject();
}

void WriteInForceVoltageJson(JsonWriter& json, const VoltageSectionResult& e, const protocol::VoltageInForceDetails& d)
{
    json.beginObject().key("status").value(0).key("norms").value("current").key("N").value(std::uint64_t{e.ValueCount});
    // The legacy figures stand beside those of the current method. "Dmax" from here and "dmax"
    // further down are therefore two different members that differ only in case, and a reader must
    // compare names case-sensitively.
    WriteLegacyVoltageNumbers(json, d.Legacy);
    json.key("Un").value(d.NominalVoltage).key("tolerance").value(d.SteadyTolerance);
    json.key("skipped").value(std::uint64_t{d.Skipped});
    json.key("steadyStates").beginArray();
    for (const protocol::SteadyState& s : d.SteadyStates)
        json.beginObject()
            .key("first")
            .value(std::uint64_t{s.First})
            .key("last")
            .value(std::uint64_t{s.Last})
            .key("level")
            .value(s.Level)
            .endObject();
    json.endArray().key("changes").beginArray();
    // Each change carries its own dmax and tmax, but its dc may be missing and is then null. The
    // section-wide figures follow after the array.
    for (const protocol::VoltageChange& c : d.Changes) {
        json.beginObject()
            .key("first")
            .value(std::uint64_t{c.First})
            .key("last")
            .value(std::uint64_t{c.Last})
            .key("dmax")
            .value(c.Dmax)
            .key("dc");
        WriteOptionalNumber(json, c.Dc.has_value(), c.Dc.value_or(0.0));
        json.key("tmax").value(std::uint64_t{c.Tmax}).endObject();
    }
    json.endArray();
    json.key("dc");
    // The three section-wide figures are numbers only for an evaluated section. Null keeps a
    // reader from taking a placeholder for a measured value.
    WriteOptionalNumber(json, e.Evaluated, d.Dc);
    json.key("dmax");
    WriteOptionalNumber(json, e.Evaluated, d.Dmax);
    json.key("tmax");
    // WriteOptionalNumber takes a double; tmax is an integer count, so it gets its own branch and
    // is written as an integer.
    if (e.Evaluated)
        json.value(std::uint64_t{d.Tmax});
    else
        json.null();
    // The dc and tmax limits are constants of the method, while the dmax limit comes from the
    // details of this result.
    json.key("limits")
        .beginObject()
        .key("dc")
        .value(protocol::InForceDcLimit)
        .key("dmax")
        .value(d.DmaxLimit)
        .key("tmax")
        .value(std::uint64_t{protocol::InForceTmaxLimit})
        .endObject();
    // These booleans are written even when the section was not evaluated, so they have to be read
    // together with "evaluated" and the outcomes below.
    json.key("verdicts")
        .beginObject()
        .key("dc")
        .value(e.SteadyChange.Conforms)
        .key("dmax")
        .value(e.MaxChange.Conforms)
        .key("tmax")
        .value(e.Duration.Conforms)
        .endObject();
    json.key("outcomes")
        .beginObject()
        .key("dc")
        .value(protocol::OutcomeName(protocol::QuantityOutcome(e, e.SteadyChange)))
        .key("dmax")
        .value(protocol::OutcomeName(protocol::QuantityOutcome(e, e.MaxChange)))
        .key("tmax")
        .value(protocol::OutcomeName(protocol::QuantityOutcome(e, e.Duration)))
        .endObject();
    json.key("evaluated").value(e.Evaluated);
    // The fixed false means a voltage section is never "not-applicable"; without an evaluation it
    // is "not-evaluated".
    WriteDecision(json, e.Decision, e.Uncertainty, SectionOutcome(e.Evaluated, false, e.Passed, e.Unconfirmed));
    json.key("passed").value(e.Passed);
    json.key("curve").numbers(e.Curve);
    json.key("texts").beginObject().key("standard").value(e.Standard);
    WriteQuantityTexts(json, "dc", e.SteadyChange.ValueText, e.SteadyChange.VerdictText);
    WriteQuantityTexts(json, "dmax", e.MaxChange.ValueText, e.MaxChange.VerdictText);
    WriteQuantityTexts(json, "tmax", e.Duration.ValueText, e.Duration.VerdictText);
    json.key("pst")
        .beginObject()
        .key("label")
        .value(protocol::PstLabelText(d.Flicker.Seconds))
        .key("value")
        .value(protocol::PstValueText(d.Flicker))
        .key("comparison")
        .value(protocol::PstComparisonText(d.Flicker))
        .endObject();
    // Closes "texts" but not the section, because the flicker member still has to go into it.
    json.key("result").value(e.ResultText).endObject();
    WriteFlickerJson(json, d.Flicker);
    json.endObject();
}

} // namespace

// The alternative held in Details decides which method's members are written; there is no separate
// flag to keep in step. The legacy handler ignores its argument because everything it writes comes
// from the common result.
void WriteHarmonicsJson(JsonWriter& json, const HarmonicsSectionResult& e)
{
    std::visit(Overloaded{
                   [&](const protocol::HarmonicsLegacyDetails&) { WriteLegacyHarmonicsJson(json, e); },
                   [&](const protocol::HarmonicsInForceDetails& d) { WriteInForceHarmonicsJson(json, e, d); },
               },
               e.Details);
}

// Both handlers pass their details on, since each voltage method keeps figures there that the
// common result does not carry.
void WriteVoltageJson(JsonWriter& json, const VoltageSectionResult& e)
{
    std::visit(Overloaded{
                   [&](const protocol::VoltageLegacyDetails& d) { WriteLegacyVoltageJson(json, e, d); },
                   [&](const protocol::VoltageInForceDetails& d) { WriteInForceVoltageJson(json, e, d); },
               },
               e.Details);
}

} // namespace pelmatic::cli
