// Archives are read in the background: the window is up and answers while a slow medium is read,
// shows how far the reading is, and Esc stops it keeping what was read.
#include "AppFixture.h"
#include "app/MainFrame.h"
#include "app/RecordListModel.h"
#include "app/RecordPreview.h"
#include "app/TitledChildWnd.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QTest>

#include <condition_variable>
#include <mutex>

namespace {

using namespace pelmatic;
using pelmatic::testing::Archive;
using pelmatic::testing::At;

// A reader that reads each file only once the test lets it, as a slow medium would keep it waiting.
class Gate {
public:
    archive::Status Read(archive::RecordCatalogue& catalogue, const std::string& path)
    {
        std::unique_lock lock(m_mutex);
        const int index = m_started++;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return index < m_allowed; });
        lock.unlock();
        return catalogue.AppendFile(path);
    }
    void Allow(int files)
    {
        std::lock_guard lock(m_mutex);
        m_allowed = files;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_started = 0;
    int m_allowed = 0;
};

TEST(BackgroundReading, TheWindowAnswersDuringTheReadShowsProgressAndEscKeepsWhatWasRead)
{
    pelmatic::testing::Files files;
    pelmatic::testing::FakeDesktop desktop;
    QStringList paths;
    for (int i = 0; i < 5; ++i)
        paths << files.Write(QStringLiteral("arch%1.IM2").arg(i), Archive({{At(10 - i), 110}, {At(20 + i), 111}}));
    Gate gate;
    {
        app::CMainFrame frame(&desktop);
        frame.SetArchiveReader([&gate](archive::RecordCatalogue& c, const std::string& p) { return gate.Read(c, p); });
        frame.show();
        QApplication::setActiveWindow(&frame);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));

        // The file dialog's answer is taken and the command returns at once; nothing is read yet.
        desktop.files = {{paths, false}};
        frame.OnGetData();
        EXPECT_TRUE(frame.IsReading());
        gate.Allow(2);
        auto* reading = frame.findChild<QLabel*>(QStringLiteral("reading"));
        ASSERT_NE(reading, nullptr);
        QTRY_COMPARE(reading->text(), QStringLiteral("Чтение архива 3 из 5: arch2.IM2"));
        EXPECT_TRUE(reading->isVisible());
        EXPECT_EQ(reading->toolTip(), QDir::toNativeSeparators(paths[2]));
        EXPECT_TRUE(frame.ReadProgress()->isVisible());
        EXPECT_EQ(frame.ReadProgress()->value(), 2);
        EXPECT_EQ(frame.ReadProgress()->maximum(), 5);

        // The window lays itself out and paints meanwhile.
        frame.resize(700, 520);
        QApplication::processEvents();
        EXPECT_EQ(frame.VoltagePane()->width() + frame.HarmonicsPane()->width() + frame.Splitter()->handleWidth(),
                  frame.Splitter()->width());
        EXPECT_FALSE(frame.grab().isNull());

        // Esc stops the reading after the file in hand.
        QSignalSpy finished(&frame, &app::CMainFrame::readingFinished);
        QTest::keyClick(&frame, Qt::Key_Escape);
        gate.Allow(5);
        ASSERT_TRUE(finished.wait(30000));
        EXPECT_FALSE(frame.IsReading());
        EXPECT_EQ(frame.m_catalogue.Voltage().size(), 3u);
        EXPECT_EQ(frame.VoltagePane()->List()->model()->rowCount(), 3);
        EXPECT_EQ(frame.HarmonicsPane()->List()->model()->rowCount(), 3);
        EXPECT_FALSE(frame.ReadProgress()->isVisible());
        EXPECT_EQ(frame.statusBar()->currentMessage(),
                  QStringLiteral("Чтение прервано: прочитано 3 архива из 5, 6 записей."));
        EXPECT_TRUE(desktop.messages.empty());

        // Files asked for while a reading runs are read after it, in order.
        gate.Allow(1000);
        frame.ReadArchives({paths[3]});
        frame.ReadArchives({paths[4]});
        QTRY_VERIFY(!frame.IsReading());
        EXPECT_EQ(frame.m_catalogue.Voltage().size(), 5u);
        EXPECT_EQ(frame.m_catalogue.Voltage().Path(0), QFile::encodeName(paths[4]).toStdString());
    }
}

TEST(BackgroundReading, ClosingTheWindowDuringAReadStopsItAfterTheFileInHand)
{
    pelmatic::testing::Files files;
    pelmatic::testing::FakeDesktop desktop;
    Gate gate;
    const QString path = files.Write(QStringLiteral("a.IM2"), Archive({{At(1), 110}}));
    auto frame = std::make_unique<app::CMainFrame>(&desktop);
    frame->SetArchiveReader([&gate](archive::RecordCatalogue& c, const std::string& p) { return gate.Read(c, p); });
    frame->ReadArchives({path, path, path});
    frame->close();
    gate.Allow(1);
    frame.reset(); // waits for the reading's thread, which ends after one file
    SUCCEED();
}

} // namespace

namespace {

TEST(BackgroundReading, ThePreviewReadsItsRecordOffTheWindowsThreadAndShowsOnlyTheLatest)
{
    pelmatic::testing::Files files;
    pelmatic::testing::FakeDesktop desktop;
    const QString path =
        files.Write(QStringLiteral("a.IM2"), Archive({{At(1), 110}, {At(2), 110}, {At(3), 110}, {At(4), 111}}));
    app::CMainFrame frame(&desktop);
    pelmatic::testing::ReadAndWait(frame, {path});
    QSignalSpy shown(&frame, &app::CMainFrame::previewShown);
    QTableView* list = frame.VoltagePane()->List();
    // Three selections in a row: the preview says it is reading, then shows the last one only.
    for (int row : {0, 1, 2})
        list->selectRow(row);
    EXPECT_EQ(frame.Preview()->Text(), QStringLiteral("Чтение записи…"));
    ASSERT_TRUE(shown.wait(30000));
    QApplication::processEvents();
    EXPECT_EQ(shown.count(), 1);
    ASSERT_EQ(frame.Preview()->Shown(), app::CRecordPreview::Kind::Voltage);
    EXPECT_TRUE(frame.Preview()->Title().contains(app::FormatRecordTime(frame.m_catalogue.Voltage()[2].Time)));

    // A record on its way when the lists are refilled is not shown.
    list->selectRow(1);
    frame.FillRecordLists();
    QTest::qWait(200);
    EXPECT_EQ(frame.Preview()->Shown(), app::CRecordPreview::Kind::None);
}

} // namespace
