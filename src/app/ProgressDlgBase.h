#ifndef PELMATIC_APP_PROGRESSDLGBASE_H
#define PELMATIC_APP_PROGRESSDLGBASE_H

#include "host/JobHost.h"
#include "app/JobLink.h"

#include <QDialog>

#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

class QTimer;

namespace pelmatic::app {

class Desktop;

/// A job as the progress dialog runs it: called once on the worker thread with the host to report
/// to; returns the job's status.
using Job = std::function<std::uint32_t(jobs::JobHost&)>;

/// Status of `m_nExitCode` while the worker runs.
inline constexpr std::uint32_t StatusStillActive = 259;
/// Status of a worker that had not ended when the end-of-job wait ran out; it was abandoned.
inline constexpr std::uint32_t StatusAbandoned = 0xFFFFFFFFu;

/// Returns how many workers are still running, abandoned ones included.
int RunningWorkers();
/// Waits up to `timeoutMs` for every worker to end; returns true when none is left.
bool WaitForWorkers(int timeoutMs);

/// A modal dialog that runs one job on a worker thread. The dialog always ends through OnCancel:
/// the worker's own end, the cancel button, Esc and closing the window all lead there. OnCancel signals
/// the cancel flag and waits for the worker, serving its requests (messages, caption, progress) while
/// it waits; a worker silent for longer than `m_nWaitTimeout` is abandoned, never killed: it goes on
/// detached, sees its cancel check true and ends by itself, and the status becomes StatusAbandoned.
/// Job requests reach the dialog through its JobHost side, from any thread.
class CProgressDlgBase : public QDialog, public jobs::JobHost {
    Q_OBJECT

public:
    /// Builds the dialog; `desktop` shows the messages the job raises (the system's when null).
    explicit CProgressDlgBase(QWidget* parent = nullptr, Desktop* desktop = nullptr);
    ~CProgressDlgBase() override;
    Q_DISABLE_COPY_MOVE(CProgressDlgBase)

    /// Runs `job` behind the modal dialog and returns when the dialog has ended (always IDCANCEL);
    /// the job's status is in `m_nExitCode` afterwards.
    int Execute(Job job);

    /// The job's status: 0 at construction, StatusStillActive while the worker runs, its result after.
    std::uint32_t m_nExitCode = 0;
    /// How long the end of the job is waited for without any request from it, in milliseconds.
    std::uint32_t m_nWaitTimeout = 1000;

    void SetCaption(const std::string& caption) override;
    void SetStep(const std::string& step) override;
    void SetProgressRange(std::uint32_t lower, std::uint32_t upper) override;
    void StepProgress() override;
    bool IsCancelRequested() override;
    int ShowMessage(const std::string& text, const std::string& caption, unsigned style) override;

    /// Returns true once the dialog was shown and so started its job.
    bool WasStarted() const { return m_started; }
    /// Returns true once the dialog started ending.
    bool IsClosing() const { return m_bClosing; }
    /// Returns true when the dialog was told to end while its job still ran (cancel button, Esc,
    /// closing the window) or gave up waiting for it: what the job made is then not what was asked for.
    bool WasInterrupted() const { return m_bInterrupted; }

public slots:
    /// Ends the dialog: cancel signal, bounded wait for the worker, exit code, close. A second
    /// request while ending is ignored.
    void OnCancel();

protected:
    /// Starts the worker once the window is up (first show).
    virtual void OnInitDialog();
    /// Shows the worker's progress (polled on the dialog's thread).
    virtual void OnProgress(const JobLink::Progress& progress);
    /// Returns the desktop the dialog's messages go to.
    Desktop& desktop() const { return *m_desktop; }

    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    friend class JobLink;
    void ApplyCaption();
    void ServeMessage(const std::shared_ptr<JobLink::MessageRequest>& request);
    void PollProgress();
    bool WaitForWorker();

    Desktop* m_desktop;
    std::shared_ptr<JobLink> m_link;
    Job m_job;
    std::thread m_thread;
    QString m_strCaption;
    QTimer* m_progressTimer = nullptr;
    bool m_bClosing = false;
    bool m_bInterrupted = false;
    bool m_started = false;
};

} // namespace pelmatic::app

#endif
