#ifndef PELMATIC_APP_PELMATICAPP_H
#define PELMATIC_APP_PELMATICAPP_H

#include <QApplication>
#include <QPointer>
#include <QStringList>

#include <memory>

namespace pelmatic::app {

class CMainFrame;
class InstanceGuard;

/// The application title (message boxes of the dialogs' checks carry it).
inline constexpr const char* ApplicationTitle = "Pelmatic";

/// Returns the files named on a command line (`arguments` as QCoreApplication::arguments() gives
/// them, the program first), as absolute paths; `file://` URLs are taken as their local paths and
/// options are skipped up to "--".
QStringList ArchiveArguments(const QStringList& arguments);

/// The desktop program: organisation "Tervanix", application "Pelmatic", one main frame.
class CPelmaticApp final : public QApplication {
    Q_OBJECT

public:
    CPelmaticApp(int& argc, char** argv);
    ~CPelmaticApp() override;
    Q_DISABLE_COPY_MOVE(CPelmaticApp)

    /// Creates and shows the main frame; returns false when the program must end at once (the user
    /// chose not to open a second window beside a running copy).
    bool InitInstance();
    /// Returns the main frame (null before InitInstance and after it was closed).
    CMainFrame* MainFrame() const;

private:
    QPointer<QWidget> m_mainFrame;
    std::unique_ptr<InstanceGuard> m_instance;
};

} // namespace pelmatic::app

#endif
