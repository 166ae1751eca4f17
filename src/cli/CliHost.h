#ifndef PELMATIC_CLI_CLIHOST_H
#define PELMATIC_CLI_CLIHOST_H

#include "host/JobHost.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>

namespace pelmatic::cli {

/// A job host for the console. Messages go to the error stream as "<caption>: <text>"; a progress bar
/// is drawn there only when asked to (when stderr is a terminal), redrawn at most once per interval
/// (50 ms) and once more when the bar is full, so a long job does not flood the terminal. Cancel
/// comes from RequestCancel or, while an InterruptGuard lives, from Ctrl+C. Thread-safe.
class CliHost final : public jobs::JobHost {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    /// Writes to `err`; draws the progress bar only when `drawProgress` is set. `clock` stands in for
    /// the steady clock in tests.
    CliHost(std::ostream& err, bool drawProgress, Clock clock = {});
    /// Clears the progress bar's line.
    ~CliHost() override;
    CliHost(const CliHost&) = delete;
    CliHost& operator=(const CliHost&) = delete;

    void SetCaption(const std::string& caption) override;
    /// Names the step on the bar's line in place of the caption ("Запись документа [###...]  97% …").
    void SetStep(const std::string& step) override;
    void SetProgressRange(std::uint32_t lower, std::uint32_t upper) override;
    void StepProgress() override;
    bool IsCancelRequested() override;
    /// Prints "<caption>: <text>". Nobody can answer on the console: a box with only OK answers IDOK,
    /// a question gets its cautious answer (No, Cancel).
    int ShowMessage(const std::string& text, const std::string& caption, unsigned style) override;

    /// Asks the job to stop at its next cancel check.
    void RequestCancel() { m_cancel.store(true, std::memory_order_relaxed); }
    /// Returns how many messages were shown.
    std::size_t MessagesShown() const { return m_messages.load(); }
    /// Returns how many times the progress bar was drawn.
    std::size_t Redraws() const { return m_redraws.load(); }

    /// Returns true when the process's stderr is a terminal.
    static bool StderrIsTerminal();

    /// The shortest time between two redraws of the bar.
    static constexpr std::chrono::milliseconds RedrawInterval{50};

private:
    void Draw(bool force);
    void ClearLine();

    std::ostream& m_err;
    const bool m_drawProgress;
    Clock m_clock;
    std::mutex m_mutex; // guards the stream and the fields below
    std::string m_caption;
    std::string m_step;
    std::uint32_t m_lower = 0;
    std::uint32_t m_upper = 0;
    std::chrono::steady_clock::time_point m_lastDraw{};
    bool m_drawn = false; // a bar is on the line
    bool m_everDrawn = false;
    std::atomic<std::uint32_t> m_position{0};
    std::atomic<bool> m_cancel{false};
    std::atomic<std::size_t> m_messages{0};
    std::atomic<std::size_t> m_redraws{0};
};

} // namespace pelmatic::cli

#endif
