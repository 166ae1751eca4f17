// Pictures of the windows for a person to look at: written only when PELMATIC_SCREENSHOTS names a
// folder (run under a real display, e.g. xvfb-run with QT_QPA_PLATFORM=xcb and LANG=ru_RU.UTF-8).
#include "AppFixture.h"
#include "SampleArchive.h"
#include "app/MainFrame.h"
#include "app/ProgressDlg.h"
#include "app/ReportSettingsDlg.h"
#include "app/TitledChildWnd.h"
#include "app/Desktop.h"
#include "protocol/ProtocolSettings.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QProgressBar>
#include <QMessageBox>
#include <QScreen>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <future>

namespace {

using namespace pelmatic;

QString Folder()
{
    return qEnvironmentVariable("PELMATIC_SCREENSHOTS");
}

void Save(QWidget* widget, const QString& name)
{
    QApplication::processEvents();
    QTest::qWait(200);
    EXPECT_TRUE(widget->grab().save(Folder() + u'/' + name + QStringLiteral(".png"))) << name.toStdString();
}

// Grabs the modal window that the next call opens, then closes it.
void GrabNextModal(const QString& name)
{
    QTimer::singleShot(500, [name] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            Save(modal, name);
            if (auto* box = qobject_cast<QMessageBox*>(modal))
                box->done(0);
            else if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
        }
    });
}

TEST(Screenshots, MainWindowPreviewsSettingsAndMessages)
{
    if (Folder().isEmpty())
        GTEST_SKIP() << "PELMATIC_SCREENSHOTS is not set";
    pelmatic::testing::Files files;
    const sample::SampleImage image = sample::BuildSampleImage({.Seed = 5, .Records = 6});
    app::CMainFrame frame;
    frame.show();
    pelmatic::testing::ReadAndWait(frame, {files.Write(QStringLiteral("Испытание 16-06.IM2"), image.Bytes)});
    pelmatic::testing::Previewed(frame, [&] { frame.VoltagePane()->List()->selectRow(2); });
    Save(&frame, QStringLiteral("main-voltage"));
    pelmatic::testing::Previewed(frame, [&] { frame.HarmonicsPane()->List()->selectRow(1); });
    Save(&frame, QStringLiteral("main-harmonics"));
    // Class C at most 25 W by the in-force method: not evaluated, no limits drawn.
    protocol::ProtocolSettings low;
    low.Norms = protocol::NormsMethod::InForce;
    low.DeviceClass = protocol::DeviceClassC;
    low.ActivePower = 20.0;
    pelmatic::testing::Previewed(frame, [&] { frame.SetPreviewSettings(low); });
    Save(&frame, QStringLiteral("main-harmonics-class-c-20w"));
    // The same voltage record by the in-force method: dc, dmax, Tmax and Pst beside them.
    protocol::ProtocolSettings current;
    current.Norms = protocol::NormsMethod::InForce;
    frame.SetPreviewSettings(current);
    frame.VoltagePane()->List()->selectRow(3);
    Save(&frame, QStringLiteral("main-voltage-current"));
    // By the legacy method: the verdict as the recalculation it is.
    protocol::ProtocolSettings legacy;
    legacy.Norms = protocol::NormsMethod::Legacy;
    pelmatic::testing::Previewed(frame, [&] { frame.SetPreviewSettings(legacy); });
    Save(&frame, QStringLiteral("main-voltage-legacy"));

    {
        app::CReportSettingsDlg settings;
        settings.OnInitDialog();
        settings.show();
        Save(&settings, QStringLiteral("settings"));
        // The whole screen, to see that the window and the dialog's buttons are on it (at any scale).
        QApplication::processEvents();
        QTest::qWait(300);
        EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(Folder() + QStringLiteral("/screen-settings.png")));
        // A refused value, in the words of its field, with a decimal comma shown and accepted beside it.
        settings.findChild<QLineEdit*>(QStringLiteral("stationarity"))->setText(QStringLiteral("0"));
        settings.findChild<QLineEdit*>(QStringLiteral("steadyTolerance"))->setText(QStringLiteral("0,15"));
        GrabNextModal(QStringLiteral("settings-refused"));
        settings.OnOK();
    }

    {
        // A job halfway through its steps.
        app::CProgressDlg progress;
        std::promise<void> shot;
        std::future<void> taken = shot.get_future();
        QTimer::singleShot(0, &progress, [&] {
            QTest::qWaitFor([&] { return progress.ProgressBar()->value() == 3; }, 10000);
            Save(&progress, QStringLiteral("progress"));
            shot.set_value();
        });
        progress.Execute([&](jobs::JobHost& host) -> std::uint32_t {
            host.SetCaption("Создание протокола");
            host.SetProgressRange(0, 8);
            host.SetStep("Диаграмма напряжения");
            for (int i = 0; i < 3; ++i)
                host.StepProgress();
            taken.wait();
            return 0;
        });
    }

    // The narrowest window, with a message longer than its room.
    const QSize size = frame.size();
    frame.resize(frame.minimumWidth(), size.height());
    frame.statusBar()->showMessage(QStringLiteral("Сохранён файл ") +
                                   files.Path(QStringLiteral("Протокол 17-2027 БП-12.docx")));
    Save(&frame, QStringLiteral("main-narrow"));
    pelmatic::testing::Previewed(frame, [&] { frame.HarmonicsPane()->List()->selectRow(2); });
    Save(&frame, QStringLiteral("main-narrow-harmonics"));
    frame.resize(size);

    GrabNextModal(QStringLiteral("write-failure"));
    app::SystemDesktop().ShowMessage(
        &frame,
        QStringLiteral("Не удаётся записать книгу «Периодные значения напряжения».\n") +
            files.Path(QStringLiteral("Периодные значения напряжения 2006-06-16 09-00-30.xlsx")) +
            QStringLiteral("\nНе удаётся создать файл. Отказано в доступе."),
        QStringLiteral("Ошибка"), jobs::MB_ICONEXCLAMATION);
    // The file dialog and the About box on the whole screen, to see that they fit it (at any scale).
    for (const QString& name : {QStringLiteral("screen-file-dialog"), QStringLiteral("screen-about")}) {
        QTimer::singleShot(800, [name] {
            QWidget* modal = QApplication::activeModalWidget();
            EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(Folder() + u'/' + name + QStringLiteral(".png")));
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
        });
        if (name.endsWith(QStringLiteral("dialog")))
            app::SystemDesktop().GetOpenFileNames(&frame, QStringLiteral("Выберите файл с данными"),
                                                  {QStringLiteral("Файлы ОМРА-ВТ.03 (*.IM2)")}, true, files.Folder());
        else
            frame.Action(app::ID_APP_ABOUT)->trigger();
    }
    GrabNextModal(QStringLiteral("nothing-opened"));
    frame.ShowUnopened({files.Path(QStringLiteral("Периодные значения напряжения 2006-06-16 09-00-30.xlsx"))});
}

} // namespace
