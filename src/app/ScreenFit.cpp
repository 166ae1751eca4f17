/*
 * Keeps a top-level window inside the usable part of its screen: FitToScreen takes the available
 * area, shrinks the window to it less a frame allowance, then moves the frame back in.
 */
#include "app/ScreenFit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace pelmatic::app {

namespace {

// Room for a window manager's title bar and borders, which a window that is not yet shown cannot tell.
constexpr int FrameAllowanceX = 16;
constexpr int FrameAllowanceY = 40;

} // namespace

QRect AvailableArea(const QWidget* widget)
{
    const QScreen* screen = widget ? widget->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

QSize FitSize(QSize wanted, const QRect& area)
{
    // An area of 1024 by 768 allows at most 1008 by 728; the floor of 1 keeps the size valid for a
    // tiny area.
    return wanted.boundedTo(QSize(qMax(1, area.width() - FrameAllowanceX), qMax(1, area.height() - FrameAllowanceY)));
}

void FitToScreen(QWidget* window)
{
    const QRect area = AvailableArea(window);
    const QSize fitted = FitSize(window->size(), area);
    if (fitted != window->size())
        window->resize(fitted.expandedTo(window->minimumSize().boundedTo(fitted)));
    const QRect frame = window->frameGeometry();
    QPoint topLeft = frame.topLeft();
    // QRect::right() is left + width - 1, hence the + 1: with a right edge of 1919, a frame 800
    // wide starts at 1120.
    if (frame.right() > area.right())
        topLeft.rx() = area.right() - frame.width() + 1;
    if (frame.bottom() > area.bottom())
        topLeft.ry() = area.bottom() - frame.height() + 1;
    // Left and top are applied last, so a frame larger than the area keeps its top-left corner in
    // view.
    topLeft.rx() = qMax(topLeft.x(), area.left());
    topLeft.ry() = qMax(topLeft.y(), area.top());
    if (topLeft != frame.topLeft())
        window->move(topLeft);
}

} // namespace pelmatic::app
