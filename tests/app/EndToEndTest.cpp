// Export data and Protocol from the window, on the built-in Excel and Word servers: the files are
// written to the output folder, opened and named in the status bar.
#include "AppFixture.h"
#include "FixedSettings.h"
#include "app/DesktopJobs.h"
#include "app/DesktopOutput.h"
#include "app/MainFrame.h"
#include "app/RecordPreview.h"
#include "host/JobHost.h"
#include "ooxml/FolderOutput.h"
#include "app/TitledChildWnd.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QStatusBar>
#include <QTableView>

#include <filesystem>
#include <fstream>

namespace {

using namespace pelmatic;
using pelmatic::testing::FakeDesktop;

// Returns the absolute paths of the plain files in the folder that match the wildcard, sorted by
// name. Subfolders are left out, and a folder without a match gives an empty list, so callers can
// check the count directly.
QStringList Written(const QString& folder, const QString& pattern)
{
    QStringList paths;
    for (const QFileInfo& info : QDir(folder).entryInfoList({pattern}, QDir::Files, QDir::Name))
        paths << info.absoluteFilePath();
    return paths;
}

bool IsZipPackage(const QString& path)
{
    QFile file(path);
    // The tests run in order and stop at the first that fails: a file that cannot be opened is
    // never read. More than 100 bytes rules out an empty or truncated file, and PK opens every
    // ordinary zip archive, the container of both .xlsx and .docx.
    return file.open(QIODevice::ReadOnly) && file.size() > 100 && file.read(2) == "PK";
}

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Tests here store an output folder and an Office choice, so stored settings are cleared
        // before each test to keep one from steering the next.
        pelmatic::testing::ClearStoredSettings();
        const sample::SampleImage image = sample::BuildSampleImage({.Seed = 3, .Records = 3});
        frame.SetOutputFolder(output.Folder());
        pelmatic::testing::ReadAndWait(frame, {files.Write("sample.IM2", image.Bytes)});
        // A fatal assertion in SetUp keeps the test body from running, so no test goes on with an
        // image that was read only in part.
        ASSERT_TRUE(desktop.messages.empty());
        ASSERT_EQ(frame.m_catalogue.Voltage().size(), 3u);
        ASSERT_EQ(frame.m_catalogue.Harmonics().size(), 3u);
        // One voltage record and one harmonics record are chosen, in different rows. This is why
        // one export is expected to write two workbooks.
        frame.VoltagePane()->List()->selectRow(1);
        frame.HarmonicsPane()->List()->selectRow(2);
    }

    pelmatic::testing::Files files;
    pelmatic::testing::Files output;
    FakeDesktop desktop;
    // Declared after the desktop because it keeps a pointer to it: members are destroyed in
    // reverse order, so the window goes first.
    app::CMainFrame frame{&desktop};
};

TEST_F(EndToEnd, ExportWritesOneWorkbookPerChosenRecordAndOpensThem)
{
    frame.OnExportData();
    // No message is expected; each one that appears is reported with its caption and text, so a
    // failed export explains itself in the test log.
    for (const auto& shown : desktop.messages)
        ADD_FAILURE() << shown.caption.toStdString() << ": " << shown.text.toStdString();
    const QStringList workbooks = Written(output.Folder(), QStringLiteral("*.xlsx"));
    ASSERT_EQ(workbooks.size(), 2);
    for (const QString& path : workbooks)
        EXPECT_TRUE(IsZipPackage(path)) << path.toStdString();
    // The same files, whichever separators the program joined their names with.
    QStringList opened;
    for (const QString& path : desktop.opened)
        opened << QDir::cleanPath(path);
    // Sorting makes the comparison independent of the order in which the documents were opened,
    // since Written returns its paths by name.
    opened.sort();
    EXPECT_EQ(opened, workbooks);
    // Either of the two workbooks may be the one named, and the status bar shows the path with the
    // platform's own separators.
    EXPECT_TRUE(frame.statusBar()->currentMessage().contains(QDir::toNativeSeparators(opened.back())) ||
                frame.statusBar()->currentMessage().contains(QDir::toNativeSeparators(opened.front())));
    EXPECT_FALSE(frame.OfficeLabel()->isHidden());
    EXPECT_EQ(frame.OfficeLabel()->text(), "Office: встроенные серверы");

    EXPECT_GE(frame.OfficeLabel()->minimumWidth(),
              frame.OfficeLabel()->fontMetrics().horizontalAdvance(frame.OfficeLabel()->text()))
        << "the pane cuts its text";

    // A second export never overwrites the first; Microsoft Office asked for where there is none
    // leaves the built-in servers at work, and the status bar says so, and a message once.
    if (office::SystemOfficeInstalled())
        return;
    app::StoreOfficeBackend(office::OfficeBackend::System);
    // Two workbooks are already there and each run adds two, so 2 + 2 * 2 = 6 files show that
    // nothing was overwritten. Two runs are also needed to see that the message is not repeated.
    for (int run = 0; run < 2; ++run)
        frame.OnExportData();
    EXPECT_EQ(Written(output.Folder(), QStringLiteral("*.xlsx")).size(), 6);
    EXPECT_EQ(frame.OfficeLabel()->text(), "Office: встроенные серверы");
    ASSERT_EQ(desktop.messages.size(), 1u) << "once a session";
    EXPECT_TRUE(desktop.messages[0].text.startsWith("Microsoft Office не найден")) << desktop.messages[0].text.toStdString();
    // The mask keeps only the icon bits of the message box style; the button bits in the low four
    // are ignored.
    EXPECT_EQ(desktop.messages[0].style & 0xF0u, jobs::MB_ICONEXCLAMATION);
}

TEST_F(EndToEnd, AFolderThatTakesNoDocumentOffersAnotherAndTheJobIsDoneThere)
{
    // A plain file stands where a parent folder is needed, so no folder can be created beneath it
    // and the output path made from it cannot be used.
    const QString blocker = output.Write(QStringLiteral("not-a-folder"), {1, 2, 3, 4});
    protocol::ProtocolSettings settings;
    settings.ProtocolNo = "3";
    frame.SetSettingsFactory([settings] {
        return std::make_unique<pelmatic::testing::FixedSettings>(jobs::IDOK, settings, nullptr);
    });
    struct Case {
        const char* name;
        // A pointer to the command lets export and protocol go through exactly the same steps.
        void (app::CMainFrame::*command)();
        // A wildcard for the export, whose workbook names are not checked here, and an exact name
        // for the protocol.
        const char* written;
    };
    const Case cases[] = {{"Export", &app::CMainFrame::OnExportData, "*.xlsx"},
                          {"Protocol", &app::CMainFrame::OnProtocol, "Протокол 3.docx"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Refused: the message names the folder, offers another, and nothing is written.
        desktop.messages.clear();
        desktop.buttons.clear();
        // Set again for each case, because the case before leaves the window on the folder it
        // chose.
        frame.SetOutputFolder(blocker + QStringLiteral("/Pelmatic"));
        (frame.*c.command)();
        // With no answer queued, the fake desktop does not press the offered button unless the
        // style is a yes/no question, and even then it has no folder to give. The job therefore
        // ends with this one message.
        ASSERT_EQ(desktop.messages.size(), 1u);
        EXPECT_EQ(desktop.messages[0].caption, "Ошибка");
        EXPECT_TRUE(desktop.messages[0].text.contains(blocker)) << desktop.messages[0].text.toStdString();
        EXPECT_EQ(desktop.buttons, std::vector<QString>{"Выбрать другую папку…"});
        EXPECT_TRUE(desktop.opened.empty());

        // Accepted: another folder is chosen, stored, and the same job is done there without asking again.
        pelmatic::testing::Files chosen;
        desktop.messages.clear();
        // Yes is how the fake desktop reports that the extra button was pressed; the folder queued
        // next is what the chooser then returns.
        desktop.answers = {jobs::IDYES};
        desktop.chosenFolders = {chosen.Folder()};
        (frame.*c.command)();
        EXPECT_EQ(desktop.messages.size(), 1u) << "only the refusal";
        // The export writes one workbook for each of the two selected records, the protocol a
        // single document.
        EXPECT_EQ(Written(chosen.Folder(), QString::fromUtf8(c.written)).size(), c.written[0] == '*' ? 2 : 1);
        EXPECT_EQ(frame.OutputFolder(), chosen.Folder());
        // The new folder must reach the stored settings as well as the open window, or the next
        // start would fall back to the unusable one.
        EXPECT_EQ(app::StoredOutputFolder(), chosen.Folder());
        // The next case begins by expecting that nothing was opened, so the documents of this one
        // are forgotten.
        desktop.opened.clear();
    }
}

TEST_F(EndToEnd, ProtocolWritesTheDocumentNamedByItsNumberAndItemAndOpensIt)
{
    protocol::ProtocolSettings settings;
    // The slash cannot stand in a file name. It becomes a dash, so 17/2027 gives "17-2027" in the
    // name expected below.
    settings.ProtocolNo = "17/2027";
    settings.ProtocolDate = "18 декабря 2026 г.";
    settings.OmraNo = "0042";
    settings.ChiefName = "Иванов И. И.";
    settings.DeviceType = "БП-12";
    settings.DeviceMode = "Номинальный";
    frame.SetSettingsFactory([settings] {
        return std::make_unique<pelmatic::testing::FixedSettings>(jobs::IDOK, settings, nullptr);
    });
    frame.OnProtocol();
    for (const auto& shown : desktop.messages)
        ADD_FAILURE() << shown.caption.toStdString() << ": " << shown.text.toStdString();
    const QStringList documents = Written(output.Folder(), QStringLiteral("*.docx"));
    ASSERT_EQ(documents.size(), 1);
    EXPECT_EQ(QFileInfo(documents.front()).fileName(), QStringLiteral("Протокол 17-2027 БП-12.docx"));
    EXPECT_TRUE(IsZipPackage(documents.front()));
    EXPECT_TRUE(std::any_of(desktop.opened.begin(), desktop.opened.end(),
                            [&](const QString& path) { return QDir::cleanPath(path) == documents.front(); }));

    // The same number again takes a numbered name that sorts after it, two digits wide.
    for (int i = 0; i < 10; ++i)
        frame.OnProtocol();
    QStringList numbered;
    // The pattern needs a bracketed part, so the first document, which has no number, is not
    // counted. Ten repeats run from (02) to (11) and cross into two digits, where an unpadded (10)
    // would sort before (2).
    for (const QString& path : Written(output.Folder(), QStringLiteral("Протокол 17-2027 БП-12 (*).docx")))
        numbered << QFileInfo(path).fileName();
    ASSERT_EQ(numbered.size(), 10);
    EXPECT_EQ(numbered.front(), QStringLiteral("Протокол 17-2027 БП-12 (02).docx"));
    EXPECT_EQ(numbered.back(), QStringLiteral("Протокол 17-2027 БП-12 (11).docx")) << "sorted by name as written";
}

TEST(EndToEndRefusal, ThePreviewRefusesWhatTheProtocolRefusesWithTheSameMessage)
{
    pelmatic::testing::ClearStoredSettings();
    pelmatic::testing::Files files;
    pelmatic::testing::Files output;
    FakeDesktop desktop;
    app::CMainFrame frame{&desktop};
    frame.SetOutputFolder(output.Folder());
    // Voltage records whose values cannot be a mains voltage: one value of 0,25 V; 8,5·10³⁶ V throughout.
    std::vector<double> low(9000, 230.0), huge(9000, 8.5e36);
    // Only the first of 9000 values is off, so a single bad value is enough for the refusal, while
    // the other record is bad in every value.
    low[0] = 0.25;
    sample::ImageBuilder image(sample::ImageWords);
    image.block(pelmatic::testing::At(1), 110, sample::VoltagePayload(low));
    image.block(pelmatic::testing::At(2), 110, sample::VoltagePayload(huge));
    std::vector<double> a(40, 0.0), b(40, 0.0);
    a[0] = 5.0;
    image.block(pelmatic::testing::At(3), 111, sample::HarmonicsPayload(a, b));
    pelmatic::testing::ReadAndWait(frame, {files.Write("hostile.IM2", image.finish())});
    // Both records are still listed after reading; they are refused only when previewed or put
    // into a protocol.
    ASSERT_EQ(frame.VoltagePane()->List()->model()->rowCount(), 2);
    frame.SetSettingsFactory([] {
        return std::make_unique<pelmatic::testing::FixedSettings>(jobs::IDOK, protocol::ProtocolSettings{}, nullptr);
    });
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        pelmatic::testing::Previewed(frame, [&] { frame.VoltagePane()->List()->selectRow(row); });
        // No value, no verdict: the protocol's own message.
        ASSERT_EQ(frame.Preview()->Shown(), app::CRecordPreview::Kind::Message);
        // Taken before the protocol runs, so that it is the preview's own text that is compared
        // with the message.
        const QString previewed = frame.Preview()->Text();
        desktop.messages.clear();
        frame.OnProtocol();
        ASSERT_EQ(desktop.messages.size(), 1u);
        EXPECT_TRUE(desktop.messages[0].text.startsWith("Неверный формат данных.")) << desktop.messages[0].text.toStdString();
        // The preview may put text of its own before the message, so only the ending has to agree.
        EXPECT_TRUE(previewed.endsWith(desktop.messages[0].text)) << previewed.toStdString();
        // The word also occurs inside the negative verdict, so this rules out a pass and a fail
        // alike.
        EXPECT_FALSE(previewed.contains(QStringLiteral("ПРОЙДЕН")));
    }
    EXPECT_TRUE(Written(output.Folder(), QStringLiteral("*.docx")).isEmpty());
    // A record the protocol takes is evaluated as before.
    pelmatic::testing::Previewed(frame, [&] { frame.HarmonicsPane()->List()->selectRow(0); });
    EXPECT_EQ(frame.Preview()->Shown(), app::CRecordPreview::Kind::Harmonics);
}

TEST(ProtocolNames, NumberAndItemMakeTheNameSafeForEveryFileSystem)
{
    struct Case {
        const char* number;
        const char* type;
        const char* name;
        const char* stem;
    };
    // The device type wins over the name, which is used only when the type is empty. Outer spaces
    // are trimmed, both kinds of slash become a dash, and runs of spaces or tabs shrink to one
    // space. Empty parts leave no trailing space, while a colon or an asterisk passes through
    // unchanged.
    const Case cases[] = {
        {"17", "БП-12", "Блок питания", "Протокол 17 БП-12"},
        {" 17/2027 ", "БП\\12", "", "Протокол 17-2027 БП-12"},
        {"5", "", "Блок  питания\tБП", "Протокол 5 Блок питания БП"},
        {"", "", "", "Протокол"},
        {"", "ИП:3*", "", "Протокол ИП:3*"},
    };
    for (const Case& c : cases) {
        protocol::ProtocolSettings settings;
        settings.ProtocolNo = c.number;
        settings.DeviceType = c.type;
        settings.DeviceName = c.name;
        EXPECT_EQ(app::ProtocolStem(settings), c.stem) << c.number;
    }
    // Reserved characters are the folder output's to replace.
    EXPECT_EQ(ooxml::FolderOutput::SafeStem("Протокол ИП:3*"), "Протокол ИП_3_");
}

} // namespace

namespace {

/// A job host that keeps the messages a job shows.
class MessageHost final : public pelmatic::jobs::JobHost {
public:
    void SetCaption(const std::string&) override {}
    void SetStep(const std::string&) override {}
    void SetProgressRange(std::uint32_t, std::uint32_t) override {}
    void StepProgress() override {}
    // Never cancelled, so a job that returns zero under this host was not stopped by the user.
    bool IsCancelRequested() override { return false; }
    // Keeps the text, drops the caption and style, and answers at once so that no job waits for a
    // user.
    int ShowMessage(const std::string& text, const std::string&, unsigned) override
    {
        messages.push_back(text);
        return 1;
    }
    std::vector<std::string> messages;
};

TEST(DesktopProtocolJob, UnfitTemplatesAreRefusedBeforeAnyWorkNamingTheFile)
{
    // The desktop's protocol job checks the templates as pelmatic-cli does, before the job starts.
    pelmatic::testing::Files folder;
    const std::filesystem::path templates = std::filesystem::path(folder.Folder().toStdString()) / "templates";
    // The templates are copied so that one can be spoiled without touching the program's own
    // folder.
    std::filesystem::copy(pelmatic::app::ProgramTemplateFolder(), templates);
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the job reads it. The content begins as RTF although the name ends in .doc.
    std::ofstream(templates / "current.doc", std::ios::trunc) << "{\\rtf1 not a package}";
    pelmatic::testing::Files output;
    const auto jobs = pelmatic::app::MakeDesktopJobs(
        std::make_shared<pelmatic::ooxml::FolderOutput>(output.Folder().toStdString()), templates);
    pelmatic::jobs::JobRequest selection{pelmatic::jobs::JobKindProtocol, {}, {}};
    // This test creates no such data file. A job that went on to read the record would have that
    // to complain about, so a single message about the template shows that the templates are
    // checked first.
    selection.Harmonics.Path = (templates / "missing.csv").string();
    selection.HarmonicsSource = pelmatic::jobs::EntrySource::Workbook;
    MessageHost host;
    EXPECT_EQ(jobs.protocolJob(host, selection, pelmatic::protocol::ProtocolSettings{}), 0u);
    ASSERT_EQ(host.messages.size(), 1u);
    // The full path and the reason must stand together in one message, so the user learns which
    // template to save again and in what format.
    EXPECT_NE(host.messages[0].find((templates / "current.doc").string() +
                                    ": документ RTF; сохраните шаблон в формате Word 2007–365 (.docx)"),
              std::string::npos)
        << host.messages[0];
    EXPECT_TRUE(QDir(output.Folder()).isEmpty());
}

} // namespace
