#ifndef PELMATIC_OFFICE_SYSTEMOFFICE_H
#define PELMATIC_OFFICE_SYSTEMOFFICE_H

#include "office/OfficeServers.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace pelmatic::office {

/// Which automation servers serve the jobs: the built-in ones (everywhere, the default) or the
/// system's Microsoft Excel and Word through COM (Windows with Office installed).
enum class OfficeBackend { BuiltIn, System };

/// "builtin" or "system".
const char* OfficeBackendName(OfficeBackend backend);
/// Parses "builtin" or "system"; nothing for any other text.
std::optional<OfficeBackend> ParseOfficeBackend(std::string_view text);

/// True when the system has both "Excel.Application" and "Word.Application" registered; always false
/// off Windows.
bool SystemOfficeInstalled();

/// COM for the thread of one job: a single-threaded apartment with a message filter that retries calls
/// a busy Office rejects (for a bounded time, then the call fails with a text saying so). Nothing off
/// Windows. Create it on the job's thread before the job's servers and objects, destroy it after.
class SystemOfficeThread {
public:
    SystemOfficeThread();
    ~SystemOfficeThread();
    SystemOfficeThread(const SystemOfficeThread&) = delete;
    SystemOfficeThread& operator=(const SystemOfficeThread&) = delete;

    /// True when the system's servers can be used from this thread (Windows, apartment ready).
    bool ready() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

/// Makes `progId` in `servers` the system's COM server `comProgId`: the running instance from the
/// running object table, else a new instance (CoCreateInstance). Does nothing off Windows.
void RegisterComServer(OfficeServers& servers, const std::string& progId, const std::string& comProgId);

/// Registers the system's "Excel.Application" and "Word.Application" in `servers` when
/// `thread` is ready and both are installed; returns whether it did.
bool RegisterSystemOffice(OfficeServers& servers, const SystemOfficeThread& thread);

} // namespace pelmatic::office

#endif
