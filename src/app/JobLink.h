#ifndef PELMATIC_APP_JOBLINK_H
#define PELMATIC_APP_JOBLINK_H

#include "host/JobHost.h"

#include <QPointer>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

namespace pelmatic::app {

class CProgressDlgBase;

/// The host a worker thread is given: the state it shares with its progress dialog. The worker holds
/// it for as long as it runs, so it outlives the dialog when the dialog abandons a worker that would
/// not end; once detached, every request is answered without the dialog and every cancel check is true.
/// Progress and caption never wait for the dialog: the dialog polls them.
class JobLink final : public jobs::JobHost {
public:
    /// One message the worker waits on, served by the dialog on its own thread.
    struct MessageRequest {
        QString text;
        QString caption;
        unsigned style = 0;
        int answer = jobs::IDCANCEL;
        bool done = false;
    };

    /// Progress as the dialog shows it.
    struct Progress {
        std::uint32_t lower = 0;
        std::uint32_t upper = 100;
        std::uint32_t position = 0;
        /// The step's name, empty when the job named none.
        QString step;
    };

    explicit JobLink(CProgressDlgBase* dialog);
    Q_DISABLE_COPY_MOVE(JobLink)

    void SetCaption(const std::string& caption) override;
    void SetStep(const std::string& step) override;
    void SetProgressRange(std::uint32_t lower, std::uint32_t upper) override;
    void StepProgress() override;
    bool IsCancelRequested() override;
    int ShowMessage(const std::string& text, const std::string& caption, unsigned style) override;

    /// Asks the job to stop (the dialog's cancel signal).
    void RequestCancel();
    /// Records the job's status and tells the dialog, if it is still there, that the job is over.
    void Finish(std::uint32_t status);
    /// Returns true once the job returned.
    bool IsFinished() const { return m_finished.load(std::memory_order_acquire); }
    /// Returns the job's status (valid once finished).
    std::uint32_t ExitCode() const { return m_exitCode.load(std::memory_order_acquire); }

    /// Cuts the link to the dialog: pending messages are answered as if the box had been dismissed.
    void Detach();
    /// Returns the progress the worker set so far.
    Progress CurrentProgress() const;
    /// Returns the caption the worker set last.
    QString Caption() const;
    /// Returns the time of the worker's last request, or of the last served message.
    std::chrono::steady_clock::time_point LastActivity() const;
    /// Marks now as the last activity.
    void Touch();
    /// Returns true while a message of the worker waits for, or is being shown by, the dialog.
    bool MessagePending() const;
    /// Returns true while `request` still waits for its answer.
    bool IsOpen(const std::shared_ptr<MessageRequest>& request) const;
    /// Completes `request` with `answer` (dialog thread).
    void Answer(const std::shared_ptr<MessageRequest>& request, int answer);

    /// Returns the answer a box of `style` gets when nobody can see it: the one that declines.
    static int DeclinedAnswer(unsigned style);

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_answered;
    CProgressDlgBase* m_dialog; // guarded by m_mutex; null once detached
    QString m_caption;
    QString m_step;
    std::deque<std::shared_ptr<MessageRequest>> m_pending;
    std::uint32_t m_lower = 0;
    std::uint32_t m_upper = 100;
    std::atomic<std::uint32_t> m_steps{0};
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_detached{false};
    std::atomic<bool> m_finished{false};
    std::atomic<std::uint32_t> m_exitCode{0};
    std::atomic<std::int64_t> m_lastActivity{0};
};

} // namespace pelmatic::app

#endif
