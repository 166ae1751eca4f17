/*
 * Keeps the links of one package part in an ordered vector and moves them to and from XML. Parse
 * relies on LoadXml for the size, DOCTYPE, depth and syntax checks and hands the root to FromXml;
 * Xml writes the vector back in the same order. Add and Put change that vector, so a pointer from
 * Find or FirstOfType should be used before the next change. PartFor and Resolve are string work
 * on part names and touch no stored state.
 */
#include "ooxml/package/Relationships.h"

#include "ooxml/package/Xml.h"

namespace pelmatic::ooxml {

std::string Relationships::Add(const std::string& type, const std::string& target, bool external)
{
    std::string id;
    // Starting past the item count avoids trying ids that are likely taken, and a gap is not
    // refilled: with rId1 and rId3 stored, n starts at 3, finds it used and gives rId4.
    for (std::size_t n = m_items.size() + 1;; ++n) {
        id = "rId" + std::to_string(n);
        if (!Find(id))
            break;
    }
    m_items.push_back({id, type, target, external});
    return id;
}

void Relationships::Put(Relationship relationship)
{
    for (auto& r : m_items)
        if (r.id == relationship.id) {
            // Replaced in place, so the relationship keeps its position in All and Xml.
            r = std::move(relationship);
            return;
        }
    m_items.push_back(std::move(relationship));
}

const Relationship* Relationships::Find(const std::string& id) const
{
    for (const auto& r : m_items)
        if (r.id == id)
            return &r;
    return nullptr;
}

const Relationship* Relationships::FirstOfType(const std::string& type) const
{
    for (const auto& r : m_items)
        if (r.type == type)
            return &r;
    return nullptr;
}

std::string Relationships::Xml() const
{
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    for (const auto& r : m_items) {
        out += "<Relationship Id=\"";
        AppendEscaped(out, r.id, true);
        out += "\" Type=\"";
        AppendEscaped(out, r.type, true);
        out += "\" Target=\"";
        AppendEscaped(out, r.target, true);
        out += r.external ? "\" TargetMode=\"External\"/>" : "\"/>";
    }
    out += "</Relationships>";
    return out;
}

Relationships Relationships::Parse(const std::string& bytes, const std::string& origin)
{
    pugi::xml_document doc;
    LoadXml(doc, bytes, origin);
    return FromXml(doc.document_element());
}

Relationships Relationships::FromXml(pugi::xml_node root)
{
    Relationships rels;
    for (pugi::xml_node n : root.children()) {
        if (LocalName(n.name()) != "Relationship")
            continue;
        Relationship r;
        // pugixml reads a missing attribute as an empty string, so an incomplete element is kept
        // with empty fields.
        r.id = n.attribute("Id").value();
        r.type = n.attribute("Type").value();
        r.target = n.attribute("Target").value();
        r.external = std::string_view(n.attribute("TargetMode").value()) == "External";
        // Appended directly rather than through Put, so a repeated id is stored twice and Find
        // returns the first.
        rels.m_items.push_back(std::move(r));
    }
    return rels;
}

std::string Relationships::PartFor(const std::string& partName)
{
    const auto slash = partName.rfind('/');
    // An empty part name gives "_rels/.rels", the relationships of the package itself.
    if (slash == std::string::npos)
        return "_rels/" + partName + ".rels";
    return partName.substr(0, slash) + "/_rels/" + partName.substr(slash + 1) + ".rels";
}

std::string Relationships::Resolve(const std::string& sourcePart, const std::string& target)
{
    std::vector<std::string> segments;
    std::string path;
    if (!target.empty() && target[0] == '/') {
        path = target.substr(1);
    } else {
        const auto slash = sourcePart.rfind('/');
        path = (slash == std::string::npos ? std::string() : sourcePart.substr(0, slash + 1)) + target;
    }
    std::size_t start = 0;
    while (start <= path.size()) {
        auto end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string seg = path.substr(start, end - start);
        if (seg == "..") {
            // A ".." with nothing left to remove is ignored. From "xl/worksheets/sheet1.xml", the
            // target "../drawings/drawing1.xml" drops "worksheets" and gives
            // "xl/drawings/drawing1.xml".
            if (!segments.empty())
                segments.pop_back();
        } else if (!seg.empty() && seg != ".") {
            segments.push_back(seg);
        }
        start = end + 1;
    }
    std::string out;
    for (const auto& s : segments) {
        if (!out.empty())
            out += '/';
        out += s;
    }
    return out;
}

} // namespace pelmatic::ooxml
