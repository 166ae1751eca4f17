/*
 * Writes a fixed stylesheet and reduces one that was read to a single fact per cell format:
 * whether it shows a date or time. Both directions rest on cell format indices, the positions of
 * the xf elements inside cellXfs. When reading, custom format codes are classified first by
 * scanning their text; each cell format then takes that verdict or, without one, the verdict of
 * its built-in id. Nothing is kept between calls.
 */
#include "ooxml/sheet/Styles.h"

#include "ooxml/package/Xml.h"

#include <cstdlib>
#include <map>

namespace pelmatic::ooxml {

std::string Styles::Xml()
{
    // GeneralXf (0) and DateXf (1) point at the two xf elements of cellXfs by position, so a
    // further format goes after them, with the count attribute raised to match. Format 22 on the
    // second lies in a range IsBuiltInDateFormat accepts, so a written date style reads back as a
    // date.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
           "<fonts count=\"1\"><font><sz val=\"11\"/><color rgb=\"FF000000\"/><name val=\"Calibri\"/><family val=\"2\"/>"
           "</font></fonts>"
           "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
           "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
           "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
           "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
           "<cellXfs count=\"2\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
           "<xf numFmtId=\"22\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/></cellXfs>"
           "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
           "<dxfs count=\"0\"/><tableStyles count=\"0\" defaultTableStyle=\"TableStyleMedium2\" "
           "defaultPivotStyle=\"PivotStyleLight16\"/></styleSheet>";
}

bool Styles::IsBuiltInDateFormat(unsigned id)
{
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
}

bool Styles::IsDateFormatCode(std::string_view code)
{
    // Only the first section (positive numbers) decides; quoted text, escapes and colour or locale
    // brackets are not date parts, but elapsed-time brackets ([h], [mm], [ss]) are.
    bool inQuote = false;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (inQuote) {
            if (c == '"')
                inQuote = false;
            continue;
        }
        switch (c) {
        case '"': inQuote = true; break;
        // Each of these takes the next character with it, so in 0\d the d is literal and the
        // result is false.
        case '\\':
        case '_':
        case '*': ++i; break;
        case ';': return false;
        case '[': {
            const auto end = code.find(']', i);
            if (end == std::string_view::npos)
                return false;
            const auto inside = code.substr(i + 1, end - i - 1);
            if (!inside.empty() && (inside[0] == 'h' || inside[0] == 'H' || inside[0] == 'm' || inside[0] == 'M' ||
                                    inside[0] == 's' || inside[0] == 'S'))
                return true;
            // Landing on the closing bracket lets the loop's own increment step past it: [Red]0
            // goes on at the 0.
            i = end;
            break;
        }
        default: {
            const char l = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
            if (l == 'd' || l == 'm' || l == 'y' || l == 'h' || l == 's')
                return true;
            if (l == 'g' && code.substr(i).size() >= 7) {
                // "General" holds no date part.
                std::string word(code.substr(i, 7));
                for (auto& ch : word)
                    ch = static_cast<char>((ch >= 'A' && ch <= 'Z') ? ch - 'A' + 'a' : ch);
                if (word == "general") {
                    i += 6;
                    break;
                }
            }
            if (l == 'e' && i + 1 < code.size() && (code[i + 1] == '+' || code[i + 1] == '-'))
                ++i; // scientific notation
        }
        }
    }
    return false;
}

std::vector<bool> Styles::ParseDateFormats(const std::string& bytes, const std::string& origin)
{
    pugi::xml_document doc;
    LoadXml(doc, bytes, origin);
    const pugi::xml_node root = doc.document_element();
    std::map<unsigned, bool> custom;
    // A pass of its own, so that custom codes are known before the cell formats, whatever order
    // the two elements come in. A repeated id keeps its last code.
    for (pugi::xml_node child : root.children()) {
        if (LocalName(child.name()) != "numFmts")
            continue;
        for (pugi::xml_node f : child.children())
            if (LocalName(f.name()) == "numFmt")
                custom[f.attribute("numFmtId").as_uint()] = IsDateFormatCode(f.attribute("formatCode").value());
    }
    std::vector<bool> dates;
    for (pugi::xml_node child : root.children()) {
        if (LocalName(child.name()) != "cellXfs")
            continue;
        for (pugi::xml_node xf : child.children()) {
            if (LocalName(xf.name()) != "xf")
                continue;
            // Each xf must push exactly one flag, or later flags would no longer sit at their cell
            // format index. A custom code takes precedence over the built-in ranges; an absent
            // numFmtId reads as 0, which is in none of them.
            const unsigned id = xf.attribute("numFmtId").as_uint();
            auto it = custom.find(id);
            dates.push_back(it != custom.end() ? it->second : IsBuiltInDateFormat(id));
        }
    }
    return dates;
}

} // namespace pelmatic::ooxml
