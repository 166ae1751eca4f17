/*
 * Implements the automation objects below a workbook: worksheets, ranges, and embedded charts with
 * their series. A client starts from MakeWorkbook and descends step by step; each object passes on
 * the shared application state and open book, and each Invoke first calls CheckOpen, so objects
 * kept after Close or Quit fail cleanly with a message. Ranges hold no cell values: they are
 * rectangles through which reads and writes go straight to the worksheet. Closing a workbook may
 * publish it through the same routine that Application.Visible uses.
 */
#include "office/MemberTable.h"
#include "ooxml/sheet/ChartPart.h"
#include "ooxml/sheet/ExcelServer.h"

#include <cmath>
#include <stdexcept>

namespace pelmatic::ooxml::excel {
namespace {

using office::InvokeKind;
using office::Variant;
using office::VarType;
namespace member = office::excel;

/// Excel's error values as VT_ERROR codes (0x800A0000 + the xlErr number).
std::int32_t ErrorCode(std::string_view text)
{
    // Pairs a cell's error text with its xlErr number; ErrorText holds the same seven pairs for
    // the opposite direction.
    static const std::pair<const char*, std::int32_t> table[] = {
        {"#NULL!", 2000}, {"#DIV/0!", 2007}, {"#VALUE!", 2015}, {"#REF!", 2023},
        {"#NAME?", 2029}, {"#NUM!", 2036},   {"#N/A", 2042}};
    // Text that is not in the table is reported as #N/A.
    std::int32_t code = 2042;
    for (const auto& [name, value] : table)
        if (text == name)
            code = value;
    // For \"#DIV/0!\" the number 2007 is 0x7D7, which gives 0x800A07D7. The combination is done
    // unsigned because the top bit is set, and the result is a negative 32-bit value.
    return static_cast<std::int32_t>(0x800A0000u | static_cast<std::uint32_t>(code));
}

// Looks at the low 16 bits alone, so 0x800A07D7 gives 2007 and \"#DIV/0!\". A number outside the
// list becomes #N/A, matching the default in ErrorCode.
std::string ErrorText(std::int32_t scode)
{
    switch (scode & 0xFFFF) {
    case 2000: return "#NULL!";
    case 2007: return "#DIV/0!";
    case 2015: return "#VALUE!";
    case 2023: return "#REF!";
    case 2029: return "#NAME?";
    case 2036: return "#NUM!";
    default: return "#N/A";
    }
}

/// Checks that the object's workbook is still open.
void CheckOpen(const ExcelState& state, const OpenBook& book)
{
    // Quit also marks the books as closed, so this test comes first; otherwise the client would
    // hear of a closed book and not of the ended application.
    if (state.quit)
        Fail("Приложение Excel уже завершено.");
    if (book.closed)
        Fail("Книга \"" + book.title + "\" уже закрыта.");
}

class RangeObject;

// One series of a chart, whose values can be replaced with another range.
class SeriesObject final : public office::Dispatch {
public:
    SeriesObject(std::shared_ptr<ExcelState> state, std::shared_ptr<OpenBook> book, std::shared_ptr<ChartPart> chart,
                 std::size_t index)
        : m_state(std::move(state)), m_book(std::move(book)), m_chart(std::move(chart)), m_index(index)
    {
    }
    // Defined further down, after RangeObject, because it casts to that class and needs its full
    // definition.
    Variant Invoke(office::DispId id, InvokeKind kind, std::span<Variant> args) override;

private:
    std::shared_ptr<ExcelState> m_state;
    std::shared_ptr<OpenBook> m_book;
    std::shared_ptr<ChartPart> m_chart;
    // Zero-based, already checked against the series count by ChartDispatch.
    std::size_t m_index;
};

class ChartObjectDispatch;

// The chart inside a frame; it gives access to one series at a time.
class ChartDispatch final : public office::Dispatch {
public:
    ChartDispatch(std::shared_ptr<ExcelState> state, std::shared_ptr<OpenBook> book, std::shared_ptr<ChartPart> chart)
        : m_state(std::move(state)), m_book(std::move(book)), m_chart(std::move(chart))
    {
    }
    Variant Invoke(office::DispId id, InvokeKind kind, std::span<Variant> args) override
    {
        CheckOpen(*m_state, *m_book);
        if (id == member::ChartSeriesCollection && kind == InvokeKind::Method) {
            CheckArgCount(args, 1);
            const Variant index = Arg(args, 0);
            if (index.isMissing())
                Fail("Встроенный Excel не поддерживает коллекцию SeriesCollection: укажите номер ряда.");
            const std::int64_t i = IntegerArg(index, "Index");
            // The first test removes zero and negative numbers, so the cast to unsigned in the
            // second is exact.
            if (i < 1 || static_cast<std::size_t>(i) > m_chart->SeriesCount())
                Fail("Нет ряда диаграммы с номером " + std::to_string(i) + ".", DispBadIndex);
            return Variant::Object(
                std::make_shared<SeriesObject>(m_state, m_book, m_chart, static_cast<std::size_t>(i - 1)));
        }
        NoMember("Chart", id, kind);
    }

private:
    std::shared_ptr<ExcelState> m_state;
    std::shared_ptr<OpenBook> m_book;
    std::shared_ptr<ChartPart> m_chart;
};

// A chart's frame on a sheet; it leads to the chart and can place it on the session's clipboard.
class ChartObjectDispatch final : public office::Dispatch {
public:
    ChartObjectDispatch(std::shared_ptr<ExcelState> state, std::shared_ptr<OpenBook> book, ChartObject object)
        : m_state(std::move(state)), m_book(std::move(book)), m_object(std::move(object))
    {
    }
    Variant Invoke(office::DispId id, InvokeKind kind, std::span<Variant> args) override
    {
        CheckOpen(*m_state, *m_book);
        if (id == member::ChartObjectChart && kind == InvokeKind::PropertyGet) {
            CheckArgCount(args, 0);
            return Variant::Object(std::make_shared<ChartDispatch>(m_state, m_book, m_object.chart));
        }
        if (id == member::ChartObjectCopy && kind == InvokeKind::Method) {
            CheckArgCount(args, 0);
            // The clipboard is part of the session, so Copy is impossible without one.
            if (!m_state->session)
                Fail("Нет буфера обмена для диаграммы.");
            ChartClip clip;
            clip.chartXml = m_object.chart->StandaloneXml(m_book->book);
            clip.widthEmu = m_object.widthEmu;
            clip.heightEmu = m_object.heightEmu;
            clip.name = m_object.name;
            // The clip is stored only once it is complete; an exception while producing the XML
            // leaves the old clipboard content in place.
            m_state->session->clipboard = std::move(clip);
            return Variant::Bool(true);
        }
        NoMember("ChartObject", id, kind);
    }

private:
    std::shared_ptr<ExcelState> m_state;
    std::shared_ptr<OpenBook> m_book;
    // The frame data is copied, while the chart pointer inside still refers to the sheet's own
    // chart part, so Copy includes changes made through Chart.
    ChartObject m_object;
};

// A rectangle of cells on one sheet. It costs the same for one cell or a whole sheet, since it
// keeps the corners and looks up cells when asked.
class RangeObject final : public office::Dispatch {
public:
    RangeObject(std::shared_ptr<ExcelState> state, std::shared_ptr<OpenBook> book, std::shared_ptr<Worksheet> sheet,
                std::uint32_t top, std::uint32_t left, std::uint32_t bottom, std::uint32_t right)
        : m_state(std::move(state)), m_book(std::move(book)), m_sheet(std::move(sheet)), m_top(top), m_left(left),
          m_bottom(bottom), m_right(right)
    {
    }

    Variant Invoke(office::DispId id, InvokeKind kind, std::span<Variant> args) override
    {
        CheckOpen(*m_state, *m_book);
        if (id == member::RangeItem && kind == InvokeKind::PropertyGet) {
            CheckArgCount(args, 2);
            const auto [row, column] = Position(args);
            // Item gives a one-cell range, so both corners are the same and its Value can be read.
            return Variant::Object(std::make_shared<RangeObject>(m_state, m_book, m_sheet, row, column, row, column));
        }
        if (id == member::RangeItem && kind == InvokeKind::PropertyPut) {
            // The value comes last; an omitted ColumnIndex leaves two arguments.
            if (args.size() < 2)
                Fail("Не задано значение ячейки.", office::DispParamNotFound);
            CheckArgCount(args, 3);
            // The last argument is the value and the ones before it are the position: with two
            // arguments that is a row or running index, with three a row and a column.
            const auto [row, column] = Position(args.first(args.size() - 1));
            Store(row, column, args.back().deref());
            return {};
        }
        if (id == member::RangeValue && kind == InvokeKind::PropertyGet) {
            // The optional argument of Value is accepted but has no effect.
            CheckArgCount(args, 1);
            // Reading a block would need an array result, so a range larger than one cell is
            // refused.
            if (m_top != m_bottom || m_left != m_right)
                Fail("Встроенный Excel возвращает значение только одной ячейки.");
            return Value(m_top, m_left);
        }
        NoMember("Range", id, kind);
    }

    /// Returns the block of cells the range covers.
    CellBlock Block() const { return {m_sheet->Name(), m_top, m_left, m_bottom, m_right}; }
    // Used to compare the identity of books when a range is given to a chart series.
    const std::shared_ptr<OpenBook>& Book() const { return m_book; }

private:
    // Turns an index relative to the range into absolute sheet coordinates. The result may lie
    // outside the range, as Excel allows, but has to be on the sheet.
    std::pair<std::uint32_t, std::uint32_t> Position(std::span<Variant> args) const
    {
        const Variant rowArg = Arg(args, 0);
        const Variant columnArg = Arg(args, 1);
        if (rowArg.isMissing())
            Fail("Не задан номер строки.", office::DispParamNotFound);
        std::int64_t row = IntegerArg(rowArg, "RowIndex");
        std::int64_t column = 1;
        // Signed 64-bit arithmetic is used throughout, so that zero and negative indexes give a
        // value that the final check can refuse and nothing wraps round.
        const std::int64_t width = static_cast<std::int64_t>(m_right) - m_left + 1;
        if (columnArg.isMissing()) {
            // A single index counts the range's cells row by row.
            if (row < 1)
                Fail("Номер ячейки вне листа.");
            // In B2:D5 the width is 3, so index 5 gives column 4 % 3 + 1 = 2 and row 4 / 3 + 1 =
            // 2, which is cell C3. The column has to be computed first because the next line
            // overwrites the index.
            column = (row - 1) % width + 1;
            row = (row - 1) / width + 1;
        } else if (columnArg.type() == VarType::BStr) {
            // Letters count from the range's left edge too: in a range that starts at column B,
            // \"A\" means column B. A result of 0 marks text that is not a column name.
            column = ParseColumnLetters(columnArg.asString());
            if (column == 0)
                Fail("Неверное обозначение столбца \"" + columnArg.asString() + "\".", office::DispTypeMismatch);
        } else {
            column = IntegerArg(columnArg, "ColumnIndex");
        }
        // Both indexes start at 1, hence the subtraction: row 1 of a range that starts at row 2 is
        // sheet row 2.
        const std::int64_t absRow = static_cast<std::int64_t>(m_top) + row - 1;
        const std::int64_t absColumn = static_cast<std::int64_t>(m_left) + column - 1;
        // Has to precede the narrowing to 32 bits below, which would otherwise turn an index off
        // the sheet into some other cell.
        if (absRow < 1 || absRow > Worksheet::MaxRows || absColumn < 1 || absColumn > Worksheet::MaxColumns)
            Fail("Ячейка (" + std::to_string(row) + ", " + std::to_string(column) + ") вне листа.");
        return {static_cast<std::uint32_t>(absRow), static_cast<std::uint32_t>(absColumn)};
    }

    // Chooses the cell's kind from the variant's type alone; a string of digits therefore goes to
    // SetString and is not parsed here.
    void Store(std::uint32_t row, std::uint32_t column, const Variant& v)
    {
        try {
            switch (v.type()) {
            // Assigning Empty removes the content and does not store an empty string.
            case VarType::Empty: m_sheet->Clear(row, column); break;
            case VarType::R8: m_sheet->SetNumber(row, column, v.asR8()); break;
            case VarType::R4: m_sheet->SetNumber(row, column, v.asR4()); break;
            case VarType::I4: m_sheet->SetNumber(row, column, v.asI4()); break;
            case VarType::UI4: m_sheet->SetNumber(row, column, v.asUI4()); break;
            // A date travels as a serial number in a double; a separate setter keeps it apart from
            // plain numbers, so Value can return it as a date again.
            case VarType::Date: m_sheet->SetDate(row, column, v.asR8()); break;
            case VarType::Bool: m_sheet->SetBool(row, column, v.asBool()); break;
            case VarType::BStr: m_sheet->SetString(row, column, v.asString()); break;
            case VarType::Error:
                // An omitted argument also has the Error type, so it must be told apart before the
                // code is turned into an error text.
                if (v.isMissing())
                    Fail("Не задано значение ячейки.", office::DispParamNotFound);
                m_sheet->SetError(row, column, ErrorText(v.asI4()));
                break;
            default: Fail("Такое значение нельзя записать в ячейку.", office::DispTypeMismatch);
            }
        } catch (const std::length_error&) {
            // The worksheet signals its cell limit with length_error; the client receives it as an
            // ordinary automation error.
            Fail("На листе больше " + std::to_string(Worksheet::MaxCells) + " ячеек.");
        }
    }

    // The counterpart of Store. The four numeric types come back as R8, since the sheet holds
    // numbers as doubles.
    Variant Value(std::uint32_t row, std::uint32_t column) const
    {
        const Cell* cell = m_sheet->Find(row, column);
        // A cell that was not stored reads as an Empty variant, the same as one of the Empty kind.
        if (!cell)
            return {};
        switch (cell->kind) {
        case CellKind::Number: return Variant::R8(cell->number);
        case CellKind::Date: return Variant::Date(cell->number);
        // A logical value is kept in the numeric field, where anything but 0 means true.
        case CellKind::Bool: return Variant::Bool(cell->number != 0);
        // The cell does not hold its text directly; the sheet resolves it, and a separate string
        // is made for the client.
        case CellKind::String: return Variant::String(std::string(m_sheet->Text(*cell)));
        case CellKind::Error: return Variant::Error(ErrorCode(m_sheet->Text(*cell)));
        case CellKind::Empty: break;
        }
        return {};
    }

    std::shared_ptr<ExcelState> m_state;
    std::shared_ptr<OpenBook> m_book;
    std::shared_ptr<Worksheet> m_sheet;
    // One-based and inclusive, with top not below bottom and left not beyond right; Position
    // relies on this for a width of at least 1.
    std::uint32_t m_top, m_left, m_bottom, m_right;
};

// Reduces a Range object or a text reference to a block of cells, then has the chart part replace
// the values of this series.
Variant SeriesObject::Invoke(office::DispId id, InvokeKind kind, std::span<Variant> args)
{
    CheckOpen(*m_state, *m_book);
    if (id == member::SeriesValues && kind == InvokeKind::PropertyPut) {
        CheckArgCount(args, 1);
        const Variant v = Arg(args, 0);
        CellBlock block;
        if (auto object = v.objectOrNull()) {
            // Gives null for an automation object of another class, for instance a worksheet,
            // which is then refused.
            auto* range = dynamic_cast<RangeObject*>(object.get());
            if (!range)
                Fail("Значения ряда должны быть диапазоном.", office::DispTypeMismatch);
            // The identity of the open book is compared, not its name, so a range from a second
            // copy of the same file is rejected.
            if (range->Book() != m_book)
                Fail("Диапазон значений ряда должен быть в книге диаграммы.");
            block = range->Block();
        } else if (v.type() == VarType::BStr) {
            std::string_view f = v.asString();
            // A formula may be given with or without its equals sign; the parser receives it
            // without.
            if (f.starts_with("="))
                f.remove_prefix(1);
            if (!ParseBlockFormula(f, block))
                Fail("Неверная ссылка на диапазон \"" + v.asString() + "\".");
            // Parsing checks the form of the reference, not whether its sheet exists, so the name
            // is looked up here by exact comparison.
            bool known = false;
            for (const auto& s : m_book->book.Sheets())
                known = known || s->Name() == block.sheet;
            if (!known)
                Fail("В книге нет листа \"" + block.sheet + "\".");
        } else {
            Fail("Значения ряда должны быть диапазоном.", office::DispTypeMismatch);
        }
        m_chart->SetSeriesValues(m_index, block, m_book->book);
        return {};
    }
    NoMember("Series", id, kind);
}

/// Parses "A1", "A1:B20" or a range object into a block of `sheet`.
bool ResolveCell(const Variant& v, const std::shared_ptr<Worksheet>& sheet, std::uint32_t& top, std::uint32_t& left,
                 std::uint32_t& bottom, std::uint32_t& right)
{
    // A false result may leave some of the outputs already changed, so callers must not use them
    // after a failure; both calls below raise an error at once.
    if (auto object = v.objectOrNull()) {
        auto* range = dynamic_cast<RangeObject*>(object.get());
        if (!range)
            return false;
        const CellBlock b = range->Block();
        // The block carries its sheet by name, and a range of a differently named sheet cannot be
        // part of this one.
        if (b.sheet != sheet->Name())
            return false;
        top = b.firstRow, left = b.firstColumn, bottom = b.lastRow, right = b.lastColumn;
        return true;
    }
    if (v.type() != VarType::BStr)
        return false;
    std::string_view text = v.asString();
    const auto colon = text.find(':');
    // Without a colon the position is npos, and substr then takes the whole text, so this one call
    // serves both \"A1\" and the first half of \"A1:B20\".
    if (!ParseCellReference(text.substr(0, colon), top, left))
        return false;
    if (colon == std::string_view::npos) {
        bottom = top, right = left;
        return true;
    }
    if (!ParseCellReference(text.substr(colon + 1), bottom, right))
        return false;
    // Corners may come in any order: \"C2:A5\" has its columns exchanged and becomes A2:C5. Rows
    // and columns are put right separately, because only one pair may be reversed.
    if (bottom < top)
        std::swap(bottom, top);
    if (right < left)
        std::swap(right, left);
    return true;
}

// One sheet of an open book; it creates ranges and chart objects on request and can rename the
// sheet.
class WorksheetObject final : public office::Dispatch {
public:
    WorksheetObject(std::shared_ptr<ExcelState> state, std::shared_ptr<OpenBook> book, std::shared_ptr<Worksheet> sheet)
        : m_state(std::move(state)), m_book(std::move(book)), m_sheet(std::move(sheet))
    {
    }

    Variant Invoke(office::DispId id, InvokeKind kind, std::span<Variant> args) override
    {
        CheckOpen(*m_state, *m_book);
        if (id == member::WorksheetName && kind == InvokeKind::PropertyPut) {
            CheckArgCount(args, 1);
            const Variant v = Arg(args, 0);
            if (v.type() != VarType::BStr)
                Fail("Имя листа должно быть строкой.", office::DispTypeMismatch);
            try {
                // The book performs the renaming, not the sheet, and refuses an unacceptable name
                // with invalid_argument, whose text is passed on to the client.
                m_book->book.RenameSheet(*m_sheet, v.asString());
            } catch (const std::invalid_argument& e) {
                Fail("Недопустимое имя листа \"" + v.asString() + "\": " + e.what() + ".");
            }
            // Set only after a successful renaming. PublishCreatedBooks then takes the file name
            // from the first sheet in place of the book's title.
            m_book->renamed = true;
            return {};
        }
        if (id == member::WorksheetCells && kind == InvokeKind::PropertyGet) {
            CheckArgCount(args, 0);
            // Cells is a range over the full sheet, so Cells(row, column) goes through
            // RangeObject's Item with indexes that equal the sheet's own coordinates.
            return Variant::Object(std::make_shared<RangeObject>(m_state, m_book, m_sheet, 1, 1, Worksheet::MaxRows,
                                                                 Worksheet::MaxColumns));
        }
        if (id == member::WorksheetRange && kind == InvokeKind::PropertyGet) {
            CheckArgCount(args, 2);
            std::uint32_t t1, l1, b1, r1;
            const Variant cell1 = Arg(args, 0), cell2 = Arg(args, 1);
            if (cell1.isMissing())
                Fail("Не задан диапазон.", office::DispParamNotFound);
            if (!ResolveCell(cell1, m_sheet, t1, l1, b1, r1))
                Fail("Неверная ссылка на диапазон.");
            if (!cell2.isMissing()) {
                std::uint32_t t2, l2, b2, r2;
                if (!ResolveCell(cell2, m_sheet, t2, l2, b2, r2))
                    Fail("Неверная ссылка на диапазон.");
                // Two arguments give the smallest rectangle that holds both: \"C3:D4\" with \"A5\"
                // yields A3:D5.
                t1 = std::min(t1, t2), l1 = std::min(l1, l2), b1 = std::max(b1, b2), r1 = std::max(r1, r2);
            }
            return Variant::Object(std::make_shared<RangeObject>(m_state, m_book, m_sheet, t1, l1, b1, r1));
        }
        if (id == member::WorksheetChartObjects && kind == InvokeKind::Method) {
            CheckArgCount(args, 1);
            const Variant index = Arg(args, 0);
            if (index.isMissing())
                Fail("Встроенный Excel не поддерживает коллекцию ChartObjects: укажите номер диаграммы.");
            const auto& charts = m_sheet->Charts();
            // A string is taken as a name and not converted to a number, so \"1\" looks for a
            // chart with that name. The first exact match in sheet order wins.
            if (index.type() == VarType::BStr) {
                for (const auto& c : charts)
                    if (c.name == index.asString())
                        return Variant::Object(std::make_shared<ChartObjectDispatch>(m_state, m_book, c));
                Fail("На листе нет диаграммы \"" + index.asString() + "\".", DispBadIndex);
            }
            const std::int64_t i = IntegerArg(index, "Index");
            // Chart numbers start at 1; on a sheet without charts every number fails here.
            if (i < 1 || static_cast<std::size_t>(i) > charts.size())
                Fail("На листе нет диаграммы с номером " + std::to_string(i) + ".", DispBadIndex);
            return Variant::Object(
                std::make_shared<ChartObjectDispatch>(m_state, m_book, charts[static_cast<std::size_t>(i - 1)]));
        }
        NoMember("Worksheet", id, kind);
    }

private:
    std::shared_ptr<ExcelState> m_state;
    std::shared_ptr<OpenBook> m_book;
    std::shared_ptr<Worksheet> m_sheet;
};

// The collection of a book's sheets; it looks one up by name or number and reads the book's list
// anew on each call.
class WorksheetsObject final : public office::Dispatch {
public:
    WorksheetsObject(std::shared_ptr<ExcelState> state, std::shared_ptr<OpenBook> book)
        : m_state(std::move(state)), m_book(std::move(book))
    {
    }

    Variant Invoke(office::DispId id, InvokeKind kind, std::span<Variant> args) override
    {
        CheckOpen(*m_state, *m_book);
        if (id == member::WorksheetsItem && kind == InvokeKind::PropertyGet) {
            CheckArgCount(args, 1);
            const Variant index = Arg(args, 0);
            const auto& sheets = m_book->book.Sheets();
            if (index.isMissing())
                Fail("Не задан номер листа.", office::DispParamNotFound);
            // As with charts, a string means a name, compared exactly; other types must be whole
            // numbers from 1 to the sheet count.
            if (index.type() == VarType::BStr) {
                for (const auto& s : sheets)
                    if (s->Name() == index.asString())
                        return Variant::Object(std::make_shared<WorksheetObject>(m_state, m_book, s));
                Fail("В книге нет листа \"" + index.asString() + "\".", DispBadIndex);
            }
            const std::int64_t i = IntegerArg(index, "Index");
            if (i < 1 || static_cast<std::size_t>(i) > sheets.size())
                Fail("В книге нет листа с номером " + std::to_string(i) + ".", DispBadIndex);
            return Variant::Object(
                std::make_shared<WorksheetObject>(m_state, m_book, sheets[static_cast<std::size_t>(i - 1)]));
        }
        NoMember("Worksheets", id, kind);
    }

private:
    std::shared_ptr<ExcelState> m_state;
    std::shared_ptr<OpenBook> m_book;
};

// The workbook as the client sees it: a way to its sheets, and Close with optional saving.
class WorkbookObject final : public office::Dispatch {
public:
    WorkbookObject(std::shared_ptr<ExcelState> state, std::shared_ptr<OpenBook> book)
        : m_state(std::move(state)), m_book(std::move(book))
    {
    }

    Variant Invoke(office::DispId id, InvokeKind kind, std::span<Variant> args) override
    {
        CheckOpen(*m_state, *m_book);
        if (id == member::WorkbookWorksheets && kind == InvokeKind::PropertyGet) {
            CheckArgCount(args, 0);
            return Variant::Object(std::make_shared<WorksheetsObject>(m_state, m_book));
        }
        if (id == member::WorkbookClose && kind == InvokeKind::Method) {
            CheckArgCount(args, 3);
            const Variant save = Arg(args, 0);
            // Without SaveChanges the book is closed unsaved; there is no prompt.
            bool saveChanges = false;
            if (!save.isMissing()) {
                if (save.type() != VarType::Bool && save.type() != VarType::I4)
                    Fail("Аргумент SaveChanges должен быть логическим.", office::DispTypeMismatch);
                saveChanges = save.asI4() != 0;
            }
            // Saving writes a new workbook to the output location; a workbook read from a file is
            // never written back over it.
            if (saveChanges && m_book->created && !m_book->written)
                PublishOne();
            // Must follow the publishing, which skips closed books. If publishing throws, this
            // line is not reached and the book stays open for another try.
            m_book->closed = true;
            // Removes the state's reference only; objects still held by the client keep the book
            // alive and find its closed flag set.
            std::erase(m_state->books, m_book);
            return {};
        }
        NoMember("Workbook", id, kind);
    }

private:
    void PublishOne()
    {
        // Publish only this workbook: hide the others from the pass for its duration.
        std::vector<std::shared_ptr<OpenBook>> others;
        // After the swap the local list holds the complete former list, this book included, and
        // the state's list is empty until the book is added below.
        others.swap(m_state->books);
        m_state->books.push_back(m_book);
        try {
            PublishCreatedBooks(*m_state);
        } catch (...) {
            // The former list must be put back before the error goes on, or the other open books
            // would be lost to the application.
            m_state->books.swap(others);
            throw;
        }
        // Restores the list in its former order; this book was still in it, and Close then removes
        // it.
        m_state->books.swap(others);
    }

    std::shared_ptr<ExcelState> m_state;
    std::shared_ptr<OpenBook> m_book;
};

} // namespace

// The entry to this unit's objects, used by Workbooks.Add and Workbooks.Open. The caller has
// already put the book into the state's list.
std::shared_ptr<office::Dispatch> MakeWorkbook(std::shared_ptr<ExcelState> state, std::shared_ptr<OpenBook> book)
{
    return std::make_shared<WorkbookObject>(std::move(state), std::move(book));
}

} // namespace pelmatic::ooxml::excel
