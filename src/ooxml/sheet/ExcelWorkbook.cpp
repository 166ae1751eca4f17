/*
 * Implements the Workbook, Worksheets and Worksheet objects, the path by which automation code
 * goes from an open book to its cells and charts. Each level creates the next on request, passing
 * on the shared state and book, and the last step hands over to MakeRange or MakeChartObject. Each
 * call begins with CheckOpen, so once Close has marked the book closed, objects obtained from it
 * earlier fail too. Close can also publish the book first, by temporarily narrowing the shared
 * list of open books.
 */
#include "office/MemberTable.h"
#include "ooxml/sheet/ExcelServer.h"

#include <cmath>
#include <stdexcept>

namespace pelmatic::ooxml::excel {
namespace {

using office::InvokeKind;
using office::Variant;
using office::VarType;
namespace member = office::excel;

/// Parses "A1", "A1:B20" or a range object into a block of `sheet`.
bool ResolveCell(const Variant& v, const std::shared_ptr<Worksheet>& sheet, std::uint32_t& top, std::uint32_t& left,
                 std::uint32_t& bottom, std::uint32_t& right)
{
    if (auto object = v.objectOrNull()) {
        const auto range = RangeOf(object);
        if (!range)
            return false;
        const CellBlock& b = range->block;
        // A range carrying another sheet's name is refused, since its coordinates would otherwise
        // be applied to this sheet.
        if (b.sheet != sheet->Name())
            return false;
        top = b.firstRow, left = b.firstColumn, bottom = b.lastRow, right = b.lastColumn;
        return true;
    }
    if (v.type() != VarType::BStr)
        return false;
    std::string_view text = v.asString();
    const auto colon = text.find(':');
    // Without a colon, find returns npos and substr(0, npos) is the whole text, so the same call
    // parses both "A1" and the first half of "A1:B20".
    if (!ParseCellReference(text.substr(0, colon), top, left))
        return false;
    if (colon == std::string_view::npos) {
        bottom = top, right = left;
        return true;
    }
    if (!ParseCellReference(text.substr(colon + 1), bottom, right))
        return false;
    // Corners may come in any order. "B5:A2" parses as rows 5 to 2 and columns 2 to 1, and the two
    // swaps make it A2:B5, so callers can rely on top <= bottom and left <= right.
    if (bottom < top)
        std::swap(bottom, top);
    if (right < left)
        std::swap(right, left);
    return true;
}

// Gives access to one sheet's name, cells and charts. It holds the Worksheet itself and not its
// name, so it stays attached to the sheet after a rename.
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
                m_book->book.RenameSheet(*m_sheet, v.asString());
            } catch (const std::invalid_argument& e) {
                Fail("Недопустимое имя листа «" + v.asString() + "»: " + e.what() + ".");
            }
            // Reached only when RenameSheet accepted the name, so a rejected name does not count
            // as a rename.
            m_book->renamed = true;
            return {};
        }
        if (id == member::WorksheetCells && kind == InvokeKind::PropertyGet) {
            CheckArgCount(args, 0);
            // The range starts at row 1, column 1, so the indexes in Cells(row, column) equal
            // absolute sheet positions.
            return Variant::Object(MakeRange(m_state, m_book, m_sheet, 1, 1, Worksheet::MaxRows, Worksheet::MaxColumns));
        }
        if (id == member::WorksheetRange && kind == InvokeKind::PropertyGet) {
            CheckArgCount(args, 2);
            // ResolveCell can return false with some of these still unset, so they may be read
            // only after it succeeds.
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
                // Two arguments give the smallest rectangle that covers both. "A1:B2" with "D4"
                // becomes rows 1 to 4 and columns 1 to 4, that is A1:D4.
                t1 = std::min(t1, t2), l1 = std::min(l1, l2), b1 = std::max(b1, b2), r1 = std::max(r1, r2);
            }
            return Variant::Object(MakeRange(m_state, m_book, m_sheet, t1, l1, b1, r1));
        }
        if (id == member::WorksheetChartObjects && kind == InvokeKind::Method) {
            CheckArgCount(args, 1);
            const Variant index = Arg(args, 0);
            if (index.isMissing())
                Fail("Встроенный Excel не поддерживает коллекцию ChartObjects: укажите номер диаграммы.");
            const auto& charts = m_sheet->Charts();
            // A string selects by exact name, and the first chart with that name wins. Other types
            // are treated as a one-based number further down.
            if (index.type() == VarType::BStr) {
                for (const auto& c : charts)
                    if (c.name == index.asString())
                        return Variant::Object(MakeChartObject(m_state, m_book, c));
                Fail("На листе нет диаграммы «" + index.asString() + "».", DispBadIndex);
            }
            // When the sheet has recorded chart problems, a number outside the list gets an error
            // that includes the first of them, which tells the user more than a bare "no such
            // chart". A valid number passes on to ItemPosition as usual.
            if (index.type() != VarType::BStr && !m_sheet->ChartProblems().empty()) {
                const std::int64_t n = IntegerArg(index, "Index");
                if (n < 1 || static_cast<std::uint64_t>(n) > charts.size())
                    Fail("На листе «" + m_sheet->Name() + "» книги «" + m_book->title + "» нет диаграммы с номером " +
                             std::to_string(n) + ": " + m_sheet->ChartProblems().front() + ".",
                         DispBadIndex);
            }
            const std::size_t i = ItemPosition(index, charts.size(), "На листе «" + m_sheet->Name() + "» книги «" +
                                                                        m_book->title + "» нет диаграммы с номером ");
            return Variant::Object(MakeChartObject(m_state, m_book, charts[i]));
        }
        NoMember("Worksheet", id, kind);
    }

private:
    std::shared_ptr<ExcelState> m_state;
    std::shared_ptr<OpenBook> m_book;
    std::shared_ptr<Worksheet> m_sheet;
};

// Finds a sheet by name or one-based number. The sheet list is read from the book on each call, so
// the result reflects its current order and names.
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
            if (index.type() == VarType::BStr) {
                // Names are matched by SameSheetName and not by plain string equality, so the
                // workbook's own rule decides what counts as the same name.
                for (const auto& s : sheets)
                    if (SameSheetName(s->Name(), index.asString()))
                        return Variant::Object(std::make_shared<WorksheetObject>(m_state, m_book, s));
                Fail("В книге нет листа «" + index.asString() + "».", DispBadIndex);
            }
            const std::size_t i = ItemPosition(index, sheets.size(), "В книге нет листа с номером ");
            return Variant::Object(std::make_shared<WorksheetObject>(m_state, m_book, sheets[i]));
        }
        NoMember("Worksheets", id, kind);
    }

private:
    std::shared_ptr<ExcelState> m_state;
    std::shared_ptr<OpenBook> m_book;
};

// Leads to the book's sheets and closes it. Closing drops the book from the application's list,
// while this object's pointer keeps it in memory.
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
            bool saveChanges = false;
            // With SaveChanges omitted, the book closes without being saved. Both accepted types
            // are read through asI4, and a nonzero result means save.
            if (!save.isMissing()) {
                if (save.type() != VarType::Bool && save.type() != VarType::I4)
                    Fail("Аргумент SaveChanges должен быть логическим.", office::DispTypeMismatch);
                saveChanges = save.asI4() != 0;
            }
            // Saving writes a new workbook to the output location; a workbook read from a file is
            // never written back over it.
            if (saveChanges && m_book->created && !m_book->written)
                PublishOne();
            // Marking and removal come after publishing. If PublishOne throws, the book is still
            // open and listed, so the caller can try Close again.
            m_book->closed = true;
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
        // PublishCreatedBooks works on the whole list in the state, so the list is swapped for one
        // that holds just this book. Other new books stay unwritten by this call.
        others.swap(m_state->books);
        m_state->books.push_back(m_book);
        try {
            PublishCreatedBooks(*m_state);
        } catch (...) {
            // The full list must come back on failure too; otherwise the application would lose
            // track of its other open books. The exception then continues to the caller of Close.
            m_state->books.swap(others);
            throw;
        }
        m_state->books.swap(others);
    }

    std::shared_ptr<ExcelState> m_state;
    std::shared_ptr<OpenBook> m_book;
};

} // namespace

std::shared_ptr<office::Dispatch> MakeWorkbook(std::shared_ptr<ExcelState> state, std::shared_ptr<OpenBook> book)
{
    return std::make_shared<WorkbookObject>(std::move(state), std::move(book));
}

} // namespace pelmatic::ooxml::excel
