/*
 * Stateless lookups on part names, namespace bindings and code points; RelativeTarget builds on
 * PartFolder.
 */
#include "ooxml/doc/Xml.h"

#include "ooxml/package/Package.h"

#include <vector>

namespace pelmatic::ooxml::doc {

std::string PartFolder(const std::string& partName)
{
    const auto slash = partName.rfind('/');
    return slash == std::string::npos ? std::string() : partName.substr(0, slash + 1);
}

std::string RelativeTarget(const std::string& sourcePart, const std::string& partName)
{
    const auto folder = PartFolder(sourcePart);
    // From word/document.xml, word/media/a.png gives media/a.png, while customXml/item1.xml lies
    // outside word/ and gives /customXml/item1.xml, counted from the package root.
    if (!folder.empty() && partName.compare(0, folder.size(), folder) == 0)
        return partName.substr(folder.size());
    return "/" + partName;
}

std::string PrefixOf(pugi::xml_node root, const char* uri)
{
    // A default xmlns binding is passed over, as it has no prefix to return.
    for (auto attr : root.attributes()) {
        std::string_view name(attr.name());
        if (name.substr(0, 6) == "xmlns:" && std::string_view(attr.value()) == uri)
            return std::string(name.substr(6));
    }
    return {};
}

bool IsXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

} // namespace pelmatic::ooxml::doc
