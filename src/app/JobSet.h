#ifndef PELMATIC_APP_JOBSET_H
#define PELMATIC_APP_JOBSET_H

#include "app/ProgressDlgBase.h"
#include "jobs/JobRequest.h"

#include <cstdint>
#include <functional>

namespace pelmatic::protocol {
struct ProtocolSettings;
}


namespace pelmatic::app {

class Desktop;

/// The protocol settings as the frame holds them for one command: a modal dialog that loads the stored
/// settings when it is built and stores them back when it is destroyed.
class SettingsDialog {
public:
    virtual ~SettingsDialog() = default;
    /// Shows the dialog modally; returns IDOK after a successful OK, IDCANCEL otherwise.
    virtual int DoModal() = 0;
    /// Returns the fields.
    virtual const protocol::ProtocolSettings& Settings() const = 0;
};

/// The frame's two jobs.
struct JobSet {
    /// The Excel export.
    std::function<std::uint32_t(jobs::JobHost&, const jobs::JobRequest&)> exportJob;
    /// The Word protocol.
    std::function<std::uint32_t(jobs::JobHost&, const jobs::JobRequest&, const protocol::ProtocolSettings&)>
        protocolJob;
};

/// Returns the job of `selection`'s kind from `set`, for a progress dialog to run, or an empty job
/// when the command ends without one. A protocol shows `settings` first: anything but OK, or no data source left
/// once the Excel choices replaced the record paths in `selection` (said through `desktop`), gives no
/// job. The job holds copies: an abandoned worker may outlive the command.
app::Job PrepareJob(jobs::JobRequest& selection, const JobSet& set, SettingsDialog& settings,
                    app::Desktop& desktop);

} // namespace pelmatic::app

#endif
