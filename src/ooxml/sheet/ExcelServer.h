#ifndef PELMATIC_OOXML_SHEET_EXCELSERVER_H
#define PELMATIC_OOXML_SHEET_EXCELSERVER_H

#include "office/Dispatch.h"
#include "ooxml/Session.h"
#include "ooxml/sheet/ChartPart.h"
#include "ooxml/sheet/Workbook.h"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace pelmatic::ooxml::excel {

/// The name the built-in server gives as the source of its errors.
inline constexpr const char* ServerName = "Pelmatic Excel";

/// DISP_E_BADINDEX.
inline constexpr std::int32_t DispBadIndex = static_cast<std::int32_t>(0x8002000Bu);

/// An open workbook of the server.
struct OpenBook {
    Workbook book;
    /// The caption Excel would show: "Книга1" for a new workbook, the file name for an opened one.
    std::string title;
    /// True for a workbook made by Workbooks.Add (only those are ever written).
    bool created = false;
    /// True once written to the output location.
    bool written = false;
    bool closed = false;
    /// True once a worksheet of it was renamed; the first sheet's name then names the file.
    bool renamed = false;
};

/// The state one "Excel.Application" instance shares with its objects.
struct ExcelState {
    std::shared_ptr<Session> session;
    std::vector<std::shared_ptr<OpenBook>> books;
    std::int32_t sheetsInNewWorkbook = 1;
    int untitled = 0;
    bool visible = false;
    bool quit = false;
};

/// Throws the server's automation error with `description`.
[[noreturn]] void Fail(const std::string& description, std::int32_t code = office::DispException);
/// Throws DISP_E_MEMBERNOTFOUND for member `id` of `object`.
[[noreturn]] void NoMember(const char* object, office::DispId id, office::InvokeKind kind);
/// Throws DISP_E_BADPARAMCOUNT unless args holds at most `most` arguments.
void CheckArgCount(std::span<office::Variant> args, std::size_t most);
/// Returns argument `i` dereferenced, or Missing when it was not passed.
office::Variant Arg(std::span<office::Variant> args, std::size_t i);
/// Returns an integer argument (I4, UI4, integral R4/R8, Bool); throws a type mismatch otherwise.
std::int64_t IntegerArg(const office::Variant& v, const char* what);
/// Returns the zero-based position that a collection's one-based `index` argument names; throws
/// DISP_E_BADINDEX with `notFound` and the number ("В книге нет листа с номером " -> "... 7.") when the
/// collection of `count` items has none there.
std::size_t ItemPosition(const office::Variant& index, std::size_t count, const std::string& notFound);

/// Writes every created, unwritten workbook to the session's output location.
void PublishCreatedBooks(ExcelState& state);

/// Throws the server's error when the application has quit or `book` was closed.
void CheckOpen(const ExcelState& state, const OpenBook& book);

/// What a range object of this server covers.
struct RangeTarget {
    std::shared_ptr<OpenBook> book;
    CellBlock block;
};
/// Returns what `object` covers when it is a range of this server.
std::optional<RangeTarget> RangeOf(const std::shared_ptr<office::Dispatch>& object);
/// Returns a Range object over rows `top`..`bottom` and columns `left`..`right` of `sheet`.
std::shared_ptr<office::Dispatch> MakeRange(std::shared_ptr<ExcelState> state, std::shared_ptr<OpenBook> book,
                                            std::shared_ptr<Worksheet> sheet, std::uint32_t top, std::uint32_t left,
                                            std::uint32_t bottom, std::uint32_t right);
/// Returns the ChartObject object of `object` on a sheet of `book`.
std::shared_ptr<office::Dispatch> MakeChartObject(std::shared_ptr<ExcelState> state, std::shared_ptr<OpenBook> book,
                                                  ChartObject object);

/// Returns the Workbooks collection object of `state`.
std::shared_ptr<office::Dispatch> MakeWorkbooks(std::shared_ptr<ExcelState> state);
/// Returns the Workbook object of `book`.
std::shared_ptr<office::Dispatch> MakeWorkbook(std::shared_ptr<ExcelState> state, std::shared_ptr<OpenBook> book);

} // namespace pelmatic::ooxml::excel

#endif
