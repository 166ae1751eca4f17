#ifndef PELMATIC_APP_DESKTOP_H
#define PELMATIC_APP_DESKTOP_H

#include <QString>
#include <QStringList>

class QWidget;

namespace pelmatic::app {

/// The answer of an open-file dialog: the chosen files, or none; `failed` when the dialog could
/// not be shown at all (a plain cancel is no failure).
struct OpenFileAnswer {
    QStringList files;
    bool failed = false;
};

/// What the program's windows ask of the desktop: message boxes, open-file dialogs and handing a
/// written document to its default application. Every call runs on the user-interface thread.
/// The windows take it as a seam, so that tests answer in place of a user.
class Desktop {
public:
    virtual ~Desktop() = default;

    /// Shows a modal message box owned by `owner` (may be null) with MB_* `style`; returns the
    /// IDOK / IDCANCEL / IDYES / IDNO answer.
    virtual int ShowMessage(QWidget* owner, const QString& text, const QString& caption, unsigned style);
    /// Shows a modal open-file dialog for existing files. `filters` are Qt name filters
    /// ("Description (*.ext)"), the first one selected; an empty `title` keeps the system's own; the
    /// dialog opens in `folder` (the system's choice when empty).
    virtual OpenFileAnswer GetOpenFileNames(QWidget* owner, const QString& title, const QStringList& filters,
                                            bool multiple, const QString& folder = {});
    /// Shows a modal message box like ShowMessage with OK and one more button labelled `button`;
    /// returns IDYES when that button was chosen, IDOK otherwise.
    virtual int ShowMessageWithButton(QWidget* owner, const QString& text, const QString& caption, unsigned style,
                                      const QString& button);
    /// Opens `path` in the desktop's default application; returns false when nothing could open it:
    /// no application is registered for its type, or the desktop's opener reported a failure.
    virtual bool OpenDocument(const QString& path);
    /// Shows `folder` in the desktop's file manager; returns false when that failed.
    virtual bool OpenFolder(const QString& folder);
    /// Shows a modal folder chooser opening in `folder`; returns the chosen folder, or an empty text.
    virtual QString GetExistingFolder(QWidget* owner, const QString& title, const QString& folder);
};

/// Returns the desktop of the running session (real message boxes and dialogs).
Desktop& SystemDesktop();

} // namespace pelmatic::app

#endif
