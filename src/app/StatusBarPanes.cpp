/*
 * Shortens status-bar texts to the width their panes get. Both labels keep the uncut content in
 * members and take their width hints from it, while Fit rebuilds the shown text after each resize
 * and each change of content; hints taken from the shown text would keep a shortened pane narrow
 * when room returns. The status bar forwards messageChanged to its message label and paints itself
 * without the message, so the text is not drawn twice.
 */
#include "app/StatusBarPanes.h"

#include <QDir>
#include <QFileInfo>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QUrl>

#include <algorithm>
#include <vector>

namespace pelmatic::app {

namespace {

// The least a shortened pane keeps: a few letters and the ellipsis.
int LeastWidth(const QFontMetrics& metrics)
{
    return metrics.horizontalAdvance(QStringLiteral("Готово…"));
}

} // namespace

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void ElidedLabel::SetWholeText(const QString& text, const QString& tip)
{
    m_whole = text;
    m_tip = tip;
    Fit();
    // The hint follows m_whole, which can change while the cut text stays the same, so the layout
    // is told explicitly.
    updateGeometry();
}

QSize ElidedLabel::sizeHint() const
{
    const QSize hint = QLabel::sizeHint();
    const int margins = contentsMargins().left() + contentsMargins().right() + 2 * margin();
    return {fontMetrics().horizontalAdvance(m_whole) + margins + 2, hint.height()};
}

QSize ElidedLabel::minimumSizeHint() const
{
    // A text shorter than the least width asks only for its own width, so the minimum never
    // exceeds the hint.
    return {std::min(sizeHint().width(), LeastWidth(fontMetrics())), QLabel::minimumSizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    Fit();
}

void ElidedLabel::Fit()
{
    const QString shown = fontMetrics().elidedText(m_whole, Qt::ElideRight, contentsRect().width());
    setText(shown);
    setToolTip(!m_tip.isEmpty() ? m_tip : shown == m_whole ? QString() : m_whole);
}

FileLinksLabel::FileLinksLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::RichText);
    setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    setVisible(false);
}

QString FileLinksLabel::Prefix() const
{
    return m_paths.size() == 1 ? QStringLiteral("Последний файл: ") : QStringLiteral("Последние файлы: ");
}

void FileLinksLabel::SetFiles(const QStringList& paths)
{
    m_paths = paths;
    QStringList tips;
    for (const QString& path : paths)
        tips << QDir::toNativeSeparators(path);
    setToolTip(tips.join(u'\n'));
    Fit();
    setVisible(!paths.isEmpty());
    updateGeometry();
}

QSize FileLinksLabel::sizeHint() const
{
    QStringList names;
    for (const QString& path : m_paths)
        names << QFileInfo(path).fileName();
    // Measures the plain names, since the label's own text holds link markup and possibly
    // shortened names.
    const int width = fontMetrics().horizontalAdvance(Prefix() + names.join(QStringLiteral(", ")));
    return {width + contentsMargins().left() + contentsMargins().right() + 4, QLabel::sizeHint().height()};
}

QSize FileLinksLabel::minimumSizeHint() const
{
    const int least = fontMetrics().horizontalAdvance(Prefix()) + LeastWidth(fontMetrics());
    return {std::min(sizeHint().width(), least), QLabel::minimumSizeHint().height()};
}

void FileLinksLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    Fit();
}

void FileLinksLabel::Fit()
{
    // Leaving here keeps the division by the number of names below from dividing by zero.
    if (m_paths.isEmpty()) {
        setText(QString());
        return;
    }
    const QFontMetrics metrics = fontMetrics();
    const int separators = metrics.horizontalAdvance(QStringLiteral(", ")) * static_cast<int>(m_paths.size() - 1);
    int room = contentsRect().width() - metrics.horizontalAdvance(Prefix()) - separators - 2;
    // Names that fit their share keep it whole and leave the rest to the longer ones.
    QStringList names;
    std::vector<int> widths;
    for (const QString& path : m_paths) {
        names << QFileInfo(path).fileName();
        widths.push_back(metrics.horizontalAdvance(names.back()));
    }
    // The widths are sorted in a copy, narrowest first, because each name that fits raises the
    // share of those after it. With room 300 and widths 50, 100 and 400 the share goes from 100 to
    // 125 to 150; 400 does not fit, so the long name is cut to 150.
    std::vector<int> sorted = widths;
    std::sort(sorted.begin(), sorted.end());
    int left = static_cast<int>(sorted.size());
    int share = room / left;
    for (const int width : sorted) {
        if (width > share)
            break;
        room -= width;
        // After the last name nothing is left to divide by, and the share stays at a value that
        // name fits.
        share = --left > 0 ? room / left : share;
    }
    // In a very narrow pane the room can be negative; each name then still gets the width of an
    // ellipsis.
    share = std::max(share, metrics.horizontalAdvance(u'…'));
    QStringList links;
    // Names are cut before they are escaped, so no HTML entity is split. Both values go into one
    // arg call, so a percent sequence in the encoded path is not taken for a placeholder.
    for (qsizetype i = 0; i < m_paths.size(); ++i)
        links << QStringLiteral("<a href=\"%1\">%2</a>")
                     .arg(QUrl::fromLocalFile(m_paths[i]).toString(QUrl::FullyEncoded).toHtmlEscaped(),
                          metrics.elidedText(names[i], Qt::ElideMiddle, share).toHtmlEscaped());
    setText(Prefix().toHtmlEscaped() + links.join(QStringLiteral(", ")));
}

ElidingStatusBar::ElidingStatusBar(QWidget* parent) : QStatusBar(parent), m_message(new ElidedLabel(this))
{
    m_message->setObjectName(QStringLiteral("message"));
    // A permanent pane is never hidden by a message; it is the first, and takes what the others leave.
    addPermanentWidget(m_message, 1);
    // When a temporary message ends, the signal carries an empty text, which clears the pane too.
    connect(this, &QStatusBar::messageChanged, m_message, [this](const QString& text) { m_message->SetWholeText(text); });
}

void ElidingStatusBar::paintEvent(QPaintEvent* event)
{
    // As QStatusBar paints itself, less the message: the message pane shows it.
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_PanelStatusBar, &option, &painter, this);
    // Draws the item frame around each visible pane except the message pane and the size grip,
    // reaching 2 pixels beyond its sides and 1 above and below, and skips frames outside the area
    // being repainted.
    for (QWidget* pane : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (pane == m_message || !pane->isVisible() || pane->inherits("QSizeGrip"))
            continue;
        QStyleOption frame;
        frame.rect = pane->geometry().adjusted(-2, -1, 2, 1);
        if (!event->rect().intersects(frame.rect))
            continue;
        frame.palette = palette();
        frame.state = QStyle::State_None;
        style()->drawPrimitive(QStyle::PE_FrameStatusBarItem, &frame, &painter, pane);
    }
}

} // namespace pelmatic::app
