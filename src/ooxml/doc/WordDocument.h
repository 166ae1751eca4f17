#ifndef PELMATIC_OOXML_DOC_WORDDOCUMENT_H
#define PELMATIC_OOXML_DOC_WORDDOCUMENT_H

#include "ooxml/package/ContentTypes.h"
#include "ooxml/package/Package.h"
#include "ooxml/package/Relationships.h"

#include <pugixml.hpp>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pelmatic::ooxml::doc {

/// A WordprocessingML package being edited: its parts, the XML parts in use as DOM trees, their
/// relationships and the content types. Everything is written back into the package on Save.
class WordDocument {
public:
    /// Reads the document at `path`; throws PackageError naming the file.
    static std::unique_ptr<WordDocument> Open(const std::filesystem::path& path);
    /// Takes over a package read from `origin`; throws PackageError when it holds no document.
    static std::unique_ptr<WordDocument> FromPackage(Package package, const std::string& origin);
    /// Returns a new empty document (one empty paragraph, A4 page).
    static std::unique_ptr<WordDocument> Blank();

    /// Returns the main document part's name ("word/document.xml").
    const std::string& MainPart() const { return m_mainPart; }
    /// Returns what the document was opened from (its file), for messages.
    const std::string& Origin() const { return m_origin; }
    /// Returns the w:body of the main part.
    pugi::xml_node Body();

    /// Returns true when the package holds the part.
    bool HasPart(const std::string& partName) const;
    /// Returns the DOM of an XML part, parsed on first use. Throws PackageError when it is missing.
    pugi::xml_document& Xml(const std::string& partName);
    /// Adds an XML part from text (replacing any part of that name) and returns its DOM.
    pugi::xml_document& CreateXml(const std::string& partName, const std::string& xml, const std::string& type);
    /// Returns the raw bytes of a part not held as DOM.
    const std::string& Raw(const std::string& partName) const { return m_package.Read(partName); }
    /// Adds or replaces a part held as bytes.
    void WriteRaw(const std::string& partName, std::string bytes) { m_package.Write(partName, std::move(bytes)); }
    /// Returns the relationships of a part (empty when it has none).
    Relationships& Rels(const std::string& partName);
    /// Returns the content types.
    ContentTypes& Types() { return m_types; }

    /// Returns a part name no part uses: `stem` plus the lowest free number plus `extension`
    /// ("word/charts/chart" + ".xml" -> "word/charts/chart2.xml").
    std::string UniquePartName(const std::string& stem, const std::string& extension) const;
    /// Returns the part of the related part of `type` of the main part, or an empty string.
    std::string RelatedPart(const std::string& sourcePart, const std::string& type);

    /// Returns the primary (default) page headers the pages show, in document order, each once: every
    /// section's own default header, and for a section without one (linked to the previous, as Word
    /// and LibreOffice store "same as previous") the header it inherits. When no section has one and
    /// `create` is set, an empty header is made for the first section, which every later one inherits.
    std::vector<std::string> ShownHeaders(bool create);

    /// Adds a custom XML data part holding `xml` as it is, related from the main part, with its
    /// properties part (an item id derived from the bytes, so the same data gives the same package).
    /// Returns the data part's name ("customXml/item1.xml"). Throws PackageError when `xml` does not parse.
    std::string AddCustomXml(const std::string& xml);

    /// Returns a drawing object id (wp:docPr) that no part of the package uses.
    unsigned NextDrawingId() { return ++m_lastDrawingId; }

    /// Writes every part back and returns the zip bytes.
    std::string SaveToBytes();
    /// Writes every part back and saves the package to `path`; throws PackageError.
    void Save(const std::filesystem::path& path);

private:
    WordDocument() = default;
    void Flush();

    /// Names the document's file in messages about its parts (read lazily, long after opening).
    [[noreturn]] void FailPart(const PackageError& error) const;

    Package m_package;
    std::string m_origin;
    std::string m_mainPart;
    ContentTypes m_types;
    std::map<std::string, std::unique_ptr<pugi::xml_document>> m_xml;
    std::map<std::string, Relationships> m_rels;
    unsigned m_lastDrawingId = 0;
};

} // namespace pelmatic::ooxml::doc

#endif
