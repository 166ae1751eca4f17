#ifndef PELMATIC_OOXML_SESSION_H
#define PELMATIC_OOXML_SESSION_H

#include "office/Dispatch.h"
#include "office/OfficeServers.h"
#include "office/SystemOffice.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace pelmatic::ooxml {

/// What a built-in server does with a workbook or document the job makes visible.
class OutputLocation {
public:
    virtual ~OutputLocation() = default;
    /// Writes `bytes`, a complete file, as a new file and returns its path: `stem` is a descriptive name
    /// without extension ("Периодные значения напряжения", "Протокол"), `extension` is ".xlsx" or
    /// ".docx". The file appears under its final name only once complete, never over an existing file
    /// (unless the location was told to replace one); a failed write leaves nothing behind. Throws
    /// std::runtime_error naming the file.
    virtual std::filesystem::path Write(const std::string& stem, const std::string& extension,
                                        const std::string& bytes) = 0;
    /// Called after Write, once the server counts the file as written (hand it to the desktop, print it).
    virtual void Published(const std::filesystem::path& path) = 0;
};

/// A chart copied by the spreadsheet server, for the document server to paste.
struct ChartClip {
    /// A complete DrawingML chart part (c:chartSpace) with filled caches and explicit colours,
    /// referring to no other part, so that it can stand alone in a document package.
    std::string chartXml;
    /// The chart's size in EMU.
    std::int64_t widthEmu = 5486400;
    std::int64_t heightEmu = 3200400;
    /// The chart object's name, for the drawing's properties.
    std::string name = "Chart 1";
    /// True when the engine wrote chartXml from a chart it holds as a checked document tree, so that
    /// it is well-formed with c:chartSpace as its root and a paste need not parse it again.
    bool written = false;
    /// The chart's data as a workbook package (.xlsx bytes), embedded beside the chart when it is pasted
    /// so that "Edit Data" in Word and LibreOffice opens its numbers; empty for none.
    std::string workbookXlsx;
};

/// The state the built-in servers of one job share: where files go and the clipboard.
struct Session {
    std::shared_ptr<OutputLocation> output;
    std::optional<ChartClip> clipboard;
};

/// Returns a new built-in "Excel.Application" of `session`.
std::shared_ptr<office::Dispatch> CreateExcelApplication(std::shared_ptr<Session> session);
/// Returns a new built-in "Word.Application" of `session`.
std::shared_ptr<office::Dispatch> CreateWordApplication(std::shared_ptr<Session> session);

/// Registers both built-in servers in `servers`, sharing one session.
void RegisterBuiltInServers(office::OfficeServers& servers, std::shared_ptr<OutputLocation> output);

/// Registers the servers of `wanted` for a job on this thread: the system's Excel and Word when asked
/// for and usable (`thread` ready, Office installed), else the built-in ones writing to `output`.
/// Returns the backend that serves the job.
office::OfficeBackend RegisterOfficeServers(office::OfficeServers& servers, office::OfficeBackend wanted,
                                            const office::SystemOfficeThread& thread,
                                            std::shared_ptr<OutputLocation> output);

} // namespace pelmatic::ooxml

#endif
