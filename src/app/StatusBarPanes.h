#ifndef PELMATIC_APP_STATUSBARPANES_H
#define PELMATIC_APP_STATUSBARPANES_H

#include <QLabel>
#include <QStatusBar>
#include <QStringList>

namespace pelmatic::app {

/// A status-bar pane whose text is cut with an ellipsis to the pane's width; the whole text is then
/// its tooltip. It asks for the whole text's width and takes less when the bar is short.
class ElidedLabel final : public QLabel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ElidedLabel)

public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    /// Shows `text`, cut to the pane's width when it does not fit; the tooltip is `tip` when given,
    /// else the whole text while it is cut.
    void SetWholeText(const QString& text, const QString& tip = {});
    /// Returns the text as given, whatever is shown of it.
    const QString& WholeText() const { return m_whole; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Fit();

    QString m_whole;
    QString m_tip;
};

/// The status-bar pane naming the files of the last job as links that open them: the names are cut
/// in the middle to the pane's width (each to its share), the whole paths are its tooltip.
class FileLinksLabel final : public QLabel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FileLinksLabel)

public:
    explicit FileLinksLabel(QWidget* parent = nullptr);

    /// Names `paths` after "Последний файл: " or "Последние файлы: "; hides the pane when empty.
    void SetFiles(const QStringList& paths);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QString Prefix() const;
    void Fit();

    QStringList m_paths;
};

/// The main window's status bar: its message is an ElidedLabel that takes the room the other panes
/// leave, so that a long message ends in an ellipsis (whole in the tooltip) instead of being cut
/// mid-word beneath them. QStatusBar's messages are shown there, temporary ones included.
class ElidingStatusBar final : public QStatusBar {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ElidingStatusBar)

public:
    explicit ElidingStatusBar(QWidget* parent = nullptr);

    /// Returns the pane the message is shown in.
    ElidedLabel* MessagePane() const { return m_message; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ElidedLabel* m_message = nullptr;
};

} // namespace pelmatic::app

#endif
