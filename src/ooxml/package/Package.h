#ifndef PELMATIC_OOXML_PACKAGE_PACKAGE_H
#define PELMATIC_OOXML_PACKAGE_PACKAGE_H

#include <cstddef>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace pelmatic::ooxml {

/// A package that cannot be read or written; the text names the file and the reason.
class PackageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// An Office Open XML (or ODF) zip package held as part name -> bytes. Only this class talks to zip.
/// Reading is bounded: a part or a whole package inflating past the caps is refused (zip bombs).
class Package {
public:
    /// Largest inflated part accepted.
    static constexpr std::size_t MaxPartBytes = 64u << 20;
    /// Largest inflated package accepted.
    static constexpr std::size_t MaxTotalBytes = 256u << 20;

    Package() = default;

    /// Reads the zip file at `path`; throws PackageError.
    static Package Open(const std::filesystem::path& path);
    /// Reads a zip held in memory; throws PackageError.
    static Package FromBytes(const std::string& zipBytes);

    /// Returns true when the part exists (names without a leading slash: "word/document.xml").
    bool Has(const std::string& partName) const { return m_parts.count(partName) != 0; }
    /// Returns the part's bytes; throws PackageError when it is missing.
    const std::string& Read(const std::string& partName) const;
    /// How a part is kept in the zip: deflated (the default), or stored as it is (where deflating costs
    /// more time than the bytes it saves are worth).
    enum class Compression { Deflated, Stored };
    /// Adds or replaces a part. A part that is itself a zip package is always stored.
    void Write(const std::string& partName, std::string bytes, Compression compression = Compression::Deflated)
    {
        m_parts[partName] = std::move(bytes);
        if (compression == Compression::Stored)
            m_stored.insert(partName);
        else
            m_stored.erase(partName);
    }
    /// Removes a part if present.
    void Remove(const std::string& partName)
    {
        m_parts.erase(partName);
        m_stored.erase(partName);
    }
    /// Returns the part names in order.
    std::vector<std::string> PartNames() const;

    /// Writes the package to `path`, replacing a file there (through a temporary, so that the file is
    /// never seen partial); throws PackageError.
    void Save(const std::filesystem::path& path) const;
    /// Returns the zip bytes.
    std::string SaveToBytes() const;

private:
    std::map<std::string, std::string> m_parts;
    /// The parts written to be stored.
    std::set<std::string> m_stored;
};

} // namespace pelmatic::ooxml

#endif
