// What becomes of the documents a job writes: those of a job that ran to its end are opened; those
// of a cancelled or abandoned one are never opened, never announced as another job's, and what an
// abandoned worker left half-written is removed at exit.
#include "AppFixture.h"
#include "FixedSettings.h"
#include "app/DesktopOutput.h"
#include "app/MainFrame.h"
#include "app/TitledChildWnd.h"
#include "app/ProgressDlgBase.h"
#include "ooxml/Session.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>

#include <atomic>
#include <fstream>
#include <thread>

namespace {

using namespace pelmatic;
using pelmatic::testing::Archive;
using pelmatic::testing::At;
using pelmatic::testing::FakeDesktop;

// Writes one finished document through `output`.
std::filesystem::path WriteDocument(ooxml::OutputLocation& output, const std::string& stem)
{
    // Write() alone leaves the file counted as unfinished; Published() declares it complete. The
    // content is just two bytes, as no test reads the document back.
    const std::filesystem::path path = output.Write(stem, ".xlsx", "PK");
    output.Published(path);
    return path;
}

// Starts each test with one archive read and its voltage record selected, so a command can be
// given straight away. Archives and written documents have separate folders.
class JobDocuments : public ::testing::Test {
protected:
    void SetUp() override
    {
        pelmatic::testing::ClearStoredSettings();
        frame.SetOutputFolder(output.Folder());
        pelmatic::testing::ReadAndWait(frame, {files.Write("a.IM2", Archive({{At(1), 110}}))});
        frame.VoltagePane()->List()->selectRow(0);
    }

    pelmatic::testing::Files files;
    pelmatic::testing::Files output;
    FakeDesktop desktop;
    // Declared after the desktop whose address it takes, so it is built later and destroyed
    // earlier.
    app::CMainFrame frame{&desktop};
};

TEST_F(JobDocuments, JobThatRanToItsEndHasItsDocumentOpened)
{
    frame.SetJobFactory([](std::shared_ptr<ooxml::OutputLocation> out) {
        app::JobSet set;
        // The job holds a shared pointer to the output, so the output lives for as long as the job
        // function does.
        set.exportJob = [out](jobs::JobHost&, const jobs::JobRequest&) -> std::uint32_t {
            WriteDocument(*out, "Книга");
            return 0;
        };
        return set;
    });
    // Returns when the job is over and its progress dialog closed, so the results can be checked
    // on the next line.
    frame.OnExportData();
    ASSERT_EQ(desktop.opened.size(), 1u);
    EXPECT_EQ(QFileInfo(desktop.opened[0]).fileName(), "Книга.xlsx");
}

TEST_F(JobDocuments, WithOpeningSwitchedOffTheDocumentsAreNamedOnlyAndTheChoiceIsKept)
{
    frame.SetJobFactory([](std::shared_ptr<ooxml::OutputLocation> out) {
        app::JobSet set;
        set.exportJob = [out](jobs::JobHost&, const jobs::JobRequest&) -> std::uint32_t {
            WriteDocument(*out, "Первая");
            WriteDocument(*out, "Вторая");
            return 0;
        };
        return set;
    });
    QAction* open = frame.Action(app::ID_OPEN_WRITTEN);
    ASSERT_TRUE(open->isCheckable());
    EXPECT_TRUE(open->isChecked()); // as before the choice existed
    open->trigger();
    frame.OnExportData();
    EXPECT_TRUE(desktop.opened.empty());
    EXPECT_TRUE(desktop.messages.empty()); // nor a box saying nothing could open them
    // Both documents are still listed as results; switching the choice off affects the opening
    // alone.
    EXPECT_EQ(frame.LastResults().size(), 2);
    EXPECT_TRUE(frame.statusBar()->currentMessage().contains("Вторая.xlsx"));
    // The next start keeps the choice; switched on again, the next job's documents are opened.
    {
        // A second frame plays the next start of the program: it must find the choice in the
        // stored settings, having no link to the first.
        FakeDesktop other;
        app::CMainFrame next(&other);
        EXPECT_FALSE(next.Action(app::ID_OPEN_WRITTEN)->isChecked());
    }
    open->trigger();
    frame.OnExportData();
    // Two, not four: the first job ran with opening switched off and added nothing.
    EXPECT_EQ(desktop.opened.size(), 2u);
}

TEST_F(JobDocuments, CancelledJobsDocumentIsNamedButNotOpened)
{
    frame.SetJobFactory([](std::shared_ptr<ooxml::OutputLocation> out) {
        app::JobSet set;
        set.exportJob = [out](jobs::JobHost& host, const jobs::JobRequest&) -> std::uint32_t {
            WriteDocument(*out, "Первая");
            // The document is finished before the wait begins, so the cancel always finds one
            // complete document.
            while (!host.IsCancelRequested())
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return 0;
        };
        return set;
    });
    // The cancel button of the progress dialog, once it is up.
    QTimer::singleShot(100, [] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<app::CProgressDlgBase*>(widget); dialog && dialog->isVisible())
                dialog->OnCancel();
    });
    frame.OnExportData();
    EXPECT_TRUE(desktop.opened.empty());
    EXPECT_TRUE(desktop.messages.empty());
    EXPECT_TRUE(frame.statusBar()->currentMessage().startsWith("Экспорт отменён. ")) << frame.statusBar()->currentMessage().toStdString();
    EXPECT_TRUE(frame.statusBar()->currentMessage().contains("Первая.xlsx"));
}

// Cancels the progress dialog on screen, as its button does.
void CancelShownProgress()
{
    // The list of top-level windows also holds hidden ones, so visibility is checked too.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<app::CProgressDlgBase*>(widget); dialog && dialog->isVisible())
            dialog->OnCancel();
}

TEST_F(JobDocuments, CancelledJobSaysSoInTheStatusBarAndItsDialogWasTitledFromTheStart)
{
    // Shared between the job and the test: the title is filled in while the job runs and read once
    // it has ended.
    struct Seen {
        QString title;
    };
    // Makes the body common to both kinds of job; the lambdas in the factory below adapt it to
    // their parameters.
    const auto job = [](std::shared_ptr<Seen> seen) {
        return [seen](jobs::JobHost& host) -> std::uint32_t {
            // The dialog's title when the job has not named itself yet (it never does here).
            QMetaObject::invokeMethod(qApp, [seen] {
                for (QWidget* widget : QApplication::topLevelWidgets())
                    if (qobject_cast<app::CProgressDlgBase*>(widget) && widget->isVisible())
                        seen->title = widget->windowTitle();
                CancelShownProgress();
            }, Qt::QueuedConnection);
            while (!host.IsCancelRequested())
                std::this_thread::yield();
            return 0;
        };
    };
    const struct {
        int kind;
        const char* title;
        const char* status;
    } cases[] = {
        {jobs::JobKindExport, "Экспорт в Excel", "Экспорт отменён"},
        {jobs::JobKindProtocol, "Создание протокола", "Протокол отменён"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        // New for each case, so a title left by the export cannot pass for the protocol's.
        auto seen = std::make_shared<Seen>();
        frame.SetJobFactory([&](std::shared_ptr<ooxml::OutputLocation>) {
            app::JobSet set;
            set.exportJob = [run = job(seen)](jobs::JobHost& host, const jobs::JobRequest&) { return run(host); };
            set.protocolJob = [run = job(seen)](jobs::JobHost& host, const jobs::JobRequest&,
                                                const protocol::ProtocolSettings&) { return run(host); };
            return set;
        });
        // The protocol asks for its settings first; an immediate OK lets it go on to the job.
        frame.SetSettingsFactory(
            [] { return std::make_unique<pelmatic::testing::FixedSettings>(jobs::IDOK, protocol::ProtocolSettings{}, nullptr); });
        c.kind == jobs::JobKindExport ? frame.OnExportData() : frame.OnProtocol();
        EXPECT_EQ(seen->title, c.title);
        // Compared whole: with no document written, nothing follows the notice, unlike the
        // cancelled export above, whose text goes on with a file name.
        EXPECT_EQ(frame.statusBar()->currentMessage(), c.status);
        EXPECT_TRUE(desktop.opened.empty());
        EXPECT_TRUE(desktop.messages.empty());
    }
}

TEST(DocumentSink, TakesNothingOnceClosed)
{
    app::DocumentSink sink;
    sink.Post(QStringLiteral("/a.xlsx"));
    // Closing hands over what was posted so far. Whoever posts later, such as a worker that was
    // given up, is ignored.
    EXPECT_EQ(sink.Close(), QStringList{"/a.xlsx"});
    sink.Post(QStringLiteral("/late.xlsx"));
    EXPECT_TRUE(sink.Close().isEmpty());
}

TEST(DocumentSink, AbandonedWorkersUnfinishedFileIsRemovedAtExitAndNothingElse)
{
    pelmatic::testing::Files folder;
    // Both outputs share one sink and one folder, so neither of these can be what tells their
    // files apart.
    auto sink = std::make_shared<app::DocumentSink>();
    auto running = app::MakeDesktopOutput(folder.Folder(), sink);
    auto ended = app::MakeDesktopOutput(folder.Folder(), sink);
    std::filesystem::path finished, halfWritten, leftByEndedJob;
    {
        // Marks the output as belonging to a running job until the end of the scope.
        const app::OutputInUse stillRunning(running);
        {
            // This mark ends with the inner block, before the clean-up, so the file written here
            // stays although it was never published.
            const app::OutputInUse done(ended);
            leftByEndedJob = ended->Write("Чужая", ".xlsx", "PK");
        }
        finished = WriteDocument(*running, "Готовая");
        halfWritten = running->Write("Недописанная", ".xlsx", "PK");
        // The count is of files removed: of the three written, only the unpublished one of the
        // output still in use.
        EXPECT_EQ(app::RemoveUnfinishedDocuments(), 1);
    }
    EXPECT_FALSE(std::filesystem::exists(halfWritten));
    EXPECT_TRUE(std::filesystem::exists(finished));
    EXPECT_TRUE(std::filesystem::exists(leftByEndedJob));
    // No output is in use any more, so a second call finds nothing to do.
    EXPECT_EQ(app::RemoveUnfinishedDocuments(), 0);
}

} // namespace
