#ifndef PELMATIC_JOBS_PROGRESSDLG_H
#define PELMATIC_JOBS_PROGRESSDLG_H

#include "archive/Extraction.h"
#include "jobs/qt/ProgressDlgBase.h"
#include "protocol/ProtocolSettings.h"

#include <functional>
#include <memory>

class QProgressBar;
class QPushButton;

namespace pelmatic::jobs {

/// The protocol settings as the progress dialog holds them: a modal dialog that loads the stored
/// settings when it is built and stores them back when it is destroyed.
class SettingsDialog {
public:
    virtual ~SettingsDialog() = default;
    /// Shows the dialog modally; returns IDOK after a successful OK, IDCANCEL otherwise.
    virtual int DoModal() = 0;
    /// Returns the fields.
    virtual const protocol::ProtocolSettings& Settings() const = 0;
};

/// The two jobs a progress dialog can run, by the selection's JobKind.
struct JobSet {
    /// The Excel export.
    std::function<std::uint32_t(JobHost&, const archive::RecordSelection&)> exportJob;
    /// The Word protocol.
    std::function<std::uint32_t(JobHost&, const archive::RecordSelection&, const protocol::ProtocolSettings&)>
        protocolJob;
};

/// The progress dialog of the export and protocol commands: the job's caption, a progress bar and
/// "Отмена"; holds the protocol settings for as long as it lives.
class CProgressDlg final : public CProgressDlgBase {
    Q_OBJECT

public:
    /// Builds the dialog with no parent; `settings` is held (and so stored back) until the dialog dies.
    CProgressDlg(std::unique_ptr<SettingsDialog> settings, JobSet jobs, Desktop* desktop = nullptr);
    ~CProgressDlg() override;
    Q_DISABLE_COPY_MOVE(CProgressDlg)

    /// Starts the job of `job`. A protocol shows the settings first: anything but OK, or no data
    /// source left once the Excel choices replaced the record paths, returns IDCANCEL without a job.
    /// Returns when the job has ended; its status is then in `m_nExitCode`.
    int StartJob(archive::RecordSelection& job);

    /// Returns the settings held.
    SettingsDialog& Settings() { return *m_settings; }
    /// Returns the progress bar.
    QProgressBar* ProgressBar() const { return m_progress; }
    /// Returns the cancel button.
    QPushButton* CancelButton() const { return m_cancel; }

protected:
    void OnInitDialog() override;
    void OnProgress(const JobLink::Progress& progress) override;

private:
    Job RunJob(const archive::RecordSelection& job) const;

    QProgressBar* m_progress = nullptr;
    QPushButton* m_cancel = nullptr;
    std::unique_ptr<SettingsDialog> m_settings;
    JobSet m_jobs;
};

} // namespace pelmatic::jobs

#endif
