#ifndef PELMATIC_OOXML_DOC_CONTENTTYPES_H
#define PELMATIC_OOXML_DOC_CONTENTTYPES_H

#include <map>
#include <string>

namespace pelmatic::ooxml::doc {

/// The package's `[Content_Types].xml`: defaults by extension and overrides by part name.
class ContentTypes {
public:
    /// Reads the part; throws PackageError.
    static ContentTypes Parse(const std::string& bytes);

    /// Returns the content type of a part (names without a leading slash), or an empty string.
    std::string TypeOf(const std::string& partName) const;
    /// Adds a default for `extension` (without the dot) unless one exists.
    void AddDefault(const std::string& extension, const std::string& type);
    /// Sets the override of a part.
    void SetOverride(const std::string& partName, const std::string& type);

    /// Returns the part's XML.
    std::string Serialize() const;

private:
    std::map<std::string, std::string> m_defaults;  // lower-case extension -> type
    std::map<std::string, std::string> m_overrides; // part name without leading slash -> type
};

} // namespace pelmatic::ooxml::doc

#endif
