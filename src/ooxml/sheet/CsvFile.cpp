#include "ooxml/sheet/WorkbookFile.h"
#include "text/Utf8.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

namespace pelmatic::ooxml {
namespace {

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
        text::AppendEncoded(out, b < 0x80 ? b : b >= 0xC0 ? 0x0410 + (b - 0xC0) : high[b - 0x80]);
    }
    return out;
}

/// Converts UTF-16 text (Excel's "Unicode text", tab-separated) into UTF-8; a lone surrogate becomes
/// U+FFFD, an odd last byte is dropped.
std::string FromUtf16(std::string_view s, bool bigEndian)
{
    std::u32string code;
    code.reserve(s.size() / 2);
    const auto unit = [&](std::size_t k) {
        const auto a = static_cast<unsigned char>(s[k]), b = static_cast<unsigned char>(s[k + 1]);
        return static_cast<char32_t>(bigEndian ? (a << 8 | b) : (b << 8 | a));
    };
    for (std::size_t k = 0; k + 1 < s.size(); k += 2) {
        char32_t cp = unit(k);
        if (cp >= 0xD800 && cp <= 0xDBFF && k + 3 < s.size() && unit(k + 2) >= 0xDC00 && unit(k + 2) <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (unit(k + 2) - 0xDC00);
            k += 2;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        code.push_back(cp);
    }
    return text::EncodeUtf8(code);
}

/// No delimiter: every line is one cell (a one-column sheet saved where the decimal separator is a comma).
constexpr char NoDelimiter = '\0';

std::string_view Trimmed(std::string_view field)
{
    while (!field.empty() && (field.front() == ' ' || field.front() == '"'))
        field.remove_prefix(1);
    while (!field.empty() && (field.back() == ' ' || field.back() == '"'))
        field.remove_suffix(1);
    return field;
}

bool IsInteger(std::string_view text)
{
    if (!text.empty() && (text.front() == '-' || text.front() == '+'))
        text.remove_prefix(1);
    if (text.empty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

/// Chooses the delimiter from the whole file: ';' (what Excel writes where the decimal separator is a
/// comma) or a tab wherever one stands outside quotes; a comma when a line holds two or more. When no
/// line holds more than one comma the file reads two ways, "227,96" being one number with a decimal
/// comma or the two numbers 227 and 96. It is read as decimal commas when some line shows a fraction
/// ("227,05": a whole number is not written with a leading zero; "-0,5") and none shows two columns
/// ("227.5,1", "1,x": the comma then separates cells); as two columns in the opposite case. A file that
/// shows both, or neither while holding such lines, is refused naming the file and saying how to save it.
char Delimiter(std::string_view text, const std::string& origin)
{
    bool semi = false, tab = false, manyCommas = false;
    bool fraction = false, columns = false, eitherWay = false;
    bool quoted = false;
    std::size_t lineStart = 0, commas = 0, commaAt = 0;
    const auto endLine = [&](std::size_t end) {
        if (commas == 1) {
            const std::string_view left = Trimmed(text.substr(lineStart, commaAt - lineStart));
            const std::string_view right = Trimmed(text.substr(commaAt + 1, end - commaAt - 1));
            const std::size_t digitsEnd = std::min(right.find_first_not_of("0123456789"), right.size());
            const bool digits = digitsEnd > 0 && digitsEnd == right.size();
            // "1,5E-03": a decimal comma before an exponent, as Excel writes small numbers.
            const bool exponent = digitsEnd > 0 && digitsEnd < right.size() && (right[digitsEnd] | 0x20) == 'e' &&
                                  IsInteger(right.substr(digitsEnd + 1));
            if (IsInteger(left) && (digits || exponent)) {
                if (exponent || (right.size() > 1 && right.front() == '0') || left == "-0" || left == "+0")
                    fraction = true;
                else
                    eitherWay = true;
            } else if (!left.empty() && left.find_first_not_of("+-.0123456789eE") == std::string_view::npos) {
                // Column A holds a number only when the comma separates it from the next cell.
                columns = true;
            }
        }
        commas = 0;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            quoted = !quoted;
        } else if (quoted) {
            continue;
        } else if (c == ';') {
            semi = true;
        } else if (c == '\t') {
            tab = true;
        } else if (c == ',') {
            if (++commas == 1)
                commaAt = i;
            else
                manyCommas = true;
        } else if (c == '\n' || c == '\r') {
            endLine(i);
            lineStart = i + 1;
        }
    }
    endLine(text.size());
    if (semi)
        return ';';
    if (tab)
        return '\t';
    if (manyCommas)
        return ',';
    if (fraction != columns)
        return fraction ? NoDelimiter : ',';
    // Lines such as "1,x" or "Ток,A" read the same way in column A either way.
    if (!fraction && !eitherWay)
        return ',';
    throw PackageError(origin +
                       ": не понять, делит ли запятая столбцы или число на целую и дробную часть; сохраните "
                       "файл как CSV с разделителем «точка с запятой» (;)");
}

bool ParseNumber(std::string field, char delimiter, double& value)
{
    while (!field.empty() && field.front() == ' ')
        field.erase(0, 1);
    while (!field.empty() && field.back() == ' ')
        field.pop_back();
    // A percentage written as Excel reads it: a number followed at once by '%', taken as its hundredth.
    bool percent = false;
    if (field.size() > 1 && field.back() == '%') {
        field.pop_back();
        percent = true;
    }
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
    if (ec != std::errc() || p != field.data() + field.size() || !std::isfinite(value))
        return false;
    if (percent)
        value /= 100.0;
    return true;
}

} // namespace

void ReadCsv(const std::string& raw, const std::string& origin, const std::string& sheetName, Workbook& book)
{
    std::string_view input(raw);
    std::string text;
    // Excel's "Unicode text" is UTF-16 with its byte order mark; read as bytes it would be noise.
    if (input.starts_with("\xFF\xFE") || input.starts_with("\xFE\xFF")) {
        text = FromUtf16(input.substr(2), input[0] == '\xFE');
    } else {
        if (input.starts_with("\xEF\xBB\xBF"))
            input.remove_prefix(3);
        text = text::IsValidUtf8(input) ? std::string(input) : FromCp1251(input);
    }
    const char delimiter = Delimiter(text, origin);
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
            } else if (c == delimiter && delimiter != NoDelimiter) {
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
