// The progress dialog: a job that finishes, one that is cancelled, one that ignores cancel past the
// wait, and the job's requests while the dialog ends.
#include "FakeDesktop.h"
#include "app/ProgressDlg.h"

#include <QApplication>
#include <QLabel>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

namespace {

using namespace pelmatic;
using app::CProgressDlg;
using app::CProgressDlgBase;
using jobs::JobHost;
using pelmatic::testing::FakeDesktop;

// Sleeps the calling thread. The jobs call it on their worker, so the dialog's event loop goes on
// serving timers and requests meanwhile.
void Pause(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Polls the host every 2 ms and has no time limit, so a test that passes it to Execute must also
// arrange a cancel or it hangs. The 7 differs from the initial exit code 0, so a test can tell
// that the job's own return value arrived.
std::uint32_t WaitForCancel(JobHost& host)
{
    while (!host.IsCancelRequested())
        Pause(2);
    return 7;
}

TEST(ProgressDialog, JobThatFinishesClosesTheDialogWithItsStatus)
{
    // The dialog is given a pointer to the desktop, so the desktop is declared first and destroyed
    // last.
    FakeDesktop desktop;
    CProgressDlg dialog(&desktop);
    EXPECT_EQ(dialog.windowTitle(), "Выполнение задания");
    EXPECT_EQ(dialog.m_nExitCode, 0u);
    EXPECT_EQ(dialog.CancelButton()->text(), "Отмена");
    EXPECT_TRUE(dialog.CancelButton()->isDefault());

    std::uint32_t seenWhileRunning = 0;
    const int result = dialog.Execute([&](JobHost& host) -> std::uint32_t {
        host.SetCaption("Экспорт в Excel");
        host.SetProgressRange(0, 5);
        for (int i = 0; i < 5; ++i)
            host.StepProgress();
        // Read on the job's thread before it returns: until then the exit code holds
        // StatusStillActive, and only the return replaces it with 42.
        seenWhileRunning = dialog.m_nExitCode;
        return 42;
    });

    // Execute returns IDCANCEL even for a job that ran to its end, so callers must take the
    // outcome from m_nExitCode and not from this result.
    EXPECT_EQ(result, jobs::IDCANCEL);
    EXPECT_EQ(seenWhileRunning, app::StatusStillActive);
    EXPECT_EQ(dialog.m_nExitCode, 42u);
    EXPECT_EQ(dialog.m_nWaitTimeout, 10000u);
    EXPECT_EQ(dialog.windowTitle(), "Экспорт в Excel");
    EXPECT_EQ(dialog.ProgressBar()->maximum(), 5);
    // The range starts at 0 and the five steps add one each, so the bar stands at 5 of 5. The
    // job's requests have all been applied by the time Execute returns.
    EXPECT_EQ(dialog.ProgressBar()->value(), 5);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(desktop.messages.empty());
}

TEST(ProgressDialog, ShowsTheStepInHandAndTheShareDoneWhileTheJobRuns)
{
    FakeDesktop desktop;
    CProgressDlg dialog(&desktop);
    struct Shown {
        QString step;
        QString share;
        QString title;
    };
    std::vector<Shown> shown;
    // The promise holds the job at lookedAt.wait() until the dialog has been sampled. Without it
    // the job could run on to its third step before anyone looked.
    std::promise<void> looked;
    std::future<void> lookedAt = looked.get_future();
    // Once the dialog shows the job's second step it is looked at; the job goes on only then.
    std::function<void()> look = [&] {
        // Runs the event loop while it waits, so the job's requests are still served from inside
        // this callback. After 10 s it gives up and the job is released all the same, so a wrong
        // label fails the checks below and does not hang the test.
        QTest::qWaitFor([&] { return dialog.StepLabel()->text() == "Диаграмма напряжения"; }, 10000);
        shown.push_back({dialog.StepLabel()->text(), dialog.ProgressBar()->text(), dialog.windowTitle()});
        looked.set_value();
    };
    // Queued before Execute blocks this thread; it fires once Execute serves events.
    QTimer::singleShot(0, &dialog, look);
    dialog.Execute([&](JobHost& host) -> std::uint32_t {
        host.SetCaption("Создание протокола");
        host.SetProgressRange(0, 8);
        host.SetStep("Чтение записей");
        host.StepProgress();
        host.SetStep("Диаграмма напряжения");
        host.StepProgress();
        lookedAt.wait();
        host.SetStep("Запись документа");
        // Six steps on top of the earlier two reach 8 of 8, the 100 % checked at the end.
        for (int i = 0; i < 6; ++i)
            host.StepProgress();
        return 0;
    });
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].step, "Диаграмма напряжения");
    EXPECT_EQ(shown[0].share, "25\u00A0%"); // 2 of 8
    EXPECT_EQ(shown[0].title, "Создание протокола");
    EXPECT_EQ(dialog.StepLabel()->text(), "Запись документа");
    EXPECT_EQ(dialog.ProgressBar()->text(), "100\u00A0%");
    // The dialog fits its step's name and the bar, at any font.
    EXPECT_GE(dialog.width(), dialog.StepLabel()->fontMetrics().horizontalAdvance("Диаграмма напряжения"));
}

// One way for the user to cancel. The name is also the suffix of the generated test's name, so it
// must be unique and made of characters that GoogleTest allows there.
struct CancelWay {
    const char* name;
    std::function<void(CProgressDlg&)> cancel;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in its reports; without
// it a parameter would show as raw bytes.
void PrintTo(const CancelWay& way, std::ostream* out)
{
    *out << way.name;
}

class CancelWays : public ::testing::TestWithParam<CancelWay> {};

TEST_P(CancelWays, SignalTheJobAndKeepItsStatus)
{
    FakeDesktop desktop;
    CProgressDlg dialog(&desktop);
    // The cancel has to come from a timer, because Execute blocks the test until the job ends. By
    // 50 ms the job is polling in WaitForCancel.
    QTimer::singleShot(50, &dialog, [&] { GetParam().cancel(dialog); });
    dialog.Execute(WaitForCancel);
    // The 7 from WaitForCancel shows that the cancel reached the job and that its status was kept,
    // not replaced by one for a cancelled dialog.
    EXPECT_EQ(dialog.m_nExitCode, 7u);
    EXPECT_TRUE(dialog.IsClosing());
    EXPECT_FALSE(dialog.isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    ProgressDialog, CancelWays,
    ::testing::Values(CancelWay{"Button", [](CProgressDlg& d) { d.CancelButton()->click(); }},
                      CancelWay{"Escape", [](CProgressDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
                      CancelWay{"Enter", [](CProgressDlg& d) { QTest::keyClick(d.CancelButton(), Qt::Key_Return); }},
                      CancelWay{"Close", [](CProgressDlg& d) { d.close(); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProgressDialog, SecondCancelWhileEndingIsIgnored)
{
    FakeDesktop desktop;
    CProgressDlg dialog(&desktop);
    int ends = 0;
    // Counts how often the dialog ends; a second cancel that got through would emit finished
    // again.
    QObject::connect(&dialog, &QDialog::finished, [&] { ++ends; });
    QTimer::singleShot(30, &dialog, [&] { dialog.CancelButton()->click(); });
    // Arrives while the first cancel waits for the job.
    QTimer::singleShot(80, &dialog, [&] {
        dialog.OnCancel();
        dialog.close();
    });
    // The first cancel comes at about 30 ms and the job stays busy for 150 ms more, so the second
    // attempt at 80 ms falls well inside the wait.
    dialog.Execute([](JobHost& host) -> std::uint32_t {
        WaitForCancel(host);
        Pause(150);
        return 3;
    });
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(dialog.m_nExitCode, 3u);
}

TEST(ProgressDialog, CursorShowsAJobRunningThenEnding)
{
    FakeDesktop desktop;
    CProgressDlg dialog(&desktop);
    // Both samples start as the arrow, which neither check accepts, so a timer that did not fire
    // fails the test.
    Qt::CursorShape running = Qt::ArrowCursor;
    Qt::CursorShape overrideWhileEnding = Qt::ArrowCursor;
    QTimer::singleShot(40, &dialog, [&] {
        // Sampled before the click, since the click starts the ending and changes the cursor.
        running = dialog.cursor().shape();
        dialog.CancelButton()->click();
    });
    // Sampled inside the end-of-job wait.
    QTimer::singleShot(80, &dialog, [&] {
        if (const QCursor* cursor = QApplication::overrideCursor())
            overrideWhileEnding = cursor->shape();
    });
    dialog.Execute([](JobHost& host) -> std::uint32_t {
        WaitForCancel(host);
        Pause(150);
        return 0;
    });
    EXPECT_EQ(running, Qt::BusyCursor);
    EXPECT_EQ(overrideWhileEnding, Qt::WaitCursor);
    // The dialog's own cursor stays the wait cursor after the end, while the override must be
    // gone: it applies to the whole application and would cover every other window if it were left
    // behind.
    EXPECT_EQ(dialog.cursor().shape(), Qt::WaitCursor);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(ProgressDialog, JobIgnoringCancelPastTheWaitIsAbandonedAndFinishesDetached)
{
    FakeDesktop desktop;
    struct State {
        std::atomic<bool> release{false};
        std::atomic<bool> cancelSeen{false};
        std::atomic<int> lateAnswer{0};
        std::promise<void> done;
    };
    // Shared with the job by value, because the job outlives both the dialog and the block that
    // starts it. References to locals of that block would dangle.
    auto state = std::make_shared<State>();
    std::future<void> done = state->done.get_future();
    QElapsedTimer clock;
    {
        CProgressDlgBase dialog(nullptr, &desktop);
        dialog.m_nWaitTimeout = 200;
        QTimer::singleShot(20, &dialog, &CProgressDlgBase::OnCancel);
        clock.start();
        dialog.Execute([state](JobHost& host) -> std::uint32_t {
            // Neither looks at the cancel nor makes a request, so nothing renews the 200 ms wait
            // and the dialog gives the job up.
            while (!state->release)
                Pause(2);
            state->cancelSeen = host.IsCancelRequested();
            state->lateAnswer = host.ShowMessage("поздно", "Ошибка", jobs::MB_YESNO | jobs::MB_ICONQUESTION);
            state->done.set_value();
            return 5;
        });
        // The clock starts before the cancel at 20 ms, so a full wait ends at about 220 ms. Less
        // than 200 would mean that the dialog left early.
        EXPECT_GE(clock.elapsed(), 200);
        EXPECT_EQ(dialog.m_nExitCode, app::StatusAbandoned);
    }
    // The dialog is gone; the worker goes on, sees its cancel check true and nobody to ask.
    EXPECT_EQ(app::RunningWorkers(), 1);
    // The job still spins on release, so a 20 ms wait for the workers must time out and report
    // false.
    EXPECT_FALSE(app::WaitForWorkers(20));
    state->release = true;
    ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(state->cancelSeen);
    // With no dialog left, a yes/no question is answered with No and does not reach the desktop,
    // as the empty message list confirms.
    EXPECT_EQ(state->lateAnswer, jobs::IDNO);
    EXPECT_TRUE(desktop.messages.empty());
    // The job sets done before it returns, so its worker may still be winding up here. Waiting for
    // the workers makes the count below reliable.
    EXPECT_TRUE(app::WaitForWorkers(10000));
    EXPECT_EQ(app::RunningWorkers(), 0);
}

TEST(ProgressDialog, WaitIsRenewedByEveryRequestOfTheJob)
{
    FakeDesktop desktop;
    CProgressDlgBase dialog(nullptr, &desktop);
    // The wait is far longer than one step, so that a loaded machine's late wake-up is not taken for a
    // silent job; the steps in all are longer than the wait.
    dialog.m_nWaitTimeout = 1000;
    QTimer::singleShot(20, &dialog, &CProgressDlgBase::OnCancel);
    dialog.Execute([](JobHost& host) -> std::uint32_t {
        WaitForCancel(host);
        host.SetProgressRange(0, 60);
        // Sixty steps of 25 ms take at least 1500 ms against a wait of 1000, so the job can only
        // finish with 9 if its requests restart the wait.
        for (int i = 0; i < 60; ++i) {
            Pause(25);
            host.StepProgress();
        }
        return 9;
    });
    EXPECT_EQ(dialog.m_nExitCode, 9u);
}

TEST(ProgressDialog, MessageOpenLongerThanTheWaitDoesNotAbandonTheJob)
{
    FakeDesktop desktop;
    // The user reads the box for longer than the wait while the dialog keeps serving events.
    desktop.onMessage = [](const FakeDesktop::Shown&) { QTest::qWait(400); };
    desktop.answers = {jobs::IDNO};
    CProgressDlgBase dialog(nullptr, &desktop);
    dialog.m_nWaitTimeout = 150;
    QTimer::singleShot(20, &dialog, &CProgressDlgBase::OnCancel);
    // The question is asked only after the cancel, so the box is open for 400 ms while the 150 ms
    // wait would otherwise run out. The prepared answer then comes back as the job's status.
    dialog.Execute([](JobHost& host) -> std::uint32_t {
        WaitForCancel(host);
        return static_cast<std::uint32_t>(host.ShowMessage("Вопрос", "Внимание", jobs::MB_YESNO));
    });
    EXPECT_EQ(dialog.m_nExitCode, static_cast<std::uint32_t>(jobs::IDNO));
    ASSERT_EQ(desktop.messages.size(), 1u);
}

TEST(ProgressDialog, JobMessagesAreShownOnTheGuiThreadOwnedByTheDialog)
{
    FakeDesktop desktop;
    desktop.answers = {jobs::IDNO};
    CProgressDlg dialog(&desktop);
    dialog.Execute([](JobHost& host) -> std::uint32_t {
        return static_cast<std::uint32_t>(
            host.ShowMessage("Excel не найден.", "Ошибка", jobs::MB_YESNO | jobs::MB_ICONERROR));
    });
    ASSERT_EQ(desktop.messages.size(), 1u);
    const FakeDesktop::Shown& shown = desktop.messages.front();
    EXPECT_EQ(shown.text, "Excel не найден.");
    EXPECT_EQ(shown.caption, "Ошибка");
    EXPECT_EQ(shown.style, jobs::MB_YESNO | jobs::MB_ICONERROR);
    // The owner must be this very dialog, so that the box stays in front of it and not of some
    // other window.
    EXPECT_EQ(shown.owner.data(), &dialog);
    EXPECT_TRUE(shown.onGuiThread);
    EXPECT_EQ(dialog.m_nExitCode, static_cast<std::uint32_t>(jobs::IDNO));
}

TEST(ProgressDialog, ExceptionEscapingAJobIsReportedNotSwallowed)
{
    struct Case {
        std::function<std::uint32_t(JobHost&)> job;
        std::uint32_t status;
        std::size_t messages;
    };
    // An ordinary exception ends the job as abandoned and its text is shown. JobCancelled is the
    // quiet way out, with status 0 and no message.
    const Case cases[] = {
        {[](JobHost&) -> std::uint32_t { throw std::runtime_error("Сбой"); }, app::StatusAbandoned, 1},
        {[](JobHost&) -> std::uint32_t { throw jobs::JobCancelled{}; }, 0, 0},
    };
    for (const Case& c : cases) {
        // A new desktop for each case, so that the message of the first does not count in the
        // second.
        FakeDesktop desktop;
        CProgressDlg dialog(&desktop);
        dialog.Execute(c.job);
        EXPECT_EQ(dialog.m_nExitCode, c.status);
        ASSERT_EQ(desktop.messages.size(), c.messages);
        if (c.messages) {
            EXPECT_EQ(desktop.messages[0].text, "Сбой");
            EXPECT_EQ(desktop.messages[0].caption, "Ошибка");
            EXPECT_EQ(desktop.messages[0].style, jobs::MB_ICONERROR);
        }
    }
}

} // namespace
