#include "app/PelmaticApp.h"

#include "app/Artwork.h"
#include "app/Desktop.h"
#include "app/InstanceGuard.h"
#include "app/MainFrame.h"
#include "app/ScreenFit.h"

#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>
#include <QUrl>

namespace pelmatic::app {

CPelmaticApp::CPelmaticApp(int& argc, char** argv) : QApplication(argc, argv)
{
    setOrganizationName(QStringLiteral("Tervanix"));
    setApplicationName(QString::fromLatin1(ApplicationTitle));
    setApplicationVersion(QStringLiteral("1.0"));
    setDesktopFileName(QStringLiteral("pelmatic"));
    setWindowIcon(ApplicationIcon());
    // Qt's own texts (its file dialog, the standard buttons, the fields' context menus) in Russian
    // as the rest of the program, whatever the system's language: from the program's folder, where
    // the Windows package keeps them, else from Qt's.
    auto* translator = new QTranslator(this);
    const QString qtTexts = QStringLiteral("qtbase_ru");
    if (translator->load(qtTexts, applicationDirPath() + QStringLiteral("/translations")) ||
        translator->load(qtTexts, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(translator);
}

CPelmaticApp::~CPelmaticApp()
{
    delete m_mainFrame.data();
}

CMainFrame* CPelmaticApp::MainFrame() const
{
    return qobject_cast<CMainFrame*>(m_mainFrame.data());
}

bool CPelmaticApp::InitInstance()
{
    const QStringList files = ArchiveArguments(arguments());
    m_instance = std::make_unique<InstanceGuard>(InstanceGuard::DefaultPath());
    const bool second = m_instance->OtherRunning();
    if (second && !StartBesideAnother(SystemDesktop(), !files.isEmpty()))
        return false;
    auto* frame = new CMainFrame;
    frame->setAttribute(Qt::WA_DeleteOnClose);
    m_mainFrame = frame;
    if (second) {
        // Beside the first window, not on top of it; the first one's size and place stay stored.
        frame->SetSavesWindow(false);
        frame->move(frame->pos() + QPoint(40, 40));
        FitToScreen(frame);
    }
    frame->show();
    // Archives named on the command line (a file manager's "open with") are read as Get data reads
    // them, once the window is up.
    if (!files.isEmpty())
        QMetaObject::invokeMethod(frame, [frame, files] { frame->ReadArchives(files); }, Qt::QueuedConnection);
    return true;
}

QStringList ArchiveArguments(const QStringList& arguments)
{
    QStringList files;
    bool optionsEnd = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (!optionsEnd && argument == QStringLiteral("--")) {
            optionsEnd = true;
            continue;
        }
        // Qt took its own options already; any other option is not a file.
        if (!optionsEnd && argument.startsWith(u'-') && argument.size() > 1)
            continue;
        // A desktop that passes URLs (file:///...) instead of paths is understood too.
        const QUrl url(argument);
        files << (url.isLocalFile() ? url.toLocalFile() : QFileInfo(argument).absoluteFilePath());
    }
    return files;
}

} // namespace pelmatic::app
