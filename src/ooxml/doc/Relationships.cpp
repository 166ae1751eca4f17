/*
 * Reads, edits and writes the relationships that link one package part to others. Parse turns the
 * XML into a list in file order, the lookups scan that list from the front, and Serialize writes
 * it back in the same order. Add and Put change the list in memory, so a change reaches the XML
 * once Serialize is called.
 */
#include "ooxml/doc/Relationships.h"

#include "ooxml/doc/Xml.h"

#include <set>

namespace pelmatic::ooxml::doc {

Relationships Relationships::Parse(const std::string& bytes, const std::string& partName)
{
    Relationships rels;
    if (bytes.empty())
        return rels;
    pugi::xml_document xml;
    ParseXml(xml, bytes, partName);
    // Elements are matched by local name, so a file that puts a prefix on Relationship is read
    // too.
    for (auto node : xml.document_element().children()) {
        if (LocalName(node.name()) != "Relationship")
            continue;
        rels.m_items.push_back({node.attribute("Id").value(), node.attribute("Type").value(),
                                node.attribute("Target").value(),
                                std::string_view(node.attribute("TargetMode").value()) == "External"});
    }
    return rels;
}

// The pointer goes into the vector: a later Add or Put may move the items and leave it dangling.
const Relationships::Relationship* Relationships::Find(const std::string& id) const
{
    for (const auto& rel : m_items)
        if (rel.id == id)
            return &rel;
    return nullptr;
}

const Relationships::Relationship* Relationships::FindType(const std::string& type) const
{
    for (const auto& rel : m_items)
        if (rel.type == type)
            return &rel;
    return nullptr;
}

std::string Relationships::Add(const std::string& type, const std::string& target, bool external)
{
    std::set<std::string> used;
    for (const auto& rel : m_items)
        used.insert(rel.id);
    // Starts at the item count plus one and skips ids in use: with rId1 and rId3 present, it tries
    // rId3, then takes rId4.
    unsigned n = static_cast<unsigned>(m_items.size()) + 1;
    while (used.count("rId" + std::to_string(n)))
        ++n;
    m_items.push_back({"rId" + std::to_string(n), type, target, external});
    return m_items.back().id;
}

void Relationships::Put(Relationship relationship)
{
    for (auto& rel : m_items)
        if (rel.id == relationship.id) {
            // The replaced entry keeps its place in the list, so its order among relationships of
            // the same type doesn't change.
            rel = std::move(relationship);
            return;
        }
    m_items.push_back(std::move(relationship));
}

std::string Relationships::Serialize() const
{
    pugi::xml_document xml;
    auto root = xml.append_child("Relationships");
    root.append_attribute("xmlns") = ns::PackageRels;
    for (const auto& rel : m_items) {
        auto node = root.append_child("Relationship");
        node.append_attribute("Id") = rel.id.c_str();
        node.append_attribute("Type") = rel.type.c_str();
        node.append_attribute("Target") = rel.target.c_str();
        // Internal is the default mode in the format, and Parse reads a missing TargetMode as not
        // external.
        if (rel.external)
            node.append_attribute("TargetMode") = "External";
    }
    return SerializeXml(xml);
}

} // namespace pelmatic::ooxml::doc
