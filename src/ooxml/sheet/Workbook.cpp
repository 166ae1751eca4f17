/*
 * Keeps sheet names within Excel's rules and a book within its size limits. AddSheet and
 * RenameSheet collect the names in use and hand them to CheckSheetName; a non-empty reason becomes
 * std::invalid_argument before the book changes. ReadXls and ReadXlsx append to Sheets() directly,
 * so they skip the name check and call CheckBookSize after each sheet instead.
 */
#include "ooxml/sheet/Workbook.h"

#include "text/Utf8.h"

#include <stdexcept>

namespace pelmatic::ooxml {
namespace {

// Folds one code point at a time, so names with different numbers of code points never match.
bool SameNameFolded(std::string_view a, std::string_view b)
{
    const std::u32string x = text::DecodeUtf8(a), y = text::DecodeUtf8(b);
    if (x.size() != y.size())
        return false;
    for (std::size_t i = 0; i < x.size(); ++i)
        if (text::FoldCase(x[i]) != text::FoldCase(y[i]))
            return false;
    return true;
}

} // namespace

bool SameSheetName(std::string_view a, std::string_view b)
{
    return SameNameFolded(a, b);
}

std::size_t Utf16Length(std::string_view text)
{
    std::size_t n = 0;
    // A code point above U+FFFF takes a surrogate pair, so 16 such characters count as 32 and
    // exceed the sheet name limit of 31.
    for (char32_t c : text::DecodeUtf8(text))
        n += c > 0xFFFF ? 2 : 1;
    return n;
}

std::string CheckSheetName(const std::string& name, const std::vector<std::string>& others)
{
    if (name.empty())
        return "имя листа не может быть пустым";
    if (Utf16Length(name) > 31)
        return "имя листа длиннее 31 знака";
    for (char c : name)
        if (c == '[' || c == ']' || c == ':' || c == '*' || c == '?' || c == '/' || c == '\\')
            return "имя листа содержит один из знаков [ ] : * ? / \\";
    if (name.front() == '\'' || name.back() == '\'')
        return "имя листа не может начинаться или заканчиваться апострофом";
    if (SameSheetName(name, "History"))
        return "имя листа «History» зарезервировано";
    // The caller must leave the sheet's own name out of `others`, or it would collide with itself.
    for (const auto& other : others)
        if (SameSheetName(name, other))
            return "лист с именем «" + name + "» уже есть в книге";
    return {};
}

void CheckBookSize(const Workbook& book, const std::string& origin)
{
    std::size_t cells = 0, text = 0;
    // The totals run over the whole book, so several sheets within their own limits can still be
    // refused together.
    for (const auto& sheet : book.Sheets()) {
        cells += sheet->Cells().size();
        text += sheet->TextBytes();
    }
    if (cells > MaxBookCells || text > MaxBookTextBytes)
        throw PackageError(origin + ": в книге больше " + std::to_string(MaxBookCells) + " ячеек или " +
                           std::to_string(MaxBookTextBytes >> 20) + " МиБ текста; файл отвергнут");
}

Worksheet& Workbook::AddSheet(const std::string& name)
{
    std::vector<std::string> names;
    for (const auto& s : m_sheets)
        names.push_back(s->Name());
    if (auto why = CheckSheetName(name, names); !why.empty())
        throw std::invalid_argument(why);
    m_sheets.push_back(std::make_shared<Worksheet>(name));
    return *m_sheets.back();
}

void Workbook::RenameSheet(Worksheet& sheet, const std::string& name)
{
    std::vector<std::string> names;
    // Leaving the sheet itself out, by address, allows a rename that changes only letter case,
    // such as "data" to "Data".
    for (const auto& s : m_sheets)
        if (s.get() != &sheet)
            names.push_back(s->Name());
    if (auto why = CheckSheetName(name, names); !why.empty())
        throw std::invalid_argument(why);
    sheet.SetName(name);
}

} // namespace pelmatic::ooxml
