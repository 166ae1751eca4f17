// The "Word.Application" server through its dispatch interface: opening templates, showing,
// closing, arguments as the jobs pass them, and the protocol's whole call sequence.
#include "DocFixtures.h"
#include "ProtocolSequence.h"

#include "ooxml/doc/WordObjects.h"
#include "ooxml/doc/Xml.h"
#include "office/MemberTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>

namespace pelmatic::ooxml::doc::test {
namespace {

using office::InvokeKind;
using office::Variant;
namespace word = office::word;

// The order of the members matters: each is initialised from the one before it, from folder to
// output to session to application. Destruction runs the other way, so the folder is removed after
// everything that writes into it is released.
struct Server {
    TempDir dir;
    std::shared_ptr<FolderOutput> output = std::make_shared<FolderOutput>(dir.path());
    std::shared_ptr<Session> session = std::make_shared<Session>(Session{output, {}});
    std::shared_ptr<office::Dispatch> app = CreateWordApplication(session);

    // Opens a document from a template with the arguments given by reference, hidden unless asked
    // otherwise. The result may be null, so callers that go on to use it should check it or rely
    // on the call throwing.
    std::shared_ptr<office::Dispatch> Add(const std::string& path, Variant visible = Variant::Bool(false))
    {
        auto documents = Get(*app, word::ApplicationDocuments);
        Variant t = Variant::String(path), no = Variant::Bool(false), missing = Variant::Missing();
        std::vector<Variant> args{Variant::Ref(t), Variant::Ref(no), Variant::Ref(missing), Variant::Ref(visible)};
        return documents->Invoke(word::DocumentsAdd, InvokeKind::Method, args).objectOrNull();
    }
};

std::string Report()
{
    return std::string(PELMATIC_TEMPLATES_DIR) + "/report.doc";
}

// Covers the life of one document from opening to repeated showing. The template's bytes are read
// before and after, so any write to the source file would show.
TEST(WordServer, AddOpensATemplateByAPathWithCyrillicAndSpaces)
{
    Server server;
    // Folder and file names both mix Cyrillic letters with spaces, so the path has to survive its
    // trip through a string argument unchanged.
    const auto folder = server.dir / "Программа Pelmatic/шаблоны отчёта";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(Report(), folder / "отчёт 1.doc");
    auto bytes = [](const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    };
    const auto before = bytes(folder / "отчёт 1.doc");
    auto document = server.Add((folder / "отчёт 1.doc").string());
    ASSERT_TRUE(document);
    auto window = Get(*document, word::DocumentActiveWindow);
    auto selection = Get(*window, word::WindowSelection);
    Call(*selection, word::SelectionText, InvokeKind::PropertyPut, {Variant::String("правка")});
    Call(*window, word::WindowVisible, InvokeKind::PropertyPut, {Variant::Bool(true)});
    ASSERT_EQ(server.output->published.size(), 1u);
    auto written = WordDocument::Open(server.output->published[0]);
    // A placeholder from the template and the typed text must both be in the file: the first shows
    // that the content was carried over, the second that the edit was.
    EXPECT_NE(AllText(written->Body()).find("{{:OMRA_DEV_TYPE}}"), std::string::npos);
    EXPECT_NE(AllText(written->Body()).find("правка"), std::string::npos);
    // The template itself is untouched, and showing again without changes writes nothing new.
    EXPECT_EQ(bytes(folder / "отчёт 1.doc"), before);
    Call(*window, word::WindowVisible, InvokeKind::PropertyPut, {Variant::Bool(true)});
    EXPECT_EQ(server.output->published.size(), 1u);
    // A change after showing is written again, to a new file: nothing is overwritten.
    Call(*selection, word::SelectionText, InvokeKind::PropertyPut, {Variant::String("ещё")});
    Call(*window, word::WindowVisible, InvokeKind::PropertyPut, {Variant::Bool(true)});
    ASSERT_EQ(server.output->published.size(), 2u);
    // Comparing the two paths shows that the second write chose a new name in the same folder.
    EXPECT_NE(server.output->published[0], server.output->published[1]);
}

// Refusals have to arrive as AutomationError with a usable description or code, not as another
// exception or a null result. FAIL after each call catches the case where nothing is thrown.
TEST(WordServer, RejectedCallsAreAutomationErrorsThatSayWhy)
{
    Server server;
    // The name lies inside the fresh temporary folder, so the file is sure not to exist.
    const auto missing = (server.dir / "нет такого.doc").string();
    try {
        server.Add(missing);
        FAIL() << "a missing template was accepted";
    } catch (const office::AutomationError& e) {
        EXPECT_NE(e.description().find(missing), std::string::npos) << e.description();
        // A failure inside a known member carries the general exception code, while an unknown
        // member further down has a code of its own; a caller can tell the two apart.
        EXPECT_EQ(e.code(), office::DispException);
    }
    // A file that is not a document names the file too.
    const auto junk = server.dir / "junk.doc";
    { std::ofstream(junk) << "not a zip"; }
    try {
        server.Add(junk.string());
        FAIL() << "junk accepted";
    } catch (const office::AutomationError& e) {
        EXPECT_NE(e.description().find("junk.doc"), std::string::npos) << e.description();
    }
    // A quoted path is not a file name.
    EXPECT_THROW(server.Add("\"" + Report() + "\""), office::AutomationError);
    // Members outside the table.
    try {
        // An id that belongs to no member of the application, used to reach the lookup failure
        // itself.
        Call(*server.app, 0x7777, InvokeKind::Method);
        FAIL();
    } catch (const office::AutomationError& e) {
        EXPECT_EQ(e.code(), office::DispMemberNotFound);
    }
    auto document = server.Add(Report());
    // The window is only a temporary here; the selection has to stay usable after that pointer is
    // gone.
    auto selection = Get(*Get(*document, word::DocumentActiveWindow), word::WindowSelection);
    // Nothing has been copied in this session, so there is no chart to paste and the call has to
    // be refused.
    EXPECT_THROW(Call(*selection, word::SelectionPaste, InvokeKind::Method), office::AutomationError);
    EXPECT_THROW(Call(*selection, word::SelectionInsertFile, InvokeKind::Method, {Variant::String(missing)}),
                 office::AutomationError);
}

// Uses two documents of one application: the first is shown as it is added and accounts for the
// single published file, the second is edited while hidden and then dropped.
TEST(WordServer, VisibleAtAddIsHonouredAndClosingUnsavedDiscards)
{
    Server server;
    auto shown = server.Add(Report(), Variant::Bool(true));
    EXPECT_EQ(server.output->published.size(), 1u);

    auto hidden = server.Add(Report());
    auto selection = Get(*Get(*hidden, word::DocumentActiveWindow), word::WindowSelection);
    Call(*selection, word::SelectionText, InvokeKind::PropertyPut, {Variant::String("черновик")});
    // The first argument is SaveChanges, where 0 is Word's wdDoNotSaveChanges; the edit made above
    // is therefore thrown away.
    Variant no = Variant::I4(0), zero = Variant::I4(0), f = Variant::Bool(false);
    Call(*hidden, word::DocumentClose, InvokeKind::Method, {Variant::Ref(no), Variant::Ref(zero), Variant::Ref(f)});
    EXPECT_EQ(server.output->published.size(), 1u) << "a document closed without saving was written";
    // Counting the folder's entries also catches a file that was written without being reported as
    // published.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(server.dir.path()), {}), 1);
    // Its objects are gone with it.
    EXPECT_THROW(Call(*selection, word::SelectionWholeStory, InvokeKind::Method), office::AutomationError);
    // The pointers themselves are still valid, since the test shares ownership. What has ended is
    // the document behind them, so each use must raise an error instead of touching it.
    EXPECT_THROW(Get(*hidden, word::DocumentActiveWindow), office::AutomationError);
}

TEST(WordServer, QuitTakesTheOpenDocumentsAsCloseWouldAndEndsTheApplication)
{
    // SaveChanges as Quit is given it: wdDoNotSaveChanges drops an unsaved document; Missing (Word's
    // prompt, which the built-in server cannot show) writes it, as Document.Close does.
    for (const bool discard : {true, false}) {
        // Names the case in failure messages. Each round gets its own server, because Quit leaves
        // an application that can no longer be used.
        SCOPED_TRACE(discard ? "do not save" : "Missing");
        Server server;
        auto hidden = server.Add(Report());
        auto selection = Get(*Get(*hidden, word::DocumentActiveWindow), word::WindowSelection);
        Call(*selection, word::SelectionText, InvokeKind::PropertyPut, {Variant::String("черновик")});
        Variant save = discard ? Variant::I4(0) : Variant::Missing(), missing = Variant::Missing();
        Call(*server.app, word::ApplicationQuit, InvokeKind::Method,
             {Variant::Ref(save), Variant::Ref(missing), Variant::Ref(missing)});
        // The document was never shown, so any file counted here can only come from Quit: none
        // when changes are discarded, one when the argument is missing.
        EXPECT_EQ(server.output->published.size(), discard ? 0u : 1u);
        EXPECT_THROW(Get(*hidden, word::DocumentActiveWindow), office::AutomationError) << "the document is closed";
        EXPECT_THROW(Get(*server.app, word::ApplicationDocuments), office::AutomationError) << "Word has quit";
    }
}

TEST(WordServer, CustomXmlPartsAddKeepsTheDataAsGivenRelatedFromTheDocument)
{
    Server server;
    auto document = server.Add(Report());
    ASSERT_TRUE(document);
    // Holds a declaration, a namespace, Cyrillic text and an entity, so that parsing and writing
    // the data out again would be likely to change some byte. The stored part is compared with
    // this exact string.
    const std::string data = "<?xml version=\"1.0\"?><d xmlns=\"urn:x\">значение &amp; 1</d>";
    auto parts = Get(*document, word::DocumentCustomXMLParts);
    Call(*parts, word::CustomXMLPartsAdd, InvokeKind::Method, {Variant::String(data), Variant::Missing()});
    // What does not parse is refused with the reason, and nothing is added.
    EXPECT_THROW(Call(*parts, word::CustomXMLPartsAdd, InvokeKind::Method, {Variant::String("<d>"), Variant::Missing()}),
                 office::AutomationError);
    // The custom part can be looked at only in a written package, so the document is shown first.
    auto window = Get(*document, word::DocumentActiveWindow);
    Call(*window, word::WindowVisible, InvokeKind::PropertyPut, {Variant::Bool(true)});
    ASSERT_EQ(server.output->published.size(), 1u);

    const auto written = WordDocument::Open(server.output->published[0]);
    EXPECT_EQ(written->Raw("customXml/item1.xml"), data);
    // The refused call above must not use up a number or leave a part behind, hence no second
    // item.
    EXPECT_FALSE(written->HasPart("customXml/item2.xml"));
    const auto props = written->Raw("customXml/itemProps1.xml");
    // Only the start of the identifier is compared; its value is left open.
    EXPECT_NE(props.find("ds:datastoreItem ds:itemID=\"{"), std::string::npos);
    const auto rels = written->Rels(written->MainPart()).All();
    // Relationship targets are relative to the part that owns them, so the target is resolved
    // against the main part before it is compared with the full part name.
    EXPECT_TRUE(std::any_of(rels.begin(), rels.end(), [&](const auto& rel) {
        return rel.type.ends_with("/customXml") &&
               Relationships::Resolve(written->MainPart(), rel.target) == "customXml/item1.xml";
    }));
    const auto itemRels = written->Rels("customXml/item1.xml").All();
    ASSERT_EQ(itemRels.size(), 1u);
    // The target has no folder because the properties part lies next to the item that refers to
    // it.
    EXPECT_EQ(itemRels[0].target, "itemProps1.xml");
}

TEST(WordServer, ReplaceWithTakesTextOrNumbers)
{
    struct Row {
        Variant with;
        std::string text;
    } rows[] = {{Variant::I4(16), "16"}, {Variant::R8(16.5), "16.5"}, {Variant::UI4(7), "7"},
                {Variant::String("шестнадцать"), "шестнадцать"}};
    // Each value gets a new document, since a successful replacement uses up the placeholder.
    for (auto& row : rows) {
        auto state = OpenState({.body = "<w:p><w:r><w:t>до {{:OMRA_I}} А</w:t></w:r></w:p>"});
        auto session = std::make_shared<Session>();
        FindRequest r;
        r.text = "{{:OMRA_I}}";
        r.wrap = 1;
        r.replace = 2;
        std::vector<Variant> args{Variant::String("{{:OMRA_I}}"), Variant::Bool(true), Variant::Bool(true),
                                  Variant::Bool(false), Variant::Bool(false), Variant::Bool(false),
                                  Variant::Bool(true), Variant::I4(1), Variant::Bool(false), row.with,
                                  Variant::I4(2)};
        // Index 9 is the replacement in the argument order of Find.Execute. The helper must give
        // plain text for any of the types, so 16.5 becomes "16.5" with a point and the integer 16
        // gets no decimals.
        r.replaceWith = TextArgument(args, 9);
        EXPECT_TRUE(state->Find(r));
        EXPECT_EQ(AllText(state->Document().Body()), "до " + row.text + " А");
    }
}

// Runs the whole sequence with the default input, both sections and test-made charts, and then
// reads the written file back instead of asking the server's objects.
TEST(WordServer, TheProtocolSequenceFillsEverything)
{
    TempDir dir;
    const auto path = BuildProtocol({}, dir.path());
    ASSERT_FALSE(path.empty());
    auto package = Package::Open(path);
    // Goes through all parts, not just the body, so a placeholder left in a header or any other
    // part is found too.
    for (const auto& name : package.PartNames())
        EXPECT_EQ(package.Read(name).find("{{:OMRA_"), std::string::npos) << name;
    auto doc = WordDocument::FromPackage(package, path.string());

    // The report number and date are filled through the header view, so they are looked for in the
    // shown header rather than in the body. The call at(0) throws if there is none.
    const auto header = doc->ShownHeaders(false).at(0);
    EXPECT_NE(AllText(doc->Xml(header).document_element()).find("Протокол № 17/2026 от 18 декабря 2026 г."),
              std::string::npos);
    const auto body = AllText(doc->Body());
    for (const auto* text : {"Блок питания БП-12 & Ко <тест>", "ток 0.65 А", "заводской № 0421", "Петров П. П."})
        EXPECT_NE(body.find(text), std::string::npos) << text;

    // The query takes direct children of the body only, so the order of the tables is that of the
    // sections and a nested table would not shift the indexes.
    auto tables = doc->Body().select_nodes("w:tbl");
    ASSERT_EQ(tables.size(), 3u); // device, voltage, harmonics
    auto cells = [](pugi::xml_node row) {
        std::vector<std::string> out;
        for (auto tc : row.children("w:tc"))
            out.push_back(AllText(tc));
        return out;
    };
    auto voltageRows = tables[1].node().select_nodes("w:tr");
    // A heading row and four rows of results. In each, cell 1 is the value and cell 3 the verdict,
    // the places where BuildProtocol's steps of two cells should have landed.
    ASSERT_EQ(voltageRows.size(), 5u);
    EXPECT_EQ(cells(voltageRows[1].node())[1], "4.52");
    EXPECT_EQ(cells(voltageRows[1].node())[3], "НЕ соотв.");
    EXPECT_EQ(cells(voltageRows[2].node())[1], "-1.25");
    EXPECT_EQ(cells(voltageRows[3].node()), (std::vector<std::string>{"Tmax — время, в течение которого d(t) превышает 3\u00A0%, мс",
                                                                       "180", "не более 200", "соотв."}));
    EXPECT_EQ(cells(voltageRows[4].node()),
              (std::vector<std::string>{"Кратковременная доза фликера Pst за 180 с (справочно)", "не оценивался",
                                        "не более 1,0 за 10\u00A0мин", "—"}));
    auto harmonicRows = tables[2].node().select_nodes("w:tr");
    // One heading row and forty orders, so the row index equals the order in the checks below.
    ASSERT_EQ(harmonicRows.size(), 41u);
    const auto currents = HarmonicCurrents();
    // Order 1 keeps the template's dashes after its current, which shows that the three-cell step
    // passed over them without writing.
    EXPECT_EQ(cells(harmonicRows[1].node()), (std::vector<std::string>{"1", currents[0], "—", "—", "—"}));
    for (int h = 2; h <= 40; ++h) {
        const auto row = cells(harmonicRows[h].node());
        EXPECT_EQ(row[0], std::to_string(h));
        EXPECT_EQ(row[1], currents[h - 1]);
        EXPECT_EQ(row[4], "соотв.");
    }
    // Order 4 is even and above 2, so it has no limit and must show the text instead of a number.
    EXPECT_EQ(cells(harmonicRows[4].node())[2], "не задано");

    // Two charts, each a part of its own; every drawing id unique in the whole package.
    std::set<std::string> ids;
    std::size_t drawings = 0;
    for (const auto& name : package.PartNames()) {
        // Limits the search to XML parts under word/, leaving out relationship parts and anything
        // that is not markup.
        if (name.rfind("word/", 0) != 0 || name.find("_rels") != std::string::npos || name.find(".xml") == std::string::npos)
            continue;
        pugi::xml_document xml;
        LoadXml(xml, package.Read(name), "часть " + name, pugi::parse_declaration);
        for (auto hit : xml.select_nodes("//wp:docPr")) {
            ++drawings;
            // The insertion reports false when the id is already in the set, so a repeat in any
            // part fails and names the part where it was met again.
            EXPECT_TRUE(ids.insert(hit.node().attribute("id").value()).second) << name;
        }
    }
    EXPECT_EQ(drawings, 2u);
    EXPECT_EQ(doc->Body().select_nodes(".//c:chart").size(), 2u);
    // Each verdict follows what it covers, on a line of its own.
    for (auto [scope, verdict] : {std::pair{"Результат испытания по ГОСТ IEC 61000-3-3:", "НЕ ПРОЙДЕН"},
                                  std::pair{"Результат испытания по ГОСТ IEC 61000-3-2:", "ПРОЙДЕН"}}) {
        // The verdict is searched from the end of nothing earlier than its own scope line, as both
        // sections have one. Positions and sizes are both in bytes, so they can be added despite
        // the Cyrillic text.
        const auto at = body.find(scope);
        ASSERT_NE(at, std::string::npos) << scope;
        // The verdict has to start exactly where the scope text ends. That also tells "ПРОЙДЕН"
        // from "НЕ ПРОЙДЕН", which contains it: a wrong negative verdict would be met five bytes
        // later and fail.
        EXPECT_EQ(body.find(verdict, at), at + std::string(scope).size()) << verdict;
    }
}

} // namespace
} // namespace pelmatic::ooxml::doc::test
