#include "app/PelmaticApp.h"

#include "app/Artwork.h"
#include "app/MainFrame.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace pelmatic::app {

CPelmaticApp::CPelmaticApp(int& argc, char** argv) : QApplication(argc, argv)
{
    setOrganizationName(QStringLiteral("Tervanix"));
    setApplicationName(QString::fromLatin1(ApplicationTitle));
    setApplicationVersion(QStringLiteral("1.0"));
    setDesktopFileName(QStringLiteral("pelmatic"));
    setWindowIcon(ApplicationIcon());
    // Qt's own dialogs (the file dialogs) speak the user's language where Qt has a translation.
    auto* translator = new QTranslator(this);
    if (translator->load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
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
    auto* frame = new CMainFrame;
    frame->setAttribute(Qt::WA_DeleteOnClose);
    m_mainFrame = frame;
    frame->show();
    return true;
}

} // namespace pelmatic::app
