#ifndef PELMATIC_TESTS_APP_APPFIXTURE_H
#define PELMATIC_TESTS_APP_APPFIXTURE_H

#include "FakeDesktop.h"
#include "SampleArchive.h"
#include "app/MainFrame.h"
#include "archive/DeviceTime.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

/// Shows a QString in a failed expectation as its text.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << text.toStdString();
}

namespace pelmatic::testing {

/// The time word of minute `minute` past 10:00 on 5 March 2024 (or another day).
inline std::uint32_t At(unsigned minute, unsigned day = 5)
{
    return sample::EncodeDeviceTime(2024, 3, day, 10, minute, 0);
}

/// One block of a test archive: its time word and type (110 voltage, 111 harmonics, others).
struct Block {
    std::uint32_t time;
    unsigned type;
};

/// A full-size archive with the blocks in this order, each with a payload of the right size.
inline std::vector<unsigned char> Archive(std::initializer_list<Block> blocks)
{
    sample::ImageBuilder image(sample::ImageWords);
    const std::vector<double> voltages(9000, 230.0);
    std::vector<double> a(40, 0.0), b(40, 0.0);
    a[0] = 5.0;
    for (const Block& block : blocks) {
        if (block.type == 110)
            image.block(block.time, 110, sample::VoltagePayload(voltages));
        else if (block.type == 111)
            image.block(block.time, 111, sample::HarmonicsPayload(a, b));
        else
            image.block(block.time, block.type, std::vector<std::uint32_t>(4, 0));
    }
    return image.finish();
}

/// A folder of test files, removed with the fixture.
class Files {
public:
    QString Write(const QString& name, const std::vector<unsigned char>& bytes) const
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
        return path;
    }
    QString Path(const QString& name) const { return m_dir.filePath(name); }
    QString Folder() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

/// Keeps the settings of a test program in `folder` and its standard paths apart from the user's.
inline void KeepSettingsIn(const QString& folder)
{
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
#ifdef _WIN32
    // Windows keeps the settings in the user's registry whatever the path: each test program starts
    // from none, as it does in its own folder elsewhere (the programs take turns, see CMakeLists.txt).
    QSettings(QStringLiteral("Tervanix"), QStringLiteral("Pelmatic")).clear();
#endif
}

/// Empties the stored protocol settings and the choice of Office.
inline void ClearStoredSettings()
{
    QSettings settings(QStringLiteral("Tervanix"), QStringLiteral("Pelmatic"));
    settings.remove(QStringLiteral("Protocol"));
    settings.remove(QStringLiteral("Office"));
    settings.sync();
}

/// Returns the decoded time of a time word.
inline archive::SystemTime TimeOf(std::uint32_t word)
{
    return archive::DecodeDeviceTime(word);
}

/// Reads archives as Get data does and waits until they are listed.
inline void ReadAndWait(app::CMainFrame& frame, const QStringList& paths)
{
    QSignalSpy finished(&frame, &app::CMainFrame::readingFinished);
    frame.ReadArchives(paths);
    if (frame.IsReading())
        EXPECT_TRUE(finished.wait(30000)) << "the reading did not end";
}

/// Does `change` (a selection, new preview settings) and waits until the preview shows its record.
template <typename Change>
void Previewed(app::CMainFrame& frame, Change change)
{
    QSignalSpy shown(&frame, &app::CMainFrame::previewShown);
    change();
    EXPECT_TRUE(shown.wait(30000)) << "the preview did not show the record";
}

} // namespace pelmatic::testing

#endif
