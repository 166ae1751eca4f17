/*
 * Supplies the steps that protocol sections share between Excel, the Word document and the job's
 * progress display. Source values come from an in-memory span or from column A of a sheet, and
 * reading stops at the first value that is not there. A section template is appended to the
 * document, its placeholders are then replaced or selected through Word's Find, and text that
 * reaches the page is also noted in the evidence log. Workbooks opened for data or charts stay
 * listed in the context until closed, so whatever a thrown error leaves behind can still be
 * closed. Failures leave by exception, while optional template parts give false or an empty
 * driver.
 */
#include "jobs/ProtocolOperations.h"

#include "platform/Paths.h"

#include "host/JobHost.h"
#include "office/Exception.h"
#include "office/MemberTable.h"
#include "jobs/ProtocolEvidence.h"
#include "protocol/DataPlausibility.h"
#include "protocol/ProtocolTemplates.h"
#include "protocol/ProtocolText.h"
#include "protocol/SectionTexts.h"
#include "text/Utf8.h"

#include <algorithm>
#include <utility>

namespace pelmatic::protocol {

namespace {

using office::Variant;

/// Word's wdCell unit of Selection.MoveRight.
constexpr std::int32_t UnitCell = 12;
/// Word's wdCollapseEnd.
constexpr std::int32_t CollapseEnd = 0;
/// Word's wdFindContinue.
constexpr std::int32_t WrapContinue = 1;
/// Word's wdReplaceNone and wdReplaceAll.
constexpr std::int32_t ReplaceNone = 0;
constexpr std::int32_t ReplaceAll = 2;

/// Find.Execute with the protocol's fixed search options. Every by-reference argument is a fresh
/// variant, so a server that writes back into one cannot change a later call.
/// Returns Word's answer: whether the placeholder was found.
bool ExecuteFind(const ProtocolContext& context, std::string_view placeholder, Variant replaceWith,
                 std::int32_t replace)
{
    Variant findText = Variant::String(std::string(placeholder));
    Variant matchCase = Variant::Bool(true);
    Variant matchWholeWord = Variant::Bool(true);
    Variant matchWildcards = Variant::Bool(false);
    Variant matchSoundsLike = Variant::Bool(false);
    Variant matchAllWordForms = Variant::Bool(false);
    Variant forward = Variant::Bool(true);
    // Wrapping lets a placeholder that lies before the current selection be found too, so callers
    // may fill placeholders in an order other than that of the page.
    Variant wrap = Variant::I4(WrapContinue);
    Variant format = Variant::Bool(false);
    Variant replaceMode = Variant::I4(replace);
    Variant matchKashida = Variant::Bool(false);
    Variant matchDiacritics = Variant::Bool(false);
    Variant matchAlefHamza = Variant::Bool(false);
    Variant matchControl = Variant::Bool(false);
    const Variant found =
        context.find.Execute(findText, matchCase, matchWholeWord, matchWildcards, matchSoundsLike, matchAllWordForms,
                             forward, wrap, format, replaceWith, replaceMode, matchKashida, matchDiacritics,
                             matchAlefHamza, matchControl);
    // An answer that is not a Bool counts as not found, and ReplacePlaceholder then notes nothing
    // as printed.
    return found.type() == office::VarType::Bool && found.asBool();
}

} // namespace

std::optional<double> SourceValues::Read(std::size_t index) const
{
    // Attached cells take precedence over the span, even when the span holds values.
    if (m_cells) {
        // Nothing lies below the sheet's last row; asking for it would only raise an error.
        if (index >= SheetRowCount)
            return std::nullopt;
        // The check above bounds the index before it is narrowed to 32 bits.
        return office::excel::ReadCellValue(*m_cells, static_cast<std::uint32_t>(index));
    }
    if (index < m_values.size())
        return m_values[index];
    return std::nullopt;
}

std::vector<double> SourceValues::ReadAll(std::size_t limit) const
{
    std::vector<double> values;
    // Only a span tells its length beforehand. For a workbook `limit` may lie far above the real
    // count, so the vector grows as cells are read.
    if (!m_cells)
        values.reserve(std::min(limit, m_values.size()));
    // The size doubles as the next index, so element i of the result is value i of the source. A
    // gap ends the reading instead of being skipped, which would shift the later values. A limit
    // of 0 reads nothing.
    while (values.size() < limit) {
        const std::optional<double> value = Read(values.size());
        if (!value)
            break;
        values.push_back(*value);
    }
    return values;
}

// Meant for an index at which Read gave nothing. For an archive source the index is not looked at:
// the message gives the record's length, or says that the record is absent when there are no
// values.
std::string SourceValues::DescribeMissing(std::size_t index) const
{
    if (!m_cells) {
        if (m_values.empty())
            return "в архиве нет этой записи";
        return "в записи " + std::to_string(m_values.size()) + " значений";
    }
    if (index >= SheetRowCount)
        return std::string(TextTooManyValues);
    return DescribeCell(*m_cells, index, m_workbookPath);
}

std::string DescribeCell(const office::excel::Range& cells, std::size_t index, const std::string& workbookPath)
{
    // Indexes count from 0 and rows from 1: index 11 is cell A12.
    const std::string cell = "ячейка A" + std::to_string(index + 1);
    const Variant value = office::excel::ReadCell(cells, static_cast<std::uint32_t>(index));
    if (value.type() == office::VarType::BStr)
        return cell + ": «" + value.asString() + "» — не число";
    // Whatever is neither text nor empty ends here, a number included, so the function suits only
    // cells that were already refused as values.
    if (value.type() != office::VarType::Empty)
        return cell + ": не число";
    std::string text = cell + " пуста";
    std::string extension = platform::Utf8FromPath(platform::PathFromUtf8(workbookPath).extension());
    // Setting bit 0x20 lowers ASCII capitals and leaves the dot and digits as they are: ".XLS"
    // becomes ".xls". Other characters may change, which does no harm because the result is only
    // compared.
    for (char& c : extension)
        c = static_cast<char>(c | 0x20);
    if (extension == ".xls")
        text += " (формула книги Excel 97–2003 читается как пустая ячейка: сохраните формулы как значения)";
    return text;
}

std::string InterruptedColumnText(const office::excel::Range& cells, std::size_t count,
                                  const std::string& workbookPath)
{
    // Cell A(count + 1) is then the sheet's last row or beyond it, so no number can follow below.
    if (count + 1 >= SheetRowCount)
        return {};
    const std::uint32_t below =
        office::excel::CountNumbersBelow(cells, static_cast<std::uint32_t>(count), SheetRowCount);
    // Numbers below are what tells a gap from the plain end of the column. With A1 to A11 filled,
    // A12 empty and numbers from A13 on, the text names A12; with nothing further down the result
    // is empty.
    if (below == 0)
        return {};
    return DescribeCell(cells, count, workbookPath) + ", а ниже в столбце A снова числа (" + std::to_string(below) +
           "): значения напряжения прерваны";
}

void InsertSection(const ProtocolContext& context, const std::string& path)
{
    context.selection.WholeStory();
    Variant direction = Variant::I4(CollapseEnd);
    // Leaves an insertion point at the end of the story. Without it the whole document would still
    // be selected when the file is inserted.
    context.selection.Collapse(direction);
    Variant range = Variant::Missing();
    Variant confirmConversions = Variant::Bool(false);
    Variant link = Variant::Bool(false);
    Variant attachment = Variant::Bool(false);
    context.selection.InsertFile(path, range, confirmConversions, link, attachment);
}

void SelectPlaceholder(const ProtocolContext& context, std::string_view placeholder)
{
    ExecuteFind(context, placeholder, Variant::Missing(), ReplaceNone);
}

namespace {

/// The UTF-16 units Word counts for the character at `text[at]`, and its UTF-8 length: a byte that is no
/// UTF-8 reaches Word as one U+FFFD.
std::pair<std::size_t, std::size_t> WordUnits(std::string_view text, std::size_t at) {
    const std::size_t length = text::SequenceLength(text, at);
    if (length == 0)
        return {1, 1};
    // A four-byte sequence is a surrogate pair in UTF-16, hence 2 units, and `^` counts 2 because
    // it is sent doubled. A Cyrillic letter is 1 unit in 2 bytes, and "a^" measures 3 units.
    return {length == 4 || text[at] == '^' ? 2 : 1, length};
}

std::size_t WordLength(std::string_view text)
{
    std::size_t units = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto [u, bytes] = WordUnits(text, i);
        units += u;
        i += bytes;
    }
    return units;
}

} // namespace

std::vector<std::string> SplitReplacement(std::string_view placeholder, std::string_view text)
{
    if (WordLength(text) <= WordReplaceLimit)
        return {std::string(text)};
    const std::size_t marker = WordLength(placeholder);
    // The widest character takes 2 units. With less room than that a piece could stay empty,
    // `start` would not advance and the loop below would never end.
    if (marker + 2 > WordReplaceLimit)
        return {std::string(text)}; // no room for a piece: sent whole, Word's limit then reports it
    // With a placeholder of 10 units the room is 245. A text of 600 plain letters gives two pieces
    // of 245 letters, each with the placeholder after it, and a last one of 110.
    const std::size_t room = WordReplaceLimit - marker;
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // The rest is measured against the full limit, not against `room`, because the last piece
    // carries no placeholder.
    while (WordLength(text.substr(start)) > WordReplaceLimit) {
        std::size_t end = start, units = 0;
        while (end < text.size()) {
            const auto [u, bytes] = WordUnits(text, end);
            // Stops before a character that does not fit whole, so a piece may end one unit short
            // of the room.
            if (units + u > room)
                break;
            units += u;
            end = std::min(text.size(), end + bytes);
        }
        pieces.push_back(std::string(text.substr(start, end - start)) + std::string(placeholder));
        start = end;
    }
    pieces.emplace_back(text.substr(start));
    return pieces;
}

bool ReplacePlaceholder(const ProtocolContext& context, std::string_view placeholder, const Variant& value)
{
    // Only what the template held a place for is on the page, so only that is noted.
    if (value.type() != office::VarType::BStr) {
        // A value that is not text goes to Word in one call as it is. Of these only an I4 is
        // noted, in decimal.
        const bool found = ExecuteFind(context, placeholder, value, ReplaceAll);
        if (found && value.type() == office::VarType::I4)
            context.evidence.Printed(placeholder, std::to_string(value.asI4()));
        return found;
    }
    // What is printed is text only: no placeholder can be filled in from it afterwards.
    const std::string text = InertText(value.asString());
    // The call stands before `|| found` on purpose: the other way round, the first hit would
    // short-circuit the later calls, leaving the text cut off and the placeholder still on the
    // page. Pieces must go in order, since each one finds the placeholder that the one before put
    // back.
    bool found = false;
    for (const std::string& piece : SplitReplacement(placeholder, text))
        found = ExecuteFind(context, placeholder, Variant::String(piece), ReplaceAll) || found;
    // The log receives the whole text once, not the pieces it was sent in.
    if (found)
        context.evidence.Printed(placeholder, text);
    return found;
}

void WriteCell(const ProtocolContext& context, std::string_view where, const std::string& text)
{
    // The write comes first, so a text whose write throws is not noted as printed.
    context.selection.SetText(text);
    context.evidence.Printed(where, text);
}

void ProgressShare::Event()
{
    ++m_done;
    // Multiplying before dividing keeps the fraction: with a share of 600 and a million events,
    // the first step falls due at event 1667. With no events expected, the whole share is due at
    // once.
    const std::uint64_t due = m_events == 0 ? m_share : std::min<std::uint64_t>(m_share, m_done * m_share / m_events);
    // One step at most per event, even if more are due. With a share of 600 and 100 events, the
    // walk makes 100 steps and Finish the other 500.
    if (m_stepped < due) {
        m_host.StepProgress();
        ++m_stepped;
    }
}

void ProgressShare::Finish()
{
    // `m_stepped` never passes the share, so the unsigned subtraction cannot wrap. A second call
    // steps nothing.
    StepProgressBy(m_host, m_share - m_stepped);
    m_stepped = m_share;
}

void StepProgressBy(jobs::JobHost& host, std::uint32_t steps)
{
    for (std::uint32_t i = 0; i < steps; ++i)
        host.StepProgress();
}

void ReportDataFormatError(jobs::JobHost& host)
{
    host.ShowMessage(std::string(TextDataFormatError), office::ErrorCaption, jobs::MB_ICONERROR);
    throw jobs::JobCancelled{};
}

void ReportSourceError(jobs::JobHost& host, const SectionSource& source, const std::string& reason,
                       std::optional<std::size_t> index)
{
    std::string where = source.name;
    // Value 0 is cell A1. For an archive source the index is ignored, as there is no cell to name.
    if (source.fromWorkbook && index)
        where += ", ячейка A" + std::to_string(*index + 1);
    host.ShowMessage(protocol::DataFormatErrorText(where, reason), office::ErrorCaption, jobs::MB_ICONERROR);
    throw jobs::JobCancelled{};
}

void MoveRightCells(const ProtocolContext& context, std::int32_t count)
{
    Variant unit = Variant::I4(UnitCell);
    Variant cells = Variant::I4(count);
    Variant extend = Variant::I4(0);
    // The answer is checked only when it is an I4: asked for 2 cells and answered 1, the job
    // fails, while an answer of another type is let through.
    const Variant moved = context.selection.MoveRight(unit, cells, extend);
    // Word moves as far as the table goes and says how far: a shorter move would write the next value
    // over a cell already written, so the walk stops there instead.
    if (moved.type() == office::VarType::I4 && moved.asI4() < count)
        throw office::CStringException(std::string(TextTableEnded), context.selection.owner());
}

office::excel::Workbook OpenWorkbook(const office::excel::Workbooks& workbooks, const std::string& filename)
{
    // UpdateLinks 0, ReadOnly False, Format 1 (tabs), Origin 2 (Windows), Delimiter ".", Converter 1.
    const Variant result = workbooks.invoke(
        office::excel::WorkbooksOpen, office::InvokeKind::Method, filename, Variant::I4(0), Variant::Bool(false),
        Variant::I4(1), Variant::Missing(), Variant::Missing(), Variant::Bool(true), Variant::I4(2),
        Variant::String("."), Variant::Bool(true), Variant::Bool(true), Variant::I4(1), Variant::Bool(false));
    // A result without an object becomes an empty driver, not an error, so that each caller can
    // test it and throw with its own text.
    return office::excel::Workbook(office::DispatchDriver(result.objectOrNull(), workbooks.owner()));
}

void OpenWorkbooks::Opened(const office::excel::Workbook& workbook)
{
    // The list holds a driver of its own on the same object, which outlives the section's
    // variables when an exception unwinds them.
    m_open.emplace_back(office::DispatchDriver(workbook.object(), workbook.owner()));
}

void OpenWorkbooks::Closed(const office::excel::Workbook& workbook)
{
    // Workbooks are matched by object identity, not by path. One that is not listed is passed
    // over.
    const auto it = std::find_if(m_open.begin(), m_open.end(),
                                 [&workbook](const auto& open) { return open.object() == workbook.object(); });
    if (it != m_open.end())
        m_open.erase(it);
}

bool OpenWorkbooks::CloseAllUnsaved() noexcept
{
    bool closed = true;
    while (!m_open.empty()) {
        try {
            m_open.back().Close(Variant::Bool(false), Variant::Missing(), Variant::Bool(false));
        } catch (...) {
            closed = false;
        }
        // Dropped whether or not the close succeeded: this ends the loop and lets the remaining
        // workbooks have their turn after a failure.
        m_open.pop_back();
    }
    return closed;
}

office::excel::Workbook OpenDataWorkbook(const ProtocolContext& context, const std::string& filename,
                                         const std::string& failureText)
{
    office::excel::Workbook workbook = OpenWorkbook(context.workbooks, filename);
    if (!workbook)
        throw office::CStringException(failureText, context.workbooks.owner());
    // Listed as soon as it is known to exist, so an error in the caller's later work still leaves
    // it to be closed.
    context.opened.Opened(workbook);
    return workbook;
}

void CloseWorkbook(const ProtocolContext& context, const office::excel::Workbook& workbook)
{
    // Closed before it is taken off the list: if this throws, the workbook stays listed and
    // CloseAllUnsaved tries it again.
    workbook.Close(Variant::Bool(false), Variant::Missing(), Variant::Bool(false));
    context.opened.Closed(workbook);
}

office::excel::Range OptionalRange(const office::excel::Worksheet& worksheet, const std::string& cell1,
                                   const std::string& cell2)
{
    // Only a missing object is tolerated here. An exception from the call itself goes on to the
    // caller, unlike in OptionalSeries.
    const Variant result = worksheet.invoke(office::excel::WorksheetRange, office::InvokeKind::PropertyGet,
                                            Variant::String(cell1), Variant::String(cell2));
    return office::excel::Range(office::DispatchDriver(result.objectOrNull(), worksheet.owner()));
}

office::excel::Series OptionalSeries(const office::excel::Chart& chart, int index)
{
    try {
        const Variant result = chart.invoke(office::excel::ChartSeriesCollection, office::InvokeKind::Method,
                                            Variant::I4(index));
        return office::excel::Series(office::DispatchDriver(result.objectOrNull(), chart.owner()));
    } catch (const office::DispatchException&) {
        return {};
    }
}

bool FixAxisScale(const office::excel::Chart& chart, int type, double minimum, double maximum)
{
    std::shared_ptr<office::Dispatch> found;
    try {
        found = chart.invoke(office::excel::ChartAxes, office::InvokeKind::Method, Variant::I4(type),
                             Variant::I4(office::excel::XlPrimary))
                    .objectOrNull();
    } catch (const office::DispatchException&) {
        return false;
    }
    if (!found)
        return false;
    // The member identifiers are checked as for every object the jobs obtain; a mismatch is no refusal.
    try {
        // This stands outside the two blocks that turn a DispatchException into false, so a
        // mismatch reaches the caller although it is rethrown as that same type.
        found->Obtained("Axis");
    } catch (const office::AutomationError& error) {
        throw office::DispatchException(error, chart.owner());
    }
    const office::excel::Axis axis(office::DispatchDriver(std::move(found), chart.owner()));
    try {
        axis.SetMinimumScale(minimum);
        axis.SetMaximumScale(maximum);
        return true;
    } catch (const office::DispatchException&) {
        return false;
    }
}

ChartWorkbook OpenChartWorkbook(const ProtocolContext& context, const std::string& path)
{
    ChartWorkbook chart;
    chart.workbook = OpenWorkbook(context.workbooks, path);
    if (!chart.workbook)
        throw office::CStringException(office::ObjectFailureText("Workbook"), context.workbooks.owner());
    // Must come before the walk to the cells, since any of those calls may throw and the workbook
    // would then be open but unlisted.
    context.opened.Opened(chart.workbook);
    chart.worksheets = chart.workbook.Worksheets();
    chart.worksheet = chart.worksheets.Item(Variant::I4(1));
    chart.cells = chart.worksheet.Cells();
    return chart;
}

office::excel::Range FirstSheetCells(const office::excel::Workbook& workbook)
{
    const office::excel::Worksheets worksheets = workbook.Worksheets();
    const office::excel::Worksheet worksheet = worksheets.Item(Variant::I4(1));
    return worksheet.Cells();
}

void PasteChart(const ProtocolContext& context, const office::excel::Series& series,
                const office::excel::ChartObject& chartObject, office::excel::Range range)
{
    // The series takes its values before the copy, so the chart that is pasted shows them.
    series.SetValues(range);
    chartObject.Copy();
    range.ReleaseDispatch();
    // Clears the selected placeholder so that the chart takes its place. The caller must have
    // selected it beforehand, as this function does not search.
    context.selection.SetText("");
    context.selection.Paste();
}

void FillCaptionNumbers(const ProtocolContext& context, const CaptionNumbers& numbers)
{
    ReplacePlaceholder(context, PlaceholderFigureNo, office::Variant::I4(numbers.figure));
    ReplacePlaceholder(context, PlaceholderTableNo, office::Variant::I4(numbers.table));
}

bool FillSectionTexts(const ProtocolContext& context, const std::string& number, const std::string& scope,
                      const std::string& method, const std::string& source, const VerdictLineTexts& verdictLine)
{
    ReplacePlaceholder(context, PlaceholderSectionNo, office::Variant::String(number));
    ReplacePlaceholder(context, PlaceholderScope, office::Variant::String(scope));
    ReplacePlaceholder(context, PlaceholderMethod, office::Variant::String(method));
    ReplacePlaceholder(context, PlaceholderSource, office::Variant::String(source));
    // Must be filled before the scope, because whether this placeholder was found decides the
    // scope's wording. A template without it gets `scopeAfterFixedLead`, one with it gets `scope`.
    const bool lead = ReplacePlaceholder(context, PlaceholderResultLead, office::Variant::String(verdictLine.lead));
    const bool scoped = ReplacePlaceholder(
        context, PlaceholderResultScope,
        office::Variant::String(lead ? verdictLine.scope : verdictLine.scopeAfterFixedLead));
    return lead || scoped;
}

std::string SectionSource::Text(std::size_t valueCount) const
{
    // The count is used only for a workbook; an archive's text was composed beforehand and is
    // returned as it is.
    return fromWorkbook ? WorkbookSourceText(workbookPath, valueCount) : archiveText;
}

} // namespace pelmatic::protocol
