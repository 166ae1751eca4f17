#ifndef PELMATIC_APP_PROGRESSDLG_H
#define PELMATIC_APP_PROGRESSDLG_H

#include "app/ProgressDlgBase.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace pelmatic::app {

/// The progress dialog of the program's commands: the job's caption, a progress bar and "Отмена". It
/// runs the job it is given and knows nothing of what the job does.
class CProgressDlg final : public CProgressDlgBase {
    Q_OBJECT

public:
    /// Builds the dialog with no parent.
    explicit CProgressDlg(Desktop* desktop = nullptr);
    ~CProgressDlg() override;
    Q_DISABLE_COPY_MOVE(CProgressDlg)

    /// Runs `job` on a worker thread while the dialog shows its progress. Returns when the job has
    /// ended; its status is then in `m_nExitCode`.
    int StartJob(Job job);

    /// Returns the progress bar.
    QProgressBar* ProgressBar() const { return m_progress; }
    /// Returns the line naming the job's step.
    QLabel* StepLabel() const { return m_step; }
    /// Returns the cancel button.
    QPushButton* CancelButton() const { return m_cancel; }

protected:
    void OnInitDialog() override;
    void OnProgress(const JobLink::Progress& progress) override;

private:
    QLabel* m_step = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_cancel = nullptr;
};

} // namespace pelmatic::app

#endif
