// The console job host: progress only on a terminal and at a bounded rate, messages, cancel.

#include "cli/CliHost.h"
#include "platform/Console.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sstream>

namespace pelmatic::cli {
namespace {

using namespace std::chrono_literals;

/// A clock the test moves by hand.
struct FakeClock {
    // It starts at the clock's epoch and moves when a test adds to it, so the redraw counts do not
    // depend on the machine's speed.
    std::chrono::steady_clock::time_point now{};
    // The returned function keeps a pointer to this object, so the clock must outlive the host
    // that calls it. The tests declare the clock first, which destroys it last.
    CliHost::Clock fn()
    {
        return [this] { return now; };
    }
};

// The search resumes one character after each hit, so overlapping hits count too: "aa" is found
// twice in "aaa".
std::size_t Count(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

TEST(CliHostTest, NoTerminalMeansNoProgressOutput)
{
    // The stream lives outside the host's scope so that the check after it also covers what the
    // destructor writes.
    std::ostringstream err;
    {
        CliHost host(err, false);
        host.SetCaption("Экспорт в Excel");
        host.SetProgressRange(0, 18000);
        for (int i = 0; i < 18000; ++i)
            host.StepProgress();
        EXPECT_EQ(host.Redraws(), 0u);
    }
    EXPECT_EQ(err.str(), "");
}

TEST(CliHostTest, BarIsRedrawnAtABoundedRateAndWhenFull)
{
    struct Case {
        const char* name;
        std::chrono::microseconds perStep;
        std::size_t redraws;
    };
    // 18000 steps: the first draw at the range, then one per 50 ms that passed, and the full bar.
    const Case cases[] = {
        {"instant steps", 0us, 2},
        {"1 us per step (18 ms in all)", 1us, 2},
        {"10 us per step (180 ms in all)", 10us, 1 + 3 + 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeClock clock;
        std::ostringstream err;
        CliHost host(err, true, clock.fn());
        host.SetCaption("Экспорт в Excel");
        host.SetProgressRange(0, 18000);
        for (int i = 0; i < 18000; ++i) {
            // Time moves before the step. At 10 us per step, steps 5000, 10000 and 15000 land on
            // 50, 100 and 150 ms, which gives the 3 timed redraws.
            clock.now += c.perStep;
            host.StepProgress();
        }
        EXPECT_EQ(host.Redraws(), c.redraws);
        // Each redraw writes one carriage return. The count is taken while the host is alive,
        // because its destructor writes another.
        EXPECT_EQ(Count(err.str(), "\r"), c.redraws);
        EXPECT_NE(err.str().find("Экспорт в Excel [##############################] 100% 18000/18000"), std::string::npos)
            << err.str();
    }
}

TEST(CliHostTest, TheStepInHandTakesTheCaptionsPlaceAtOnce)
{
    FakeClock clock;
    std::ostringstream err;
    CliHost host(err, true, clock.fn());
    host.SetCaption("Создание протокола");
    host.SetProgressRange(0, 4);
    host.StepProgress();
    const std::size_t before = host.Redraws();
    // The clock has not moved since the range was set, so the extra redraw comes from the new step
    // text alone.
    host.SetStep("Запись документа"); // within the redraw interval: drawn all the same
    EXPECT_EQ(host.Redraws(), before + 1);
    const std::string line = err.str().substr(err.str().rfind('\r'));
    // One step of 4 is 25%, and 7.5 of the bar's 30 cells are drawn as 7. The closing escape
    // sequence erases what a longer earlier line left to the right.
    EXPECT_EQ(line, "\rЗапись документа [#######.......................]  25% 1/4\033[K");
}

TEST(CliHostTest, MessagesClearTheBarAndAnswerCautiously)
{
    FakeClock clock;
    std::ostringstream err;
    CliHost host(err, true, clock.fn());
    host.SetCaption("Экспорт в Excel");
    host.SetProgressRange(0, 10);
    host.StepProgress();
    // Emptying the stream drops the bar drawn so far, so the next comparison sees the message's
    // own output.
    err.str("");
    EXPECT_EQ(host.ShowMessage("Не удалось запустить MSExcel.", "Ошибка", jobs::MB_ICONEXCLAMATION), jobs::IDOK);
    EXPECT_EQ(err.str(), "\r\033[KОшибка: Не удалось запустить MSExcel.\n");
    // A question gets the answer that changes nothing: No here, Cancel for the OK/Cancel box
    // below.
    EXPECT_EQ(host.ShowMessage("Очистить списки записей?", "Внимание", jobs::MB_YESNO | jobs::MB_ICONQUESTION),
              jobs::IDNO);
    EXPECT_EQ(host.ShowMessage("?", "Внимание", jobs::MB_OKCANCEL), jobs::IDCANCEL);
    EXPECT_EQ(host.MessagesShown(), 3u);
}

TEST(CliHostTest, EmptyRangeDrawsNothing)
{
    std::ostringstream err;
    {
        CliHost host(err, true);
        // There is no share of an empty range to show. With no bar drawn, the destructor has
        // nothing to clear either.
        host.SetProgressRange(0, 0);
    }
    EXPECT_EQ(err.str(), "");
}

TEST(CliHostTest, DestructionClearsTheBarLine)
{
    std::ostringstream err;
    {
        CliHost host(err, true);
        host.SetProgressRange(0, 4);
    }
    const std::string text = err.str();
    // The size is unsigned, so a text shorter than 4 bytes would wrap in the subtraction below.
    ASSERT_GE(text.size(), 4u);
    EXPECT_EQ(text.substr(text.size() - 4), "\r\033[K");
}

TEST(CliHostTest, CancelComesFromRequestOrFromCtrlC)
{
    std::ostringstream err;
    CliHost host(err, false);
    EXPECT_FALSE(host.IsCancelRequested());
    host.RequestCancel();
    EXPECT_TRUE(host.IsCancelRequested());

    // A second host shows that RequestCancel belongs to one host, while Ctrl+C reaches a host
    // through the guard's shared flag.
    CliHost other(err, false);
    {
        // The guard must be in place before the signal is raised, since the default action of
        // SIGINT ends the process.
        pelmatic::platform::InterruptGuard guard;
        EXPECT_FALSE(other.IsCancelRequested());
        std::raise(SIGINT);
        EXPECT_TRUE(pelmatic::platform::InterruptGuard::Interrupted());
        EXPECT_TRUE(other.IsCancelRequested());
    }
    EXPECT_FALSE(other.IsCancelRequested()) << "the guard's end clears it";
    // The previous handling is back: with SIGINT ignored, raising it does nothing.
    std::signal(SIGINT, SIG_IGN);
    {
        pelmatic::platform::InterruptGuard guard;
    }
    // Had the guard put back the default action instead of the ignored one, this would end the
    // test program.
    std::raise(SIGINT);
    EXPECT_FALSE(pelmatic::platform::InterruptGuard::Interrupted());
    std::signal(SIGINT, SIG_DFL);
}

} // namespace
} // namespace pelmatic::cli
