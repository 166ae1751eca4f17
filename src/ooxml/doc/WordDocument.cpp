/*
 * Opens, builds, edits and writes back a WordprocessingML package held in memory. Opening finds
 * the main part through the package relationships, insists on a w:body and scans the XML parts for
 * the greatest drawing id; a blank document is put together as bytes and takes the same path. From
 * then on XML parts and relationship lists are parsed on first request and kept in maps, and edits
 * are made on those cached copies. The package keeps its old bytes until Flush writes the caches
 * and the content types over them, so both ways of saving flush first.
 */
#include "ooxml/doc/WordDocument.h"

#include "ooxml/doc/Xml.h"
#include "ooxml/package/XmlPull.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace pelmatic::ooxml::doc {
namespace {

// Sizes are in twentieths of a point: 11906 / 1440 inch is 210 mm and 16838 gives 297 mm; the
// margins come to 20 mm at top and bottom, 15 mm right and 30 mm left. The r prefix is declared
// here so that a header reference can be added later without changing the root.
constexpr const char* BlankDocumentXml =
    "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<w:body><w:p/><w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/>"
    "<w:pgMar w:top=\"1134\" w:right=\"850\" w:bottom=\"1134\" w:left=\"1701\" w:header=\"708\" "
    "w:footer=\"708\" w:gutter=\"0\"/></w:sectPr></w:body></w:document>";

constexpr const char* EmptyHeaderXml =
    "<w:hdr xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><w:p/></w:hdr>";

/// Returns the greatest id of a drawing's properties (wp:docPr and the like) in an XML part, in one
/// pass over it. A part that is not well-formed XML holds no drawing the document shows; it counts 0.
unsigned MaxDrawingId(const std::string& xml)
{
    // A plain text search comes first: a part without the letters docPr cannot hold such an
    // element, and parsing it would be wasted time.
    if (xml.find("docPr") == std::string::npos)
        return 0;
    // Declared outside the try, so ids read before a parse error still count.
    unsigned max = 0;
    try {
        XmlPull reader(xml, "");
        for (auto event = reader.Next(); event != XmlPull::Event::End; event = reader.Next()) {
            if (event != XmlPull::Event::StartElement || reader.Local() != "docPr")
                continue;
            const auto id = reader.Attribute("id");
            if (!id)
                continue;
            const unsigned long value = std::strtoul(id->c_str(), nullptr, 10);
            // The cap comes before the cast: where unsigned long has 64 bits, an id of 4294967297
            // would otherwise be cut down to 1. Text that is not a number gives 0 and leaves the
            // maximum alone.
            max = std::max(max, static_cast<unsigned>(std::min<unsigned long>(value, 0x7FFFFFFF)));
        }
    } catch (const PackageError&) {
    }
    return max;
}

} // namespace

std::unique_ptr<WordDocument> WordDocument::Open(const std::filesystem::path& path)
{
    return FromPackage(Package::Open(path), path.string());
}

std::unique_ptr<WordDocument> WordDocument::FromPackage(Package package, const std::string& origin)
{
    // std::make_unique cannot reach the private constructor.
    std::unique_ptr<WordDocument> doc(new WordDocument);
    doc->m_package = std::move(package);
    // Set before any part is parsed, because FailPart puts it in front of its messages.
    doc->m_origin = origin;
    if (!doc->m_package.Has("[Content_Types].xml"))
        throw PackageError(origin + ": это не документ Word (нет [Content_Types].xml)");
    // Parts the document never parses are written out again as they are: they pass the same rule.
    RefuseDoctypeInParts(doc->m_package, origin);
    // Parsed into a local tree, not through Xml(), so m_types stays the one live copy and Flush
    // has no second tree of this part to write.
    pugi::xml_document types;
    try {
        LoadXml(types, doc->m_package.Read("[Content_Types].xml"), "часть [Content_Types].xml", pugi::parse_declaration);
    } catch (const PackageError& e) {
        doc->FailPart(e);
    }
    doc->m_types = ContentTypes::FromXml(types.document_element());
    // The empty part name stands for the package itself, whose relationships say which part is the
    // main one.
    const auto& root = doc->Rels("");
    const auto* office = root.FirstOfType(reltype::OfficeDocument);
    doc->m_mainPart = office ? Relationships::Resolve("", office->target) : "word/document.xml";
    if (!doc->m_package.Has(doc->m_mainPart))
        throw PackageError(origin + ": это не документ Word (нет части " + doc->m_mainPart + ")");
    // A malformed main part fails inside Xml(), which already names the origin; the catch below
    // then passes that message on unchanged. The missing body is the case that gets its prefix
    // here.
    try {
        if (!doc->Body())
            throw PackageError("часть " + doc->m_mainPart + " не содержит w:body");
    } catch (const PackageError& e) {
        doc->FailPart(e);
    }
    // The scan runs once, at opening. With 7 as the greatest id found, NextDrawingId returns 8,
    // then 9; drawings added later must take their ids from there, as the parts are not scanned
    // again.
    for (const auto& name : doc->m_package.PartNames())
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".xml") == 0)
            doc->m_lastDrawingId = std::max(doc->m_lastDrawingId, MaxDrawingId(doc->m_package.Read(name)));
    return doc;
}

std::unique_ptr<WordDocument> WordDocument::Blank()
{
    // Three parts are the least FromPackage accepts by way of a relationship: the content types,
    // the package relationships and the main part. Going through it gives a new document the same
    // checks and caches as an opened one.
    Package package;
    package.Write("[Content_Types].xml",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                  "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                  "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                  "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                  "<Override PartName=\"/word/document.xml\" ContentType=\"" +
                      std::string(contenttype::Document) + "\"/></Types>");
    package.Write("_rels/.rels",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                  "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                  "<Relationship Id=\"rId1\" Type=\"" +
                      std::string(reltype::OfficeDocument) + "\" Target=\"word/document.xml\"/></Relationships>");
    package.Write("word/document.xml", BlankDocumentXml);
    return FromPackage(std::move(package), "new document");
}

pugi::xml_node WordDocument::Body()
{
    // The node is looked up anew on each call. FromPackage refuses a package where it is null, so
    // callers need no check as long as nobody removes the body or replaces the main part.
    return Xml(m_mainPart).document_element().child("w:body");
}

bool WordDocument::HasPart(const std::string& partName) const
{
    return m_xml.count(partName) || m_package.Has(partName);
}

// Once a part is parsed, its tree is what counts: Flush writes it over the package's bytes, so a
// later WriteRaw under the same name is lost. The returned reference survives the parsing of other
// parts, since the map holds pointers, but not a CreateXml for the same name.
pugi::xml_document& WordDocument::Xml(const std::string& partName)
{
    auto it = m_xml.find(partName);
    if (it != m_xml.end())
        return *it->second;
    auto xml = std::make_unique<pugi::xml_document>();
    try {
        LoadXml(*xml, m_package.Read(partName), "часть " + partName, pugi::parse_declaration);
    } catch (const PackageError& e) {
        FailPart(e);
    }
    return *m_xml.emplace(partName, std::move(xml)).first->second;
}

void WordDocument::FailPart(const PackageError& error) const
{
    // An error can pass through here twice, so a text that already begins with the origin is left
    // alone: "a.docx: x" does not become "a.docx: a.docx: x".
    const std::string text = error.what();
    if (m_origin.empty() || text.starts_with(m_origin))
        throw error;
    throw PackageError(m_origin + ": " + text);
}

pugi::xml_document& WordDocument::CreateXml(const std::string& partName, const std::string& text,
                                            const std::string& type)
{
    auto xml = std::make_unique<pugi::xml_document>();
    // Parsing comes before the changes: text that is not well-formed throws here, with the content
    // types, the package and the cache still as they were.
    LoadXml(*xml, text, "часть " + partName, pugi::parse_declaration);
    m_types.AddOverride(partName, type);
    m_package.Write(partName, text);
    // A tree already held under this name is destroyed by the assignment, and nodes taken from it
    // become invalid.
    return *(m_xml[partName] = std::move(xml));
}

// A part without relationships gets an empty list that is cached too, so an Add on the returned
// reference is kept until Flush. References stay valid while other lists are loaded, because
// std::map does not move its elements.
Relationships& WordDocument::Rels(const std::string& partName)
{
    auto it = m_rels.find(partName);
    if (it != m_rels.end())
        return it->second;
    const auto relsName = Relationships::PartFor(partName);
    Relationships rels;
    // An empty relationships part is read as one that lists nothing.
    if (m_package.Has(relsName) && !m_package.Read(relsName).empty()) {
        pugi::xml_document xml;
        try {
            LoadXml(xml, m_package.Read(relsName), "часть " + relsName, pugi::parse_declaration);
        } catch (const PackageError& e) {
            FailPart(e);
        }
        rels = Relationships::FromXml(xml.document_element());
    }
    return m_rels.emplace(partName, std::move(rels)).first->second;
}

std::string WordDocument::AddCustomXml(const std::string& xml)
{
    // This tree only proves that the data parses. The part is written from the original bytes, so
    // it keeps its exact text and matches the id computed from it.
    pugi::xml_document check;
    LoadXml(check, xml, "данные XML (customXml)");
    const std::string item = UniquePartName("customXml/item", ".xml");
    // Cuts the number out of the name so that both parts share it: "customXml/item12.xml" has 20
    // characters, the name without a number 18, so 2 characters are taken from position 14, "12".
    const std::string number = item.substr(std::string("customXml/item").size(),
                                           item.size() - std::string("customXml/item.xml").size());
    const std::string props = "customXml/itemProps" + number + ".xml";
    // Stored, not deflated: a data store of numbers (a protocol's evidence, 190 KB of them) deflates at
    // about 100 MB/s, some 2 ms or a tenth of a protocol's time, for 120 KB saved.
    m_package.Write(item, xml, Package::Compression::Stored);
    m_types.AddOverride(item, contenttype::CustomXml);

    // Two FNV-1a sums of the bytes make the item's GUID: reproducible, and distinct for distinct data.
    std::uint64_t a = 14695981039346656037ull, b = 1099511628211ull ^ xml.size();
    // The bytes must be unsigned: a signed char of 0xD0 would be extended to 0xFFFFFFFFFFFFFFD0
    // and change the upper bits, giving another id on platforms where char is signed.
    for (const unsigned char c : xml) {
        a = (a ^ c) * 1099511628211ull;
        b = (b ^ c) * 6364136223846793005ull + 1442695040888963407ull;
    }
    // Braces, 32 hex digits, 4 hyphens and the final zero take 39 bytes. The masks shape a version
    // 4 GUID: low bits 0xABC of a print as 4ABC, and the fourth group always starts with 8, 9, A
    // or B.
    char guid[40];
    std::snprintf(guid, sizeof guid, "{%08X-%04X-%04X-%04X-%012llX}", static_cast<unsigned>(a >> 32),
                  static_cast<unsigned>((a >> 16) & 0xFFFF), static_cast<unsigned>((a & 0x0FFF) | 0x4000),
                  static_cast<unsigned>(((b >> 48) & 0x3FFF) | 0x8000),
                  static_cast<unsigned long long>(b & 0xFFFFFFFFFFFFull));
    m_package.Write(props, std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n") +
                               "<ds:datastoreItem ds:itemID=\"" + guid + "\" xmlns:ds=\"" + ns::CustomXml +
                               "\"><ds:schemaRefs/></ds:datastoreItem>");
    m_types.AddOverride(props, contenttype::CustomXmlProperties);
    // The data part points to its properties and the main part points to the data; without these
    // links a reader of the package would not find either.
    Rels(item).Add(reltype::CustomXmlProps, RelativeTarget(item, props));
    Rels(m_mainPart).Add(reltype::CustomXml, RelativeTarget(m_mainPart, item));
    return item;
}

std::string WordDocument::UniquePartName(const std::string& stem, const std::string& extension) const
{
    // Nothing is reserved: until the caller writes the part, a second call returns the same name.
    for (unsigned n = 1;; ++n) {
        auto name = stem + std::to_string(n) + extension;
        if (!HasPart(name))
            return name;
    }
}

std::string WordDocument::RelatedPart(const std::string& sourcePart, const std::string& type)
{
    const auto* rel = Rels(sourcePart).FirstOfType(type);
    // An external target is an address outside the package, so it counts as no part. The named
    // part is not checked for existence.
    return rel && !rel->external ? Relationships::Resolve(sourcePart, rel->target) : std::string();
}

std::vector<std::string> WordDocument::ShownHeaders(bool create)
{
    auto body = Body();
    // Section properties in document order: a paragraph's w:pPr/w:sectPr ends a section (also inside a
    // content control), the body's own w:sectPr the last one. Tables hold no section breaks.
    std::vector<pugi::xml_node> sections;
    // The lambda gets itself as an argument because it cannot name itself to recurse. Wrappers
    // other than those listed, such as w:del and w:moveFrom, are not entered.
    const auto collect = [&sections](auto&& self, pugi::xml_node parent) -> void {
        for (auto child : parent.children()) {
            const std::string_view name = child.name();
            if (name == "w:p") {
                if (auto sectPr = child.child("w:pPr").child("w:sectPr"))
                    sections.push_back(sectPr);
            } else if (name == "w:sdt") {
                self(self, child.child("w:sdtContent"));
            } else if (name == "w:customXml" || name == "w:ins" || name == "w:moveTo") {
                self(self, child);
            }
        }
    };
    collect(collect, body);
    // A body without its own section properties gets them even when create is false. That keeps
    // the list non-empty, which front() below relies on.
    auto last = body.child("w:sectPr");
    if (!last)
        last = body.append_child("w:sectPr");
    sections.push_back(last);

    std::vector<std::string> shown;
    // Carries the header from one section to the next. Sections with A, none, B and A again give
    // A, B; sections before the first header add nothing.
    std::string inherited;
    std::vector<pugi::xml_node> broken(sections.size());
    for (std::size_t i = 0; i < sections.size(); ++i) {
        for (auto ref : sections[i].children("w:headerReference")) {
            const auto type = std::string_view(ref.attribute("w:type").value());
            if (type != "default" && !type.empty())
                continue;
            const auto* rel = Rels(m_mainPart).Find(ref.attribute("r:id").value());
            std::string part = rel && !rel->external ? Relationships::Resolve(m_mainPart, rel->target) : std::string();
            if (!part.empty() && HasPart(part)) {
                inherited = std::move(part);
                break;
            }
            // Remembered so that a new header can take the place of this dead reference; the
            // section goes on inheriting meanwhile.
            broken[i] = ref;
        }
        if (!inherited.empty() && std::find(shown.begin(), shown.end(), inherited) == shown.end())
            shown.push_back(inherited);
    }
    // One shown header anywhere is enough to stop creation, even if the first section has none.
    if (!shown.empty() || !create)
        return shown;
    // A reference to a header that is not in the package gives way to the new header.
    auto first = sections.front();
    if (broken.front())
        first.remove_child(broken.front());
    const auto part = UniquePartName(PartFolder(m_mainPart) + "header", ".xml");
    CreateXml(part, EmptyHeaderXml, contenttype::Header);
    // The part exists before it is related, and the relationship comes before the reference, which
    // needs its id.
    const auto id = Rels(m_mainPart).Add(reltype::Header, RelativeTarget(m_mainPart, part));
    auto& root = Xml(m_mainPart);
    // The reference below is written with the fixed prefix r, so the root has to bind it to the
    // relationships namespace.
    if (PrefixOf(root.document_element(), ns::R) != "r")
        root.document_element().append_attribute("xmlns:r") = ns::R;
    // Header references come before the other children of w:sectPr in the schema, hence prepend.
    auto ref = first.prepend_child("w:headerReference");
    ref.append_attribute("w:type") = "default";
    ref.append_attribute("r:id") = id.c_str();
    return {part};
}

void WordDocument::Flush()
{
    // The caches stay in place, so editing can go on after a save and the next Flush writes them
    // again.
    for (const auto& [name, xml] : m_xml)
        m_package.Write(name, SaveXml(*xml, DeclarationEnd::CrLf));
    // Merely asking for the relationships of a part caches an empty list; that adds no part to the
    // package. A list that had a part and was emptied is still written, or the old entries would
    // come back.
    for (const auto& [name, rels] : m_rels)
        if (!rels.All().empty() || m_package.Has(Relationships::PartFor(name)))
            m_package.Write(Relationships::PartFor(name), rels.Xml());
    m_package.Write("[Content_Types].xml", m_types.Xml());
}

std::string WordDocument::SaveToBytes()
{
    Flush();
    return m_package.SaveToBytes();
}

void WordDocument::Save(const std::filesystem::path& path)
{
    Flush();
    m_package.Save(path);
}

} // namespace pelmatic::ooxml::doc
