#include "app/DialogUnits.h"

#include <QFont>
#include <QFontMetrics>

namespace pelmatic::app {

DialogUnits::DialogUnits(const QFont& font)
{
    // The sample Windows averages over for its dialog base units, and the Cyrillic alphabet, which is
    // wider in most fonts here than in the one the layouts were drawn for: the wider one decides.
    static const QString latin = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    static const QString cyrillic =
        QStringLiteral("АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдежзийклмнопрстуфхцчшщъыьэюя");
    const QFontMetrics metrics(font);
    const qreal average = qMax(metrics.horizontalAdvance(latin) / qreal(latin.size()),
                               metrics.horizontalAdvance(cyrillic) / qreal(cyrillic.size()));
    m_baseX = qMax(1, qRound(average * 1.08));
    m_baseY = qMax(1, metrics.height());
}

QRect DialogUnits::Rect(int x, int y, int w, int h) const
{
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

} // namespace pelmatic::app
