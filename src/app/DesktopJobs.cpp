#include "app/DesktopJobs.h"

#include "app/DesktopOutput.h"

#include "archive/Paths.h"
#include "office/ExportJob.h"
#include "office/OfficeServers.h"
#include "ooxml/Session.h"
#include "protocol/ProtocolJob.h"
#include "protocol/TemplateCheck.h"

#include <QCoreApplication>
#include <QFile>

namespace pelmatic::app {

std::filesystem::path ProgramTemplateFolder()
{
    return archive::PathFromUtf8(QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString()) /
           "templates";
}

jobs::JobSet MakeDesktopJobs(std::shared_ptr<ooxml::OutputLocation> output, std::filesystem::path templateDir)
{
    jobs::JobSet set;
    set.exportJob = [output](jobs::JobHost& host, const archive::RecordSelection& selection) -> std::uint32_t {
        const OutputInUse inUse(output);
        office::OfficeServers servers;
        ooxml::RegisterBuiltInServers(servers, output);
        return office::ExportJob(host, servers, selection);
    };
    set.protocolJob = [output, templateDir](jobs::JobHost& host, const archive::RecordSelection& selection,
                                            const protocol::ProtocolSettings& settings) -> std::uint32_t {
        const OutputInUse inUse(output);
        office::OfficeServers servers;
        ooxml::RegisterBuiltInServers(servers, output);
        // The templates are checked before the job does any work; the user sees what is wrong with them.
        if (!protocol::TemplatesFitForProtocol(host, templateDir))
            return archive::StatusOk;
        return protocol::ProtocolJob(host, servers, selection, settings, templateDir);
    };
    return set;
}

} // namespace pelmatic::app
