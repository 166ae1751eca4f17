/*
 * Implements the Range object through which automation code reads, writes and navigates worksheet
 * cells. Invoke resolves indexes to absolute sheet positions, then either wraps the result in a
 * new Range or passes the cell to Store or Value, which convert between Variant types and cell
 * kinds. End moves are computed by EndOf with the help of NextFilled. Other files cannot name the
 * class, so they create ranges with MakeRange and recognise them with RangeOf. CheckOpen, also
 * used by the workbook and chart objects, guards each call.
 */
#include "office/MemberTable.h"
#include "ooxml/sheet/ChartPart.h"
#include "ooxml/sheet/ExcelServer.h"

#include <algorithm>
#include <cmath>
#include <optional>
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
    static const std::pair<const char*, std::int32_t> table[] = {
        {"#NULL!", 2000}, {"#DIV/0!", 2007}, {"#VALUE!", 2015}, {"#REF!", 2023},
        {"#NAME?", 2029}, {"#NUM!", 2036},   {"#N/A", 2042}};
    // Starting from the #N/A number gives unknown text that code. For a known one, "#DIV/0!"
    // yields 0x800A0000 | 2007 = 0x800A07D7.
    std::int32_t code = 2042;
    for (const auto& [name, value] : table)
        if (text == name)
            code = value;
    return static_cast<std::int32_t>(0x800A0000u | static_cast<std::uint32_t>(code));
}

std::string ErrorText(std::int32_t scode)
{
    // The low 16 bits carry the xlErr number, so 0x800A07D7 gives 2007 and "#DIV/0!". Other codes
    // become "#N/A", as in ErrorCode.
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

// An entry may exist with kind Empty, so finding one is not enough to call the cell filled.
bool Filled(const Worksheet& sheet, std::uint32_t row, std::uint32_t column)
{
    const Cell* cell = sheet.Find(row, column);
    return cell && cell->kind != CellKind::Empty;
}

/// The row (vertical) or column of the nearest filled cell past (row, column) in one direction, or
/// nothing. Walks the sorted cells, not the empty positions between them.
std::optional<std::uint32_t> NextFilled(const Worksheet& sheet, std::uint32_t row, std::uint32_t column,
                                        bool vertical, bool forward)
{
    const std::vector<Worksheet::Entry>& cells = sheet.Cells();
    const std::uint64_t key = Worksheet::Key(row, column);
    const auto on = [&](const Worksheet::Entry& e) {
        return (vertical ? e.column() == column : e.row() == row) && e.cell.kind != CellKind::Empty;
    };
    const auto byKey = [](const Worksheet::Entry& e, std::uint64_t k) { return e.key < k; };
    // Entries are sorted by row and then column, so this lands on the start cell's entry or the
    // first one after it. In either direction, the first match met from here is the nearest.
    auto it = std::lower_bound(cells.begin(), cells.end(), key, byKey);
    if (forward) {
        // The start cell itself must not count as a result, so its own entry is stepped over. The
        // backward walk needs no such step, because it decrements before looking.
        if (it != cells.end() && it->key == key)
            ++it;
        // A horizontal search ends when the row changes. A vertical one has to pass through
        // entries of other columns, so it can visit every stored cell beyond the start.
        for (; it != cells.end() && (vertical || it->row() == row); ++it)
            if (on(*it))
                return vertical ? it->row() : it->column();
    } else {
        while (it != cells.begin()) {
            --it;
            if (!vertical && it->row() != row)
                break;
            if (on(*it))
                return vertical ? it->row() : it->column();
        }
    }
    return std::nullopt;
}

/// The cell Excel's Ctrl+arrow reaches from (row, column): the far end of a block of filled cells the
/// start and its neighbour belong to, else the next filled cell, else the edge of the sheet.
std::pair<std::uint32_t, std::uint32_t> EndOf(const Worksheet& sheet, std::uint32_t row, std::uint32_t column,
                                              std::int64_t direction)
{
    const bool vertical = direction == member::XlUp || direction == member::XlDown;
    const bool forward = direction == member::XlDown || direction == member::XlToRight;
    if (!vertical && direction != member::XlToLeft && direction != member::XlToRight)
        Fail("Неверное направление Range.End: " + std::to_string(direction) + ".", office::DispTypeMismatch);
    // Positions are one-based, so moving up or left ends at 1.
    const std::uint32_t edge = forward ? (vertical ? Worksheet::MaxRows : Worksheet::MaxColumns) : 1u;
    std::uint32_t at = vertical ? row : column;
    const auto cell = [&](std::uint32_t p) { return vertical ? Filled(sheet, p, column) : Filled(sheet, row, p); };
    const auto place = [&](std::uint32_t p) {
        return vertical ? std::pair{p, column} : std::pair{row, p};
    };
    // This must come before the neighbour is computed: at the edge there is none, and going back
    // from 1 would give position 0.
    if (at == edge)
        return place(at);
    const std::uint32_t next = forward ? at + 1 : at - 1;
    // With rows 1 to 3 and 7 of a column filled, going down from 1 stops at 3. From 3 the
    // neighbour is empty, so the search below gives 7, and from 7 it finds nothing and gives the
    // last row of the sheet.
    if (cell(at) && cell(next)) {
        while (at != edge && cell(forward ? at + 1 : at - 1))
            at = forward ? at + 1 : at - 1;
        return place(at);
    }
    return place(NextFilled(sheet, row, column, vertical, forward).value_or(edge));
}

// A rectangle of one sheet. It stores only bounds and shared pointers, so reads and writes go to
// the live worksheet and the object keeps the workbook's memory alive even after Close.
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
            return Variant::Object(MakeRange(m_state, m_book, m_sheet, row, column, row, column));
        }
        if (id == member::RangeItem && kind == InvokeKind::PropertyPut) {
            // The value comes last; an omitted ColumnIndex leaves two arguments.
            if (args.size() < 2)
                Fail("Не задано значение ячейки.", office::DispParamNotFound);
            CheckArgCount(args, 3);
            // The value is cut off before the indexes are resolved. With two arguments, Position
            // then sees one index and treats the column as missing.
            const auto [row, column] = Position(args.first(args.size() - 1));
            Store(row, column, args.back().deref());
            return {};
        }
        if (id == member::RangeValue && kind == InvokeKind::PropertyGet) {
            CheckArgCount(args, 1);
            if (m_top != m_bottom || m_left != m_right)
                Fail("Встроенный Excel возвращает значение только одной ячейки.");
            return Value(m_top, m_left);
        }
        if (id == member::RangeEnd && kind == InvokeKind::PropertyGet) {
            CheckArgCount(args, 1);
            const Variant direction = Arg(args, 0);
            if (direction.isMissing())
                Fail("Не задано направление.", office::DispParamNotFound);
            // The move starts from the top-left cell, whatever the size of the range, and the
            // result is a single cell.
            const auto [row, column] = EndOf(*m_sheet, m_top, m_left, IntegerArg(direction, "Direction"));
            return Variant::Object(MakeRange(m_state, m_book, m_sheet, row, column, row, column));
        }
        if (id == member::RangeRow && kind == InvokeKind::PropertyGet) {
            CheckArgCount(args, 0);
            return Variant::I4(static_cast<std::int32_t>(m_top));
        }
        NoMember("Range", id, kind);
    }

    /// Returns the workbook and the block of cells the range covers.
    RangeTarget Target() const { return {m_book, {m_sheet->Name(), m_top, m_left, m_bottom, m_right}}; }

private:
    // Turns one-based indexes relative to the range into an absolute sheet position. The result
    // may lie outside the range, even above or to the left of it, as long as it is on the sheet.
    std::pair<std::uint32_t, std::uint32_t> Position(std::span<Variant> args) const
    {
        const Variant rowArg = Arg(args, 0);
        const Variant columnArg = Arg(args, 1);
        if (rowArg.isMissing())
            Fail("Не задан номер строки.", office::DispParamNotFound);
        std::int64_t row = IntegerArg(rowArg, "RowIndex");
        std::int64_t column = 1;
        const std::int64_t width = static_cast<std::int64_t>(m_right) - m_left + 1;
        if (columnArg.isMissing()) {
            // A single index counts the range's cells row by row.
            if (row < 1)
                Fail("Номер ячейки вне листа.");
            // In B2:D5 the width is 3, so index 5 gives column 4 % 3 + 1 = 2 and row 4 / 3 + 1 =
            // 2, which is cell C3. An index past the last cell continues in the rows below. The
            // column is computed first because the next line overwrites row.
            column = (row - 1) % width + 1;
            row = (row - 1) / width + 1;
        } else if (columnArg.type() == VarType::BStr) {
            column = ParseColumnLetters(columnArg.asString());
            if (column == 0)
                Fail("Неверное обозначение столбца «" + columnArg.asString() + "».", office::DispTypeMismatch);
        } else {
            column = IntegerArg(columnArg, "ColumnIndex");
        }
        // Signed 64-bit arithmetic lets zero or negative indexes reach the bounds check as they
        // are, instead of wrapping to large unsigned values.
        const std::int64_t absRow = static_cast<std::int64_t>(m_top) + row - 1;
        const std::int64_t absColumn = static_cast<std::int64_t>(m_left) + column - 1;
        if (absRow < 1 || absRow > Worksheet::MaxRows || absColumn < 1 || absColumn > Worksheet::MaxColumns)
            Fail("Ячейка (" + std::to_string(row) + ", " + std::to_string(column) + ") вне листа.");
        return {static_cast<std::uint32_t>(absRow), static_cast<std::uint32_t>(absColumn)};
    }

    // The Variant's type decides the cell kind, with no parsing of text: the string "5" is stored
    // as a string. An Empty value clears the cell.
    void Store(std::uint32_t row, std::uint32_t column, const Variant& v)
    {
        try {
            switch (v.type()) {
            case VarType::Empty: m_sheet->Clear(row, column); break;
            case VarType::R8: m_sheet->SetNumber(row, column, v.asR8()); break;
            case VarType::R4: m_sheet->SetNumber(row, column, v.asR4()); break;
            case VarType::I4: m_sheet->SetNumber(row, column, v.asI4()); break;
            case VarType::UI4: m_sheet->SetNumber(row, column, v.asUI4()); break;
            case VarType::Date: m_sheet->SetDate(row, column, v.asR8()); break;
            case VarType::Bool: m_sheet->SetBool(row, column, v.asBool()); break;
            case VarType::BStr: m_sheet->SetString(row, column, v.asString()); break;
            // An omitted argument is also a Variant of type Error, so it is ruled out before the
            // code is stored as an error text.
            case VarType::Error:
                if (v.isMissing())
                    Fail("Не задано значение ячейки.", office::DispParamNotFound);
                m_sheet->SetError(row, column, ErrorText(v.asI4()));
                break;
            default: Fail("Такое значение нельзя записать в ячейку.", office::DispTypeMismatch);
            }
        } catch (const std::length_error&) {
            Fail("Лист заполнен: на нём не больше " + std::to_string(Worksheet::MaxCells) + " ячеек и " +
                 std::to_string(Worksheet::MaxTextBytes >> 20) + " МиБ текста.");
        }
    }

    // The reverse of Store. Dates and booleans are kept in the cell's number field, while strings
    // and errors are fetched as text from the sheet. An absent or empty cell gives a default
    // Variant.
    Variant Value(std::uint32_t row, std::uint32_t column) const
    {
        const Cell* cell = m_sheet->Find(row, column);
        if (!cell)
            return {};
        switch (cell->kind) {
        case CellKind::Number: return Variant::R8(cell->number);
        case CellKind::Date: return Variant::Date(cell->number);
        case CellKind::Bool: return Variant::Bool(cell->number != 0);
        case CellKind::String: return Variant::String(std::string(m_sheet->Text(*cell)));
        case CellKind::Error: return Variant::Error(ErrorCode(m_sheet->Text(*cell)));
        case CellKind::Empty: break;
        }
        return {};
    }

    std::shared_ptr<ExcelState> m_state;
    std::shared_ptr<OpenBook> m_book;
    std::shared_ptr<Worksheet> m_sheet;
    // One-based and inclusive at both ends, so a single cell has m_top == m_bottom and m_left ==
    // m_right.
    std::uint32_t m_top, m_left, m_bottom, m_right;
};

} // namespace

// Objects hold shared pointers and may outlive Quit or Close, so the flags, not the pointers, tell
// whether a call is still allowed.
void CheckOpen(const ExcelState& state, const OpenBook& book)
{
    if (state.quit)
        Fail("Приложение Excel уже завершено.");
    if (book.closed)
        Fail("Книга «" + book.title + "» уже закрыта.");
}

std::shared_ptr<office::Dispatch> MakeRange(std::shared_ptr<ExcelState> state, std::shared_ptr<OpenBook> book,
                                            std::shared_ptr<Worksheet> sheet, std::uint32_t top, std::uint32_t left,
                                            std::uint32_t bottom, std::uint32_t right)
{
    return std::make_shared<RangeObject>(std::move(state), std::move(book), std::move(sheet), top, left, bottom, right);
}

std::optional<RangeTarget> RangeOf(const std::shared_ptr<office::Dispatch>& object)
{
    // A null pointer or an object of another class makes the cast give null, so the caller gets
    // nullopt and reports its own error.
    if (auto* range = dynamic_cast<RangeObject*>(object.get()))
        return range->Target();
    return std::nullopt;
}

} // namespace pelmatic::ooxml::excel
