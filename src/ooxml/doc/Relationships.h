#ifndef PELMATIC_OOXML_DOC_RELATIONSHIPS_H
#define PELMATIC_OOXML_DOC_RELATIONSHIPS_H

#include <string>
#include <vector>

namespace pelmatic::ooxml::doc {

/// The relationships part of one source part (`*.rels`), in document order.
class Relationships {
public:
    struct Relationship {
        std::string id;
        std::string type;
        std::string target;
        bool external = false;
    };

    /// Reads a relationships part; empty bytes give an empty set. Throws PackageError.
    static Relationships Parse(const std::string& bytes, const std::string& partName);

    /// Returns the relationship with `id`, or null.
    const Relationship* Find(const std::string& id) const;
    /// Returns the first relationship of `type`, or null.
    const Relationship* FindType(const std::string& type) const;
    /// Adds a relationship under a new id ("rId" plus a number no other id uses) and returns the id.
    std::string Add(const std::string& type, const std::string& target, bool external = false);
    /// Adds a relationship under its own id, replacing one of the same id.
    void Put(Relationship relationship);
    /// Returns every relationship.
    const std::vector<Relationship>& All() const { return m_items; }

    /// Returns the part's XML.
    std::string Serialize() const;

private:
    std::vector<Relationship> m_items;
};

} // namespace pelmatic::ooxml::doc

#endif
