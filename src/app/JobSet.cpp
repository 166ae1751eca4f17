/*
 * Turns a selection into a job that a progress dialog can run. An export is wrapped at once; a
 * protocol first goes through the settings dialog, whose Excel choices override the record paths.
 * An empty result means the command ended, while a job that just returns 0 is given where the set
 * holds none.
 */
#include "app/JobSet.h"

#include "app/Desktop.h"
#include "protocol/ProtocolSettings.h"

namespace pelmatic::app {

app::Job PrepareJob(jobs::JobRequest& selection, const JobSet& set, SettingsDialog& settings,
                    app::Desktop& desktop) {
    // A job missing from the set (or a kind with none) runs as one that does nothing.
    const app::Job nothing = [](jobs::JobHost&) -> std::uint32_t { return 0; };
    switch (selection.JobKind) {
    case jobs::JobKindExport:
        if (!set.exportJob)
            return nothing;
        return [run = set.exportJob, selection](jobs::JobHost& host) { return run(host, selection); };
    case jobs::JobKindProtocol: {
        if (settings.DoModal() != jobs::IDOK)
            return {};
        const protocol::ProtocolSettings& chosen = settings.Settings();
        if (chosen.VoltageFromExcel) {
            // Written through the caller's reference, and before the lambda below copies
            // selection.
            selection.Voltage.Path = chosen.VoltageExcelFile;
            selection.VoltageSource = jobs::EntrySource::Workbook;
        }
        if (chosen.HarmonicsFromExcel) {
            selection.Harmonics.Path = chosen.HarmonicsExcelFile;
            selection.HarmonicsSource = jobs::EntrySource::Workbook;
        }
        // Checked after the Excel choices: with both record paths empty, a harmonics workbook
        // alone is enough to go on.
        if (selection.Voltage.Path.empty() && selection.Harmonics.Path.empty()) {
            desktop.ShowMessage(nullptr, QStringLiteral("Нет ни одного источника данных для\nсоздания протокола."),
                                QStringLiteral("Внимание"), jobs::MB_ICONEXCLAMATION);
            return {};
        }
        if (!set.protocolJob)
            return nothing;
        return [run = set.protocolJob, selection, chosen](jobs::JobHost& host) { return run(host, selection, chosen); };
    }
    default:
        return nothing;
    }
}

} // namespace pelmatic::app
