/*
 * Writes the jobs' documents into a folder and keeps account of which are finished. A written file
 * counts as unfinished until Published names it; then its path goes to the sink, from which Close
 * takes the whole list once. While an OutputInUse guard lives, its output stands in a global list,
 * so that RemoveUnfinishedDocuments can delete what a job left behind, from another thread if need
 * be. The output folder and one yes/no choice are kept in QSettings, with defaults when nothing is
 * stored.
 */
#include "app/DesktopOutput.h"

#include "app/ReportSettingsDlg.h"

#include "platform/Paths.h"
#include "platform/FilePublish.h"
#include "ooxml/FolderOutput.h"
#include "protocol/ProtocolSettings.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>

#include <atomic>

#include <algorithm>
#include <filesystem>
#include <set>
#include <vector>

namespace pelmatic::app {

namespace {

// A folder output that remembers the files it wrote until the server counts them as published.
class TrackedOutput final : public ooxml::OutputLocation {
public:
    TrackedOutput(const QString& folder, std::shared_ptr<DocumentSink> sink, std::shared_ptr<const DocumentNames> names)
        : m_folder(platform::PathFromUtf8(QFile::encodeName(folder).toStdString())), m_sink(std::move(sink)),
          m_names(names ? std::move(names) : std::make_shared<const DocumentNames>())
    {
        m_folder.PadNumbers(2);
    }

    std::filesystem::path Write(const std::string& stem, const std::string& extension,
                                const std::string& bytes) override
    {
        {
            // The temporaries already in the folder are not this write's.
            std::lock_guard lock(m_mutex);
            // The mutex is not held during the write itself, so RemoveUnfinished can run meanwhile
            // and tell from this flag that a temporary may be there. Flag and snapshot describe a
            // single write, so writes to one output must not overlap.
            m_writing = true;
            m_temporariesBefore = Temporaries(m_folder.Folder());
        }
        std::filesystem::path path;
        try {
            path = m_folder.Write(m_names->For(stem), extension, bytes);
        } catch (...) {
            std::lock_guard lock(m_mutex);
            m_writing = false;
            // Before the job hears of it: the window offers another folder in the job's message.
            m_failed.store(true);
            throw;
        }
        std::lock_guard lock(m_mutex);
        m_writing = false;
        m_unfinished.insert(path);
        return path;
    }

    // `path` must be the one Write returned: any other leaves the file in m_unfinished, where
    // RemoveUnfinished would delete it. The lock is released before Post, so the sink's mutex is
    // never taken under this one.
    void Published(const std::filesystem::path& path) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_unfinished.erase(path);
        }
        m_sink->Post(QFile::decodeName(QByteArray::fromStdString(platform::Utf8FromPath(path))));
    }

    bool Failed() const { return m_failed.load(); }

    int RemoveUnfinished()
    {
        std::lock_guard lock(m_mutex);
        int removed = 0;
        for (const std::filesystem::path& path : m_unfinished) {
            std::error_code ec;
            removed += std::filesystem::remove(path, ec) ? 1 : 0;
        }
        m_unfinished.clear();
        // A worker stopped in the middle of a write leaves the temporary it was writing.
        if (m_writing) {
            for (const std::filesystem::path& temporary : Temporaries(m_folder.Folder())) {
                std::error_code ec;
                // With a and b there before the write and a, b and c now, only c is removed.
                if (!m_temporariesBefore.contains(temporary))
                    removed += std::filesystem::remove(temporary, ec) ? 1 : 0;
            }
        }
        return removed;
    }

private:
    static std::set<std::filesystem::path> Temporaries(const std::filesystem::path& folder)
    {
        std::set<std::filesystem::path> found;
        std::error_code ec;
        // A folder that does not exist or cannot be read ends the loop through `ec` instead of
        // throwing, and what was found so far is returned.
        for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            if (platform::IsTemporaryName(it->path().filename().string()))
                found.insert(it->path());
        }
        return found;
    }

    ooxml::FolderOutput m_folder;
    std::shared_ptr<DocumentSink> m_sink;
    const std::shared_ptr<const DocumentNames> m_names;
    std::mutex m_mutex;
    std::set<std::filesystem::path> m_unfinished;
    bool m_writing = false;
    std::atomic<bool> m_failed{false};
    std::set<std::filesystem::path> m_temporariesBefore;
};

// The outputs of jobs whose worker has not ended yet.
std::mutex g_runningMutex;
// Guarded by g_runningMutex, which is taken before an output's own mutex; taking the two in the
// other order elsewhere could deadlock.
std::vector<std::shared_ptr<TrackedOutput>> g_running;

} // namespace

QString DefaultOutputFolder()
{
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        documents = QDir::homePath();
    return documents + QStringLiteral("/Pelmatic");
}

QString StoredOutputFolder()
{
    const QSettings settings(QString::fromLatin1(SettingsOrganization), QString::fromLatin1(SettingsApplication));
    const QString folder = settings.value(QStringLiteral("Output/Folder")).toString();
    // An empty stored value counts as no choice, so storing an empty text brings the default back.
    return folder.isEmpty() ? DefaultOutputFolder() : folder;
}

void StoreOutputFolder(const QString& folder)
{
    QSettings settings(QString::fromLatin1(SettingsOrganization), QString::fromLatin1(SettingsApplication));
    settings.setValue(QStringLiteral("Output/Folder"), folder);
    settings.sync();
}

bool StoredOpenWritten()
{
    const QSettings settings(QString::fromLatin1(SettingsOrganization), QString::fromLatin1(SettingsApplication));
    return settings.value(QStringLiteral("Output/OpenWritten"), true).toBool();
}

void StoreOpenWritten(bool open)
{
    QSettings settings(QString::fromLatin1(SettingsOrganization), QString::fromLatin1(SettingsApplication));
    settings.setValue(QStringLiteral("Output/OpenWritten"), open);
    settings.sync();
}

bool WriteFailed(const ooxml::OutputLocation& output)
{
    const auto* tracked = dynamic_cast<const TrackedOutput*>(&output);
    // An output of another type answers false. The flag is never reset, so one failed write marks
    // the output for good.
    return tracked && tracked->Failed();
}

void DocumentSink::Post(const QString& path)
{
    std::lock_guard lock(m_mutex);
    // A path posted after Close is dropped, since the list has already been handed over.
    if (!m_closed)
        m_paths << path;
}

QStringList DocumentSink::Close()
{
    std::lock_guard lock(m_mutex);
    m_closed = true;
    return std::exchange(m_paths, {});
}

void DocumentNames::Set(const std::string& stem, const std::string& name)
{
    std::lock_guard lock(m_mutex);
    m_names[stem] = name;
}

// Looked up at each write, so a name Set after the output was made still applies to later files; a
// stem without a name is used as it is.
std::string DocumentNames::For(const std::string& stem) const
{
    std::lock_guard lock(m_mutex);
    const auto named = m_names.find(stem);
    return named == m_names.end() ? stem : named->second;
}

std::string ProtocolStem(const protocol::ProtocolSettings& settings)
{
    const auto simplified = [](const std::string& text) {
        QString part = QString::fromStdString(text).simplified();
        // Separators become '-' so that a number cannot name a subfolder: number "12/3" with type
        // "AB  1" gives "Протокол 12-3 AB 1".
        part.replace(u'/', u'-').replace(u'\\', u'-');
        return part;
    };
    QString stem = QStringLiteral("Протокол");
    for (const QString& part : {simplified(settings.ProtocolNo),
                                simplified(settings.DeviceType.empty() ? settings.DeviceName : settings.DeviceType)})
        if (!part.isEmpty())
            stem += u' ' + part;
    // The folder output makes the rest safe (reserved characters, length, trailing dots).
    return stem.toStdString();
}

std::shared_ptr<ooxml::OutputLocation> MakeDesktopOutput(const QString& folder, std::shared_ptr<DocumentSink> sink,
                                                         std::shared_ptr<const DocumentNames> names)
{
    return std::make_shared<TrackedOutput>(folder, std::move(sink), std::move(names));
}

OutputInUse::OutputInUse(std::shared_ptr<ooxml::OutputLocation> output) : m_output(std::move(output))
{
    if (auto tracked = std::dynamic_pointer_cast<TrackedOutput>(m_output)) {
        std::lock_guard lock(g_runningMutex);
        g_running.push_back(std::move(tracked));
    }
}

OutputInUse::~OutputInUse()
{
    // Waits while RemoveUnfinishedDocuments is at work, so the list does not change under its
    // loop. A null output or one of another type matches no entry.
    std::lock_guard lock(g_runningMutex);
    std::erase_if(g_running, [&](const auto& running) { return running == m_output; });
}

int RemoveUnfinishedDocuments()
{
    std::lock_guard lock(g_runningMutex);
    int removed = 0;
    for (const auto& output : g_running)
        removed += output->RemoveUnfinished();
    return removed;
}

} // namespace pelmatic::app
