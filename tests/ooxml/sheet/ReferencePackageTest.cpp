/*
 * Compares the .xlsx package we write with one LibreOffice saved for the same workbook. Both are
 * reduced to forms that do not depend on the writer's style: sets of part names, content types by
 * part, sets of relationship types, sheet names in order, and cells as a map of normalised values.
 * The helpers read these from a Package, and the main test compares them one after another. A
 * second test checks that the same workbook gives the same bytes each time.
 */
#include "SheetTestSupport.h"

#include "ooxml/package/Package.h"
#include "ooxml/sheet/XlsxFile.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <charconv>
#include <map>
#include <set>

namespace pelmatic::ooxml::testing {
namespace {

/// The workbook the reference package was saved from: LibreOffice opened what we write for it and
/// saved it again as .xlsx (tests/ooxml/data/reference/lo-saved.xlsx).
Workbook ReferenceWorkbook()
{
    // These names and values must stay equal to those in lo-saved.xlsx. A change here needs the
    // reference package saved again, or the comparison of cells or sheet names fails.
    Workbook book;
    auto& s = book.AddSheet("Периодные значения напряжения");
    const double v[] = {0.1, 1.0 / 3, -2.5, 1e-7, 230.25};
    for (std::uint32_t i = 0; i < 5; ++i)
        s.SetNumber(i + 1, 1, v[i]);
    s.SetString(1, 2, "Ток, А");
    s.SetBool(2, 2, true);
    return book;
}

// A part that is not well-formed XML is recorded as a failure, but the empty document is still
// returned, so callers carry on and find no nodes.
pugi::xml_document Parse(const Package& p, const std::string& part)
{
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_string(p.Read(part).c_str())) << part;
    return doc;
}

// Drops a namespace prefix, which each writer may choose for itself: x:Override becomes Override,
// and a name without a colon stays as it is.
std::string Local(const char* name)
{
    const std::string n = name;
    const auto colon = n.find(':');
    return colon == std::string::npos ? n : n.substr(colon + 1);
}

/// Returns the cells of a sheet part as ref -> "type:value", texts resolved, numbers normalised to
/// 15 significant digits (what LibreOffice writes), formulas and styles left out.
std::map<std::string, std::string> Cells(const Package& p, const std::string& part)
{
    std::vector<std::string> strings;
    if (p.Has("xl/sharedStrings.xml")) {
        auto sst = Parse(p, "xl/sharedStrings.xml");
        // A cell refers to a shared string by its position, so one entry is added for each item,
        // even one without text.
        for (pugi::xml_node si : sst.document_element().children())
            strings.push_back(si.child("t").text().get());
    }
    std::map<std::string, std::string> cells;
    auto sheet = Parse(p, part);
    for (pugi::xml_node row : sheet.document_element().child("sheetData").children("row")) {
        for (pugi::xml_node c : row.children("c")) {
            // A cell without a type attribute is a number in this format, so both ways of writing
            // it compare equal.
            const std::string t = c.attribute("t") ? c.attribute("t").value() : "n";
            const std::string v = c.child("v").text().get();
            std::string value;
            if (t == "s") {
                value = "s:" + strings.at(std::stoul(v));
            } else if (t == "n") {
                double d = 0;
                std::from_chars(v.data(), v.data() + v.size(), d);
                char buffer[40];
                // One third becomes 0.333333333333333 whether the file gives 15 digits or 17.
                std::snprintf(buffer, sizeof buffer, "%.15g", d);
                value = std::string("n:") + buffer;
            } else {
                value = t + ":" + v;
            }
            cells[c.attribute("r").value()] = value;
        }
    }
    return cells;
}

// Maps each part to its content type. An Override names one part and wins; a Default applies to
// the remaining parts with its extension. Override names start with a slash, which is cut off to
// match the package's own names. A part with neither is left out of the map, and the caller
// reports it.
std::map<std::string, std::string> ContentTypesOf(const Package& p)
{
    std::map<std::string, std::string> types, defaults;
    auto doc = Parse(p, "[Content_Types].xml");
    for (pugi::xml_node n : doc.document_element().children()) {
        if (Local(n.name()) == "Default")
            defaults[n.attribute("Extension").value()] = n.attribute("ContentType").value();
        else if (Local(n.name()) == "Override")
            types[std::string(n.attribute("PartName").value()).substr(1)] = n.attribute("ContentType").value();
    }
    for (const auto& name : p.PartNames()) {
        if (types.count(name) || name == "[Content_Types].xml")
            continue;
        const auto dot = name.rfind('.');
        if (dot != std::string::npos && defaults.count(name.substr(dot + 1)))
            types[name] = defaults[name.substr(dot + 1)];
    }
    return types;
}

// Keeps only the types, because relationship ids and the order of entries may differ between
// writers without changing the meaning.
std::set<std::string> RelationshipTypes(const Package& p, const std::string& part)
{
    std::set<std::string> types;
    auto doc = Parse(p, part);
    for (pugi::xml_node r : doc.document_element().children())
        types.insert(r.attribute("Type").value());
    return types;
}

TEST(ReferencePackage, PartsMatchWhatLibreOfficeSavesForTheSameWorkbook)
{
    const Package reference = Package::Open(fs::path(PELMATIC_TEST_DATA_DIR) / "reference" / "lo-saved.xlsx");
    const Package ours = WriteXlsx(ReferenceWorkbook());

    // What suites vary is left out: document properties (authors, times), styles and views.
    auto comparable = [](const Package& p) {
        std::set<std::string> names;
        for (const auto& n : p.PartNames())
            if (!n.starts_with("docProps/") && n != "xl/styles.xml")
                names.insert(n);
        return names;
    };
    EXPECT_EQ(comparable(ours), comparable(reference));

    const auto ourTypes = ContentTypesOf(ours), theirTypes = ContentTypesOf(reference);
    for (const auto& name : ours.PartNames()) {
        if (name == "[Content_Types].xml")
            continue;
        ASSERT_TRUE(ourTypes.count(name)) << name << " has no content type";
        if (theirTypes.count(name) && !name.ends_with(".rels"))
            EXPECT_EQ(ourTypes.at(name), theirTypes.at(name)) << name;
    }

    EXPECT_EQ(RelationshipTypes(ours, "xl/_rels/workbook.xml.rels"),
              RelationshipTypes(reference, "xl/_rels/workbook.xml.rels"));
    std::set<std::string> ourRoot = RelationshipTypes(ours, "_rels/.rels"),
                          theirRoot = RelationshipTypes(reference, "_rels/.rels");
    // One direction only: the reference may have further root relationships, but ours must not
    // have a type that it lacks.
    for (const auto& t : ourRoot)
        EXPECT_TRUE(theirRoot.count(t)) << t;

    auto sheetNames = [&](const Package& p) {
        std::vector<std::string> names;
        auto doc = Parse(p, "xl/workbook.xml");
        for (pugi::xml_node s : doc.document_element().child("sheets").children("sheet"))
            names.push_back(s.attribute("name").value());
        return names;
    };
    EXPECT_EQ(sheetNames(ours), sheetNames(reference));
    EXPECT_EQ(Cells(ours, "xl/worksheets/sheet1.xml"), Cells(reference, "xl/worksheets/sheet1.xml"));
}

TEST(ReferencePackage, OurOutputIsReproducibleByteForByte)
{
    // Each side builds its own workbook and package, so a random id or an order that varies
    // between runs of the writer would make the bytes differ.
    EXPECT_EQ(WriteXlsx(ReferenceWorkbook()).SaveToBytes(), WriteXlsx(ReferenceWorkbook()).SaveToBytes());
}

} // namespace
} // namespace pelmatic::ooxml::testing
