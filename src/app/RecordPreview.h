#ifndef PELMATIC_APP_RECORDPREVIEW_H
#define PELMATIC_APP_RECORDPREVIEW_H

#include "protocol/HarmonicsEvaluation.h"

#include <QString>
#include <QWidget>

#include <span>
#include <vector>

namespace pelmatic::protocol {
struct EvaluationSettings;
}

namespace pelmatic::app {

/// One quantity of a section as the protocol's table gives it: name, value, limit and verdict.
struct PreviewRow {
    QString name;
    QString value;
    QString limit;
    QString verdict;
    bool conforms = true;
};

/// What the preview shows of a voltage-fluctuation record: its values, the deviation curve the
/// protocol charts, and the three quantities with their verdicts, all from the protocol's evaluation.
struct VoltagePreview {
    std::vector<double> values;
    /// Percent, one number per value.
    std::vector<double> deviation;
    /// "U0 = 229.24 В" (legacy method) or "Un = 230 В" (in-force method); empty without an evaluation.
    QString reference;
    /// Percent: the deviation beyond which time is counted (the dashed lines).
    double threshold = 3.0;
    PreviewRow rows[3];
    /// In-force method: Pst beside the verdict (informative) and Plt, one line; empty in the legacy method.
    QString flicker;
    /// What the verdict is: "Результат" by the method in force, the recalculation's statement by the legacy one.
    QString resultLead;
    QString result;
    bool passed = false;
    /// The rules the verdicts were reached by.
    QString rules;
    /// Why there is no verdict (too few values, settings refused, no steady state); empty otherwise.
    QString reason;
};

/// What the preview shows of a current-harmonics record: I1 and orders 2 to 40 judged against the
/// limits of the class, from the protocol's evaluation.
struct HarmonicsPreview {
    QString fundamental;
    std::vector<protocol::OrderJudgement> orders;
    /// False when the section was not evaluated (or is not applicable): no limit is drawn and no bar is
    /// judged, as the protocol then prints none.
    bool limitsApplied = true;
    QString resultLead;
    QString result;
    bool passed = false;
    QString rules;
    QString reason;
};

/// Returns the harmonic orders whose number is written under the chart when each order has `slot`
/// pixels and a number takes `labelWidth`: every order when there is room, else every 5th, 10th or
/// 20th (and the first order where it does not crowd the next), so that no two numbers run together.
std::vector<int> LabelledOrders(double slot, int labelWidth);

/// Evaluates a voltage record as the protocol's voltage section does under `settings`.
VoltagePreview PreviewVoltage(std::vector<double> values, const protocol::EvaluationSettings& settings);
/// Evaluates a harmonics record as the protocol's current-harmonics section does under `settings`.
HarmonicsPreview PreviewHarmonics(std::span<const double> values, const protocol::EvaluationSettings& settings);

/// The pane below the record lists that shows the selected record: the voltage over time with its
/// deviation and verdicts, or the harmonic currents as bars against their limits.
class CRecordPreview final : public QWidget {
    Q_OBJECT

public:
    enum class Kind { None, Message, Voltage, Harmonics };

    explicit CRecordPreview(QWidget* parent = nullptr);

    /// Shows the hint that a record can be selected.
    void ShowNothing();
    /// Shows a text in place of a record (a record that could not be read).
    void ShowMessage(const QString& title, const QString& text);
    void ShowVoltage(const QString& title, VoltagePreview preview);
    void ShowHarmonics(const QString& title, HarmonicsPreview preview);

    Kind Shown() const { return m_kind; }
    const QString& Title() const { return m_title; }
    const QString& Text() const { return m_text; }
    const VoltagePreview& Voltage() const { return m_voltage; }
    const HarmonicsPreview& Harmonics() const { return m_harmonics; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void PaintVoltage(class QPainter& painter, const QRect& chart, const QRect& side) const;
    void PaintHarmonics(class QPainter& painter, const QRect& chart, const QRect& side) const;
    void PaintRows(class QPainter& painter, const QRect& side, const QStringList& lines, const QString& lead,
                   const QString& result,
                   bool passed, const QString& rules) const;

    Kind m_kind = Kind::None;
    QString m_title;
    QString m_text;
    VoltagePreview m_voltage;
    HarmonicsPreview m_harmonics;
};

} // namespace pelmatic::app

#endif
