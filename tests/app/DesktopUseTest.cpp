// The program as a lab uses it every day: the preview of the selected record, where written files
// went when nothing opened them, the files of the last job, record-named workbooks, archives named
// on the command line, the window's size and split kept between runs, and the desktop's opener.
#include "AppFixture.h"
#include "FixedSettings.h"
#include "app/MainFrame.h"
#include "app/PelmaticApp.h"
#include "app/InstanceGuard.h"
#include "app/ReportSettingsDlg.h"
#include "app/RecordListModel.h"
#include "app/RecordPreview.h"
#include "app/ScreenFit.h"
#include "app/TitledChildWnd.h"
#include "archive/Extraction.h"
#include "protocol/FlickerTexts.h"
#include "protocol/HarmonicsEvaluation.h"
#include "protocol/VoltageSectionResult.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QSettings>
#include <QFileInfo>
#include <QLabel>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <cstdlib>
#include <limits>

namespace {

using namespace pelmatic;
using pelmatic::testing::Archive;
using pelmatic::testing::At;
using pelmatic::testing::FakeDesktop;

class DesktopUse : public ::testing::Test {
protected:
    void SetUp() override
    {
        pelmatic::testing::ClearStoredSettings();
        image = sample::BuildSampleImage({.Seed = 7, .Records = 3});
        archive = files.Write(QStringLiteral("sample.IM2"), image.Bytes);
        frame.SetOutputFolder(output.Folder());
        pelmatic::testing::ReadAndWait(frame, {archive});
    }

    QTableView* Left() const { return frame.VoltagePane()->List(); }
    QTableView* Right() const { return frame.HarmonicsPane()->List(); }

    pelmatic::testing::Files files;
    pelmatic::testing::Files output;
    sample::SampleImage image;
    // Shares its name with the namespace archive. A name in front of :: is looked up among
    // namespaces and types only, so archive::VoltageValues inside the tests still means the
    // namespace.
    QString archive;
    FakeDesktop desktop;
    // Declared after the desktop because it keeps working with the pointer it is given here.
    app::CMainFrame frame{&desktop};
};

TEST_F(DesktopUse, PreviewShowsTheSelectedRecordThroughTheProtocolsEvaluation)
{
    EXPECT_EQ(frame.Preview()->Shown(), app::CRecordPreview::Kind::None);

    protocol::ProtocolSettings settings;
    settings.Norms = protocol::NormsMethod::Legacy;
    settings.Stationarity = 7;
    settings.DeviceClass = protocol::DeviceClassD;
    frame.SetPreviewSettings(settings);

    pelmatic::testing::Previewed(frame, [&] { Left()->selectRow(1); });
    ASSERT_EQ(frame.Preview()->Shown(), app::CRecordPreview::Kind::Voltage);
    EXPECT_TRUE(frame.Preview()->Title().contains(app::FormatRecordTime(frame.m_catalogue.Voltage()[1].Time)));
    // The very numbers the protocol's evaluation gives for this record under these settings.
    archive::VoltageValues values;
    ASSERT_EQ(archive::ExtractRecord(frame.m_catalogue.Voltage()[1], &values, nullptr), archive::StatusOk);
    const protocol::VoltageSectionResult expected = protocol::EvaluateVoltageSection(values, settings);
    const app::VoltagePreview& voltage = frame.Preview()->Voltage();
    EXPECT_EQ(voltage.values, values);
    EXPECT_EQ(voltage.deviation, expected.Curve);
    EXPECT_EQ(voltage.rows[0].value.toStdString(), expected.MaxChange.ValueText);
    EXPECT_EQ(voltage.rows[1].verdict.toStdString(), expected.SteadyChange.VerdictText);
    EXPECT_EQ(voltage.rows[2].value.toStdString(), expected.Duration.ValueText);
    EXPECT_EQ(voltage.rows[2].limit.toStdString(), expected.Duration.LimitText);
    EXPECT_EQ(voltage.result.toStdString(), expected.ResultText);
    // A legacy verdict is shown as the recalculation it is, as the protocol prints it.
    EXPECT_TRUE(voltage.resultLead.contains(QStringLiteral("не является оценкой соответствия")))
        << voltage.resultLead.toStdString();
    EXPECT_TRUE(voltage.rules.contains(QStringLiteral("7\u00A0%/с"))) << voltage.rules.toStdString();
    EXPECT_TRUE(voltage.flicker.isEmpty()) << voltage.flicker.toStdString(); // the legacy method measures none

    // Under the in-force method the same record gets that method's numbers.
    settings.Norms = protocol::NormsMethod::InForce;
    settings.DeviceClass = protocol::DeviceClassA;
    pelmatic::testing::Previewed(frame, [&] { frame.SetPreviewSettings(settings); });
    const protocol::VoltageSectionResult current = protocol::EvaluateVoltageSection(values, settings);
    const protocol::FlickerMeasurement& pst = std::get<protocol::VoltageInForceDetails>(current.Details).Flicker;
    EXPECT_EQ(frame.Preview()->Voltage().deviation, current.Curve);
    EXPECT_EQ(frame.Preview()->Voltage().rows[1].value.toStdString(), current.SteadyChange.ValueText);
    EXPECT_EQ(frame.Preview()->Voltage().result.toStdString(), current.ResultText);
    EXPECT_EQ(frame.Preview()->Voltage().resultLead, QStringLiteral("Результат"));
    // Pst beside the verdict, as the protocol's row gives it, and the method sentence in the rules.
    ASSERT_TRUE(pst.Determined) << pst.Reason;
    const std::string flicker = frame.Preview()->Voltage().flicker.toStdString();
    EXPECT_EQ(flicker, protocol::PstLabelText(180.0) + ": " + protocol::PstValueText(pst) + " — " +
                           protocol::PstComparisonText(pst) + "; Plt не определяется");
    EXPECT_TRUE(frame.Preview()->Voltage().rules.contains(QString::fromStdString(protocol::FlickerMethodText(pst))));
    settings.Norms = protocol::NormsMethod::Legacy;
    settings.DeviceClass = protocol::DeviceClassD;
    pelmatic::testing::Previewed(frame, [&] { frame.SetPreviewSettings(settings); });

    pelmatic::testing::Previewed(frame, [&] { Right()->selectRow(2); });
    ASSERT_EQ(frame.Preview()->Shown(), app::CRecordPreview::Kind::Harmonics);
    archive::HarmonicValues harmonics;
    ASSERT_EQ(archive::ExtractRecord(frame.m_catalogue.Harmonics()[2], nullptr, &harmonics),
              archive::StatusOk);
    const protocol::HarmonicsSectionResult judged = protocol::EvaluateHarmonicsSection(harmonics, settings);
    const app::HarmonicsPreview& shown = frame.Preview()->Harmonics();
    ASSERT_EQ(shown.orders.size(), 39u);
    EXPECT_EQ(shown.orders.front().Order, 2);
    EXPECT_EQ(shown.orders.back().Order, 40);
    for (std::size_t i = 0; i < shown.orders.size(); ++i) {
        EXPECT_EQ(shown.orders[i].Limit, judged.Orders[i].Limit) << i;
        EXPECT_EQ(shown.orders[i].Complies, judged.Orders[i].Complies) << i;
    }
    EXPECT_EQ(shown.fundamental.toStdString(), judged.FundamentalText);
    EXPECT_EQ(shown.result.toStdString(), judged.ResultText);
    EXPECT_EQ(shown.resultLead.toStdString(), judged.ResultLead);
    EXPECT_TRUE(shown.resultLead.contains(QStringLiteral("не является оценкой соответствия")));
    EXPECT_TRUE(shown.rules.contains(QStringLiteral("класса D"))) << shown.rules.toStdString();
    EXPECT_TRUE(shown.limitsApplied);

    // Class C at most 25 W is not evaluated: the preview draws no limit and judges no bar, as the
    // protocol prints none.
    protocol::ProtocolSettings low = settings;
    low.Norms = protocol::NormsMethod::InForce;
    low.DeviceClass = protocol::DeviceClassC;
    low.ActivePower = 20.0;
    pelmatic::testing::Previewed(frame, [&] { frame.SetPreviewSettings(low); });
    EXPECT_FALSE(frame.Preview()->Harmonics().limitsApplied);
    EXPECT_EQ(frame.Preview()->Harmonics().result.toStdString(), "НЕ ОЦЕНЕНО");
    frame.SetPreviewSettings(settings);

    // The lists keep their own rules: each its own selection; a refill clears both and the preview.
    EXPECT_EQ(Left()->selectionModel()->selectedRows().value(0).row(), 1);
    frame.FillRecordLists();
    EXPECT_EQ(frame.Preview()->Shown(), app::CRecordPreview::Kind::None);
    EXPECT_FALSE(Left()->selectionModel()->hasSelection());
    EXPECT_TRUE(desktop.messages.empty());
}

TEST_F(DesktopUse, VerifyingAProtocolShowsTheReportAndNamesAFileThatIsNone)
{
    const QString junk = files.Write(QStringLiteral("не протокол.docx"), std::vector<unsigned char>{'x'});
    desktop.files.push_back({{junk}});
    frame.OnVerifyProtocol();
    ASSERT_EQ(desktop.dialogs.size(), 1u);
    EXPECT_EQ(desktop.dialogs[0].filters, QStringList{QStringLiteral("Протоколы (*.docx)")});
    ASSERT_EQ(desktop.messages.size(), 1u);
    EXPECT_EQ(desktop.messages[0].caption, QStringLiteral("Проверка протокола"));
    EXPECT_TRUE(desktop.messages[0].text.contains(QStringLiteral("не протокол.docx"))) << desktop.messages[0].text.toStdString();
    EXPECT_EQ(desktop.messages[0].style & 0xF0u, static_cast<unsigned>(jobs::MB_ICONEXCLAMATION));
    // Cancelling the dialog does nothing.
    frame.OnVerifyProtocol();
    EXPECT_EQ(desktop.messages.size(), 1u);
}

TEST_F(DesktopUse, PreviewOfARecordWhoseArchiveIsGoneSaysSoAndTheArchivesRowsGo)
{
    const QString other = files.Write(QStringLiteral("other.IM2"),
                                      pelmatic::testing::Archive({{pelmatic::testing::At(1, 1), 110}}));
    pelmatic::testing::ReadAndWait(frame, {other});
    Left()->selectRow(0);
    QFile::remove(archive);
    pelmatic::testing::Previewed(frame, [&] { Left()->selectRow(1); });
    ASSERT_EQ(frame.Preview()->Shown(), app::CRecordPreview::Kind::Message);
    EXPECT_TRUE(frame.Preview()->Text().contains(QDir::toNativeSeparators(archive)))
        << frame.Preview()->Text().toStdString();
    EXPECT_TRUE(frame.Preview()->Text().contains(QStringLiteral("убраны из списков"))) << frame.Preview()->Text().toStdString();
    EXPECT_TRUE(desktop.messages.empty());
    // Its rows can show nothing more; the rows of the other archives stay.
    ASSERT_EQ(frame.m_catalogue.Voltage().size(), 1u);
    EXPECT_EQ(frame.m_catalogue.Voltage().Path(0), other.toStdString());
    EXPECT_EQ(Left()->model()->rowCount(), 1);
    EXPECT_TRUE(frame.statusBar()->currentMessage().contains(QFileInfo(archive).fileName()));
}

TEST_F(DesktopUse, ExportOfTwoRecordsNamesBothWorkbooksAfterTheirRecords)
{
    Left()->selectRow(0);
    Right()->selectRow(1);
    frame.OnExportData();
    for (const auto& shown : desktop.messages)
        ADD_FAILURE() << shown.text.toStdString();
    auto stem = [](const char* sheet, const archive::SystemTime& t) {
        return QStringLiteral("%1 %2-%3-%4 %5-%6-%7.xlsx")
            .arg(QString::fromUtf8(sheet))
            .arg(t.wYear, 4, 10, QChar(u'0'))
            .arg(t.wMonth, 2, 10, QChar(u'0'))
            .arg(t.wDay, 2, 10, QChar(u'0'))
            .arg(t.wHour, 2, 10, QChar(u'0'))
            .arg(t.wMinute, 2, 10, QChar(u'0'))
            .arg(t.wSecond, 2, 10, QChar(u'0'));
    };
    const QString voltage = stem("Периодные значения напряжения", frame.m_catalogue.Voltage()[0].Time);
    const QString harmonics = stem("Коэффициенты гармоник тока", frame.m_catalogue.Harmonics()[1].Time);
    ASSERT_EQ(frame.LastResults().size(), 2);
    EXPECT_EQ(QFileInfo(frame.LastResults()[0]).fileName(), voltage);
    EXPECT_EQ(QFileInfo(frame.LastResults()[1]).fileName(), harmonics);
    // Both named in the message pane and, for good, in the pane of the last files.
    EXPECT_TRUE(frame.statusBar()->currentMessage().contains(voltage));
    EXPECT_TRUE(frame.statusBar()->currentMessage().contains(harmonics));
    EXPECT_TRUE(frame.LastResultsLabel()->isVisibleTo(&frame));
    // The names may be shortened to the pane; its tooltip has the whole paths.
    const QString tip = frame.LastResultsLabel()->toolTip();
    EXPECT_TRUE(tip.contains(QDir::toNativeSeparators(frame.LastResults()[0]))) << tip.toStdString();
    EXPECT_TRUE(tip.contains(QDir::toNativeSeparators(frame.LastResults()[1]))) << tip.toStdString();
    frame.statusBar()->clearMessage();
    EXPECT_TRUE(frame.LastResultsLabel()->isVisibleTo(&frame));

    // Never over an existing file: the same export again gets numbered names.
    frame.OnExportData();
    ASSERT_EQ(frame.LastResults().size(), 2);
    EXPECT_EQ(QFileInfo(frame.LastResults()[0]).completeBaseName(), QFileInfo(voltage).completeBaseName() + " (02)");

    // They stay named until a job runs: a protocol whose settings were cancelled is none.
    frame.SetSettingsFactory(
        [] { return std::make_unique<pelmatic::testing::FixedSettings>(jobs::IDCANCEL, protocol::ProtocolSettings{}, nullptr); });
    frame.OnProtocol();
    EXPECT_EQ(frame.LastResults().size(), 2);
    frame.SetJobs({});
    frame.OnExportData();
    EXPECT_TRUE(frame.LastResults().isEmpty());
    EXPECT_FALSE(frame.LastResultsLabel()->isVisibleTo(&frame));
}

TEST_F(DesktopUse, FileNothingCouldOpenIsShownWithItsFolderAndAButtonThatOpensIt)
{
    desktop.canOpen = false;
    desktop.answers = {jobs::IDYES};
    Left()->selectRow(0);
    frame.OnExportData();
    ASSERT_EQ(desktop.messages.size(), 1u);
    ASSERT_EQ(frame.LastResults().size(), 1);
    const QString written = frame.LastResults().front();
    EXPECT_TRUE(desktop.messages[0].text.contains(QDir::toNativeSeparators(written)));
    EXPECT_TRUE(desktop.messages[0].text.contains(QDir::toNativeSeparators(output.Folder())));
    EXPECT_EQ(desktop.buttons, std::vector<QString>{"Открыть папку"});
    EXPECT_EQ(desktop.folders, std::vector<QString>{QFileInfo(written).absolutePath()});

    // OK leaves the folder closed; the link in the status bar offers the file again.
    desktop.answers = {jobs::IDOK};
    emit frame.LastResultsLabel()->linkActivated(QUrl::fromLocalFile(written).toString());
    EXPECT_EQ(QDir::cleanPath(desktop.opened.back()), QDir::cleanPath(written));
    EXPECT_EQ(desktop.folders.size(), 1u);

    // Two workbooks nothing opens: one box naming both, and their folder once.
    desktop.messages.clear();
    desktop.answers = {jobs::IDOK};
    Right()->selectRow(0);
    frame.OnExportData();
    ASSERT_EQ(desktop.messages.size(), 1u);
    ASSERT_EQ(frame.LastResults().size(), 2);
    for (const QString& path : frame.LastResults())
        EXPECT_TRUE(desktop.messages[0].text.contains(QDir::toNativeSeparators(path)));
    EXPECT_EQ(desktop.messages[0].text.count(QDir::toNativeSeparators(output.Folder())), 3)
        << "in each file's path and once as the folder";
}

TEST(Instances, ASecondCopyIsToldOfTheFirstAndADeadCopysLockIsNoHindrance)
{
    pelmatic::testing::Files folder;
    const QString path = folder.Path(QStringLiteral("config/pelmatic.lock"));
    {
        const app::InstanceGuard first(path);
        EXPECT_FALSE(first.OtherRunning());
        const app::InstanceGuard second(path);
        EXPECT_TRUE(second.OtherRunning());
        // Asked, with "Нет" the default; archives named on the command line open without a question.
        FakeDesktop desktop;
        desktop.answers = {jobs::IDNO};
        EXPECT_FALSE(app::StartBesideAnother(desktop, false));
        ASSERT_EQ(desktop.messages.size(), 1u);
        EXPECT_TRUE(desktop.messages[0].style & jobs::MB_DEFBUTTON2);
        EXPECT_TRUE(desktop.messages[0].text.startsWith(QStringLiteral("Пельматик уже открыт")));
        EXPECT_TRUE(app::StartBesideAnother(desktop, true));
        EXPECT_EQ(desktop.messages.size(), 1u);
    }
    EXPECT_FALSE(app::InstanceGuard(path).OtherRunning()) << "released when the copy ended";
    // The lock of a copy that died (its process is gone) is taken over at once: a lock as this
    // machine writes them (its host named as Qt names it), of a process that does not exist.
    {
        QLockFile sample(folder.Path(QStringLiteral("sample.lock")));
        ASSERT_TRUE(sample.tryLock(0));
        qint64 pid = 0;
        QString host, application;
        ASSERT_TRUE(sample.getLockInfo(&pid, &host, &application));
        QFile stale(path);
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write(QByteArray::number(std::numeric_limits<std::int32_t>::max() - 1) + '\n' + application.toUtf8() +
                    '\n' + host.toUtf8() + '\n');
    }
    EXPECT_FALSE(app::InstanceGuard(path).OtherRunning());
}

TEST(Instances, ASecondWindowLeavesTheFirstOnesSizeStored)
{
    pelmatic::testing::ClearStoredSettings();
    FakeDesktop desktop;
    auto stored = [] {
        return QSettings(QString::fromLatin1(app::SettingsOrganization), QString::fromLatin1(app::SettingsApplication))
            .value(QStringLiteral("Window/Geometry"))
            .toByteArray();
    };
    {
        app::CMainFrame first(&desktop);
        first.show();
        first.resize(first.minimumWidth() + 20, 420);
        first.close();
    }
    const QByteArray kept = stored();
    ASSERT_FALSE(kept.isEmpty());
    {
        app::CMainFrame second(&desktop);
        second.SetSavesWindow(false);
        second.show();
        second.resize(second.minimumWidth() + 60, 460);
        second.close();
    }
    EXPECT_EQ(stored(), kept);
}

TEST(PreviewAxes, OrderNumbersAreThinnedSoThatNoneRunTogether)
{
    const int label = 16; // the width of "40" and a gap
    for (const double slot : {2.0, 5.0, 9.0, 15.0, 30.0}) {
        SCOPED_TRACE(slot);
        const std::vector<int> orders = app::LabelledOrders(slot, label);
        ASSERT_GE(orders.size(), 2u);
        for (std::size_t i = 1; i < orders.size(); ++i)
            EXPECT_GE((orders[i] - orders[i - 1]) * slot, slot * 20 >= label ? label : 0.0)
                << orders[i - 1] << " and " << orders[i];
        EXPECT_EQ(orders.back(), 40);
    }
    // Room for every number: all of them, 2 to 40.
    EXPECT_EQ(app::LabelledOrders(16.0, label).size(), 39u);
    // Narrow, as a 400-pixel window has it: every 10th; the 2 only where it keeps its distance.
    EXPECT_EQ(app::LabelledOrders(2.0, label), (std::vector<int>{2, 10, 20, 30, 40}));
    EXPECT_EQ(app::LabelledOrders(5.0, label), (std::vector<int>{5, 10, 15, 20, 25, 30, 35, 40}));
}

TEST(CommandLine, ArchivesNamedOnTheCommandLineAreTheFilesToRead)
{
    const QString here = QDir::currentPath();
#ifdef _WIN32
    // A path from the root without a drive is on the drive of the current folder.
    const QString root = here.left(2);
#else
    const QString root;
#endif
    // The program's own name is left out and "--x" is skipped as an option, while after "--" even
    // a name with a leading hyphen counts as a file. Relative names are joined to the current
    // folder, and the file URL is decoded, so "c%20d.IM2" becomes "c d.IM2".
    EXPECT_EQ(app::ArchiveArguments({"pelmatic", "/data/a.IM2", "b.im2", "--x", "file:///data/c%20d.IM2", "--",
                                     "-e.IM2"}),
              QStringList({root + "/data/a.IM2", here + "/b.im2", "/data/c d.IM2", here + "/-e.IM2"}));
    EXPECT_TRUE(app::ArchiveArguments({"pelmatic"}).isEmpty());
}

TEST(Window, SizeAndPreviewSplitAreKeptFromTheLastRun)
{
    pelmatic::testing::ClearStoredSettings();
    QSettings(QStringLiteral("Tervanix"), QStringLiteral("Pelmatic")).remove(QStringLiteral("Window"));
    FakeDesktop desktop;
    QList<int> kept;
    {
        app::CMainFrame first(&desktop);
        first.show();
        QApplication::processEvents();
        // At the default size both lists show their columns whole; a screen narrower than that size
        // (the offscreen screen with Windows' wider fonts) gets the window fitted to it instead.
        const bool fittedToScreen = first.width() >= app::FitSize(first.size() + QSize(1, 0),
                                                                 app::AvailableArea(&first)).width();
        for (app::CTitledChildWnd* pane : {first.VoltagePane(), first.HarmonicsPane()}) {
            QTableView* list = pane->List();
            if (!fittedToScreen)
                EXPECT_GE(list->viewport()->width(), list->columnWidth(0) + list->columnWidth(1))
                    << pane->Title().toStdString();
        }
        first.resize(700, 520);
        first.PreviewSplitter()->setSizes({150, 400});
        QApplication::processEvents();
        kept = first.PreviewSplitter()->sizes();
        first.close();
    }
    app::CMainFrame second(&desktop);
    second.show();
    QApplication::processEvents();
    EXPECT_EQ(second.size(), QSize(700, 520));
    EXPECT_EQ(second.PreviewSplitter()->sizes(), kept);
    EXPECT_LT(kept.value(0), kept.value(1));
    second.close();

    // Kept on a larger screen (or at a smaller scale): restored inside this screen's free area.
    {
        app::CMainFrame large(&desktop);
        large.setGeometry(QRect(QPoint(300, 200), app::AvailableArea(&large).size() * 2));
        large.close();
    }
    app::CMainFrame third(&desktop);
    third.show();
    QApplication::processEvents();
    EXPECT_TRUE(app::AvailableArea(&third).contains(third.frameGeometry()))
        << third.frameGeometry().width() << "x" << third.frameGeometry().height();
    EXPECT_GE(third.minimumWidth(), 500);
    QSettings(QStringLiteral("Tervanix"), QStringLiteral("Pelmatic")).remove(QStringLiteral("Window"));
}

// The desktop's opener: a type nobody registered is not opened; the opener's own failure is one.
TEST(SystemDesktop, OpenDocumentKnowsWhetherTheFileWasOpened)
{
    QTemporaryDir bin;
    auto script = [&](const char* name, const QByteArray& body) {
        QFile file(bin.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + body + "\n");
        file.close();
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    };
    const QByteArray savedPath = qgetenv("PATH");
    qputenv("PATH", bin.path().toLocal8Bit() + ":" + savedPath);
    const QString document = bin.filePath(QStringLiteral("Протокол.docx"));
    QFile(document).open(QIODevice::WriteOnly);
    struct Case {
        const char* name;
        QByteArray query;
        QByteArray opener;
        bool opened;
    };
    const Case cases[] = {
        {"NoApplicationForTheType", "exit 0", "exit 0", false},
        {"ApplicationOpensIt", "echo writer.desktop", "exit 0", true},
        {"OpenerFails", "echo writer.desktop", "exit 4", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script("xdg-mime", c.query);
        script("xdg-open", c.opener);
        EXPECT_EQ(app::SystemDesktop().OpenDocument(document), c.opened);
    }
    qputenv("PATH", savedPath);
}

} // namespace
