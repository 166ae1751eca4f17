/*
 * Carries the lists and styles of one Word document into another by editing the XML of the
 * target's parts in place. MergeNumbering has to run first: it copies the list definitions under
 * new ids and returns the old-to-new map, which MergeStyles needs so that copied styles point at
 * the copied lists. Both reach their parts through the relationships of the main part. Before
 * elements are copied under an existing root, the namespace declarations are merged into it,
 * because a copied element keeps its prefixes but not the declarations they rely on.
 */
#include "ooxml/doc/PartMerge.h"

#include "ooxml/doc/Xml.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>

namespace pelmatic::ooxml::doc {
namespace {

constexpr const char* EmptyNumberingXml =
    "<w:numbering xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"/>";

/// Returns the target's part of `type`, creating it from `initial` when the target has none.
std::string EnsurePart(WordDocument& target, const char* relType, const char* contentType, const std::string& stem,
                       const std::string& initial)
{
    auto part = target.RelatedPart(target.MainPart(), relType);
    if (!part.empty() && target.HasPart(part))
        return part;
    part = target.UniquePartName(PartFolder(target.MainPart()) + stem, ".xml");
    target.CreateXml(part, initial, contentType);
    // Later lookups go from the main part through its relationships, so the new part can't be
    // found until this entry exists.
    target.Rels(target.MainPart()).Add(relType, RelativeTarget(target.MainPart(), part));
    return part;
}

long MaxId(pugi::xml_node root, const char* element, const char* attribute)
{
    // Starting at -1 makes the first free id 0 when there are no such elements. With ids 0 and 3
    // the result is 3, so the caller continues at 4.
    long max = -1;
    for (auto node : root.children(element))
        max = std::max(max, std::strtol(node.attribute(attribute).value(), nullptr, 10));
    return max;
}

} // namespace

void MergeNamespaces(pugi::xml_node from, pugi::xml_node to)
{
    // The colon in the test leaves out a default namespace (plain xmlns). A prefix that `to`
    // already declares keeps its own URI.
    for (auto attr : from.attributes()) {
        const std::string_view name(attr.name());
        if (name.substr(0, 6) == "xmlns:" && !to.attribute(attr.name()))
            to.append_attribute(attr.name()) = attr.value();
    }
    const auto ignorable = from.attribute("mc:Ignorable");
    if (!ignorable)
        return;
    std::set<std::string> have;
    std::istringstream existing(to.attribute("mc:Ignorable").value());
    std::string token, merged = to.attribute("mc:Ignorable").value();
    while (existing >> token)
        have.insert(token);
    std::istringstream added(ignorable.value());
    // mc:Ignorable may name declared prefixes only, so this must follow the loop that copies the
    // declarations. With "w14" present and "w14 w15" added, the result is "w14 w15".
    while (added >> token)
        if (have.insert(token).second && to.attribute(("xmlns:" + token).c_str()))
            merged += (merged.empty() ? "" : " ") + token;
    if (!to.attribute("mc:Ignorable"))
        to.append_attribute("mc:Ignorable");
    to.attribute("mc:Ignorable") = merged.c_str();
}

void RemapNumbering(pugi::xml_node node, const NumberingMap& numbering)
{
    // Each value is looked up once, so with 1 mapped to 2 and 2 to 3, a 1 ends as 2. A second call
    // on the same nodes would move it on to 3. Values not in the map stay as they are.
    for (auto hit : node.select_nodes(".//w:numId")) {
        auto val = hit.node().attribute("w:val");
        auto it = numbering.find(val.value());
        if (it != numbering.end())
            val = it->second.c_str();
    }
}

NumberingMap MergeNumbering(WordDocument& target, WordDocument& source)
{
    NumberingMap map;
    const auto sourcePart = source.RelatedPart(source.MainPart(), reltype::Numbering);
    if (sourcePart.empty() || !source.HasPart(sourcePart))
        return map;
    auto from = source.Xml(sourcePart).document_element();
    const auto targetPart = EnsurePart(target, reltype::Numbering, contenttype::Numbering, "numbering", EmptyNumberingXml);
    auto to = target.Xml(targetPart).document_element();
    MergeNamespaces(from, to);

    long nextAbstract = MaxId(to, "w:abstractNum", "w:abstractNumId") + 1;
    long nextNum = MaxId(to, "w:num", "w:numId") + 1;
    nextNum = std::max(nextNum, 1L); // 0 means "no list"
    std::map<std::string, std::string> abstractMap;

    // The schema wants abstract definitions before the w:num elements and w:numIdMacAtCleanup
    // last. Both anchors are taken before anything is copied, and inserting before a fixed anchor
    // keeps the source order.
    pugi::xml_node firstNum = to.child("w:num");
    pugi::xml_node cleanup = to.child("w:numIdMacAtCleanup");
    for (auto abstract : from.children("w:abstractNum")) {
        auto copy = firstNum ? to.insert_copy_before(abstract, firstNum)
                             : cleanup ? to.insert_copy_before(abstract, cleanup) : to.append_copy(abstract);
        const auto id = std::to_string(nextAbstract++);
        abstractMap[abstract.attribute("w:abstractNumId").value()] = id;
        copy.attribute("w:abstractNumId") = id.c_str();
        // Word tells lists apart by nsid: give the copy its own.
        if (auto nsid = copy.child("w:nsid")) {
            char text[16];
            // nextAbstract has already moved on here: a copy with id 3 gets 5E000004.
            std::snprintf(text, sizeof text, "%08lX", 0x5E000000L + nextAbstract);
            nsid.attribute("w:val") = text;
        }
    }
    for (auto num : from.children("w:num")) {
        auto copy = cleanup ? to.insert_copy_before(num, cleanup) : to.append_copy(num);
        const auto id = std::to_string(nextNum++);
        map[num.attribute("w:numId").value()] = id;
        copy.attribute("w:numId") = id.c_str();
        // The copied instance still names the source's abstract id, so it is redirected to the id
        // that definition got above. This is why the abstract definitions are copied first.
        auto ref = copy.child("w:abstractNumId").attribute("w:val");
        auto it = abstractMap.find(ref.value());
        if (it != abstractMap.end())
            ref = it->second.c_str();
    }
    return map;
}

void MergeStyles(WordDocument& target, WordDocument& source, const NumberingMap& numbering)
{
    const auto sourcePart = source.RelatedPart(source.MainPart(), reltype::Styles);
    if (sourcePart.empty() || !source.HasPart(sourcePart))
        return;
    auto from = source.Xml(sourcePart).document_element();
    const auto targetPart = target.RelatedPart(target.MainPart(), reltype::Styles);
    if (targetPart.empty() || !target.HasPart(targetPart)) {
        // With no styles in the target, the source part is taken whole, document defaults
        // included. In the other case below, just the w:style elements are added.
        const auto part = EnsurePart(target, reltype::Styles, contenttype::Styles, "styles",
                                     SaveXml(source.Xml(sourcePart), DeclarationEnd::CrLf));
        RemapNumbering(target.Xml(part).document_element(), numbering);
        return;
    }
    auto to = target.Xml(targetPart).document_element();
    MergeNamespaces(from, to);
    std::set<std::string> have;
    for (auto style : to.children("w:style"))
        have.insert(style.attribute("w:styleId").value());
    for (auto style : from.children("w:style")) {
        if (have.count(style.attribute("w:styleId").value()))
            continue;
        // The renumbering is limited to the new copy. The target's own styles already use the
        // target's list ids, and mapping those would attach them to other lists.
        RemapNumbering(to.append_copy(style), numbering);
    }
}

} // namespace pelmatic::ooxml::doc
