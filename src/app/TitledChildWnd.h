#ifndef PELMATIC_APP_TITLEDCHILDWND_H
#define PELMATIC_APP_TITLEDCHILDWND_H

#include <QFont>
#include <QWidget>

class QTableView;

namespace pelmatic::app {

/// A pane with a caption strip across its top holding its title, and a record list (report view,
/// gridlines, one selected row highlighted across the whole row and shown also without the focus)
/// in the rest. An empty title means no strip: the list fills the pane. Focus goes on to the list.
class CTitledChildWnd final : public QWidget {
    Q_OBJECT

public:
    /// Builds the pane with `title` (never changed afterwards).
    explicit CTitledChildWnd(const QString& title, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(CTitledChildWnd)

    /// Returns the list view.
    QTableView* List() const { return m_list; }
    /// Returns the title.
    const QString& Title() const { return m_title; }
    /// Returns the height of the caption strip in pixels.
    int CaptionHeight() const { return m_captionHeight; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int m_captionHeight = 20;
    QTableView* m_list = nullptr;
    QFont m_captionFont;
    QString m_title;
};

} // namespace pelmatic::app

#endif
