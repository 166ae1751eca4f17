/*
 * Holds the content type table of a package: defaults by extension and overrides by part name.
 * Parse and Serialize convert between the XML and two maps, and TypeOf lets an override win over a
 * default. Names are stored without their leading slash, which Serialize puts back, while
 * extensions are stored in lower case.
 */
#include "ooxml/doc/ContentTypes.h"

#include "ooxml/doc/Xml.h"

#include <algorithm>
#include <cctype>

namespace pelmatic::ooxml::doc {
namespace {

std::string Lower(std::string text)
{
    // Taking the character as unsigned matters: std::tolower is undefined for negative values
    // other than EOF.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string WithoutSlash(const std::string& name)
{
    return !name.empty() && name[0] == '/' ? name.substr(1) : name;
}

} // namespace

ContentTypes ContentTypes::Parse(const std::string& bytes)
{
    ContentTypes types;
    pugi::xml_document xml;
    ParseXml(xml, bytes, "[Content_Types].xml");
    for (auto node : xml.document_element().children()) {
        const auto name = LocalName(node.name());
        // Elements are matched by local name, so a prefixed table reads the same; when an entry is
        // repeated, the last one wins.
        if (name == "Default")
            types.m_defaults[Lower(node.attribute("Extension").value())] = node.attribute("ContentType").value();
        else if (name == "Override")
            types.m_overrides[WithoutSlash(node.attribute("PartName").value())] =
                node.attribute("ContentType").value();
    }
    return types;
}

std::string ContentTypes::TypeOf(const std::string& partName) const
{
    // Part names compare without regard to ASCII case.
    const auto lowered = Lower(WithoutSlash(partName));
    // Overrides keep the case they were given, so both sides are lowered and the map is scanned
    // rather than looked up.
    for (const auto& [name, type] : m_overrides)
        if (Lower(name) == lowered)
            return type;
    // Without an override, "/word/media/Image1.PNG" is looked up as "png". A name with neither
    // entry gives an empty string.
    const auto dot = lowered.rfind('.');
    if (dot != std::string::npos) {
        auto it = m_defaults.find(lowered.substr(dot + 1));
        if (it != m_defaults.end())
            return it->second;
    }
    return {};
}

void ContentTypes::AddDefault(const std::string& extension, const std::string& type)
{
    // Keeps an existing default, since changing it would retype the parts that rely on it;
    // SetOverride, by contrast, replaces.
    m_defaults.emplace(Lower(extension), type);
}

void ContentTypes::SetOverride(const std::string& partName, const std::string& type)
{
    m_overrides[WithoutSlash(partName)] = type;
}

std::string ContentTypes::Serialize() const
{
    pugi::xml_document xml;
    auto root = xml.append_child("Types");
    root.append_attribute("xmlns") = ns::ContentTypes;
    // Both maps iterate in sorted order, so equal tables give the same element order.
    for (const auto& [ext, type] : m_defaults) {
        auto node = root.append_child("Default");
        node.append_attribute("Extension") = ext.c_str();
        node.append_attribute("ContentType") = type.c_str();
    }
    for (const auto& [name, type] : m_overrides) {
        auto node = root.append_child("Override");
        node.append_attribute("PartName") = ("/" + name).c_str();
        node.append_attribute("ContentType") = type.c_str();
    }
    return SerializeXml(xml);
}

} // namespace pelmatic::ooxml::doc
