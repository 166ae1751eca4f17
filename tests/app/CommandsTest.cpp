// The frame's commands: Get data (file dialog, several files, dropped files, messages), Clear lists,
// the enabling rules, Export data and Protocol with their jobs and messages.
#include "AppFixture.h"
#include "FixedSettings.h"
#include "app/MainFrame.h"
#include "app/ReadProblemsDlg.h"
#include "app/RecordListModel.h"
#include "app/RecordPreview.h"
#include "app/TitledChildWnd.h"
#include "archive/Status.h"

#include <QDir>
#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

namespace {

using namespace pelmatic;
using app::CMainFrame;
using pelmatic::testing::Archive;
using pelmatic::testing::At;
using pelmatic::testing::FakeDesktop;
using pelmatic::testing::TimeOf;

// Copies the times in row order, so one comparison with an expected vector checks the number of
// records, their times and their sorting together. The file a record came from is not compared.
std::vector<archive::SystemTime> Times(const archive::RecordList& records)
{
    std::vector<archive::SystemTime> times;
    for (std::size_t row = 0; row < records.size(); ++row)
        times.push_back(records.Time(row));
    return times;
}

// Reads the text through the list's own model, so a test sees what the user sees rather than what
// the catalogue holds; the two are checked separately.
QString Cell(QTableView* list, int row, int column)
{
    return list->model()->index(row, column).data().toString();
}

bool HasSelection(QTableView* list)
{
    return list->selectionModel()->hasSelection();
}

// Gives each test a fresh frame wired to a fake desktop. A test queues its replies in desktop
// (files for the file dialog, answers for message boxes), runs a command on frame, then looks at
// what desktop recorded and at the catalogue and lists.
class Commands : public ::testing::Test {
protected:
    // Runs after the members below are built, so the frame already exists when the stored settings
    // are cleared. A test that depends on a value the frame looks up later can still set or remove
    // it in its own body.
    void SetUp() override { pelmatic::testing::ClearStoredSettings(); }

    // Left is the voltage list and Right the harmonics list; the tests use these two names
    // throughout.
    QTableView* Left() const { return frame.VoltagePane()->List(); }
    QTableView* Right() const { return frame.HarmonicsPane()->List(); }

    /// Two archives whose records interleave in time.
    QStringList TwoArchives()
    {
        // Records marked 110 end up in the voltage list and those marked 111 in the harmonics
        // list; the one marked 100 appears in neither. So the seven records give voltage times 10,
        // 20, 30 and harmonics times 1, 10, 40, each list mixing both files. The records are
        // deliberately out of order within a file, and the second name has a lower-case extension.
        return {files.Write("a.IM2", Archive({{At(30), 110}, {At(10), 111}, {At(10), 110}, {At(5), 100}})),
                files.Write("b.im2", Archive({{At(20), 110}, {At(40), 111}, {At(1), 111}}))};
    }

    pelmatic::testing::Files files;
    // Must stay declared before frame: the frame is constructed with its address, and since
    // members are destroyed in reverse order, the desktop outlives the frame that points to it.
    FakeDesktop desktop;
    CMainFrame frame{&desktop};
};

TEST_F(Commands, GetDataReadsEveryChosenFileIntoTimeOrderedLists)
{
    const QStringList paths = TwoArchives();
    // One queued reply: both paths, chosen in a single dialog.
    desktop.files = {{paths, false}};
    // The spy has to exist before the command starts the reading, or an early signal would be
    // missed. Its wait() returns true for a signal that arrives while it waits, so the reading
    // must end in the event loop, after OnGetData has returned.
    QSignalSpy listed(&frame, &CMainFrame::readingFinished);
    frame.OnGetData();
    ASSERT_TRUE(listed.wait(30000));

    ASSERT_EQ(desktop.dialogs.size(), 1u);
    EXPECT_EQ(desktop.dialogs[0].title, "Выберите файл с данными");
    EXPECT_EQ(desktop.dialogs[0].filters, QStringList({"Файлы ОМРА-ВТ.03 (*.IM2)"}));
    EXPECT_TRUE(desktop.dialogs[0].multiple);
    EXPECT_TRUE(desktop.messages.empty());

    // Voltage records 30 and 10 come from a.IM2 and 20 from b.im2, so the expected order proves
    // sorting across files, not file after file.
    EXPECT_EQ(Times(frame.m_catalogue.Voltage()),
              (std::vector{TimeOf(At(10)), TimeOf(At(20)), TimeOf(At(30))}));
    EXPECT_EQ(Times(frame.m_catalogue.Harmonics()),
              (std::vector{TimeOf(At(1)), TimeOf(At(10)), TimeOf(At(40))}));

    // Row i shows element i: the date and time, and the file name only.
    ASSERT_EQ(Left()->model()->rowCount(), 3);
    ASSERT_EQ(Right()->model()->rowCount(), 3);
    // Voltage row 1 is time 20, which b.im2 supplied between two records of a.IM2. Harmonics row 2
    // is time 40 from b.im2 and row 1 is time 10 from a.IM2, so a name taken from the wrong row
    // would show up here.
    EXPECT_EQ(Cell(Left(), 1, 0), app::FormatRecordTime(TimeOf(At(20))));
    EXPECT_EQ(Cell(Left(), 1, 1), "b.im2");
    EXPECT_EQ(Cell(Right(), 2, 1), "b.im2");
    EXPECT_EQ(Cell(Right(), 1, 1), "a.IM2");
    EXPECT_FALSE(HasSelection(Left()));
    EXPECT_FALSE(HasSelection(Right()));
}

TEST_F(Commands, SameNamedArchivesOfTwoFoldersAreToldApartByTheirPaths)
{
    QStringList paths;
    for (const char* day : {"day1", "day2"}) {
        ASSERT_TRUE(QDir(files.Folder()).mkdir(QString::fromLatin1(day)));
        // The first file is written while paths is still empty and gets time 10, the second gets
        // time 20. Time order therefore equals the order of paths, which lets the loop below
        // compare row i with paths[i].
        paths << files.Write(QStringLiteral("%1/ARCHIVE.IM2").arg(QString::fromLatin1(day)),
                             Archive({{At(paths.isEmpty() ? 10 : 20), 110}}));
    }
    pelmatic::testing::ReadAndWait(frame, paths);
    ASSERT_EQ(Left()->model()->rowCount(), 2);
    for (int row = 0; row < 2; ++row) {
        EXPECT_EQ(Cell(Left(), row, 1), "ARCHIVE.IM2");
        // Both columns carry the tooltip, since the visible file name is the same in both rows and
        // cannot tell them apart.
        for (int column = 0; column < 2; ++column)
            EXPECT_EQ(Left()->model()->index(row, column).data(Qt::ToolTipRole).toString(),
                      QDir::toNativeSeparators(paths[row]));
    }
    // The preview's title names the file; the preview's tooltip says which one.
    pelmatic::testing::Previewed(frame, [&] { Left()->selectRow(1); });
    // Row 1 holds the record of the second folder, so a tooltip built from the file name or from
    // the first match would fail.
    EXPECT_EQ(frame.Preview()->toolTip(), QDir::toNativeSeparators(paths[1]));
}

TEST_F(Commands, GetDataOpensInTheFolderOfTheArchivesChosenLastElseInDocuments)
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Removes the remembered folder so that the first dialog has nothing to go by and must fall
    // back to Documents.
    QSettings(QStringLiteral("Tervanix"), QStringLiteral("Pelmatic")).remove(QStringLiteral("Window/ArchiveFolder"));
    const QString archive = files.Write("a.IM2", Archive({{At(1), 110}}));
    // The chosen file lies in the temporary folder, which differs from Documents, so the two
    // expected folders cannot be confused. The test does not wait for the reading: the folder has
    // to be remembered by the choice, not by the end of the reading.
    desktop.files = {{{archive}, false}};
    frame.OnGetData(); // the first time: Documents
    frame.OnGetData(); // then where the archive was chosen, cancelled or not
    {
        FakeDesktop later; // after a restart too
        // A second frame shares no state with the first except the stored settings, which makes it
        // stand for the next run of the program.
        CMainFrame again{&later};
        again.OnGetData();
        ASSERT_EQ(later.dialogs.size(), 1u);
        EXPECT_EQ(later.dialogs[0].folder, QFileInfo(archive).absolutePath());
    }
    ASSERT_EQ(desktop.dialogs.size(), 2u);
    EXPECT_EQ(desktop.dialogs[0].folder, documents);
    EXPECT_EQ(desktop.dialogs[1].folder, QFileInfo(archive).absolutePath());
    // A folder that is gone: Documents again.
    QSettings(QStringLiteral("Tervanix"), QStringLiteral("Pelmatic"))
        .setValue(QStringLiteral("Window/ArchiveFolder"), files.Path("removed"));
    // The same frame now falls back to Documents, although it used the archive's folder before and
    // that folder still exists. So the stored value is looked up at each command and tested for
    // existence, not kept in the frame.
    frame.OnGetData();
    EXPECT_EQ(desktop.dialogs.back().folder, documents);
}

TEST_F(Commands, CancelledFileDialogChangesNothing)
{
    // No files were queued in the fake desktop, which counts as cancelling the dialog. There is no
    // signal to wait for, as no reading starts.
    frame.OnGetData();
    EXPECT_TRUE(frame.m_catalogue.Voltage().empty());
    EXPECT_TRUE(desktop.messages.empty());
}

TEST_F(Commands, EveryReadAddsToTheListsAndClearsTheSelection)
{
    // One voltage and one harmonics record, so reading the file twice must give two of each:
    // records are added even when the same archive is already listed.
    const QString path = files.Write("a.IM2", Archive({{At(1), 110}, {At(2), 111}}));
    pelmatic::testing::ReadAndWait(frame, {path});
    Left()->selectRow(0);
    ASSERT_TRUE(HasSelection(Left()));
    pelmatic::testing::ReadAndWait(frame, {path});
    EXPECT_EQ(frame.m_catalogue.Voltage().size(), 2u);
    EXPECT_EQ(frame.m_catalogue.Harmonics().size(), 2u);
    // The two copies have equal times and stand side by side. The selection made between the reads
    // is gone, because a row number would no longer be sure to mean the same record.
    EXPECT_EQ(Cell(Left(), 0, 0), Cell(Left(), 1, 0));
    EXPECT_FALSE(HasSelection(Left()));
}

TEST_F(Commands, UnreadableArchivesAreSummedUpOnceNamingEachFileAndItsReasonAndTheGoodOnesAreListed)
{
    // One faulty archive and what the summary should say of it. A case is matched with a summary
    // line by its position, so the order of the table below is also the expected order of the
    // report.
    struct Case {
        const char* name;
        QString path;
        archive::Status status;
        std::size_t listed;
        /// The reason shown, where it is not the status's own text.
        const char* says = nullptr;
    };
    // A folder whose name ends like an archive's, so that the name alone does not give it away and
    // the reason has to come from looking at it.
    const QString folder = files.Path("папка.IM2");
    ASSERT_TRUE(QDir().mkdir(folder));
    // The first two cases break after one good voltage record, which must still be listed; the
    // other four yield none. An archive that reads without error but is empty has StatusOk and is
    // still reported as a problem.
    const Case cases[] = {
        {"Damaged", files.Write("damaged.IM2", sample::ImageBuilder().block(At(1), 110, std::vector<std::uint32_t>(2)).finish(1 << 20)),
         archive::ArchiveDamaged, 1},
        {"WrongBlockSize",
         files.Write("short.IM2", sample::ImageBuilder(sample::ImageWords)
                                      .block(At(2), 110)
                                      .rawBlock(At(3), sample::HeaderWord(1, 110))
                                      .finish()),
         archive::ArchiveWrongBlockSize, 1},
        {"Missing", files.Path("missing.IM2"), archive::ErrorFileNotFound, 0},
        {"SizeNotMultipleOfFour", files.Write("odd.IM2", std::vector<unsigned char>(10, 0xFF)),
         archive::ErrorInvalidData, 0},
        {"NoRecords", files.Write("пустой.im2", sample::ImageBuilder(sample::ImageWords).finish()), archive::StatusOk, 0},
        {"Folder", folder, archive::ErrorAccessDenied, 0, "Это папка, а не файл архива."},
    };
    // Good archives stand first and last, so the test also shows that the reading goes on after
    // each fault and that good files add no line to the summary.
    QStringList paths{files.Write("good1.IM2", Archive({{At(5), 110}, {At(6), 111}}))};
    for (const Case& c : cases)
        paths << c.path;
    paths << files.Write("good2.IM2", Archive({{At(7), 110}}));
    pelmatic::testing::ReadAndWait(frame, paths);

    EXPECT_TRUE(desktop.messages.empty()) << "no box per archive";
    ASSERT_NE(frame.ReadProblems(), nullptr);
    EXPECT_TRUE(frame.ReadProblems()->isVisible());
    EXPECT_FALSE(frame.ReadProblems()->isModal()) << "the lists can be used meanwhile";
    const QStringList lines = frame.ReadProblems()->ListText().split(u'\n');
    // Six lines for eight files: the two good archives are absent. This is an ASSERT because the
    // loop below indexes lines by case number.
    ASSERT_EQ(lines.size(), static_cast<int>(std::size(cases)));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        // A text of the case's own wins, as for the folder; then StatusOk means an empty archive;
        // otherwise the reason is the status's description, as for the missing file.
        const QString reason = c.says                         ? QString::fromUtf8(c.says)
                               : c.status == archive::StatusOk ? QStringLiteral("В архиве нет записей.")
                                                               : QString::fromStdString(archive::describe(c.status));
        EXPECT_TRUE(lines[i].startsWith(QDir::toNativeSeparators(c.path) + u'\t')) << lines[i].toStdString();
        EXPECT_TRUE(lines[i].contains(reason)) << lines[i].toStdString();
        // The note about records read before the damage must appear exactly where something was
        // listed. The count (1) is part of the text, so a new case that lists more than one record
        // needs a different expectation here.
        EXPECT_EQ(lines[i].contains(QStringLiteral("Записи, прочитанные до повреждения (1), показаны в списках.")),
                  c.listed > 0)
            << lines[i].toStdString();
    }
    // The good archives' records and what was found before each fault are listed.
    EXPECT_EQ(frame.m_catalogue.Voltage().size(), 4u);
    // Four voltage rows: one from each good archive and one from each of the two archives that
    // broke partway. The single harmonics row is time 6 of good1.IM2.
    EXPECT_EQ(Left()->model()->rowCount(), 4);
    EXPECT_EQ(Right()->model()->rowCount(), 1);
    // Eight archives are the two good ones and the six cases, the missing file and the folder
    // included; five records are 4 voltage and 1 harmonics. The Russian noun changes with the
    // number, hence "8 архивов" here, "1 архив" below and "2 архива" after a drop.
    EXPECT_EQ(frame.statusBar()->currentMessage(), QStringLiteral("Прочитано 8 архивов, 5 записей."));

    // A reading without problems leaves the summary of the last one closed.
    frame.ReadProblems()->close();
    // good1.IM2 again, with one record of each kind: 2 records.
    pelmatic::testing::ReadAndWait(frame, {paths.front()});
    EXPECT_FALSE(frame.ReadProblems()->isVisible());
    EXPECT_EQ(frame.statusBar()->currentMessage(), QStringLiteral("Прочитано 1 архив, 2 записи."));
}

TEST_F(Commands, DroppedArchivesAreReadLikeChosenOnes)
{
    const QStringList paths = TwoArchives();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(paths[0]), QUrl::fromLocalFile(paths[1]),
                  QUrl::fromLocalFile(files.Write("notes.txt", {1, 2, 3, 4}))});
    frame.show();
    const QPoint at = frame.rect().center();
    // The events are built by hand and sent straight to the frame, so no real drag is needed. The
    // entry comes first, as in a real drag, because it decides whether the drop is offered at all.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&frame, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QSignalSpy listed(&frame, &CMainFrame::readingFinished);
    QApplication::sendEvent(&frame, &drop);
    ASSERT_TRUE(listed.wait(30000));
    EXPECT_EQ(frame.m_catalogue.Voltage().size(), 3u);
    EXPECT_EQ(frame.m_catalogue.Harmonics().size(), 3u);
    EXPECT_TRUE(desktop.messages.empty());
    // The file that is no archive is named, not read, after the archives beside it.
    EXPECT_EQ(frame.statusBar()->currentMessage(),
              QStringLiteral("Прочитано 2 архива, 6 записей. Не архив прибора, не прочитано: «notes.txt». Книгу Excel "
                             "со значениями выбирают в окне «Протокол…» (Из файла Excel)."));

    // A dropped folder: the archives directly in it, whatever the letter case of .IM2.
    desktop.answers = {jobs::IDYES};
    // Empties the lists so that the counts after the folder drop come from that drop alone. The
    // command asks first, which is why a Yes is queued.
    frame.OnClearLists();
    QMimeData folder;
    // At this point the folder holds a.IM2, b.im2 and notes.txt, so the same 3 and 3 records are
    // expected. The spy from the first drop serves again, as wait() looks for a new signal.
    folder.setUrls({QUrl::fromLocalFile(files.Folder())});
    QDragEnterEvent enterFolder(at, Qt::CopyAction, &folder, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&frame, &enterFolder);
    EXPECT_TRUE(enterFolder.isAccepted());
    QDropEvent dropFolder(at, Qt::CopyAction, &folder, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&frame, &dropFolder);
    ASSERT_TRUE(listed.wait(30000));
    EXPECT_EQ(frame.m_catalogue.Voltage().size(), 3u);
    EXPECT_EQ(frame.m_catalogue.Harmonics().size(), 3u);

    // A data workbook alone is taken and named with where it belongs, never ignored without a word.
    QMimeData other;
    other.setUrls({QUrl::fromLocalFile(files.Write("значения.xlsx", {1, 2, 3, 4}))});
    QDragEnterEvent enterOther(at, Qt::CopyAction, &other, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&frame, &enterOther);
    EXPECT_TRUE(enterOther.isAccepted());
    QDropEvent dropOther(at, Qt::CopyAction, &other, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&frame, &dropOther);
    // No archive is in this drop, so nothing is read in the background and the message can be
    // checked at once, without waiting for the signal.
    EXPECT_TRUE(frame.statusBar()->currentMessage().startsWith(
        QStringLiteral("Не архив прибора, не прочитано: «значения.xlsx».")))
        << frame.statusBar()->currentMessage().toStdString();
    EXPECT_EQ(frame.m_catalogue.Voltage().size(), 3u);

    // A drop that holds no local file is refused at the entry.
    QMimeData remote;
    // The name ends in .IM2, so the refusal rests on the URL not being a local file, not on its
    // extension.
    remote.setUrls({QUrl(QStringLiteral("https://example.org/a.IM2"))});
    QDragEnterEvent refused(at, Qt::CopyAction, &remote, Qt::LeftButton, Qt::NoModifier);
    // Starts from the refused state, so a handler that leaves the event alone counts as a refusal.
    refused.ignore();
    QApplication::sendEvent(&frame, &refused);
    EXPECT_FALSE(refused.isAccepted());
}

TEST_F(Commands, ClearListsAndExportNeedRecordsGetDataAndProtocolAlwaysWork)
{
    frame.show();
    // Returns the action's state and, on the way, checks that the tool bar button agrees with it.
    // widgetForAction gives null for an action that is not on the bar; then there is nothing to
    // compare.
    auto enabled = [&](app::CommandId id) {
        QAction* action = frame.Action(id);
        QWidget* button = frame.ToolBar()->widgetForAction(action);
        EXPECT_TRUE(!button || button->isEnabled() == action->isEnabled());
        return action->isEnabled();
    };
    EXPECT_FALSE(enabled(app::ID_FILE_NEW));
    EXPECT_FALSE(enabled(app::ID_EXPORT_DATA));
    EXPECT_TRUE(enabled(app::ID_FILE_OPEN));
    EXPECT_TRUE(enabled(app::ID_PROTOCOL));

    // Records in only one list are enough.
    pelmatic::testing::ReadAndWait(frame, {files.Write("h.IM2", Archive({{At(1), 111}}))});
    EXPECT_TRUE(enabled(app::ID_FILE_NEW));
    EXPECT_TRUE(enabled(app::ID_EXPORT_DATA));

    desktop.answers = {jobs::IDYES};
    frame.OnClearLists();
    EXPECT_FALSE(enabled(app::ID_FILE_NEW));
    EXPECT_FALSE(enabled(app::ID_EXPORT_DATA));
}

TEST_F(Commands, ClearListsAsksFirstAndEmptiesOnlyOnYes)
{
    const QStringList paths = TwoArchives();
    pelmatic::testing::ReadAndWait(frame, paths);
    Left()->selectRow(1);
    Right()->selectRow(2);

    // Answering No first proves that the question comes before the lists are touched: the records
    // and both selections must survive it.
    desktop.answers = {jobs::IDNO};
    frame.OnClearLists();
    ASSERT_EQ(desktop.messages.size(), 1u);
    EXPECT_EQ(desktop.messages[0].text, "Очистить списки записей?");
    EXPECT_EQ(desktop.messages[0].caption, "Внимание");
    // With Yes and No as the buttons, MB_DEFBUTTON2 makes the second one, No, the default, so a
    // stray Enter does not empty the lists.
    EXPECT_EQ(desktop.messages[0].style, jobs::MB_YESNO | jobs::MB_ICONQUESTION | jobs::MB_DEFBUTTON2)
        << "Нет is the default answer";
    EXPECT_EQ(frame.m_catalogue.Voltage().size(), 3u);
    EXPECT_EQ(Left()->selectionModel()->selectedRows().value(0).row(), 1);
    EXPECT_EQ(Right()->selectionModel()->selectedRows().value(0).row(), 2);

    desktop.answers = {jobs::IDYES};
    frame.OnClearLists();
    EXPECT_TRUE(frame.m_catalogue.Voltage().empty());
    EXPECT_TRUE(frame.m_catalogue.Harmonics().empty());
    EXPECT_EQ(Left()->model()->rowCount(), 0);
    EXPECT_EQ(Right()->model()->rowCount(), 0);

    // A read after clearing lists only that file; Ctrl+Z brings the cleared records back beside it.
    pelmatic::testing::ReadAndWait(frame, {paths[1]});
    // b.im2 alone has one voltage record, at time 20.
    EXPECT_EQ(frame.m_catalogue.Voltage().size(), 1u);
    ASSERT_TRUE(frame.Action(app::ID_EDIT_UNDO)->isEnabled());
    frame.Action(app::ID_EDIT_UNDO)->trigger();
    // The cleared times 10, 20, 30 are merged with the 20 read since, giving 10, 20, 20, 30. Undo
    // therefore adds the old records to the present ones instead of putting the old lists back in
    // their place, which would lose the new reading.
    EXPECT_EQ(Times(frame.m_catalogue.Voltage()),
              (std::vector{TimeOf(At(10)), TimeOf(At(20)), TimeOf(At(20)), TimeOf(At(30))}));
    EXPECT_EQ(Left()->model()->rowCount(), 4);
    // The one undo uses up the step; the reading made after the clearing is not a further step to
    // undo.
    EXPECT_FALSE(frame.Action(app::ID_EDIT_UNDO)->isEnabled());
}

TEST_F(Commands, KeysOnARecordStartTheProtocolAndRemoveItsArchive)
{
    const QStringList paths = TwoArchives();
    pelmatic::testing::ReadAndWait(frame, paths);
    frame.show();
    // Keyboard shortcuts work in the active window, and activation can take a moment, so it is
    // requested and then awaited before any key is sent.
    QApplication::setActiveWindow(&frame);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    int settingsShown = 0;
    // The factory replaces the settings dialog with one that answers Cancel and counts its
    // showing. Cancel ends the command there, so Enter can be tested without a protocol job.
    frame.SetSettingsFactory([&settingsShown] {
        return std::make_unique<pelmatic::testing::FixedSettings>(jobs::IDCANCEL, protocol::ProtocolSettings{},
                                                                 &settingsShown);
    });
    Right()->setFocus();
    Right()->selectRow(2); // b.im2, 10:40
    QTest::keyClick(Right(), Qt::Key_Return);
    EXPECT_EQ(settingsShown, 1) << "Enter on a record opens the protocol's settings";

    // Delete asks, with "Нет" as the default, then takes every record of that archive from both lists.
    desktop.answers = {jobs::IDNO, jobs::IDYES};
    // The queued answers are used in order: this press gets No and must leave all three harmonics
    // records, the next one gets Yes.
    QTest::keyClick(Right(), Qt::Key_Delete);
    ASSERT_EQ(desktop.messages.size(), 1u);
    EXPECT_TRUE(desktop.messages[0].text.contains(QDir::toNativeSeparators(paths[1])));
    EXPECT_EQ(desktop.messages[0].style, jobs::MB_YESNO | jobs::MB_ICONQUESTION | jobs::MB_DEFBUTTON2);
    EXPECT_EQ(frame.m_catalogue.Harmonics().size(), 3u);
    // Selects the same record anew, so that the second press surely has a row to act on whatever
    // the first one did to the selection.
    Right()->selectRow(2);
    QTest::keyClick(Right(), Qt::Key_Delete);
    // b.im2 held voltage time 20 and harmonics times 1 and 40. Removing it through one harmonics
    // row leaves voltage 10 and 30 and harmonics 10, so the other list and the unselected row are
    // affected too.
    EXPECT_EQ(Times(frame.m_catalogue.Voltage()), (std::vector{TimeOf(At(10)), TimeOf(At(30))}));
    EXPECT_EQ(Times(frame.m_catalogue.Harmonics()), (std::vector{TimeOf(At(10))}));
    EXPECT_EQ(Right()->model()->rowCount(), 1);
}

TEST_F(Commands, RecentArchivesReopenTheLastSetsNewestFirst)
{
    // Clears the history so that the entries counted below come from this test's readings alone.
    QSettings(QStringLiteral("Tervanix"), QStringLiteral("Pelmatic")).remove(QStringLiteral("Recent"));
    const QStringList paths = TwoArchives();
    // Three readings make two entries, because a set of files is remembered as one entry and the
    // third reading repeats the first set. The pair must be on top again, though b.im2 was read in
    // between.
    pelmatic::testing::ReadAndWait(frame, paths);
    pelmatic::testing::ReadAndWait(frame, {paths[1]});
    pelmatic::testing::ReadAndWait(frame, paths); // read again: moves to the top, not listed twice
    QMenu* recent = frame.findChild<QMenu*>(QStringLiteral("recentArchives"));
    ASSERT_NE(recent, nullptr);
    // Stands for the user opening the menu; its entries are looked at after this signal, when they
    // are up to date.
    emit recent->aboutToShow();
    const QList<QAction*> items = recent->actions();
    ASSERT_EQ(items.size(), 2);
    // A set is shown by its first file and the number of the others: two files give "и ещё 1". The
    // digit after & is the key that picks the entry.
    EXPECT_EQ(items[0]->text(), "&1 a.IM2 и ещё 1");
    EXPECT_EQ(items[1]->text(), "&2 b.im2");
    EXPECT_EQ(items[0]->toolTip(), QDir::toNativeSeparators(files.Folder()));
    desktop.answers = {jobs::IDYES};
    frame.OnClearLists();
    QSignalSpy listed(&frame, &CMainFrame::readingFinished);
    // The second entry is b.im2 alone. After the clearing, its single voltage time, 20, proves
    // that just this set was opened.
    items[1]->trigger();
    ASSERT_TRUE(listed.wait(30000));
    EXPECT_EQ(Times(frame.m_catalogue.Voltage()), (std::vector{TimeOf(At(20))}));
}

struct JobRecord {
    int exportRuns = 0;
    int protocolRuns = 0;
    jobs::JobRequest selection;
    std::uint32_t status = 0;
};

// Makes jobs that write no files and just fill the given record. They hold a reference to it, so
// it must live as long as the frame may run them; in the tests it is a local that lasts until the
// last command.
app::JobSet Recording(JobRecord& seen)
{
    app::JobSet set;
    set.exportJob = [&seen](jobs::JobHost&, const jobs::JobRequest& s) {
        ++seen.exportRuns;
        seen.selection = s;
        return seen.status;
    };
    set.protocolJob = [&seen](jobs::JobHost&, const jobs::JobRequest& s, const protocol::ProtocolSettings&) {
        ++seen.protocolRuns;
        seen.selection = s;
        return seen.status;
    };
    return set;
}

TEST_F(Commands, ExportWithoutASelectedRowAsksForOne)
{
    JobRecord seen;
    // With the job replaced, a run count of 0 shows that the command stopped at its own check and
    // did not leave the refusal to the job.
    frame.SetJobs(Recording(seen));
    pelmatic::testing::ReadAndWait(frame, TwoArchives());
    frame.OnExportData();
    EXPECT_EQ(seen.exportRuns, 0);
    ASSERT_EQ(desktop.messages.size(), 1u);
    EXPECT_EQ(desktop.messages[0].text, "Выберите хотя бы одну запись.");
    EXPECT_EQ(desktop.messages[0].caption, "Внимание");
    EXPECT_EQ(desktop.messages[0].style, jobs::MB_ICONINFORMATION);
}

TEST_F(Commands, ExportHandsTheJobCopiesOfTheSelectedRows)
{
    JobRecord seen;
    frame.SetJobs(Recording(seen));
    const QStringList paths = TwoArchives();
    pelmatic::testing::ReadAndWait(frame, paths);
    Right()->selectRow(2);
    frame.OnExportData();
    ASSERT_EQ(seen.exportRuns, 1);
    EXPECT_EQ(seen.selection.JobKind, jobs::JobKindExport);
    // An empty path marks a side with no record selected, so the job can tell which of the two it
    // has to work on.
    EXPECT_TRUE(seen.selection.Voltage.Path.empty());
    EXPECT_EQ(seen.selection.Harmonics, frame.m_catalogue.Harmonics()[2]);

    // The harmonics row is still selected from before; each list has its own selection, so the
    // second request carries both records.
    Left()->selectRow(0);
    frame.OnExportData();
    EXPECT_EQ(seen.selection.Voltage, frame.m_catalogue.Voltage()[0]);
    EXPECT_EQ(seen.selection.Harmonics, frame.m_catalogue.Harmonics()[2]);
    // The command leaves the lists and their selections as they were.
    EXPECT_EQ(Right()->selectionModel()->selectedRows().value(0).row(), 2);
    EXPECT_TRUE(desktop.messages.empty());
}

TEST_F(Commands, ExportLoadsAndStoresTheSettingsWithoutShowingThem)
{
    JobRecord seen;
    frame.SetJobs(Recording(seen));
    pelmatic::testing::ReadAndWait(frame, TwoArchives());
    Left()->selectRow(0);
    frame.OnExportData();
    ASSERT_EQ(seen.exportRuns, 1);
    QSettings settings(QStringLiteral("Tervanix"), QStringLiteral("Pelmatic"));
    settings.beginGroup(QStringLiteral("Protocol"));
    // The whole group is stored, 37 keys, though no setting was shown or changed. childKeys counts
    // the keys directly in the group, so adding or removing a stored setting means changing this
    // sum.
    EXPECT_EQ(settings.childKeys().size(), 13 + 12 + 5 + 3 + 4);
    // The stored settings were cleared before the test, so 10 is the default that the export
    // loaded and wrote back.
    EXPECT_EQ(settings.value(QStringLiteral("Stationarity")).toInt(), 10);
}

TEST_F(Commands, ExportStatusesBecomeMessages)
{
    // A job status and the message it should lead to. In text, %T stands for the record's time;
    // the archive's path is expected right after the text.
    struct Case {
        archive::Status status;
        const char* text; // exact text, or null when the file and the reason are named
        bool message;
    };
    const Case cases[] = {
        {archive::StatusOk, "", false},
        // The record cannot be read again (the file is gone): the fault lies before it.
        {archive::ArchiveWrongBlockType, "Неверный тип блока в архиве.\n", true},
        {archive::ArchiveWrongBlockSize, "Неверный размер блока записи %T в архиве.\n", true},
        {archive::ArchiveDamaged, "Архив испорчен до записи %T.\n", true},
        {archive::ErrorFileNotFound, nullptr, true},
        {app::StatusAbandoned, "", false},
    };
    JobRecord seen;
    frame.SetJobs(Recording(seen));
    const QString vanished = files.Write("gone.IM2", Archive({{At(1), 110}}));
    pelmatic::testing::ReadAndWait(frame, {vanished});
    // Gone after its record was previewed (a preview finding it gone takes its rows away).
    pelmatic::testing::Previewed(frame, [&] { Left()->selectRow(0); });
    QFile::remove(vanished);
    // The record's time as the list shows it.
    const QString time = app::FormatRecordTime(frame.m_catalogue.Voltage().at(0).Time);
    // One selection serves all the cases, so this also needs an export that fails to leave the row
    // selected for the next one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // Without this, the count below would include the messages of earlier cases.
        desktop.messages.clear();
        seen.status = c.status;
        frame.OnExportData();
        ASSERT_EQ(desktop.messages.size(), c.message ? 1u : 0u);
        if (!c.message)
            continue;
        // For ArchiveDamaged the expected message is "Архив испорчен до записи", the time as the
        // list shows it, a full stop, a line break and the path. The text for the wrong block type
        // has no %T, so there the replacement changes nothing. Where text is null, the path must
        // merely occur in the message.
        if (c.text)
            EXPECT_EQ(desktop.messages[0].text,
                      QString::fromUtf8(c.text).replace(QStringLiteral("%T"), time) + vanished);
        else
            EXPECT_TRUE(desktop.messages[0].text.contains(vanished)) << desktop.messages[0].text.toStdString();
        EXPECT_EQ(desktop.messages[0].caption, "Ошибка");
        EXPECT_EQ(desktop.messages[0].style, jobs::MB_ICONERROR);
    }
}

TEST_F(Commands, ExportNamesTheArchiveThatCouldNotBeRead)
{
    JobRecord seen;
    frame.SetJobs(Recording(seen));
    const QString voltage = files.Write("v.IM2", Archive({{At(1), 110}}));
    const QString harmonics = files.Write("h.IM2", Archive({{At(2), 111}}));
    pelmatic::testing::ReadAndWait(frame, {voltage, harmonics});
    Left()->selectRow(0);
    Right()->selectRow(0);
    // Both records are selected but just one file disappears. The status returned by the job does
    // not say which side failed, so the frame has to find the missing file itself and must not
    // blame the other.
    QFile::remove(harmonics);
    seen.status = archive::ErrorFileNotFound;
    frame.OnExportData();
    ASSERT_EQ(desktop.messages.size(), 1u);
    EXPECT_TRUE(desktop.messages[0].text.contains(harmonics));
    EXPECT_FALSE(desktop.messages[0].text.contains(voltage));
}

TEST_F(Commands, ProtocolShowsTheSettingsFirstThenTheNoSourceMessage)
{
    JobRecord seen;
    frame.SetJobs(Recording(seen));
    int shown = 0;
    frame.SetSettingsFactory([&shown] {
        return std::make_unique<pelmatic::testing::FixedSettings>(jobs::IDOK, protocol::ProtocolSettings{}, &shown);
    });
    // Nothing is listed and the settings name no workbook, yet the dialog comes first: the sources
    // may be chosen in it, so their absence can be judged only after OK. The job must then not
    // run.
    frame.OnProtocol();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(seen.protocolRuns, 0);
    ASSERT_EQ(desktop.messages.size(), 1u);
    EXPECT_EQ(desktop.messages[0].text, "Нет ни одного источника данных для\nсоздания протокола.");
}

TEST_F(Commands, ProtocolFromWorkbooksAloneRunsWithNoArchiveLoaded)
{
    JobRecord seen;
    seen.status = archive::ArchiveDamaged; // the protocol job reports its own failures
    frame.SetJobs(Recording(seen));
    protocol::ProtocolSettings settings;
    settings.VoltageFromExcel = settings.HarmonicsFromExcel = true;
    settings.VoltageExcelFile = "/data/u.xls";
    settings.HarmonicsExcelFile = "/data/i.xls";
    // Captures the settings by value, so the factory does not depend on the local variable; the
    // null pointer means that showings are not counted.
    frame.SetSettingsFactory([settings] {
        return std::make_unique<pelmatic::testing::FixedSettings>(jobs::IDOK, settings, nullptr);
    });
    frame.OnProtocol();
    ASSERT_EQ(seen.protocolRuns, 1);
    EXPECT_EQ(seen.selection.JobKind, jobs::JobKindProtocol);
    // The workbook's path travels in the same field as an archive's path would. The files need not
    // exist, since the recording job opens nothing.
    EXPECT_EQ(seen.selection.Voltage.Path, "/data/u.xls");
    EXPECT_EQ(seen.selection.Harmonics.Path, "/data/i.xls");
    // No box although the job returned a failure, unlike an export, where the same status becomes
    // a message from the frame.
    EXPECT_TRUE(desktop.messages.empty());
}

TEST_F(Commands, WrittenDocumentsAreNamedInTheStatusBarAndOpened)
{
    // Called directly, as if a job had just finished its document, so no file is written and the
    // path can be invented.
    frame.OnDocumentPublished(QStringLiteral("/docs/Протокол.docx"));
    EXPECT_EQ(desktop.opened, std::vector<QString>{"/docs/Протокол.docx"});
    EXPECT_TRUE(frame.statusBar()->currentMessage().contains(QDir::toNativeSeparators("/docs/Протокол.docx")));
    EXPECT_TRUE(desktop.messages.empty());

    // From here on the fake desktop fails to open documents. The user then needs a box with the
    // path, as the document will not appear by itself.
    desktop.canOpen = false;
    frame.OnDocumentPublished(QStringLiteral("/docs/Протокол (2).docx"));
    ASSERT_EQ(desktop.messages.size(), 1u);
    EXPECT_TRUE(desktop.messages[0].text.contains(QDir::toNativeSeparators("/docs/Протокол (2).docx")));
}

} // namespace
