#ifndef PELMATIC_JOBS_PROTOCOLJOB_H
#define PELMATIC_JOBS_PROTOCOLJOB_H

#include "archive/Payload.h"
#include "archive/Status.h"
#include "jobs/JobRequest.h"

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace pelmatic::jobs {
class JobHost;
}
namespace pelmatic::office {
class OfficeServers;
}

namespace pelmatic::protocol {

struct ProtocolSettings;

/// The caption the job gives its progress display.
inline constexpr const char* ProtocolCaption = "Создание протокола";
/// Progress steps of the job, shared out by what takes the time with a long record (a million values
/// from a workbook: reading them an eighth, the chart three fifths, writing the document a fifth),
/// whatever the number of values. The voltage section: its values read, its curve walked cell by
/// cell, its chart drawn.
inline constexpr std::uint32_t VoltageReadSteps = 150;
inline constexpr std::uint32_t VoltageWalkSteps = 250;
inline constexpr std::uint32_t VoltageChartSteps = 600;
inline constexpr std::uint32_t VoltageSectionSteps = VoltageReadSteps + VoltageWalkSteps + VoltageChartSteps;
/// The document written (when the servers show it).
inline constexpr std::uint32_t DocumentSteps = 200;
/// The job's own frame: Word and Excel started, the header, the main text, the document written.
inline constexpr std::uint32_t FrameSteps = 3 + DocumentSteps;
/// The current-harmonics section: one per order.
inline constexpr std::uint32_t HarmonicsSectionSteps = 40;

/// The names of the job's steps, as its progress display shows them.
inline constexpr const char* StepReadingRecords = "Чтение записей";
inline constexpr const char* StepStartingOffice = "Запуск Word и Excel";
inline constexpr const char* StepReadingVoltage = "Чтение значений напряжения";
inline constexpr const char* StepVoltageChanges = "Расчёт изменений напряжения";
inline constexpr const char* StepVoltageChart = "Диаграмма напряжения";
inline constexpr const char* StepHarmonics = "Гармоники тока";
inline constexpr const char* StepFillingText = "Заполнение протокола";
inline constexpr const char* StepEvidence = "Контрольные суммы";
inline constexpr const char* StepWritingDocument = "Запись документа";

/// Returns the upper end of the job's progress range for a selection.
std::uint32_t ProtocolProgressSteps(const jobs::JobRequest& selection);

/// Builds the protocol in a new document of "Word.Application" from `servers`, made from the report
/// template in `templateDir`: the voltage-fluctuation section if the selection's Voltage path is set,
/// then the current-harmonics section if its Harmonics path is set (each from the archive record, or
/// from the data workbook the path names), the page header and main-text values from `settings`; then
/// shows Excel and the document. Archive entries are extracted before any office call; an extraction
/// failure is reported through `host` (error icon; the archive's own text for its own codes, else the
/// archive's path with the reason) and its status returned.
/// Otherwise returns 0, also after a cancel or a failure reported through `host`; on those paths the
/// document, if created, and the workbooks the sections had open are closed unsaved, and a Word or an
/// Excel the job started itself is told to quit (a running instance it attached to never is).
archive::Status ProtocolJob(jobs::JobHost& host, office::OfficeServers& servers,
                            const jobs::JobRequest& selection, const ProtocolSettings& settings,
                            const std::filesystem::path& templateDir);

class EvidenceLog;

/// Builds the protocol again from values already at hand (the voltage and harmonics values as a
/// protocol's evidence holds them, for the records or workbooks `selection` names), without an evidence
/// part of its own, shows it as the job does (the built-in servers hand it to their output location) and
/// notes in `log` every text it printed. Returns false when the job stopped on the way (its message went
/// to `host`; the document is closed unsaved).
bool RebuildProtocol(jobs::JobHost& host, office::OfficeServers& servers, const jobs::JobRequest& selection,
                     const ProtocolSettings& settings, const std::filesystem::path& templateDir,
                     const archive::VoltageValues& voltage, const archive::HarmonicValues& harmonics,
                     EvidenceLog& log);

} // namespace pelmatic::protocol

#endif
