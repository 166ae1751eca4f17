#ifndef PELMATIC_OOXML_FOLDEROUTPUT_H
#define PELMATIC_OOXML_FOLDEROUTPUT_H

#include "ooxml/Session.h"

#include <filesystem>
#include <functional>
#include <string>

namespace pelmatic::ooxml {

/// An output location in one folder: descriptive unique names ("<stem>.xlsx", "<stem> (2).xlsx", ...),
/// each reserved by creating the file exclusively, so that no existing file is ever overwritten.
class FolderOutput final : public OutputLocation {
public:
    using PublishedCallback = std::function<void(const std::filesystem::path&)>;

    /// Uses `folder`, created when missing; `published` (optional) is called for every finished file.
    explicit FolderOutput(std::filesystem::path folder, PublishedCallback published = {});

    /// Reserves a new file; throws std::runtime_error naming the folder when none can be created.
    std::filesystem::path Reserve(const std::string& stem, const std::string& extension) override;
    void Published(const std::filesystem::path& path) override;

    const std::filesystem::path& Folder() const { return m_folder; }

    /// Returns `stem` made safe as a file name: path separators and control characters replaced,
    /// leading dots and trailing spaces removed, at most 120 bytes, never empty.
    static std::string SafeStem(const std::string& stem);

private:
    std::filesystem::path m_folder;
    PublishedCallback m_published;
};

} // namespace pelmatic::ooxml

#endif
