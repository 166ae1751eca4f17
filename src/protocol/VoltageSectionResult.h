#ifndef PELMATIC_PROTOCOL_VOLTAGESECTIONRESULT_H
#define PELMATIC_PROTOCOL_VOLTAGESECTIONRESULT_H

#include "protocol/DecisionRule.h"
#include "protocol/SettingChoices.h"
#include "protocol/VoltageInForce.h"
#include "protocol/VoltageLegacy.h"

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace pelmatic::protocol {

struct EvaluationSettings;

/// One row of the voltage table as the method that ran gives it.
struct VoltageQuantity {
    /// The quantity as the record preview names it ("dmax, %", "d(t) > 3 %, мс").
    std::string Label;
    /// The quantity as the command line's text table names it ("Dmax, %", "dmax, % (норма 4,00)").
    std::string TextLabel;
    /// Percent, or milliseconds for the time quantity.
    double Value = 0.0;
    /// False when the record does not allow the quantity (the in-force method without a steady state).
    bool Determined = true;
    /// The limit the value is compared with (greater fails), in the value's unit.
    double Limit = 0.0;
    bool Conforms = true;
    /// The decision rule's outcome where guarded acceptance judged it; see QuantityOutcome.
    Outcome Decided = Outcome::Complies;
    /// "%.2f" (or "%u" for the time), or "не определено".
    std::string ValueText;
    /// The limit as the value is printed ("4.00", "3.30", "500").
    std::string LimitText;
    /// "соотв.", "НЕ соотв." or "не определено".
    std::string VerdictText;
};

/// A limit line of the voltage chart: drawn at Level above and below each stretch's level, percent.
struct LimitLine {
    double Level = 0.0;
    /// The quantity the line bounds ("dmax", "d(t)").
    std::string Label;
};

/// One horizontal stretch of the limit lines: values From to To (To exclusive; the record's end for the
/// last), around Level, percent in the chart's sign.
struct LimitStretch {
    std::size_t From = 0;
    std::size_t To = 0;
    double Level = 0.0;
};

/// A line beside the table that is not part of the verdict (Pst and Plt), as the command line's text
/// output prints it: the label, the value and a note (the comparison, or the reason in parentheses).
struct InformativeRow {
    std::string Label;
    std::string Value;
    std::string Note;
};

/// The voltage section's result, whichever method ran: everything the protocol's section, the record
/// preview and the command line's text output show, so that none of them asks which method ran. What
/// only one method has is in Details, which only the JSON output reads.
struct VoltageSectionResult {
    /// False when fewer than ten values could be read: FailedIndex is the first missing one, and
    /// nothing else holds a result.
    bool Readable = true;
    std::size_t FailedIndex = 0;
    /// N, the values read.
    std::size_t ValueCount = 0;
    /// The mean of the values read, volts: the supply voltage the record shows (set by the protocol's
    /// section, which has every value at hand).
    double MeanVoltage = 0.0;

    /// The three table rows, in table order: the largest change (Dmax / dmax), the steady-state change
    /// (legacy: signed level of the last segment; in force: dc), the time above the threshold (legacy:
    /// over 3 % for 200 ms; in force: Tmax over 3.3 %).
    VoltageQuantity MaxChange;
    VoltageQuantity SteadyChange;
    VoltageQuantity Duration;
    /// The width of the value column of the command line's text table (wide enough for its texts).
    std::size_t TextValueWidth = 12;
    /// False when the method could not evaluate the record (no steady state); Reason says why.
    bool Evaluated = true;
    /// The decision rule the verdicts follow and the uncertainty it used (percent); simple acceptance
    /// wherever the method compares without the uncertainty.
    DecisionRule Decision = DecisionRule::Simple;
    double Uncertainty = 0.0;
    double CoverageFactor = DefaultCoverageFactor;
    /// True when no row fails and the uncertainty leaves some unconfirmed (guarded acceptance).
    bool Unconfirmed = false;
    /// True when the method evaluated the record and every row conforms (under guarded acceptance: with
    /// its uncertainty).
    bool Passed = false;
    /// "ПРОЙДЕН", "НЕ ПРОЙДЕН", or "НЕ ОЦЕНЕНО".
    std::string ResultText;
    /// Why the record was not evaluated (empty when it was).
    std::string Reason;

    /// The curve, one number per value, percent (legacy: the deviation from U0 or the segment's level; in
    /// force: (U - Un) / Un x 100), and the order its chart cells are written in.
    std::vector<double> Curve;
    std::vector<CurveStep> CurveSteps;
    /// True when the chart plots the curve negated (in force: (Un - U) / Un, a drop upwards, in the sign
    /// of the table's d values).
    bool ChartNegated = false;
    /// Where the limit lines stand (legacy: around 0 over the whole record; in force: around each steady
    /// state, up to the next one), and the two lines: the largest change and the threshold of d(t).
    std::vector<LimitStretch> LimitStretches;
    LimitLine MaxChangeLine;
    LimitLine ThresholdLine;

    /// The standard's designation as the texts print it: the setting of the method, or its default.
    std::string Standard;
    /// The section's texts: the scope, the method paragraph and the verdict line (what the verdict is and
    /// what it covers).
    std::string ScopeText;
    std::string MethodText;
    VerdictLineTexts VerdictLine;
    /// The chart's title: what it plots, in which sign, and where its limit lines stand.
    std::string FigureText;
    /// The protocol's flicker row: its label, the value cell and the note beside it.
    std::string PstLabelText;
    std::string PstText;
    std::string PstNoteText;
    /// What the curve refers to, as the preview names it: "U0 = 229,24 В" or "Un = 230 В".
    std::string ReferenceText;
    /// The settings the method ran with and the values evaluated, as the command line's text output
    /// prints them after the source.
    std::string SettingsText;
    /// What the command line's text output prints before the verdict: "Результат", or the whole lead of the
    /// verdict line where the verdict is a recalculation.
    std::string ResultLead;
    /// The lines the text output prints after the rows, and the one line the preview shows for them
    /// (in force: Pst and Plt; none in the legacy method, which does not measure flicker).
    std::vector<InformativeRow> InformativeRows;
    std::string InformativeLine;

    /// What is particular to the method that ran.
    std::variant<VoltageLegacyDetails, VoltageInForceDetails> Details;

    /// The rows in table order.
    std::array<const VoltageQuantity*, 3> Rows() const { return {&MaxChange, &SteadyChange, &Duration}; }
};

/// Evaluates a whole series by the method of `settings`.
VoltageSectionResult EvaluateVoltageSection(std::span<const double> values, const EvaluationSettings& settings);

/// A voltage result for values that could not be read: fewer than ten, the first missing at `index`.
VoltageSectionResult UnreadableVoltage(std::size_t index);

/// Returns the outcome of `quantity`: the decision rule's where guarded acceptance judged it, else
/// complies or fails as Conforms says.
Outcome QuantityOutcome(const VoltageSectionResult& result, const VoltageQuantity& quantity);

} // namespace pelmatic::protocol

#endif
