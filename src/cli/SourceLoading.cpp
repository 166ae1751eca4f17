/*
 * Reads the values of one part, from an archive record or from the first worksheet of a workbook,
 * into the same LoadedValues. An archive failure shows in Status, while a workbook failure shows
 * in Error with the values emptied. The workbook path reads down the column, judges where it
 * ended, closes the book and only then decides whether to keep what it read.
 */
#include "cli/SourceLoading.h"

#include "archive/Extraction.h"
#include "office/DispatchDriver.h"
#include "office/Excel.h"
#include "office/Exception.h"
#include "ooxml/Session.h"
#include "jobs/ProtocolOperations.h"
#include "protocol/ProtocolText.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace pelmatic::cli {

LoadedValues LoadArchiveRecord(const ArchiveAtTime& record, bool voltage)
{
    LoadedValues loaded;
    const archive::RecordRef entry{record.Time, record.Archive};
    // The kind of record is chosen by which output pointer is set; the other is null, and both
    // kinds land in the same vector.
    loaded.Status = voltage ? archive::ExtractRecord(entry, &loaded.Values, nullptr)
                            : archive::ExtractRecord(entry, nullptr, &loaded.Values);
    return loaded;
}

LoadedValues LoadWorkbook(const std::string& path, std::size_t maxValues)
{
    using office::Variant;
    LoadedValues loaded;
    std::string gap;
    try {
        auto session = std::make_shared<ooxml::Session>();
        const office::excel::Application excel(office::DispatchDriver(ooxml::CreateExcelApplication(session), nullptr));
        const office::excel::Workbooks workbooks = excel.Workbooks();
        // The arguments go by position, so Variant::Missing() has to hold the place of those left
        // out.
        const office::excel::Workbook workbook =
            workbooks.Open(path, Variant::I4(0), Variant::Bool(false), Variant::I4(1), Variant::Missing(),
                           Variant::Missing(), Variant::Bool(true), Variant::I4(2), Variant::String("."),
                           Variant::Bool(true), Variant::Bool(true), Variant::I4(1), Variant::Bool(false));
        {
            // The inner block ends the life of `cells` before the workbook is closed, so the check
            // for an interrupted column, which needs the range, is made inside it.
            const office::excel::Range cells = workbook.Worksheets().Item(Variant::I4(1)).Cells();
            for (std::uint32_t i = 0; i < maxValues; ++i) {
                const std::optional<double> value = office::excel::ReadCellValue(cells, i);
                if (!value)
                    break;
                loaded.Values.push_back(*value);
            }
            // A voltage column may end early, but not stop and go on: the record would be cut short.
            if (maxValues == protocol::SheetRowCount && loaded.Values.size() < maxValues)
                gap = protocol::InterruptedColumnText(cells, loaded.Values.size(), path);
        }
        workbook.Close(Variant::Bool(false), Variant::Missing(), Variant::Bool(false));
        // When maxValues equals SheetRowCount, a shorter column can only be refused as interrupted
        // and a full one only here. With a smaller maxValues neither refusal applies.
        if (loaded.Values.size() >= protocol::SheetRowCount)
            gap = protocol::TextTooManyValues;
        if (!gap.empty()) {
            loaded.Values.clear();
            loaded.Error = path + ": " + std::string(protocol::TextDataFormatError) + " (" + gap + ")";
        }
    } catch (const office::Exception& e) {
        // The exception may come after some cells were read; a partial column must not pass for a
        // complete one.
        loaded.Values.clear();
        loaded.Error = path + ": " + e.GetErrorMessage();
    }
    return loaded;
}

} // namespace pelmatic::cli
