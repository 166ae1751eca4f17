#include "verify/ProtocolDocument.h"

#include "evidence/EvidenceRecord.h"
#include "ooxml/doc/StoryText.h"
#include "ooxml/doc/WordDocument.h"
#include "ooxml/doc/Xml.h"
#include "platform/Paths.h"
#include "text/Utf8.h"

#include <functional>
#include <stdexcept>

namespace pelmatic::verify {

namespace {

void AppendStory(std::string& out, pugi::xml_node root)
{
    const ooxml::doc::StoryText story(root);
    std::u32string text = story.Text();
    for (char32_t& c : text) {
        if (c == U'\r' || c == U'\a')
            c = U'\n';
        else if (c == U'\t' || c == U'\v')
            c = U' ';
    }
    out += text::EncodeUtf8(text);
    out += '\n';
}

/// Returns true when the XML's root element is the evidence element of our namespace (checked on the
/// bytes, without parsing a part that may be large or not ours).
bool IsEvidence(const std::string& xml)
{
    const auto root = xml.find("<evidence");
    return root != std::string::npos && root < 256 &&
           xml.find(std::string(evidence::EvidenceNamespace), root) < xml.find('>', root);
}

} // namespace

namespace {

ProtocolDocument Read(const std::function<std::unique_ptr<ooxml::doc::WordDocument>()>& open, const std::string& name)
{
    std::unique_ptr<ooxml::doc::WordDocument> document;
    try {
        document = open();
    } catch (const std::exception& error) {
        throw std::runtime_error(name + ": это не документ Word, который можно проверить (" + error.what() + ")");
    }
    ProtocolDocument result;
    AppendStory(result.text, document->Body());
    for (const auto& rel : document->Rels(document->MainPart()).All()) {
        if (rel.external)
            continue;
        const std::string part = ooxml::Relationships::Resolve(document->MainPart(), rel.target);
        if (!document->HasPart(part))
            continue;
        // Footers hold nothing the job fills, only the template's text and page numbers, which an
        // office suite saving the document again updates.
        if (rel.type.ends_with("/header"))
            AppendStory(result.text, document->Xml(part).document_element());
        else if (rel.type.ends_with("/customXml") && !result.evidenceXml && IsEvidence(document->Raw(part)))
            result.evidenceXml = document->Raw(part);
    }
    return result;
}

} // namespace

ProtocolDocument ReadProtocolDocument(const std::filesystem::path& path)
{
    return Read([&path] { return ooxml::doc::WordDocument::Open(path); }, platform::Utf8FromPath(path));
}

ProtocolDocument ReadProtocolDocument(const std::string& bytes, const std::string& name)
{
    return Read([&] { return ooxml::doc::WordDocument::FromPackage(ooxml::Package::FromBytes(bytes), name); }, name);
}

} // namespace pelmatic::verify
