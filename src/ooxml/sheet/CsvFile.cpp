#include "ooxml/sheet/WorkbookFile.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace pelmatic::ooxml {
namespace {

bool ValidUtf8(std::string_view s)
{
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        const int extra = b < 0x80 ? 0 : (b >> 5) == 0x6 ? 1 : (b >> 4) == 0xE ? 2 : (b >> 3) == 0x1E ? 3 : -1;
        if (extra < 0 || i + static_cast<std::size_t>(extra) >= s.size() + (extra == 0 ? 1 : 0))
            return false;
        for (int k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}

/// Converts Windows-1251 text (what Russian Excel writes as CSV) into UTF-8.
std::string FromCp1251(std::string_view s)
{
    static const char16_t high[64] = {
        0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
        0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0xFFFD, 0x2122,
        0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
        0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
        0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};
    std::string out;
    out.reserve(s.size() * 2);
    for (char ch : s) {
        const auto b = static_cast<unsigned char>(ch);
        char32_t cp = b < 0x80 ? b : b >= 0xC0 ? 0x0410 + (b - 0xC0) : high[b - 0x80];
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

/// Chooses ';' (what Excel uses where the decimal separator is a comma), '\t' or ','.
char Delimiter(std::string_view text)
{
    const auto lineEnd = text.find('\n');
    const std::string_view first = text.substr(0, lineEnd);
    std::size_t semi = 0, comma = 0, tab = 0;
    bool quoted = false;
    for (char c : first) {
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && c == ';')
            ++semi;
        else if (!quoted && c == ',')
            ++comma;
        else if (!quoted && c == '\t')
            ++tab;
    }
    if (tab > semi && tab > comma)
        return '\t';
    return semi > 0 && semi >= comma ? ';' : ',';
}

bool ParseNumber(std::string field, char delimiter, double& value)
{
    while (!field.empty() && field.front() == ' ')
        field.erase(0, 1);
    while (!field.empty() && field.back() == ' ')
        field.pop_back();
    if (field.empty())
        return false;
    if (delimiter != ',') {
        const auto comma = field.find(',');
        if (comma != std::string::npos && field.find('.') == std::string::npos &&
            field.find(',', comma + 1) == std::string::npos)
            field[comma] = '.';
    }
    const char* b = field.data();
    if (*b == '+')
        ++b;
    auto [p, ec] = std::from_chars(b, field.data() + field.size(), value);
    return ec == std::errc() && p == field.data() + field.size() && std::isfinite(value);
}

} // namespace

void ReadCsv(const std::string& raw, const std::string& origin, const std::string& sheetName, Workbook& book)
{
    std::string_view input(raw);
    if (input.starts_with("\xEF\xBB\xBF"))
        input.remove_prefix(3);
    const std::string text = ValidUtf8(input) ? std::string(input) : FromCp1251(input);
    const char delimiter = Delimiter(text);
    book.Sheets().push_back(std::make_shared<Worksheet>(sheetName));
    Worksheet& sheet = *book.Sheets().back();
    std::uint32_t row = 1, column = 1;
    std::string field;
    bool quoted = false, any = false;
    auto flush = [&] {
        if (column > Worksheet::MaxColumns)
            throw PackageError(origin + ": столбцов больше, чем " + std::to_string(Worksheet::MaxColumns));
        double number = 0;
        if (ParseNumber(field, delimiter, number))
            sheet.Load(row, column, CellKind::Number, number);
        else if (!field.empty())
            sheet.Load(row, column, CellKind::String, 0, field);
        field.clear();
    };
    try {
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            any = true;
            if (quoted) {
                if (c == '"') {
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        field += '"';
                        ++i;
                    } else {
                        quoted = false;
                    }
                } else {
                    field += c;
                }
            } else if (c == '"' && field.empty()) {
                quoted = true;
            } else if (c == delimiter) {
                flush();
                ++column;
            } else if (c == '\n' || c == '\r') {
                flush();
                if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                    ++i;
                column = 1;
                any = false;
                if (i + 1 < text.size() && ++row > Worksheet::MaxRows)
                    throw PackageError(origin + ": строк больше, чем " + std::to_string(Worksheet::MaxRows) +
                                       "; файл отвергнут");
            } else {
                field += c;
            }
        }
        if (any)
            flush();
    } catch (const std::length_error&) {
        throw PackageError(origin + ": ячеек больше, чем " + std::to_string(Worksheet::MaxCells) + "; файл отвергнут");
    }
    sheet.FinishLoading();
}

} // namespace pelmatic::ooxml
