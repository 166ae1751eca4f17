#include "ooxml/package/Xml.h"

#include <cstdio>
#include <sstream>

namespace pelmatic::ooxml {

bool HasDoctype(std::string_view bytes)
{
    return bytes.find("<!DOCTYPE") != std::string_view::npos || bytes.find("<!ENTITY") != std::string_view::npos;
}

void LoadXml(pugi::xml_document& doc, const std::string& bytes, const std::string& origin)
{
    if (bytes.size() > MaxTreePartBytes)
        throw PackageError(origin + ": часть больше " + std::to_string(MaxTreePartBytes >> 20) +
                           " МиБ, файл отвергнут");
    if (HasDoctype(bytes))
        throw PackageError(origin + ": XML с объявлением DOCTYPE не принимается");
    const auto result = doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_ws_pcdata_single,
                                        pugi::encoding_utf8);
    if (!result)
        throw PackageError(origin + ": неверный XML (" + result.description() + ", позиция " +
                           std::to_string(result.offset) + ")");
}

std::string SaveXml(const pugi::xml_document& doc)
{
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n" + out.str();
}

void AppendEscaped(std::string& out, std::string_view text, bool attribute)
{
    for (const char ch : text) {
        const auto u = static_cast<unsigned char>(ch);
        switch (ch) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"':
            if (attribute)
                out += "&quot;";
            else
                out += ch;
            break;
        case '\t':
        case '\n':
        case '\r':
            if (attribute) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "&#x%X;", u);
                out += buf;
            } else {
                out += ch;
            }
            break;
        default:
            if (u < 0x20) {
                char buf[10];
                std::snprintf(buf, sizeof buf, "_x%04X_", u);
                out += buf;
            } else {
                out += ch;
            }
        }
    }
}

} // namespace pelmatic::ooxml
