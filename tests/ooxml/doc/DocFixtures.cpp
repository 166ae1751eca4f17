/*
 * Builds small Word documents from XML fragments, either in memory or on disk, and gives tests the
 * helpers to inspect and convert them. MakePackage is the base: WriteDocx saves its package, while
 * OpenState loads it straight into a DocumentState. Other helpers call automation members by id,
 * flatten document text and make a chart clip. Convert runs LibreOffice through the shell and
 * reports failure as an empty path, so callers must test the result before using it.
 */
#include "DocFixtures.h"

#include "ooxml/doc/Xml.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

namespace pelmatic::ooxml::doc::test {

// Assembles a package from the fragments. Content types and relationships are collected in two
// strings while the optional parts are written, because each such part has to be named in both;
// the strings are closed and stored only at the end.
Package MakePackage(const DocParts& parts)
{
    Package package;
    std::string types =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/word/document.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>";
    std::string rels = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
                       "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    std::string body = parts.body;
    // A body that brings its own section properties is used unchanged. It must then refer to
    // rIdHeader itself if the header is to show.
    if (body.find("<w:sectPr") == std::string::npos) {
        body += "<w:sectPr>";
        if (!parts.header.empty())
            body += "<w:headerReference w:type=\"default\" r:id=\"rIdHeader\"/>";
        // The page size is in twentieths of a point: 11906 by 16838 is A4. The section properties
        // come last, as WordprocessingML requires at the end of the body.
        body += "<w:pgSz w:w=\"11906\" w:h=\"16838\"/></w:sectPr>";
    }
    // An empty fragment leaves out the part together with its type and relationship, so nothing
    // points to a part that is absent.
    if (!parts.header.empty()) {
        package.Write("word/header1.xml", std::string("<w:hdr ") + Namespaces + ">" + parts.header + "</w:hdr>");
        types += "<Override PartName=\"/word/header1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml\"/>";
        rels += "<Relationship Id=\"rIdHeader\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/header\" Target=\"header1.xml\"/>";
    }
    if (!parts.styles.empty()) {
        package.Write("word/styles.xml", std::string("<w:styles ") + Namespaces + ">" + parts.styles + "</w:styles>");
        types += "<Override PartName=\"/word/styles.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>";
        rels += "<Relationship Id=\"rIdStyles\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>";
    }
    if (!parts.numbering.empty()) {
        package.Write("word/numbering.xml",
                      std::string("<w:numbering ") + Namespaces + ">" + parts.numbering + "</w:numbering>");
        types += "<Override PartName=\"/word/numbering.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml\"/>";
        rels += "<Relationship Id=\"rIdNumbering\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/numbering\" Target=\"numbering.xml\"/>";
    }
    // These are raw XML elements added before the closing tags. Relationship ids given here must
    // differ from rIdHeader, rIdStyles and rIdNumbering.
    rels += parts.bodyRels + "</Relationships>";
    types += parts.extraTypes + "</Types>";
    package.Write("[Content_Types].xml", types);
    package.Write("word/_rels/document.xml.rels", rels);
    package.Write("_rels/.rels",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                  "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"word/document.xml\"/></Relationships>");
    package.Write("word/document.xml", std::string("<w:document ") + Namespaces +
                                           " xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\">"
                                           "<w:body>" + body + "</w:body></w:document>");
    // Extra parts are stored as given. Apart from the extensions rels and xml, which have defaults
    // above, their content types have to come through extraTypes.
    for (const auto& [name, bytes] : parts.extraParts)
        package.Write(name, bytes);
    return package;
}

void WriteDocx(const std::filesystem::path& path, const DocParts& parts)
{
    MakePackage(parts).Save(path);
}

// Two random numbers in the name keep tests that run at the same time in separate folders.
TempDir::TempDir()
{
    std::random_device seed;
    m_path = std::filesystem::temp_directory_path() / ("pelmatic-doc-" + std::to_string(seed()) + std::to_string(seed()));
    std::filesystem::create_directories(m_path);
}

TempDir::~TempDir()
{
    // PELMATIC_TEST_KEEP=1 keeps what a test wrote, to look at it.
    if (std::getenv("PELMATIC_TEST_KEEP")) {
        // Only the presence of the variable is tested, so any value keeps the folder.
        std::fprintf(stderr, "kept %s\n", m_path.c_str());
        return;
    }
    // The overload with an error code does not report failures by throwing; an exception leaving a
    // destructor would end the whole test program.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

// Never overwrites a file: writing "a" with ".docx" three times gives "a.docx", "a (2).docx" and
// "a (3).docx".
std::filesystem::path FolderOutput::Write(const std::string& stem, const std::string& extension,
                                         const std::string& bytes)
{
    // Records the stem as requested, without the number that may be added below, so tests can
    // check what was asked for.
    stems.push_back(stem);
    for (int n = 1;; ++n) {
        auto path = m_folder / (stem + (n > 1 ? " (" + std::to_string(n) + ")" : "") + extension);
        if (!std::filesystem::exists(path)) {
            // The temporary stream is closed at the end of this statement, so the file is complete
            // before its path is returned.
            std::ofstream(path, std::ios::binary) << bytes;
            return path;
        }
    }
}

// Pass the same session to several calls to have the documents share it; with null, each call gets
// a session of its own.
std::shared_ptr<DocumentState> OpenState(const DocParts& parts, std::shared_ptr<Session> session)
{
    if (!session)
        session = std::make_shared<Session>();
    return std::make_shared<DocumentState>(session, WordDocument::FromPackage(MakePackage(parts), "test"), false);
}

// Joins the text runs below the node with nothing between them: paragraphs "ab" and "c" give
// "abc". Tabs and line breaks are separate elements and leave no trace.
std::string AllText(pugi::xml_node node)
{
    std::string text;
    for (auto t : node.select_nodes(".//w:t"))
        text += t.node().text().get();
    return text;
}

std::string MainXml(WordDocument& doc)
{
    return SaveXml(doc.Xml(doc.MainPart()), DeclarationEnd::CrLf);
}

office::Variant Call(office::Dispatch& object, office::DispId id, office::InvokeKind kind,
                     std::vector<office::Variant> args)
{
    return object.Invoke(id, kind, args);
}

// Without arguments the member is read as a property; with arguments it is invoked as a method. A
// missing object is recorded as a test failure but does not stop the test, so the caller still
// receives the null pointer.
std::shared_ptr<office::Dispatch> Get(office::Dispatch& object, office::DispId id, std::vector<office::Variant> args)
{
    auto kind = args.empty() ? office::InvokeKind::PropertyGet : office::InvokeKind::Method;
    auto result = object.Invoke(id, kind, args).objectOrNull();
    EXPECT_TRUE(result) << "member " << id << " returned no object";
    return result;
}

// Makes a clip with a one-series column chart. The colour is six hex digits without a number sign,
// as srgbClr expects. The numbers are held in the chart's own cache; the clip gets no workbook for
// the Sheet1 formula to read.
ChartClip MakeChartClip(const std::vector<double>& values, const std::string& colour)
{
    std::ostringstream xml;
    xml << "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
           "<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
           "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
           "<c:roundedCorners val=\"0\"/><c:chart><c:autoTitleDeleted val=\"1\"/><c:plotArea><c:layout/>"
           "<c:barChart><c:barDir val=\"col\"/><c:grouping val=\"clustered\"/><c:varyColors val=\"0\"/>"
           "<c:ser><c:idx val=\"0\"/><c:order val=\"0\"/><c:spPr><a:solidFill><a:srgbClr val=\""
        << colour << "\"/></a:solidFill></c:spPr>"
           "<c:invertIfNegative val=\"0\"/><c:val><c:numRef><c:f>Sheet1!$A$1:$A$"
        << values.size() << "</c:f><c:numCache><c:formatCode>General</c:formatCode><c:ptCount val=\"" << values.size()
        << "\"/>";
    // Point indexes start at 0 while the rows in the formula start at 1: three values give
    // $A$1:$A$3, a point count of 3 and indexes 0 to 2.
    for (std::size_t i = 0; i < values.size(); ++i)
        xml << "<c:pt idx=\"" << i << "\"><c:v>" << values[i] << "</c:v></c:pt>";
    // The ids 111 and 222 tie the chart to its axes and the axes to each other, so a change to one
    // must be made in every place.
    xml << "</c:numCache></c:numRef></c:val></c:ser><c:gapWidth val=\"50\"/>"
           "<c:axId val=\"111\"/><c:axId val=\"222\"/></c:barChart>"
           "<c:catAx><c:axId val=\"111\"/><c:scaling><c:orientation val=\"minMax\"/></c:scaling><c:delete val=\"0\"/>"
           "<c:axPos val=\"b\"/><c:numFmt formatCode=\"General\" sourceLinked=\"0\"/><c:tickLblPos val=\"nextTo\"/>"
           "<c:crossAx val=\"222\"/><c:crosses val=\"autoZero\"/></c:catAx>"
           "<c:valAx><c:axId val=\"222\"/><c:scaling><c:orientation val=\"minMax\"/></c:scaling><c:delete val=\"0\"/>"
           "<c:axPos val=\"l\"/><c:majorGridlines/><c:numFmt formatCode=\"General\" sourceLinked=\"0\"/>"
           "<c:tickLblPos val=\"nextTo\"/><c:crossAx val=\"111\"/><c:crosses val=\"autoZero\"/></c:valAx>"
           "</c:plotArea><c:plotVisOnly val=\"1\"/></c:chart>"
           "<c:spPr><a:solidFill><a:srgbClr val=\"FFFFFF\"/></a:solidFill></c:spPr></c:chartSpace>";
    ChartClip clip;
    clip.chartXml = xml.str();
    clip.name = "Диаграмма 1";
    return clip;
}

// The path is fixed at build time. An empty one means there is no LibreOffice, and the conformance
// tests skip themselves on it.
std::string Soffice()
{
    return PELMATIC_SOFFICE;
}

// Returns what the command wrote to stdout. The exit status is dropped, and a command that cannot
// be started gives an empty string, so callers have to judge success by the output or the files
// produced.
std::string RunCommand(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        std::array<char, 4096> buffer;
        std::size_t n;
        // Appending by length keeps zero bytes in the output; the loop ends when nothing more can
        // be read.
        while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
            out.append(buffer.data(), n);
        ::pclose(pipe);
    }
    return out;
}

namespace {

std::string Quote(const std::string& text)
{
    // A single quote cannot be escaped inside single quotes, so the string is closed, an escaped
    // quote added and the string reopened: it's becomes 'it'\''s'.
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

} // namespace

std::filesystem::path Convert(const std::filesystem::path& input, const std::string& filter,
                              const std::filesystem::path& outDir)
{
    // A profile of its own keeps this run apart from any LibreOffice already open, which would
    // otherwise take over the request.
    const auto profile = outDir / "lo-profile";
    const auto command = Quote(Soffice()) + " -env:UserInstallation=file://" + Quote(profile.string()) +
                         " --headless --norestore --convert-to " + Quote(filter) + " --outdir " +
                         Quote(outDir.string()) + " " + Quote(input.string()) + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        return {};
    // The extension is the part of the filter before the colon: "docx:MS Word 2007 XML" gives
    // "docx", and "pdf", having no colon, is taken whole.
    auto extension = filter.substr(0, filter.find(':'));
    auto out = outDir / input.filename().replace_extension("." + extension);
    // LibreOffice can exit with status 0 without having written a file, so the result counts only
    // if it exists.
    return std::filesystem::exists(out) ? out : std::filesystem::path();
}

} // namespace pelmatic::ooxml::doc::test
