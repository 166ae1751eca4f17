#ifndef PELMATIC_APP_SCREENFIT_H
#define PELMATIC_APP_SCREENFIT_H

#include <QRect>
#include <QSize>

class QWidget;

namespace pelmatic::app {

/// Returns the available area (without panels and task bars) of the screen `widget` is on, or of the
/// primary screen when it is on none yet.
QRect AvailableArea(const QWidget* widget);

/// Returns `wanted` made no larger than `area`, less room for the window's frame.
QSize FitSize(QSize wanted, const QRect& area);

/// Shrinks a top-level window so that it, with its frame, lies inside the available area, and moves
/// it inside that area where it stands partly outside.
void FitToScreen(QWidget* window);

} // namespace pelmatic::app

#endif
