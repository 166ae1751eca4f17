#ifndef PELMATIC_APP_DESKTOPJOBS_H
#define PELMATIC_APP_DESKTOPJOBS_H

#include "jobs/qt/ProgressDlg.h"

#include <filesystem>
#include <memory>

namespace pelmatic::ooxml {
class OutputLocation;
}

namespace pelmatic::app {

/// Returns the export and protocol jobs of the desktop program: each job gets its own built-in
/// Excel and Word servers, which write what they make visible to `output`; the protocol is made
/// from the templates in `templateDir`.
jobs::JobSet MakeDesktopJobs(std::shared_ptr<ooxml::OutputLocation> output, std::filesystem::path templateDir);

/// Returns the template folder of the running program: `templates` beside it.
std::filesystem::path ProgramTemplateFolder();

} // namespace pelmatic::app

#endif
