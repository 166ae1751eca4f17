#ifndef PELMATIC_APP_ARTWORK_H
#define PELMATIC_APP_ARTWORK_H

#include <QIcon>
#include <QPixmap>

namespace pelmatic::app {

/// Size of the toolbar buttons' images.
inline constexpr int ToolbarImageWidth = 16;
inline constexpr int ToolbarImageHeight = 15;

/// The toolbar's images, drawn at 16 x 15 pixels (and at the screen's scale).
enum class ToolbarImage { BlankSheet, OpenFolder, SpreadsheetMark, DocumentMark };

/// Returns the image of a toolbar button.
QIcon ToolbarIcon(ToolbarImage image);
/// Returns one toolbar image at `scale` device pixels per pixel.
QPixmap ToolbarPixmap(ToolbarImage image, qreal scale = 1.0);
/// Returns the application icon: a meter's trace over a sheet, at the usual sizes.
QIcon ApplicationIcon();

} // namespace pelmatic::app

#endif
