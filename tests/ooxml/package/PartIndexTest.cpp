/*
 * Checks that a package's content types and its relationships survive being parsed, edited and
 * written. The XML comes from strings and no archive is opened. The tests that edit a list parse
 * its written XML again and question the second object, so writer and reader are checked against
 * each other.
 */
#include "ooxml/package/ContentTypes.h"
#include "ooxml/package/Package.h"
#include "ooxml/package/Relationships.h"

#include <gtest/gtest.h>

namespace pelmatic::ooxml {
namespace {

// PNG and Document.xml carry capitals here, so a lookup in lower case succeeds only if stored
// names are folded too.
const char* WordTypes =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="PNG" ContentType="image/png"/><Default Extension="xml" ContentType="application/xml"/>)"
    R"(<Override PartName="/word/Document.xml" ContentType="main+xml"/></Types>)";

TEST(ContentTypesRead, LooksUpOverridesThenExtensionsInAnyCase)
{
    const auto types = ContentTypes::Parse(WordTypes, "[Content_Types].xml");
    const struct {
        const char* part;
        const char* type;
    } cases[] = {
        {"word/document.xml", "main+xml"},   {"/WORD/DOCUMENT.XML", "main+xml"},
        {"word/media/image1.png", "image/png"}, {"word/media/IMAGE1.Png", "image/png"},
        {"word/styles.xml", "application/xml"}, {"word/_rels/document.xml.rels", ""}, // no rels default parsed
        {"word/noextension", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(types.TypeOf(c.part), c.type) << c.part;
}

TEST(ContentTypesRead, WritesBackWhatItReadWithAddedOverrides)
{
    auto types = ContentTypes::Parse(WordTypes, "[Content_Types].xml");
    types.AddOverride("/word/header1.xml", "header+xml");
    const auto reread = ContentTypes::Parse(types.Xml(), "again");
    EXPECT_EQ(reread.TypeOf("word/header1.xml"), "header+xml");
    EXPECT_EQ(reread.TypeOf("word/document.xml"), "main+xml");
    EXPECT_EQ(reread.TypeOf("a.png"), "image/png");
    // The override went in with a leading slash; a writer that adds its own would give "//word".
    EXPECT_EQ(types.Xml().find("//word"), std::string::npos);
    EXPECT_THROW(ContentTypes::Parse("<Types", "[Content_Types].xml"), PackageError);
}

TEST(RelationshipsEdit, KeepsExternalTargetsAndReplacesByIdOnPut)
{
    Relationships rels;
    EXPECT_EQ(rels.Add("t/header", "header1.xml"), "rId1");
    EXPECT_EQ(rels.Add("t/hyperlink", "https://example.org/?a=1&b=2", true), "rId2");
    rels.Put({"rId1", "t/header", "header2.xml", false});
    rels.Put({"rId7", "t/image", "media/image1.png", false});
    // The list holds rId1, rId2 and rId7, and the new id is the count plus one: neither the gap
    // rId3 nor rId8.
    EXPECT_EQ(rels.Add("t/footer", "footer1.xml"), "rId4");

    const auto reread = Relationships::Parse(rels.Xml(), "document.xml.rels");
    // Five entries here would mean that Put had added a second rId1.
    ASSERT_EQ(reread.All().size(), 4u);
    EXPECT_EQ(reread.Find("rId1")->target, "header2.xml");
    const auto* link = reread.FirstOfType("t/hyperlink");
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->external);
    // The ampersand has to be escaped on writing and unescaped exactly once on reading.
    EXPECT_EQ(link->target, "https://example.org/?a=1&b=2");
    EXPECT_FALSE(reread.Find("rId7")->external);
}

} // namespace
} // namespace pelmatic::ooxml
