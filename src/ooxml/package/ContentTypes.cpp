#include "ooxml/package/ContentTypes.h"

#include "ooxml/package/Xml.h"

namespace pelmatic::ooxml {

ContentTypes::ContentTypes()
{
    AddDefault("rels", "application/vnd.openxmlformats-package.relationships+xml");
    AddDefault("xml", "application/xml");
}

void ContentTypes::AddDefault(const std::string& extension, const std::string& contentType)
{
    m_defaults[extension] = contentType;
}

void ContentTypes::AddOverride(const std::string& partName, const std::string& contentType)
{
    m_overrides[partName] = contentType;
}

std::string ContentTypes::Xml() const
{
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">";
    for (const auto& [extension, type] : m_defaults) {
        out += "<Default Extension=\"";
        AppendEscaped(out, extension, true);
        out += "\" ContentType=\"";
        AppendEscaped(out, type, true);
        out += "\"/>";
    }
    for (const auto& [part, type] : m_overrides) {
        out += "<Override PartName=\"/";
        AppendEscaped(out, part, true);
        out += "\" ContentType=\"";
        AppendEscaped(out, type, true);
        out += "\"/>";
    }
    out += "</Types>";
    return out;
}

} // namespace pelmatic::ooxml
