/*
 * Maps part names to content types through two tables, one keyed by extension and one by part
 * name. Parse and FromXml fill them from XML, the Add methods from code, and both routes normalise
 * keys in the same way. TypeOf consults overrides before defaults, and Xml writes both tables back
 * in sorted key order, so equal contents give equal text.
 */
#include "ooxml/package/ContentTypes.h"

#include "ooxml/package/Xml.h"

#include <algorithm>
#include <cctype>

namespace pelmatic::ooxml {
namespace {

std::string Lower(std::string text)
{
    // The unsigned char parameter matters: passing a negative char to std::tolower is undefined.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string WithoutSlash(const std::string& name)
{
    return !name.empty() && name[0] == '/' ? name.substr(1) : name;
}

} // namespace

ContentTypes::ContentTypes()
{
    AddDefault("rels", "application/vnd.openxmlformats-package.relationships+xml");
    AddDefault("xml", "application/xml");
}

ContentTypes ContentTypes::Parse(const std::string& bytes, const std::string& origin)
{
    pugi::xml_document doc;
    LoadXml(doc, bytes, origin);
    return FromXml(doc.document_element());
}

ContentTypes ContentTypes::FromXml(pugi::xml_node root)
{
    // A parsed part holds what it says and no more: none of the defaults a new package starts with.
    ContentTypes types;
    types.m_defaults.clear();
    for (pugi::xml_node node : root.children()) {
        const auto name = LocalName(node.name());
        if (name == "Default")
            types.AddDefault(node.attribute("Extension").value(), node.attribute("ContentType").value());
        else if (name == "Override")
            types.AddOverride(node.attribute("PartName").value(), node.attribute("ContentType").value());
    }
    return types;
}

void ContentTypes::AddDefault(const std::string& extension, const std::string& contentType)
{
    // Lower-casing here is what lets TypeOf find the extension with a direct lookup. A repeated
    // extension replaces the earlier type.
    m_defaults[Lower(extension)] = contentType;
}

void ContentTypes::AddOverride(const std::string& partName, const std::string& contentType)
{
    // The name keeps its letter case so that Xml can write it back as given.
    m_overrides[WithoutSlash(partName)] = contentType;
}

std::string ContentTypes::TypeOf(const std::string& partName) const
{
    const auto lowered = Lower(WithoutSlash(partName));
    // Keys keep their case, so a map lookup would miss "xl/Workbook.xml" when asked for
    // "/xl/workbook.xml"; the scan compares lower-cased forms instead.
    for (const auto& [name, type] : m_overrides)
        if (Lower(name) == lowered)
            return type;
    // The last dot decides: "word/_rels/document.xml.rels" is looked up as "rels". A name without
    // a dot has no default.
    const auto dot = lowered.rfind('.');
    if (dot != std::string::npos) {
        const auto it = m_defaults.find(lowered.substr(dot + 1));
        if (it != m_defaults.end())
            return it->second;
    }
    return {};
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
        // Puts back the leading slash that AddOverride removed.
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
