/*
 * Evaluates a record's values into ready texts and curves, and paints them as a chart with a text
 * column. PreviewVoltage and PreviewHarmonics touch no widget: they repair or check the settings,
 * run the section evaluation and copy its outcome into a plain structure. CRecordPreview stores
 * the structure it was last given, and its Show methods only set the kind and ask for a repaint.
 * paintEvent then works out the layout afresh from the widget's size and font, and both chart
 * painters end in PaintRows for the text.
 */
#include "app/RecordPreview.h"

#include "protocol/EvaluationSettings.h"
#include "protocol/PrintedNumbers.h"
#include "protocol/ProtocolText.h"
#include "protocol/SectionTexts.h"
#include "protocol/VoltageLegacy.h"
#include "protocol/VoltageSectionResult.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace pelmatic::app {

namespace {

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

// The width of the text column beside the chart.
constexpr int SideWidth = 290;
constexpr int TitleHeight = 22;

// The curve, its axis labels and its legend entry share one colour, which is how the reader tells
// the two vertical axes of the voltage chart apart.
const QColor VoltageColour(31, 90, 170);
const QColor DeviationColour(214, 110, 20);
const QColor PassColour(20, 130, 50);
const QColor FailColour(200, 30, 30);

// A step for about `count` ticks over `span`: 1, 2 or 5 times a power of ten.
double TickStep(double span, int count)
{
    // The negated comparison also catches NaN. The callers add the step in loops, so it has to be
    // positive and finite for those loops to end.
    if (!(span > 0.0) || !std::isfinite(span))
        return 1.0;
    // For a span of 230 and 4 ticks the raw step is 57.5 and the power 10; 10, 20 and 50 are too
    // small, so the step is 100. Rounding up keeps the number of intervals within `count`.
    const double raw = span / std::max(1, count);
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double factor : {1.0, 2.0, 5.0, 10.0}) {
        if (factor * power >= raw)
            return factor * power;
    }
    // Factor 10 already covers the raw step by arithmetic; this is left for a rounding error in
    // the logarithm.
    return 10.0 * power;
}

// How many ticks fit along `length` when each label takes `extent` and as much again to the next,
// at most `most`.
int TicksThatFit(double length, int extent, int most)
{
    // Along 300 pixels, labels of 20 need 40 each, so 7 fit, and a limit of 6 makes it 6. The
    // result is at least 1, even where no label really fits.
    return std::clamp(static_cast<int>(length / std::max(1, 2 * extent)), 1, most);
}

QString Number(double value, double step)
{
    // Gives just enough decimals to tell neighbouring ticks apart: step 0.05 has -log10 of about
    // 1.3, hence 2 decimals, and step 20 has none.
    const int decimals = step >= 1.0 ? 0 : static_cast<int>(std::ceil(-std::log10(step)));
    return QString::number(value, 'f', std::clamp(decimals, 0, 6));
}

// Finite minimum and maximum of `values`; {0, 0} when there is none.
std::pair<double, double> Range(const std::vector<double>& values)
{
    // Starting with the bounds reversed means that low stays above high when no finite value turns
    // up, which the test after the loop relies on.
    double low = INFINITY;
    double high = -INFINITY;
    for (double v : values) {
        if (std::isfinite(v)) {
            low = std::min(low, v);
            high = std::max(high, v);
        }
    }
    if (low > high)
        return {0.0, 0.0};
    return {low, high};
}

// Draws `values` over `plot` with one vertical stroke per pixel column (its lowest to highest value),
// so that thousands of values cost one line per pixel.
void PaintSeries(QPainter& painter, const QRectF& plot, const std::vector<double>& values, double low, double high)
{
    // The mapping to pixels divides by high - low, so an empty or reversed scale draws nothing.
    if (values.empty() || !(high > low))
        return;
    const double columns = std::max(1.0, std::floor(plot.width()));
    const std::size_t n = values.size();
    auto y = [&](double v) { return plot.bottom() - (v - low) / (high - low) * plot.height(); };
    QPainterPath path;
    bool started = false;
    for (int column = 0; column < static_cast<int>(columns); ++column) {
        // Each column takes its proportional share of the values, starting where the one before
        // stopped. With 3000 values over 400 columns, column 0 takes values 0 to 6 and column 1
        // starts at 7.
        const auto first = static_cast<std::size_t>(column / columns * static_cast<double>(n));
        auto last = static_cast<std::size_t>((column + 1) / columns * static_cast<double>(n));
        // With fewer values than columns a share can be empty, so at least one value is taken and
        // neighbouring columns repeat it. `first` stays below n, so the bounds given to clamp are
        // in order.
        last = std::clamp(last, first + 1, n);
        double lo = INFINITY;
        double hi = -INFINITY;
        for (std::size_t i = first; i < last; ++i) {
            if (std::isfinite(values[i])) {
                lo = std::min(lo, values[i]);
                hi = std::max(hi, values[i]);
            }
        }
        // A column without a finite value adds no point, and the next lineTo bridges the gap with
        // a straight line.
        if (lo > hi)
            continue;
        // The half pixel puts the stroke in the middle of its column.
        const double x = plot.left() + column + 0.5;
        if (!started) {
            path.moveTo(x, y(lo));
            started = true;
        } else {
            path.lineTo(x, y(lo));
        }
        if (hi > lo)
            path.lineTo(x, y(hi));
    }
    painter.drawPath(path);
}

} // namespace

// Picks which orders get a number under the axis, in ascending order, for slots of `slot` pixels
// and labels of `labelWidth`.
std::vector<int> LabelledOrders(double slot, int labelWidth)
{
    const int first = protocol::FirstJudgedOrder, last = protocol::LastJudgedOrder;
    int every = 1;
    // Takes the first spacing whose labels do not touch. With slots of 5 pixels and labels of 18,
    // every order gives 5 and every fifth gives 25, so fifth orders are labelled. If even 20 is
    // too tight, 20 is kept.
    for (const int candidate : {1, 5, 10, 20}) {
        every = candidate;
        if (candidate * slot >= labelWidth)
            break;
    }
    std::vector<int> orders;
    for (int order = first; order <= last; ++order) {
        if (order % every == 0 || every == 1)
            orders.push_back(order);
    }
    // The first order too, where it keeps its distance from the next label.
    if (every > 1 && first % every != 0 && !orders.empty() && (orders.front() - first) * slot >= labelWidth)
        orders.insert(orders.begin(), first);
    return orders;
}

// Takes the values by copy or move because the preview keeps them for the curve. They are kept on
// each way out, so the chart can be drawn even when there is no verdict.
VoltagePreview PreviewVoltage(std::vector<double> values, const protocol::EvaluationSettings& settings)
{
    VoltagePreview preview;
    protocol::EvaluationSettings used = settings;
    // Only the local copy is changed. Replacing the value before the check means that a
    // stationarity out of range does not by itself cost the user the preview.
    if (!protocol::IsStationarityInRange(used.Stationarity))
        used.Stationarity = protocol::DefaultStationarity;
    if (const protocol::SettingsRefusal refusal = protocol::CheckEvaluationSettings(used)) {
        preview.values = std::move(values);
        preview.reason = QStringLiteral("Настройки оценки не приняты: %1").arg(Q(refusal.Message));
        return preview;
    }
    // This has to come before the move below, which leaves `values` without its contents.
    const protocol::VoltageSectionResult result = protocol::EvaluateVoltageSection(values, used);
    preview.values = std::move(values);
    // With too few values the preview holds just the curve and this reason; threshold, rows and
    // verdict keep their initial state.
    if (!result.Readable) {
        preview.reason = QStringLiteral("В записи меньше %1 значений: оценка невозможна.")
                             .arg(protocol::ReferenceValueCount);
        return preview;
    }
    preview.threshold = result.ThresholdLine.Level;
    preview.reference = Q(result.ReferenceText);
    preview.deviation = result.Curve;
    // Rows are copied by position, so `preview.rows` needs at least as many places as Rows()
    // returns.
    const auto rows = result.Rows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const protocol::VoltageQuantity& q = *rows[i];
        preview.rows[i] = {Q(q.Label), Q(q.ValueText), Q(q.LimitText), Q(q.VerdictText), q.Conforms};
    }
    preview.flicker = Q(result.InformativeLine);
    preview.resultLead = Q(result.ResultLead);
    preview.result = Q(result.ResultText);
    preview.passed = result.Passed;
    // A readable record can still go without an evaluation; the texts above are filled in all the
    // same and the reason is added to them.
    if (!result.Evaluated)
        preview.reason = Q(result.Reason);
    preview.rules = Q(result.ScopeText) + u' ' + Q(result.MethodText);
    return preview;
}

// The values are only viewed during the call. The chart is drawn from the judged orders, so the
// preview does not keep them.
HarmonicsPreview PreviewHarmonics(std::span<const double> values, const protocol::EvaluationSettings& settings)
{
    HarmonicsPreview preview;
    protocol::EvaluationSettings used = settings;
    // As with the stationarity above, a class outside the known range falls back to class A in the
    // local copy, ahead of the settings check.
    if (used.DeviceClass < protocol::DeviceClassA || used.DeviceClass > protocol::DeviceClassD)
        used.DeviceClass = protocol::DeviceClassA;
    if (const protocol::SettingsRefusal refusal = protocol::CheckEvaluationSettings(used)) {
        preview.reason = QStringLiteral("Настройки оценки не приняты: %1").arg(Q(refusal.Message));
        return preview;
    }
    const protocol::HarmonicsSectionResult evaluation = protocol::EvaluateHarmonicsSection(values, used);
    // Set before the readability test, so the painter has the orders and knows whether limits
    // count even when the function returns early.
    preview.orders = evaluation.Orders;
    preview.limitsApplied = evaluation.Evaluated;
    if (!evaluation.Readable) {
        preview.reason = QStringLiteral("В записи меньше %1 значений: оценка невозможна.")
                             .arg(protocol::HarmonicValueCount);
        return preview;
    }
    preview.fundamental = Q(evaluation.FundamentalText);
    preview.resultLead = Q(evaluation.ResultLead);
    preview.result = Q(evaluation.ResultText);
    preview.passed = evaluation.Passed;
    if (!evaluation.Evaluated)
        preview.reason = Q(evaluation.Reason);
    preview.rules = Q(evaluation.ScopeText) + u' ' + Q(evaluation.MethodText);
    return preview;
}

CRecordPreview::CRecordPreview(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("preview"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    setMinimumHeight(160);
}

QSize CRecordPreview::sizeHint() const
{
    return {760, 260};
}

void CRecordPreview::ShowNothing()
{
    // Evaluated data of an earlier record stays in its member but is not drawn, since paintEvent
    // goes by the kind alone.
    m_kind = Kind::None;
    m_title.clear();
    m_text = QStringLiteral("Выберите запись в списке, чтобы увидеть её здесь.");
    update();
}

void CRecordPreview::ShowMessage(const QString& title, const QString& text)
{
    m_kind = Kind::Message;
    m_title = title;
    m_text = text;
    update();
}

void CRecordPreview::ShowVoltage(const QString& title, VoltagePreview preview)
{
    m_kind = Kind::Voltage;
    m_title = title;
    m_text.clear();
    // The kind and its data are set together before the repaint is requested; paintEvent runs
    // later and must find them matching.
    m_voltage = std::move(preview);
    update();
}

void CRecordPreview::ShowHarmonics(const QString& title, HarmonicsPreview preview)
{
    m_kind = Kind::Harmonics;
    m_title = title;
    m_text.clear();
    m_harmonics = std::move(preview);
    update();
}

void CRecordPreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QRect area = rect().adjusted(6, 4, -6, -4);
    // Hints and messages have no chart: an optional title on top and the text centred below it,
    // greyed when nothing is selected.
    if (m_kind == Kind::None || m_kind == Kind::Message) {
        painter.setPen(m_kind == Kind::None ? palette().color(QPalette::PlaceholderText)
                                            : palette().color(QPalette::Text));
        if (!m_title.isEmpty()) {
            QFont bold = font();
            bold.setBold(true);
            painter.setFont(bold);
            // Cuts the area down to its top 22 pixels, the same strip the title has above a chart.
            painter.drawText(area.adjusted(0, 0, 0, -(area.height() - TitleHeight)), Qt::AlignLeft | Qt::AlignVCenter,
                             m_title);
            painter.setFont(font());
        }
        painter.drawText(area.adjusted(0, TitleHeight, 0, 0), Qt::AlignCenter | Qt::TextWordWrap, m_text);
        return;
    }
    QFont bold = font();
    bold.setBold(true);
    painter.setFont(bold);
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(QRect(area.left(), area.top(), area.width(), TitleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     m_title);
    painter.setFont(font());
    const QRect body = area.adjusted(0, TitleHeight, 0, 0);
    // The text column gives way on a narrow widget. A body of 748 pixels gives it 290 and the
    // chart 450; a body of 400 gives them 200 and 192.
    const int side = std::min(SideWidth, body.width() / 2);
    const QRect chart(body.left(), body.top(), body.width() - side - 8, body.height());
    const QRect text(chart.right() + 8, body.top(), side, body.height());
    if (m_kind == Kind::Voltage)
        PaintVoltage(painter, chart, text);
    else
        PaintHarmonics(painter, chart, text);
}

// Stacks the texts from the top down, with `y` as the running position: plain lines, then the
// verdict in its colour, then the rules in small print.
void CRecordPreview::PaintRows(QPainter& painter, const QRect& side, const QStringList& lines, const QString& lead,
                               const QString& result, bool passed, const QString& rules) const
{
    const QFontMetrics metrics(font());
    int y = side.top() + 2;
    painter.setPen(palette().color(QPalette::Text));
    for (const QString& line : lines) {
        // The height of 1000 is only room to wrap in. The height measured this way decides where
        // the next line starts, so wrapped lines do not overlap.
        const QRect bounds = metrics.boundingRect(QRect(side.left(), y, side.width(), 1000), Qt::TextWordWrap, line);
        painter.drawText(QRect(side.left(), y, side.width(), bounds.height()), Qt::TextWordWrap, line);
        y += bounds.height() + 3;
    }
    // Without a result there is no verdict line at all, so `passed` has no effect then.
    if (!result.isEmpty()) {
        QFont bold = font();
        bold.setBold(true);
        painter.setFont(bold);
        painter.setPen(passed ? PassColour : FailColour);
        // The legacy method's lead says the verdict is a recalculation, at length: it wraps.
        const QString line = QStringLiteral("%1: %2").arg(lead, result);
        // Measured with the bold font, since bold text is wider and may wrap onto more lines than
        // the normal metrics would say.
        const QRect bounds =
            QFontMetrics(bold).boundingRect(QRect(side.left(), y, side.width(), 1000), Qt::TextWordWrap, line);
        painter.drawText(QRect(side.left(), y, side.width(), bounds.height()), Qt::TextWordWrap, line);
        painter.setFont(font());
        y += bounds.height() + 6;
    }
    QFont small = font();
    // A 10 point font becomes 8.5. The floor of 6 also covers a font set in pixels, for which
    // pointSizeF() returns -1.
    small.setPointSizeF(std::max(6.0, font().pointSizeF() * 0.85));
    painter.setFont(small);
    painter.setPen(palette().color(QPalette::PlaceholderText));
    // The rules get whatever height is left, and the limit of zero covers lines that already ran
    // past the bottom.
    painter.drawText(QRect(side.left(), y, side.width(), std::max(0, side.bottom() - y)), Qt::TextWordWrap, rules);
    painter.setFont(font());
}

void CRecordPreview::PaintVoltage(QPainter& painter, const QRect& chart, const QRect& side) const
{
    const VoltagePreview& v = m_voltage;
    const QFontMetrics metrics(font());
    // The margins hold the voltage labels on the left, the deviation labels on the right and one
    // line of time labels below.
    const QRectF plot = QRectF(chart).adjusted(48, 6, -44, -(metrics.height() + 6));
    // Below this size nothing is drawn, the text column included, and the divisions by the plot's
    // size are not reached.
    if (plot.width() < 20 || plot.height() < 20)
        return;
    const QColor grid = palette().color(QPalette::Mid);
    painter.setPen(grid);
    painter.drawRect(plot);

    // Time axis: 20 ms a value.
    const double seconds = static_cast<double>(v.values.size()) * protocol::MillisecondsPerValue / 1000.0;
    // The widest label is taken as the total seconds with one more digit, so 600 is measured as
    // "6000", which leaves some room for decimals.
    const int timeLabel = metrics.horizontalAdvance(QString::number(static_cast<int>(seconds)) + u'0');
    const double timeStep = TickStep(seconds, TicksThatFit(plot.width(), timeLabel, 6));
    painter.setPen(palette().color(QPalette::Text));
    // The small tolerance keeps the last tick when the added steps round slightly above the end.
    // The test on `seconds` covers an empty record, where t / seconds would have no meaning.
    for (double t = 0.0; t <= seconds + 1e-9 && seconds > 0.0; t += timeStep) {
        const double x = plot.left() + t / seconds * plot.width();
        painter.setPen(grid);
        painter.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + 3));
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(QRectF(x - 30, plot.bottom() + 3, 60, metrics.height()), Qt::AlignHCenter,
                         Number(t, timeStep));
    }
    painter.drawText(QRectF(plot.right() - 60, plot.bottom() + 3, 60 + 40, metrics.height()), Qt::AlignRight,
                     QStringLiteral("t, с"));

    // Voltage on the left axis.
    auto [low, high] = Range(v.values);
    // A constant or empty curve has no height to scale by. A steady 230 is widened to 229 to 231,
    // and the padding below makes that 228.84 to 231.16.
    if (!(high > low)) {
        low -= 1.0;
        high += 1.0;
    }
    const double pad = (high - low) * 0.08;
    low -= pad;
    high += pad;
    const double voltageStep = TickStep(high - low, TicksThatFit(plot.height(), metrics.height(), 4));
    // Starts at the first multiple of the step inside the scale, so labels are round numbers: from
    // 228.84 with step 1 they are 229, 230 and 231.
    for (double u = std::ceil(low / voltageStep) * voltageStep; u <= high; u += voltageStep) {
        const double y = plot.bottom() - (u - low) / (high - low) * plot.height();
        painter.setPen(QPen(grid, 1, Qt::DotLine));
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        painter.setPen(VoltageColour);
        painter.drawText(QRectF(chart.left(), y - metrics.height() / 2.0, 44, metrics.height()), Qt::AlignRight,
                         Number(u, voltageStep));
    }

    // Deviation on the right axis, symmetric about zero and wide enough for the threshold lines.
    auto [dLow, dHigh] = Range(v.deviation);
    // The factor 1.25 keeps the threshold lines within 80 % of the way from the centre to the
    // edge. With deviations up to 2 and a threshold of 3.3 the axis runs from -4.125 to 4.125.
    const double extent =
        std::max({std::abs(dLow), std::abs(dHigh), v.threshold * 1.25});
    const double deviationStep = TickStep(2 * extent, TicksThatFit(plot.height(), metrics.height(), 4));
    for (double d = std::ceil(-extent / deviationStep) * deviationStep; d <= extent; d += deviationStep) {
        const double y = plot.bottom() - (d + extent) / (2 * extent) * plot.height();
        painter.setPen(DeviationColour);
        painter.drawText(QRectF(plot.right() + 4, y - metrics.height() / 2.0, 40, metrics.height()), Qt::AlignLeft,
                         Number(d, deviationStep));
    }
    painter.setPen(QPen(DeviationColour, 1, Qt::DashLine));
    for (double d : {-v.threshold, v.threshold}) {
        const double y = plot.bottom() - (d + extent) / (2 * extent) * plot.height();
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    }

    // The clip holds for the two curves only; without the restore, the text column outside the
    // plot would be cut away.
    painter.save();
    painter.setClipRect(plot);
    painter.setPen(QPen(VoltageColour, 1));
    PaintSeries(painter, plot, v.values, low, high);
    painter.setPen(QPen(DeviationColour, 1));
    // The bounds have to be those used for the right-hand labels and threshold lines, or the curve
    // would not match its axis.
    PaintSeries(painter, plot, v.deviation, -extent, extent);
    painter.restore();

    // Legend.
    painter.setPen(VoltageColour);
    painter.drawText(QPointF(plot.left() + 6, plot.top() + metrics.ascent() + 2), QStringLiteral("U, В"));
    painter.setPen(DeviationColour);
    painter.drawText(QPointF(plot.left() + 6 + metrics.horizontalAdvance(QStringLiteral("U, В  ")),
                             plot.top() + metrics.ascent() + 2),
                     QStringLiteral("отклонение, %"));

    QStringList lines;
    // The reference text marks an evaluation that got as far as the quantities. Without it the
    // rows hold nothing to show, and only the reason is listed.
    if (!v.reference.isEmpty()) {
        lines << v.reference;
        for (const PreviewRow& row : v.rows)
            lines << QStringLiteral("%1: %2 (норма %3) — %4").arg(row.name, row.value, row.limit, row.verdict);
        if (!v.flicker.isEmpty())
            lines << v.flicker;
    }
    if (!v.reason.isEmpty())
        lines << v.reason;
    PaintRows(painter, side, lines, v.resultLead, v.result, v.passed, v.rules);
}

void CRecordPreview::PaintHarmonics(QPainter& painter, const QRect& chart, const QRect& side) const
{
    const HarmonicsPreview& h = m_harmonics;
    const QFontMetrics metrics(font());
    const QRectF plot = QRectF(chart).adjusted(52, 6, -6, -(metrics.height() + 6));
    if (plot.width() < 40 || plot.height() < 20)
        return;
    const QColor grid = palette().color(QPalette::Mid);
    painter.setPen(grid);
    painter.drawRect(plot);

    // The scale covers the largest finite current and, where limits were applied, the largest
    // limit in force, so no limit mark falls outside the plot.
    double top = 0.0;
    for (const protocol::OrderJudgement& order : h.orders) {
        if (std::isfinite(order.Current))
            top = std::max(top, order.Current);
        if (h.limitsApplied && order.LimitApplies && std::isfinite(order.Limit))
            top = std::max(top, order.Limit);
    }
    // With no positive current or limit the axis runs to 1 before headroom, since the heights
    // below are divided by `top`.
    if (!(top > 0.0))
        top = 1.0;
    // Leaves 8 % of headroom: a highest value of 2.3 makes the axis end at 2.484.
    top *= 1.08;
    const double step = TickStep(top, TicksThatFit(plot.height(), metrics.height(), 4));
    for (double a = 0.0; a <= top; a += step) {
        const double y = plot.bottom() - a / top * plot.height();
        painter.setPen(QPen(grid, 1, Qt::DotLine));
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(QRectF(chart.left(), y - metrics.height() / 2.0, 48, metrics.height()), Qt::AlignRight,
                         Number(a, step));
    }
    painter.drawText(QPointF(plot.left() + 4, plot.top() + metrics.ascent() + 2), QStringLiteral("Ih, А"));

    // Slots come from the range of judged orders, both ends included, and not from the number of
    // entries, so an absent order leaves a gap and the others keep their places.
    const int orderSlots = protocol::LastJudgedOrder - protocol::FirstJudgedOrder + 1;
    const double slot = plot.width() / orderSlots;
    const std::vector<int> labelled = LabelledOrders(slot, metrics.horizontalAdvance(QStringLiteral("40")) + 4);
    int failing = 0;
    for (const protocol::OrderJudgement& order : h.orders) {
        const int index = order.Order - protocol::FirstJudgedOrder;
        // An order outside the judged range has no slot: it is neither drawn nor counted as
        // failing.
        if (index < 0 || index >= orderSlots)
            continue;
        const double left = plot.left() + index * slot;
        // A current that is not finite, or is negative, gets a bar of no height.
        const double current = std::isfinite(order.Current) ? std::clamp(order.Current, 0.0, top) : 0.0;
        const double barTop = plot.bottom() - current / top * plot.height();
        // Failures count only where limits were applied; otherwise the bars take the neutral grid
        // colour and no verdict is suggested.
        const bool fails = h.limitsApplied && !order.Complies;
        const QColor colour = !h.limitsApplied ? grid : fails ? FailColour : PassColour;
        failing += fails ? 1 : 0;
        // The bar fills the middle 60 % of its slot: in a slot of 10 pixels it is 6 wide with 2
        // free on each side.
        painter.fillRect(QRectF(left + slot * 0.2, barTop, slot * 0.6, plot.bottom() - barTop), colour);
        if (h.limitsApplied && order.LimitApplies && std::isfinite(order.Limit)) {
            const double y = plot.bottom() - std::min(order.Limit, top) / top * plot.height();
            painter.setPen(QPen(palette().color(QPalette::Text), 2));
            painter.drawLine(QPointF(left + 1, y), QPointF(left + slot - 1, y));
        }
        if (std::find(labelled.begin(), labelled.end(), order.Order) != labelled.end()) {
            painter.setPen(palette().color(QPalette::Text));
            // The rectangle reaches 10 pixels past the slot on both sides, so a number wider than
            // a narrow slot is still centred under its bar and not cut.
            painter.drawText(QRectF(left - 10, plot.bottom() + 3, slot + 20, metrics.height()), Qt::AlignHCenter,
                             QString::number(order.Order));
        }
    }

    QStringList lines;
    if (!h.reason.isEmpty())
        lines << h.reason;
    // The fundamental is empty when the settings were refused or the record was too short; the
    // reason then stands alone, without a legend for the bars.
    if (!h.fundamental.isEmpty()) {
        lines << QStringLiteral("I1 = %1 А").arg(h.fundamental);
        if (!h.limitsApplied) {
            lines << QStringLiteral("Порядки 2–40: столбики — ток; нормы не применялись.");
        } else {
            lines << QStringLiteral("Порядки 2–40: столбики — ток, черта — предел.");
            lines << (failing == 0 ? QStringLiteral("Все порядки в пределах.")
                                   : QStringLiteral("Выше предела: %1 из %2 порядков.").arg(failing).arg(h.orders.size()));
        }
    }
    PaintRows(painter, side, lines, h.resultLead, h.result, h.passed, h.rules);
}

} // namespace pelmatic::app
