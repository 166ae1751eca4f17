// libFuzzer entry for the workbook readers: a zip package (SpreadsheetML or OpenDocument) when the input
// starts like one, a bare XML part when it starts with '<', else separated text. Every input must end in a workbook or a PackageError.

#include "ooxml/package/Package.h"
#include "ooxml/sheet/ChartPart.h"
#include "ooxml/sheet/SharedStrings.h"
#include "ooxml/sheet/SheetPart.h"
#include "ooxml/sheet/WorkbookFile.h"
#include "ooxml/sheet/XlsxFile.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace pelmatic::ooxml;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    try {
        Workbook book;
        if (bytes.starts_with("PK")) {
            Package package = Package::FromBytes(bytes);
            if (package.Has("content.xml"))
                ReadOds(package, "fuzz", book);
            else
                ReadXlsx(std::move(package), "fuzz", book);
            for (const auto& sheet : book.Sheets())
                for (const auto& chart : sheet->Charts())
                    (void)chart.chart->StandaloneXml(book);
            (void)WriteXlsx(book).SaveToBytes();
        } else if (bytes.starts_with("<")) {
            // A bare part: the bulk readers see it as a sheet and as shared strings.
            const auto strings = SharedStrings::Parse(bytes, "fuzz");
            book.Sheets().push_back(std::make_shared<Worksheet>("fuzz"));
            SheetPart::Read(bytes, "fuzz", strings, {false, true}, false, *book.Sheets().back());
        } else {
            ReadCsv(bytes, "fuzz", "fuzz", book);
        }
    } catch (const PackageError&) {
    }
    return 0;
}
