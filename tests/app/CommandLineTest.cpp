// `pelmatic FILE...`: the program started with archives on its command line lists their records as
// Get data would, once its window is up. Its own main, since the arguments are the application's.
#include "AppFixture.h"
#include "app/MainFrame.h"
#include "app/ReadProblemsDlg.h"
#include "app/PelmaticApp.h"

#include <QApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using namespace pelmatic;
using pelmatic::testing::Archive;
using pelmatic::testing::At;

app::CPelmaticApp* g_app = nullptr;
QString g_missing;

TEST(CommandLine, ArchivesNamedOnTheCommandLineAreReadOnceTheWindowIsUp)
{
    ASSERT_TRUE(g_app->InitInstance());
    app::CMainFrame* frame = g_app->MainFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isVisible());
    // Read after start-up, not during it.
    EXPECT_TRUE(frame->m_catalogue.Voltage().empty());
    QSignalSpy finished(frame, &app::CMainFrame::readingFinished);
    ASSERT_TRUE(finished.wait(30000));
    EXPECT_EQ(frame->m_catalogue.Voltage().size(), 2u);
    EXPECT_EQ(frame->m_catalogue.Harmonics().size(), 1u);
    ASSERT_NE(frame->ReadProblems(), nullptr);
    EXPECT_TRUE(frame->ReadProblems()->ListText().startsWith(QDir::toNativeSeparators(g_missing)));
    frame->close();
}

TEST(CommandLine, QtsOwnTextsAreRussianWhateverTheSystemsLanguage)
{
    // Qt's file dialog and standard buttons, as the program shows them (the test runs in any locale).
    const struct {
        const char* context;
        const char* english;
        const char* russian;
    } texts[] = {
        {"QFileDialog", "Look in:", "Перейти к:"},
        {"QFileDialog", "File &name:", "&Имя файла:"},
        {"QFileDialog", "Files of type:", "Типы файлов:"},
        {"QFileDialog", "&Open", "&Открыть"},
        {"QPlatformTheme", "Cancel", "Отмена"},
    };
    for (const auto& t : texts)
        EXPECT_EQ(QCoreApplication::translate(t.context, t.english), QString::fromUtf8(t.russian)) << t.english;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QTemporaryDir settings;
    pelmatic::testing::KeepSettingsIn(settings.path());
    pelmatic::testing::Files files;
    const QString a = files.Write(QStringLiteral("a.IM2"), Archive({{At(1), 110}, {At(2), 111}}));
    const QString b = files.Write(QStringLiteral("b.im2"), Archive({{At(3), 110}}));
    g_missing = files.Path(QStringLiteral("gone.IM2"));
    QByteArray args[] = {"pelmatic", QFile::encodeName(a), QFile::encodeName(b), QFile::encodeName(g_missing)};
    char* appArgv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(), nullptr};
    int appArgc = 4;
    app::CPelmaticApp app(appArgc, appArgv);
    g_app = &app;
    return RUN_ALL_TESTS();
}
