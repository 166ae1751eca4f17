#ifndef PELMATIC_OOXML_FOLDEROUTPUT_H
#define PELMATIC_OOXML_FOLDEROUTPUT_H

#include "ooxml/Session.h"

#include <filesystem>
#include <functional>
#include <string>

namespace pelmatic::ooxml {

/// An output location in one folder: descriptive unique names ("<stem>.xlsx", "<stem> (2).xlsx", ...).
/// Each file is written under a temporary name first and published under the first free name without
/// replacing anything, so that no existing file is ever overwritten and no partial file is ever seen
/// under a final name. Temporaries a killed run left in the folder are removed on the next write.
class FolderOutput final : public OutputLocation {
public:
    using PublishedCallback = std::function<void(const std::filesystem::path&)>;

    /// Uses `folder`, created when missing; `published` (optional) is called for every finished file.
    explicit FolderOutput(std::filesystem::path folder, PublishedCallback published = {});

    /// Writes a new file; throws std::runtime_error naming the folder or the file when it cannot.
    std::filesystem::path Write(const std::string& stem, const std::string& extension,
                                const std::string& bytes) override;
    void Published(const std::filesystem::path& path) override;

    const std::filesystem::path& Folder() const { return m_folder; }

    /// Numbers taken names with at least `digits` digits from now on ("<stem> (02).xlsx"), so that
    /// they sort in order in a folder listing; 1 (the default) gives "<stem> (2).xlsx".
    void PadNumbers(int digits) { m_digits = digits; }

    /// Returns `stem` made safe as a file name: path separators and control characters replaced,
    /// leading dots and trailing spaces removed, at most 120 bytes, never empty.
    static std::string SafeStem(const std::string& stem);

private:
    std::filesystem::path m_folder;
    PublishedCallback m_published;
    int m_digits = 1;
};

} // namespace pelmatic::ooxml

#endif
