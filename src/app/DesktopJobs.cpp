#include "app/DesktopJobs.h"

#include "ooxml/Session.h"

#include <QCoreApplication>
#include <QFile>

#if defined(PELMATIC_HAVE_BUILTIN_OFFICE)
#include "office/ExportJob.h"
#include "office/OfficeServers.h"
#endif
#if defined(PELMATIC_HAVE_PROTOCOL_JOB)
#include "protocol/ProtocolJob.h"
#endif

namespace pelmatic::app {

namespace {

[[maybe_unused]] std::uint32_t Unavailable(jobs::JobHost& host, const char* what)
{
    host.ShowMessage(std::string(what) + " недоступно: программа собрана без встроенных Excel и Word.", "Ошибка",
                     jobs::MB_ICONERROR);
    return 0;
}

} // namespace

std::filesystem::path ProgramTemplateFolder()
{
    return std::filesystem::path(QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString()) /
           "templates";
}

jobs::JobSet MakeDesktopJobs(std::shared_ptr<ooxml::OutputLocation> output, std::filesystem::path templateDir)
{
    jobs::JobSet set;
#if defined(PELMATIC_HAVE_BUILTIN_OFFICE)
    set.exportJob = [output](jobs::JobHost& host, const archive::RecordSelection& selection) -> std::uint32_t {
        office::OfficeServers servers;
        ooxml::RegisterBuiltInServers(servers, output);
        return office::ExportJob(host, servers, selection);
    };
#else
    set.exportJob = [](jobs::JobHost& host, const archive::RecordSelection&) -> std::uint32_t {
        return Unavailable(host, "Экспорт в Excel");
    };
#endif
#if defined(PELMATIC_HAVE_BUILTIN_OFFICE) && defined(PELMATIC_HAVE_PROTOCOL_JOB)
    set.protocolJob = [output, templateDir](jobs::JobHost& host, const archive::RecordSelection& selection,
                               const protocol::ProtocolSettings& settings) -> std::uint32_t {
        office::OfficeServers servers;
        ooxml::RegisterBuiltInServers(servers, output);
        return protocol::ProtocolJob(host, servers, selection, settings, templateDir);
    };
#else
    (void)templateDir;
    set.protocolJob = [](jobs::JobHost& host, const archive::RecordSelection&,
                         const protocol::ProtocolSettings&) -> std::uint32_t {
        return Unavailable(host, "Создание протокола");
    };
#endif
    return set;
}

} // namespace pelmatic::app
