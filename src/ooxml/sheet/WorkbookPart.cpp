/*
 * Converts between the list of sheets and the workbook XML that names them. Each entry pairs a
 * sheet name with the relationship id of its part, and document order is kept in both directions.
 * Reading also picks up the date system, which stays false unless the file says otherwise.
 */
#include "ooxml/sheet/WorkbookPart.h"

#include "ooxml/package/Xml.h"

namespace pelmatic::ooxml {

std::string WorkbookPart::Xml(const std::vector<SheetEntry>& sheets)
{
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                      "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                      "<workbookPr/><bookViews><workbookView/></bookViews><sheets>";
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        out += "<sheet name=\"";
        AppendEscaped(out, sheets[i].name, true);
        // sheetId comes from the position, while the link to the sheet's part rests on r:id alone.
        out += "\" sheetId=\"" + std::to_string(i + 1) + "\" r:id=\"";
        AppendEscaped(out, sheets[i].relationshipId, true);
        out += "\"/>";
    }
    out += "</sheets></workbook>";
    return out;
}

WorkbookPart::Parsed WorkbookPart::Parse(const std::string& bytes, const std::string& origin)
{
    pugi::xml_document doc;
    LoadXml(doc, bytes, origin);
    Parsed parsed;
    for (pugi::xml_node child : doc.document_element().children()) {
        const auto local = LocalName(child.name());
        if (local == "workbookPr") {
            const std::string_view v = child.attribute("date1904").value();
            parsed.date1904 = v == "1" || v == "true";
        } else if (local == "sheets") {
            for (pugi::xml_node s : child.children()) {
                if (LocalName(s.name()) != "sheet")
                    continue;
                SheetEntry entry;
                entry.name = s.attribute("name").value();
                // Comparing the local name finds the id under whatever prefix the file binds, and
                // does not confuse it with sheetId. If the attribute is absent, the entry is still
                // kept, with an empty id.
                for (pugi::xml_attribute a : s.attributes())
                    if (LocalName(a.name()) == "id")
                        entry.relationshipId = a.value();
                parsed.sheets.push_back(std::move(entry));
            }
        }
    }
    return parsed;
}

} // namespace pelmatic::ooxml
