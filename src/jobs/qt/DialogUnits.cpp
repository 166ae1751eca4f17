/*
 * Converts Windows dialog units to pixels for a given font: 4 horizontal units make one average
 * character width, 8 vertical units one character height.
 */
#include "jobs/qt/DialogUnits.h"

#include <QFont>
#include <QFontMetrics>

namespace pelmatic::jobs {

DialogUnits::DialogUnits(const QFont& font)
{
    // The same sample Windows averages over for its dialog base units.
    static const QString sample = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const QFontMetrics metrics(font);
    m_baseX = qMax(1, (metrics.horizontalAdvance(sample) / 26 + 1) / 2);
    m_baseY = qMax(1, metrics.height());
}

QRect DialogUnits::Rect(int x, int y, int w, int h) const
{
    // The edges are scaled, not the width, so neighbouring rectangles meet. With a base of 7, x 1
    // and w 1 give edges 1 and 3.
    const int left = x * m_baseX / 4;
    const int top = y * m_baseY / 8;
    const int right = (x + w) * m_baseX / 4;
    const int bottom = (y + h) * m_baseY / 8;
    return QRect(left, top, right - left, bottom - top);
}

QSize DialogUnits::Size(int w, int h) const
{
    return QSize(w * m_baseX / 4, h * m_baseY / 8);
}

} // namespace pelmatic::jobs
