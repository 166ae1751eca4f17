#include "app/DesktopJobs.h"

#include "app/DesktopOutput.h"
#include "app/ReportSettingsDlg.h"

#include "platform/Paths.h"
#include "jobs/ExportJob.h"
#include "office/OfficeServers.h"
#include "ooxml/Session.h"
#include "jobs/ProtocolJob.h"
#include "templatecheck/TemplateCheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>

#include <utility>

namespace pelmatic::app {

std::filesystem::path ProgramTemplateFolder()
{
    // In the system's own separators (Qt names it with '/' everywhere): the template paths built from it
    // are handed to Word and Excel as they are.
    const QString folder = QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
    return platform::PathFromUtf8(QFile::encodeName(folder).toStdString()) / "templates";
}

namespace {

const char* const BackendKey = "Office/Backend";

} // namespace

office::OfficeBackend ChosenOfficeBackend()
{
    const QSettings settings(QString::fromLatin1(SettingsOrganization), QString::fromLatin1(SettingsApplication));
    const QString value = settings.value(QString::fromLatin1(BackendKey), QStringLiteral("builtin")).toString();
    return office::ParseOfficeBackend(value.toStdString()).value_or(office::OfficeBackend::BuiltIn);
}

void StoreOfficeBackend(office::OfficeBackend backend)
{
    QSettings settings(QString::fromLatin1(SettingsOrganization), QString::fromLatin1(SettingsApplication));
    settings.setValue(QString::fromLatin1(BackendKey), QString::fromLatin1(office::OfficeBackendName(backend)));
    settings.sync();
}

JobSet MakeDesktopJobs(std::shared_ptr<ooxml::OutputLocation> output, std::filesystem::path templateDir,
                             BackendReport used)
{
    // The system's Microsoft Office only where it is installed; else the built-in servers.
    const auto serve = [output, used](office::OfficeServers& servers, const office::SystemOfficeThread& com) {
        const office::OfficeBackend backend = ooxml::RegisterOfficeServers(servers, ChosenOfficeBackend(), com, output);
        if (used)
            used(backend);
        return backend;
    };
    JobSet set;
    set.exportJob = [output, serve](jobs::JobHost& host, const jobs::JobRequest& selection) -> std::uint32_t {
        const OutputInUse inUse(output);
        const office::SystemOfficeThread com; // this worker thread's COM, before any object
        office::OfficeServers servers;
        serve(servers, com);
        return office::ExportJob(host, servers, selection);
    };
    set.protocolJob = [output, templateDir,
                       serve](jobs::JobHost& host, const jobs::JobRequest& selection,
                              const protocol::ProtocolSettings& settings) -> std::uint32_t {
        const OutputInUse inUse(output);
        const office::SystemOfficeThread com; // this worker thread's COM, before any object
        office::OfficeServers servers;
        jobs::JobRequest sources = selection;
        if (serve(servers, com) == office::OfficeBackend::System) {
            // Excel opens the data workbooks by the names the file dialog gave (with '/' on Windows):
            // in the system's own separators, as the command line hands them over.
            for (auto [entry, kind] : {std::pair{&sources.Voltage, sources.VoltageSource},
                                       std::pair{&sources.Harmonics, sources.HarmonicsSource}})
                if (!entry->Path.empty() && kind == jobs::EntrySource::Workbook)
                    entry->Path = platform::Utf8FromPath(platform::PathFromUtf8(entry->Path).make_preferred());
        }
        // The templates are checked before the job does any work; the user sees what is wrong with them.
        host.SetCaption(protocol::ProtocolCaption);
        host.SetStep("Проверка шаблонов");
        if (!templatecheck::TemplatesFitForProtocol(host, templateDir))
            return archive::StatusOk;
        return protocol::ProtocolJob(host, servers, sources, settings, templateDir);
    };
    return set;
}

} // namespace pelmatic::app
