#ifndef PELMATIC_APP_DIALOGUNITS_H
#define PELMATIC_APP_DIALOGUNITS_H

#include <QRect>
#include <QSize>

class QFont;

namespace pelmatic::app {

/// Converts dialog-template units to pixels for a dialog font: a horizontal unit is a quarter of the
/// font's average character width, a vertical unit an eighth of its height.
class DialogUnits final {
public:
    /// Measures `font`.
    explicit DialogUnits(const QFont& font);

    /// Returns the pixel rectangle of a control placed at x, y with width w and height h in dialog units.
    QRect Rect(int x, int y, int w, int h) const;
    /// Returns the pixel size of a w by h dialog-unit area.
    QSize Size(int w, int h) const;

private:
    int m_baseX = 6;
    int m_baseY = 13;
};

} // namespace pelmatic::app

#endif
