/*
 * Reads the charts out of a worksheet's drawing XML. The parser walks the anchors directly under
 * the root element, looks inside an anchor for a graphic frame with a chart reference, and works
 * out the frame's size in EMU from the anchor. The small helpers above it search by local tag name
 * and yield a null node when nothing matches; pugixml lets that null be read on as empty text or
 * zero, so absent elements need no separate checks.
 */
#include "ooxml/sheet/Drawing.h"

#include "ooxml/package/Xml.h"

#include <algorithm>

namespace pelmatic::ooxml {
namespace {

// Default column width and row height of a sheet, used to size an anchor given in cells.
constexpr std::int64_t ColumnEmu = 609600;
// 609600 EMU is two thirds of an inch and 190500 EMU is 15 points, at 914400 EMU to the inch.
constexpr std::int64_t RowEmu = 190500;

pugi::xml_node Child(pugi::xml_node parent, std::string_view local)
{
    for (pugi::xml_node c : parent.children())
        if (LocalName(c.name()) == local)
            return c;
    return {};
}

// A missing element or one without digits counts as 0, because pugixml converts empty text to 0.
std::int64_t Number(pugi::xml_node marker, std::string_view local)
{
    return Child(marker, local).text().as_llong();
}

// Searches depth first in document order and does not test the starting node itself.
pugi::xml_node FindDescendant(pugi::xml_node node, std::string_view local)
{
    for (pugi::xml_node c : node.children()) {
        if (LocalName(c.name()) == local)
            return c;
        if (pugi::xml_node found = FindDescendant(c, local))
            return found;
    }
    return {};
}

} // namespace

std::vector<Drawing::ChartFrame> Drawing::ParseCharts(const std::string& bytes, const std::string& origin)
{
    pugi::xml_document doc;
    LoadXml(doc, bytes, origin);
    std::vector<ChartFrame> frames;
    for (pugi::xml_node anchor : doc.document_element().children()) {
        const auto kind = LocalName(anchor.name());
        if (kind != "twoCellAnchor" && kind != "oneCellAnchor" && kind != "absoluteAnchor")
            continue;
        pugi::xml_node frame = Child(anchor, "graphicFrame");
        if (!frame)
            continue;
        pugi::xml_node chart = FindDescendant(frame, "chart");
        if (!chart)
            continue;
        ChartFrame f;
        for (pugi::xml_attribute a : chart.attributes())
            if (LocalName(a.name()) == "id")
                f.chartRelationshipId = a.value();
        if (pugi::xml_node nv = FindDescendant(frame, "cNvPr"))
            f.name = nv.attribute("name").value();
        if (kind == "twoCellAnchor") {
            pugi::xml_node from = Child(anchor, "from"), to = Child(anchor, "to");
            // Whole cells are converted with the default sizes, then the offsets inside the end
            // cells are applied: from column 1 to column 9 with zero offsets gives 8 * 609600 =
            // 4876800 EMU.
            f.widthEmu = (Number(to, "col") - Number(from, "col")) * ColumnEmu + Number(to, "colOff") -
                         Number(from, "colOff");
            f.heightEmu = (Number(to, "row") - Number(from, "row")) * RowEmu + Number(to, "rowOff") -
                          Number(from, "rowOff");
        } else if (pugi::xml_node ext = Child(anchor, "ext")) {
            // Anchors other than the two-cell kind state their size outright; without an ext
            // element both sizes stay 0 and take the fallback below.
            f.widthEmu = ext.attribute("cx").as_llong();
            f.heightEmu = ext.attribute("cy").as_llong();
        }
        // Keep a drawable size when the anchor is degenerate.
        if (f.widthEmu <= 0 || f.widthEmu > 50000000)
            f.widthEmu = 5486400;
        if (f.heightEmu <= 0 || f.heightEmu > 50000000)
            f.heightEmu = 3200400;
        // A frame without a relationship id cannot be tied to its chart part, so it is dropped.
        if (!f.chartRelationshipId.empty())
            frames.push_back(std::move(f));
    }
    return frames;
}

} // namespace pelmatic::ooxml
