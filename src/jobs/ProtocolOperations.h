#ifndef PELMATIC_JOBS_PROTOCOLOPERATIONS_H
#define PELMATIC_JOBS_PROTOCOLOPERATIONS_H

#include "office/Excel.h"
#include "office/Variant.h"
#include "office/Word.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pelmatic::jobs {
class JobHost;
}

namespace pelmatic::protocol {

class EvidenceLog;

/// The workbooks a protocol job opened in Excel and has not closed yet. A section closes its own when
/// it ends; when it fails or is cancelled its objects are gone before the job's handler runs, so the
/// job closes what is left here.
class OpenWorkbooks {
public:
    /// Keeps a reference to `workbook`, just opened.
    void Opened(const office::excel::Workbook& workbook);
    /// Lets `workbook` go once it is closed (the caller's reference stays, so nothing is released here).
    void Closed(const office::excel::Workbook& workbook);
    /// Closes every workbook still open without saving, the last opened first, each released right after
    /// its close; an error of a close is swallowed. Returns false when any close failed.
    bool CloseAllUnsaved() noexcept;
    /// True when no workbook is left open.
    bool empty() const { return m_open.empty(); }

private:
    std::vector<office::excel::Workbook> m_open;
};

/// Steps the progress `steps` times: a share of the job done in one call.
void StepProgressBy(jobs::JobHost& host, std::uint32_t steps);

/// Spreads a section's share of the job's progress over the events of its walk, however many values
/// it has: at most one step per event while the share lasts, never more than the share, the rest when
/// the walk ends. A record of a million values moves the bar as far as one of nine thousand.
class ProgressShare {
public:
    ProgressShare(jobs::JobHost& host, std::uint32_t share, std::uint64_t events)
        : m_host(host), m_share(share), m_events(events)
    {
    }
    /// Counts one event of the walk, stepping the progress when its part of the share is due.
    void Event();
    /// Steps what is left of the share.
    void Finish();

private:
    jobs::JobHost& m_host;
    std::uint32_t m_share;
    std::uint64_t m_events;
    std::uint64_t m_done = 0;
    std::uint32_t m_stepped = 0;
};

/// What the protocol job lends its sections: the host (cancel, progress, owner of message boxes), the
/// Word selection and its Find, Excel's Workbooks, the template folder and the list of the workbooks
/// the job has open. The objects stay the job's.
struct ProtocolContext {
    jobs::JobHost& host;
    const office::word::Selection& selection;
    const office::word::Find& find;
    const office::excel::Workbooks& workbooks;
    std::filesystem::path templateDir;
    OpenWorkbooks& opened;
    /// Where the texts put on the page and the values evaluated are noted for the evidence part.
    EvidenceLog& evidence;
};

/// Where a section reads its values from: the values the job extracted from an archive, or the first
/// worksheet of a data workbook (value i in column A, row i + 1).
struct SectionSource {
    /// True when the section's path names a data workbook rather than an archive.
    bool fromWorkbook = false;
    /// The data workbook's path, handed to Excel unchanged.
    std::string workbookPath;
    /// How messages name the source: the workbook's path, or the archive's path with the record's time.
    std::string name;
    /// The extracted values of an archive source.
    std::span<const double> values;
    /// An archive source's record and archive as the protocol names them ("запись …, архив …").
    std::string archiveText;

    /// Names the source in the section's text: the archive's record, or the workbook with `valueCount`.
    std::string Text(std::size_t valueCount) const;
};

/// Reads value i of a section's source: an element of the extracted values, or a cell of the data
/// workbook's first worksheet through ReadCellValue. Nothing once the data ends or a cell holds no number.
class SourceValues {
public:
    /// Reads from the extracted values of `source` (a workbook source must be given its cells by Attach).
    explicit SourceValues(const SectionSource& source) : m_values(source.values), m_workbookPath(source.workbookPath)
    {
    }
    /// Reads from `cells` from now on (the cells of the data workbook's first worksheet).
    void Attach(const office::excel::Range& cells) { m_cells = &cells; }
    /// Returns value `index`, or nothing.
    std::optional<double> Read(std::size_t index) const;
    /// Reads values 0, 1, ... up to the first that gives nothing, at most `limit` of them.
    std::vector<double> ReadAll(std::size_t limit) const;
    /// Says why value `index` gives nothing, in the user's words: the cell that is empty or holds no
    /// number, or the archive record that is absent or shorter.
    std::string DescribeMissing(std::size_t index) const;

private:
    std::span<const double> m_values;
    std::string m_workbookPath;
    const office::excel::Range* m_cells = nullptr;
};

/// Says what cell A(index + 1) of a data workbook's `cells` holds where a number is due, in the user's
/// words ("ячейка A12 пуста", "ячейка A12: «x» — не число"); `workbookPath` tells an .xls, whose formulas
/// read as empty cells.
std::string DescribeCell(const office::excel::Range& cells, std::size_t index, const std::string& workbookPath);

/// Why a voltage column whose numbers stop before cell A(count + 1) is refused when numbers follow
/// further down (a gap of any kind and length inside the record: empty or missing rows, texts, errors,
/// booleans, dates, formulas without a value), naming the first cell of the gap and how many numbers
/// lie below it; empty when the column simply ends there.
std::string InterruptedColumnText(const office::excel::Range& cells, std::size_t count,
                                  const std::string& workbookPath);

/// Appends template `path` at the end of the document: WholeStory, Collapse to the end, InsertFile.
void InsertSection(const ProtocolContext& context, const std::string& path);

/// Selects the first occurrence of `placeholder`, searching forward from the selection and continuing
/// at the start of the story (Find.Execute with Replace none).
void SelectPlaceholder(const ProtocolContext& context, std::string_view placeholder);

/// Replaces every occurrence of `placeholder` in the story of the selection with `value` (a text, or
/// a number), through Find.Execute with Replace all: a text Word would not take in one replacement in
/// the pieces of SplitReplacement, one Find.Execute each.
/// Returns true when the placeholder was there.
bool ReplacePlaceholder(const ProtocolContext& context, std::string_view placeholder, const office::Variant& value);

/// Puts `text` into the selected table cell (Selection.Text) and notes it as printed at `where`.
void WriteCell(const ProtocolContext& context, std::string_view where, const std::string& text);

/// The longest replacement text Word's Find.Execute takes, in UTF-16 units.
inline constexpr std::size_t WordReplaceLimit = 255;

/// The replacement texts that put `text` in place of `placeholder` with none longer than
/// WordReplaceLimit (each `^` counted twice, as Word is sent it doubled): `text` itself when it fits,
/// else its pieces in order, each but the last followed by `placeholder` so that the next replacement
/// finds it again. Pieces end on whole characters.
std::vector<std::string> SplitReplacement(std::string_view placeholder, std::string_view text);

struct CaptionNumbers;
struct VerdictLineTexts;

/// Numbers the caption of the section's figure and of its table (each placeholder is optional).
void FillCaptionNumbers(const ProtocolContext& context, const CaptionNumbers& numbers);

/// Fills the texts every section template may hold: its number, scope, method, source and the lead of its
/// verdict line (each placeholder is optional). Returns whether the line printed its lead or scope; the
/// section's verdict then goes without the legacy method's statement (VerdictLineVerdict).
bool FillSectionTexts(const ProtocolContext& context, const std::string& number, const std::string& scope,
                      const std::string& method, const std::string& source, const VerdictLineTexts& verdictLine);

/// Shows "Неверный формат данных." (caption "Ошибка", error icon) and leaves the job by the cancel path.
[[noreturn]] void ReportDataFormatError(jobs::JobHost& host);

/// Shows "Неверный формат данных." followed by a line naming `source` (and for a workbook the cell of
/// value `index`) with `reason`, then leaves the job by the cancel path.
[[noreturn]] void ReportSourceError(jobs::JobHost& host, const SectionSource& source, const std::string& reason,
                                    std::optional<std::size_t> index = std::nullopt);

/// Advances the selection by `count` table cells (Selection.MoveRight with Unit 12, Extend 0).
void MoveRightCells(const ProtocolContext& context, std::int32_t count);

/// Opens `filename` with the arguments both sections use; null when Excel gave no workbook.
office::excel::Workbook OpenWorkbook(const office::excel::Workbooks& workbooks, const std::string& filename);

/// Opens a data workbook chosen by the user, listed in `context.opened`; `failureText` when Excel gives
/// no workbook.
office::excel::Workbook OpenDataWorkbook(const ProtocolContext& context, const std::string& filename,
                                         const std::string& failureText);

/// Closes `workbook` without saving (SaveChanges False, Filename Missing, RouteWorkbook False) and
/// takes it off `context.opened`.
void CloseWorkbook(const ProtocolContext& context, const office::excel::Workbook& workbook);

/// Returns the Range `cell1`:`cell2` of `worksheet`, or a driver holding nothing when Excel gives none.
office::excel::Range OptionalRange(const office::excel::Worksheet& worksheet, const std::string& cell1,
                                   const std::string& cell2);

/// Returns series `index` (1-based) of `chart`, or a driver holding nothing when the chart has no such
/// series (a restyled chart template may have dropped the optional ones).
office::excel::Series OptionalSeries(const office::excel::Chart& chart, int index);

/// Fixes the primary axis `type` (XlCategory: the x axis of an XY chart) of `chart` to run from `minimum`
/// to `maximum`. False, and the axis keeps the scale its template gives it, when Excel refuses: a
/// restyled chart template may have no such axis, or one of categories, which takes no scale.
bool FixAxisScale(const office::excel::Chart& chart, int type, double minimum, double maximum);

/// The objects of a chart template: its workbook, first worksheet and that sheet's cells.
struct ChartWorkbook {
    office::excel::Workbook workbook;
    office::excel::Worksheets worksheets;
    office::excel::Worksheet worksheet;
    office::excel::Range cells;
};

/// Opens chart template `path`, listed in `context.opened`, and walks down to its first worksheet's cells.
ChartWorkbook OpenChartWorkbook(const ProtocolContext& context, const std::string& path);

/// Returns the Cells of the first worksheet of `workbook`; the intermediate objects are released at once.
office::excel::Range FirstSheetCells(const office::excel::Workbook& workbook);

/// Points `series` at `range`, copies the chart object and pastes it over the selected placeholder:
/// Series.Values, ChartObject.Copy, the range released, Selection.Text "", Selection.Paste.
void PasteChart(const ProtocolContext& context, const office::excel::Series& series,
                const office::excel::ChartObject& chartObject, office::excel::Range range);

} // namespace pelmatic::protocol

#endif
