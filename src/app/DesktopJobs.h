#ifndef PELMATIC_APP_DESKTOPJOBS_H
#define PELMATIC_APP_DESKTOPJOBS_H

#include "app/JobSet.h"
#include "office/SystemOffice.h"

#include <filesystem>
#include <functional>
#include <memory>

namespace pelmatic::ooxml {
class OutputLocation;
}

namespace pelmatic::app {

/// Told, on the job's own thread, which servers a job got.
using BackendReport = std::function<void(office::OfficeBackend)>;

/// Returns the export and protocol jobs of the desktop program: each job gets its own servers, the
/// ones the settings choose (the built-in Excel and Word, which write what they make visible to
/// `output`, or the system's Microsoft Office where it is installed), and says which to `used`; the
/// protocol is made from the templates in `templateDir`.
JobSet MakeDesktopJobs(std::shared_ptr<ooxml::OutputLocation> output, std::filesystem::path templateDir,
                             BackendReport used = {});

/// The servers the settings choose (Office/Backend: "builtin", the default, or "system").
office::OfficeBackend ChosenOfficeBackend();
/// Stores `backend` as the servers of the jobs from now on.
void StoreOfficeBackend(office::OfficeBackend backend);

/// Returns the template folder of the running program: `templates` beside it.
std::filesystem::path ProgramTemplateFolder();

} // namespace pelmatic::app

#endif
