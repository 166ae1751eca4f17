/*
 * Lays out a pane as a painted caption strip above a read-only table. The constructor sets up the
 * table and measures the strip once; resizeEvent then places the table below that height and
 * paintEvent fills the same height, so the two must keep using the one value. With an empty title
 * both leave the strip out.
 */
#include "app/TitledChildWnd.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPainter>
#include <QResizeEvent>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>

namespace pelmatic::app {

namespace {

// Draws the rows without the focus frame on a single cell: the lists select whole rows, and the
// frame Qt puts on the first cell whenever a list takes the focus after a read shows nothing chosen.
class RowDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        // The base class fills in the state, so the focus flag can be cleared only after it has
        // run.
        QStyledItemDelegate::initStyleOption(option, index);
        option->state &= ~QStyle::State_HasFocus;
    }
};

} // namespace

CTitledChildWnd::CTitledChildWnd(const QString& title, QWidget* parent) : QWidget(parent), m_title(title)
{
    setWindowTitle(title);
    m_list = new QTableView(this);
    m_list->setObjectName(QStringLiteral("list"));
    // The view does not take ownership of a delegate; making the list its parent gets it deleted
    // with the list.
    m_list->setItemDelegate(new RowDelegate(m_list));
    m_list->setShowGrid(true);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSortingEnabled(false);
    m_list->setWordWrap(false);
    m_list->setTabKeyNavigation(false);
    m_list->setContextMenuPolicy(Qt::NoContextMenu);
    m_list->verticalHeader()->hide();
    m_list->horizontalHeader()->setHighlightSections(false);
    m_list->horizontalHeader()->setSectionsClickable(false);
    m_list->horizontalHeader()->setStretchLastSection(false);
    m_list->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The selection stays as visible when the list loses the focus.
    QPalette palette = m_list->palette();
    // Copies the active selection colours over the inactive ones, which the view uses while its
    // window is not active.
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    m_list->setPalette(palette);
    setFocusProxy(m_list);

    m_captionFont = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    m_captionFont.setBold(true);
    const int systemCaption = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
    // The strip takes the style's title-bar height unless the bold font needs more: a font 22
    // pixels high needs 26, so a system height of 24 gives way.
    m_captionHeight = qMax(systemCaption, QFontMetrics(m_captionFont).height() + 4);
}

void CTitledChildWnd::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const QSize size = event->size();
    // The table is placed by hand, as the pane has no layout. A pane lower than the strip gives
    // the table height 0 instead of a negative one.
    if (m_title.isEmpty())
        m_list->setGeometry(0, 0, size.width(), size.height());
    else
        m_list->setGeometry(0, m_captionHeight, size.width(), qMax(0, size.height() - m_captionHeight));
}

void CTitledChildWnd::paintEvent(QPaintEvent*)
{
    if (m_title.isEmpty())
        return;
    QPainter painter(this);
    QRect strip = rect();
    // QRect's bottom is inclusive: a height of 20 covers rows 0 to 19, and the table starts at row
    // 20.
    strip.setBottom(strip.top() + m_captionHeight - 1);
    painter.setClipRect(strip);
    // Always the active-caption colours, whether or not the frame is active.
    const QPalette& colours = palette();
    painter.fillRect(strip, colours.color(QPalette::Active, QPalette::Highlight));
    painter.setFont(m_captionFont);
    painter.setPen(colours.color(QPalette::Active, QPalette::HighlightedText));
    const QFontMetrics metrics(m_captionFont);
    const QString text = metrics.elidedText(m_title, Qt::ElideRight, strip.width());
    painter.drawText(strip, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, text);
}

} // namespace pelmatic::app
