#include "ooxml/doc/ChartPart.h"

#include "ooxml/doc/TextEdit.h"
#include "ooxml/doc/Xml.h"
#include "text/Utf8.h"

namespace pelmatic::ooxml::doc {

namespace {

/// Embeds the chart's workbook as a package part related from the chart, as Word keeps a pasted chart's
/// data, and returns the chart's XML referring to it (c:externalData, placed where the schema orders it:
/// after the chart, its shape and text properties, before the print settings, user shapes and extensions).
std::string WithEmbeddedWorkbook(WordDocument& doc, const std::string& chartPart, const ChartClip& clip)
{
    const std::string& xml = clip.chartXml;
    const auto rootStart = xml.find('<', xml.find("?>") == std::string::npos ? 0 : xml.find("?>"));
    const auto rootNameEnd = xml.find_first_of(" \t\r\n>", rootStart);
    const std::string rootName = xml.substr(rootStart + 1, rootNameEnd - rootStart - 1);
    const auto colon = rootName.find(':');
    const std::string p = colon == std::string::npos ? "" : rootName.substr(0, colon + 1);
    const auto chartEnd = xml.find("</" + p + "chart>");
    const auto rootEnd = xml.rfind("</" + rootName + ">");
    if (chartEnd == std::string::npos || rootEnd == std::string::npos || rootEnd < chartEnd)
        return xml;
    std::size_t insertAt = rootEnd;
    for (const char* later : {"printSettings", "userShapes", "extLst"}) {
        const auto at = xml.find("<" + p + later, chartEnd);
        if (at != std::string::npos && at < insertAt)
            insertAt = at;
    }

    const auto workbook = doc.UniquePartName(PartFolder(doc.MainPart()) + "embeddings/Microsoft_Excel_Worksheet", ".xlsx");
    doc.WriteRaw(workbook, clip.workbookXlsx);
    doc.Types().AddOverride(workbook, contenttype::Workbook);
    const auto relId = doc.Rels(chartPart).Add(reltype::Package, RelativeTarget(chartPart, workbook));
    const std::string rNs = xml.find("xmlns:r=\"", rootStart) < xml.find('>', rootStart)
                                ? ""
                                : " xmlns:r=\"" + std::string(ns::R) + "\"";
    const std::string element = "<" + p + "externalData r:id=\"" + relId + "\"" + rNs + "><" + p +
                                "autoUpdate val=\"0\"/></" + p + "externalData>";
    // The chart's points are copied once, into the part.
    std::string part;
    part.reserve(xml.size() + element.size());
    part.append(xml, 0, insertAt);
    part += element;
    part.append(xml, insertAt, std::string::npos);
    return part;
}

} // namespace

ObjectBuilder AddChart(WordDocument& doc, const std::string& sourcePart, const ChartClip& clip)
{
    // A chart from elsewhere is checked once; one the engine wrote from its own tree is sound already,
    // and a long record's chart would cost a tree of tens of thousands of nodes just to be checked.
    if (!clip.written) {
        pugi::xml_document chart;
        LoadXml(chart, clip.chartXml, "часть chart", pugi::parse_declaration);
        if (LocalName(chart.document_element().name()) != "chartSpace")
            throw PackageError("скопированная диаграмма не является диаграммой DrawingML (c:chartSpace)");
    }

    const auto part = doc.UniquePartName(PartFolder(doc.MainPart()) + "charts/chart", ".xml");
    // The chart is checked once and kept as its bytes: the document never edits it.
    doc.WriteRaw(part, clip.workbookXlsx.empty() ? clip.chartXml : WithEmbeddedWorkbook(doc, part, clip));
    doc.Types().AddOverride(part, contenttype::Chart);
    const auto relId = doc.Rels(sourcePart).Add(reltype::Chart, RelativeTarget(sourcePart, part));
    const auto id = doc.NextDrawingId();
    auto prepared = PrepareText(clip.name);
    for (auto& c : prepared)
        if (c == U'\t' || c == U'\v')
            c = U' ';
    const auto name = text::EncodeUtf8(prepared);
    const auto cx = std::to_string(clip.widthEmu > 0 ? clip.widthEmu : 5486400);
    const auto cy = std::to_string(clip.heightEmu > 0 ? clip.heightEmu : 3200400);

    return [=](pugi::xml_node run, pugi::xml_node before) {
        auto drawing = before ? run.insert_child_before("w:drawing", before) : run.append_child("w:drawing");
        auto inl = drawing.append_child("wp:inline");
        inl.append_attribute("xmlns:wp") = ns::WP;
        for (auto* side : {"distT", "distB", "distL", "distR"})
            inl.append_attribute(side) = "0";
        auto extent = inl.append_child("wp:extent");
        extent.append_attribute("cx") = cx.c_str();
        extent.append_attribute("cy") = cy.c_str();
        auto effect = inl.append_child("wp:effectExtent");
        for (auto* side : {"l", "t", "r", "b"})
            effect.append_attribute(side) = "0";
        auto docPr = inl.append_child("wp:docPr");
        docPr.append_attribute("id") = id;
        docPr.append_attribute("name") = name.c_str();
        inl.append_child("wp:cNvGraphicFramePr");
        auto graphic = inl.append_child("a:graphic");
        graphic.append_attribute("xmlns:a") = ns::A;
        auto data = graphic.append_child("a:graphicData");
        data.append_attribute("uri") = ns::C;
        auto ref = data.append_child("c:chart");
        ref.append_attribute("xmlns:c") = ns::C;
        ref.append_attribute("xmlns:r") = ns::R;
        ref.append_attribute("r:id") = relId.c_str();
    };
}

} // namespace pelmatic::ooxml::doc
