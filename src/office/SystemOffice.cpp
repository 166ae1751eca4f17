/*
 * Parses and names the choice of automation backend and, for the system one, connects a job's
 * OfficeServers to COM. RegisterSystemOffice drives this: it checks the job thread's apartment,
 * then the installation, and only then registers both programs through RegisterComServer. Off
 * Windows the same functions exist as stubs that report not ready and register nothing, so callers
 * need no platform checks.
 */
#include "office/SystemOffice.h"

#ifdef _WIN32
#include "office/ComDispatch.h"
#endif

namespace pelmatic::office {

const char* OfficeBackendName(OfficeBackend backend)
{
    return backend == OfficeBackend::System ? "system" : "builtin";
}

std::optional<OfficeBackend> ParseOfficeBackend(std::string_view text)
{
    if (text == "builtin")
        return OfficeBackend::BuiltIn;
    if (text == "system")
        return OfficeBackend::System;
    return std::nullopt;
}

#ifdef _WIN32

struct SystemOfficeThread::Impl {
    ComApartment apartment;
};

SystemOfficeThread::SystemOfficeThread() : m_impl(std::make_unique<Impl>()) {}
SystemOfficeThread::~SystemOfficeThread() = default;
bool SystemOfficeThread::ready() const { return m_impl->apartment.ready(); }

bool SystemOfficeInstalled()
{
    return ComServerRegistered("Excel.Application") && ComServerRegistered("Word.Application");
}

void RegisterComServer(OfficeServers& servers, const std::string& progId, const std::string& comProgId)
{
    // Both lambdas copy comProgId because `servers` keeps them and runs them later, when the
    // referenced argument may be gone.
    servers.Register(progId, [comProgId] { return CreateComObject(comProgId); });
    servers.SetRunningLookup(progId, [comProgId] { return GetActiveComObject(comProgId); });
}

#else

struct SystemOfficeThread::Impl {};

SystemOfficeThread::SystemOfficeThread() = default;
SystemOfficeThread::~SystemOfficeThread() = default;
bool SystemOfficeThread::ready() const { return false; }

bool SystemOfficeInstalled() { return false; }

void RegisterComServer(OfficeServers&, const std::string&, const std::string&) {}

#endif

bool RegisterSystemOffice(OfficeServers& servers, const SystemOfficeThread& thread)
{
    // Both conditions are tested before the first registration, so a false return leaves `servers`
    // unchanged.
    if (!thread.ready() || !SystemOfficeInstalled())
        return false;
    RegisterComServer(servers, "Excel.Application", "Excel.Application");
    RegisterComServer(servers, "Word.Application", "Word.Application");
    return true;
}

} // namespace pelmatic::office
