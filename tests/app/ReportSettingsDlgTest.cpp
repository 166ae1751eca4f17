// The protocol settings dialog: defaults, storage, the checks of the take-over and of OK, the
// workbook buttons and the typing limits.
#include "AppFixture.h"
#include "app/DesktopJobs.h"
#include "app/DesktopOutput.h"
#include "app/RecordListModel.h"
#include "app/ReportSettingsDlg.h"
#include "protocol/LongDate.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSet>
#include <QSettings>
#include <QTest>

namespace {

using namespace pelmatic;
using app::CReportSettingsDlg;
using pelmatic::testing::FakeDesktop;

// Opens the store that the dialog keeps its values in. QSettings can be neither copied nor moved,
// so it has to be returned straight from the constructor call; a named local would not compile.
QSettings Stored()
{
    return QSettings(QStringLiteral("Tervanix"), QStringLiteral("Pelmatic"));
}

// GoogleTest builds a new fixture for each test, so each one starts with an emptied store and a
// fake desktop without messages. Being a member, the desktop outlives the dialogs that the tests
// create on it.
class SettingsDialog : public ::testing::Test {
protected:
    void SetUp() override { pelmatic::testing::ClearStoredSettings(); }

    // Controls are found by object name, so renaming one in the dialog breaks these tests. An
    // unknown name gives null, which the callers use unchecked.
    static QLineEdit* Edit(CReportSettingsDlg& d, const char* name) { return d.findChild<QLineEdit*>(name); }
    static QCheckBox* Check(CReportSettingsDlg& d, const char* name) { return d.findChild<QCheckBox*>(name); }
    static QPushButton* Button(CReportSettingsDlg& d, const char* name) { return d.findChild<QPushButton*>(name); }

    FakeDesktop desktop;
};

TEST_F(SettingsDialog, FirstRunShowsDefaultsAndStoresTheTwelveValues)
{
    {
        CReportSettingsDlg dialog(&desktop);
        dialog.OnInitDialog();
        EXPECT_EQ(dialog.windowTitle(), "Создание протокола");
        EXPECT_EQ(Edit(dialog, "stationarity")->text(), "10");
        EXPECT_EQ(Edit(dialog, "powerFactor")->text(), "0");
        EXPECT_EQ(dialog.findChild<QComboBox*>("deviceClass")->currentText(), "A");
        // The date is prefilled with today's; the other text fields of the protocol, listed below,
        // start empty.
        EXPECT_EQ(Edit(dialog, "protocolDate")->text(), QString::fromStdString(protocol::ProtocolDateToday()));
        for (const char* name : {"protocolNo", "omraNo", "chiefPost", "chiefName", "deviceName", "deviceType",
                                 "deviceMode", "voltageFile", "harmonicsFile", "headName"})
            EXPECT_TRUE(Edit(dialog, name)->text().isEmpty()) << name;
        EXPECT_FALSE(Check(dialog, "voltageFromExcel")->isChecked());
        EXPECT_FALSE(Button(dialog, "voltageBrowse")->isEnabled());
        EXPECT_FALSE(Button(dialog, "harmonicsBrowse")->isEnabled());
        EXPECT_EQ(dialog.findChild<QComboBox*>("norms")->currentIndex(), 1) << "the method in force by default";
        EXPECT_EQ(Edit(dialog, "nominalVoltage")->text(), "230");
        // Numbers are shown with a decimal comma, while the store below is read back as a plain
        // double.
        EXPECT_EQ(Edit(dialog, "steadyTolerance")->text(), "0,2");
        // Checks the limit carried by the entry and not its position in the list, which is a
        // different number.
        EXPECT_EQ(dialog.findChild<QComboBox*>("dmaxLimit")->currentData().toInt(), 4);
        EXPECT_EQ(Edit(dialog, "activePower")->text(), "");
    }
    // The dialog has gone without OK, yet the store is filled: opening it on an empty store is
    // enough to write the defaults.
    QSettings settings = Stored();
    settings.beginGroup("Protocol");
    // The twelve of the method and the people, the report's texts and numbers (empty), k, rule, origin, and
    // the four designations (empty: the defaults).
    EXPECT_EQ(settings.childKeys().size(), 13 + 12 + 5 + 3 + 4);
    EXPECT_EQ(settings.value("CoverageFactor").toDouble(), 2.0);
    EXPECT_EQ(settings.value("DecisionRule").toString(), "simple");
    EXPECT_EQ(settings.value("DeclaredBy").toString(), "manufacturer");
    // Stored as a word and not as the list index, so the stored value does not depend on the order
    // of the entries.
    EXPECT_EQ(settings.value("Norms").toString(), "current");
    EXPECT_EQ(settings.value("NominalVoltage").toDouble(), 230.0);
    EXPECT_EQ(settings.value("SteadyTolerance").toDouble(), 0.2);
    EXPECT_EQ(settings.value("DmaxLimit").toInt(), 4);
    EXPECT_EQ(settings.value("ActivePower").toString(), "");
    for (const char* key : {"OmraNo", "ChiefName", "ChiefPost", "DeviceName", "DeviceType", "DeviceMode", "HeadName"}) {
        // value() gives an empty string for a missing key too, so contains() is what shows that
        // the empty text was really written.
        EXPECT_TRUE(settings.contains(key)) << key;
        EXPECT_EQ(settings.value(key).toString(), "") << key;
    }
    EXPECT_EQ(settings.value("Stationarity").toInt(), 10);
}

TEST_F(SettingsDialog, StoredValuesComeBackTheOthersStartFromDefaults)
{
    {
        CReportSettingsDlg dialog(&desktop);
        dialog.OnInitDialog();
        Edit(dialog, "stationarity")->setText("25");
        Edit(dialog, "powerFactor")->setText("0.95");
        dialog.findChild<QComboBox*>("deviceClass")->setCurrentIndex(2);
        // With a number given, OK has no question to ask and goes straight through.
        Edit(dialog, "protocolNo")->setText("17");
        Edit(dialog, "omraNo")->setText("0042");
        Edit(dialog, "chiefPost")->setText("Инженер");
        Edit(dialog, "chiefName")->setText("Иванов И. И.");
        Edit(dialog, "headName")->setText("Сидоров С. С.");
        Edit(dialog, "deviceName")->setText("Блок питания");
        Edit(dialog, "deviceType")->setText("БП-12");
        Edit(dialog, "deviceMode")->setText("Номинальный");
        dialog.findChild<QComboBox*>("norms")->setCurrentIndex(1);
        Edit(dialog, "nominalVoltage")->setText("220");
        Edit(dialog, "steadyTolerance")->setText("0.1");
        // The third entry carries the limit 7, which is what Settings and the next dialog are
        // checked for.
        dialog.findChild<QComboBox*>("dmaxLimit")->setCurrentIndex(2);
        Edit(dialog, "activePower")->setText("150");
        // Prepares the fake chooser's answer: the chosen paths, and whether the chooser failed to
        // open. It must be in place before the button is clicked.
        desktop.files = {{{"/data/u.xls"}, false}};
        // Ticking the box enables the button beside it; a click on a disabled button would do
        // nothing and the prepared file would stay unused.
        Check(dialog, "voltageFromExcel")->click();
        Button(dialog, "voltageBrowse")->click();
        dialog.OnOK();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        const protocol::ProtocolSettings& s = dialog.Settings();
        EXPECT_EQ(s.Stationarity, 25u);
        EXPECT_DOUBLE_EQ(s.PowerFactor, 0.95);
        EXPECT_EQ(s.DeviceClass, 2);
        EXPECT_EQ(s.ProtocolNo, "17");
        EXPECT_TRUE(s.VoltageFromExcel);
        EXPECT_EQ(s.VoltageExcelFile, "/data/u.xls");
        EXPECT_EQ(s.ChiefName, "Иванов И. И.");
        EXPECT_EQ(s.HeadName, "Сидоров С. С.");
        EXPECT_EQ(s.Norms, protocol::NormsMethod::InForce);
        EXPECT_EQ(s.NominalVoltage, 220.0);
        EXPECT_EQ(s.SteadyTolerance, 0.1);
        EXPECT_EQ(s.DmaxLimit, 7);
        EXPECT_EQ(s.ActivePower, 150.0);
    }
    // The second dialog separates two kinds of values. The stationarity, the meter number, the
    // people, the device texts and the evaluation method come back; the protocol number, power
    // factor, device class and workbooks belong to one protocol and start from their defaults
    // again.
    CReportSettingsDlg second(&desktop);
    second.OnInitDialog();
    EXPECT_EQ(Edit(second, "stationarity")->text(), "25");
    // The leading zeros survive because the number is kept as text.
    EXPECT_EQ(Edit(second, "omraNo")->text(), "0042");
    EXPECT_EQ(Edit(second, "chiefPost")->text(), "Инженер");
    EXPECT_EQ(Edit(second, "chiefName")->text(), "Иванов И. И.");
    EXPECT_EQ(Edit(second, "headName")->text(), "Сидоров С. С.");
    EXPECT_EQ(Edit(second, "deviceName")->text(), "Блок питания");
    EXPECT_EQ(Edit(second, "deviceType")->text(), "БП-12");
    EXPECT_EQ(Edit(second, "deviceMode")->text(), "Номинальный");
    EXPECT_EQ(Edit(second, "protocolNo")->text(), "");
    EXPECT_EQ(Edit(second, "powerFactor")->text(), "0");
    EXPECT_EQ(second.findChild<QComboBox*>("deviceClass")->currentIndex(), 0);
    EXPECT_FALSE(Check(second, "voltageFromExcel")->isChecked());
    EXPECT_EQ(Edit(second, "voltageFile")->text(), "");
    // The evaluation method's settings are kept between runs.
    EXPECT_EQ(second.Settings().Norms, protocol::NormsMethod::InForce);
    EXPECT_EQ(Edit(second, "nominalVoltage")->text(), "220");
    // Typed as 0.1 with a point above: either separator is accepted, and the comma is what is
    // shown.
    EXPECT_EQ(Edit(second, "steadyTolerance")->text(), "0,1");
    EXPECT_EQ(second.findChild<QComboBox*>("dmaxLimit")->currentData().toInt(), 7);
    EXPECT_EQ(Edit(second, "activePower")->text(), "150");
}

// Runs the checks of the method's fields through UpdateData. Text that is no number gets a message
// quoting it, while a number out of range gets one that only states the limits.
TEST_F(SettingsDialog, EvaluationSettingsAreCheckedWithAMessageNamingTheField)
{
    struct Case {
        int norms;
        int deviceClass;
        const char* un;
        const char* tolerance;
        const char* power;
        const char* message; // null: accepted
        const char* focused;
        // Most rows leave this out and get 0, the dialog's own default, which is what makes class
        // C ask for the factor.
        const char* powerFactor = "0";
    };
    const char* const noLambda = "Для класса C нужен коэффициент мощности λ (по нему считается норма 3-й гармоники): "
                                 "число больше 0 и не больше 1, например 0,95, или в процентах до 100.";
    // The norms index is 0 for the legacy method and 1 for the one in force. Rows sit on both
    // sides of the limits: Un 100 and 400 pass but 99.9 does not, a tolerance of 0.05 and 2 passes
    // but 2.01 does not, and P passes at 0.1 and 100000 but not at 0. In the last row, 95 passes
    // as a percentage.
    const Case cases[] = {
        {0, 0, "230", "0.2", "", nullptr, nullptr},
        {1, 0, "100", "0.05", "0.1", nullptr, nullptr},
        {1, 0, "400", "2", "100000", nullptr, nullptr},
        {0, 0, "99.9", "0.2", "", "Номинальное напряжение Un должно быть от 100 до 400 В.", "nominalVoltage"},
        {0, 0, "abc", "0.2", "", "Номинальное напряжение Un: введите число от 100 до 400 (В), не «abc».",
         "nominalVoltage"},
        {0, 0, "230", "0,2,1", "", "Допуск установившегося режима: введите число от 0,05 до 2 (% Un), не «0,2,1».",
         "steadyTolerance"},
        {0, 0, "230", "2.01", "", "Допуск установившегося режима должен быть от 0,05 до 2 % Un.",
         "steadyTolerance"},
        {0, 0, "230", "2,01", "", "Допуск установившегося режима должен быть от 0,05 до 2 % Un.",
         "steadyTolerance"},
        {0, 0, "230", "0.2", "0",
         "Активная мощность P должна быть от 0,1 до 100000 Вт или не задана.", "activePower"},
        {1, 0, "230,5", "0,05", "0,1", nullptr, nullptr},
        // Class D: the in-force method needs P, at most 600 W; the legacy method ignores P.
        {1, 3, "230", "0.2", "", "Для класса D по действующим нормам нужна заявленная активная мощность P.",
         "activePower"},
        {1, 3, "230", "0.2", "600.5", "класс D применяется при мощности не более 600 Вт", "activePower"},
        {1, 3, "230", "0.2", "600", nullptr, nullptr},
        {0, 3, "230", "0.2", "", nullptr, nullptr},
        // Class C: the default power factor 0 would make the 3rd-order limit 0; asked for unless the
        // in-force method leaves a declared P of at most 25 W unevaluated.
        {0, 2, "230", "0.2", "", noLambda, "powerFactor"},
        {1, 2, "230", "0.2", "25.1", noLambda, "powerFactor"},
        {1, 2, "230", "0.2", "25", nullptr, nullptr},
        {0, 2, "230", "0.2", "", nullptr, nullptr, "0.95"},
        {1, 2, "230", "0.2", "", nullptr, nullptr, "95"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.un) + " | " + c.tolerance + " | " + c.power + " | class " +
                     std::to_string(c.deviceClass) + " | " + c.powerFactor);
        // The desktop is shared by all rows, so the messages of the one before must go before this
        // row's are counted.
        desktop.messages.clear();
        // Each row sets all six controls it has a value for, so those do not depend on what an
        // earlier row left behind.
        CReportSettingsDlg dialog(&desktop);
        dialog.OnInitDialog();
        dialog.show();
        dialog.activateWindow();
        dialog.findChild<QComboBox*>("norms")->setCurrentIndex(c.norms);
        dialog.findChild<QComboBox*>("deviceClass")->setCurrentIndex(c.deviceClass);
        Edit(dialog, "nominalVoltage")->setText(c.un);
        Edit(dialog, "steadyTolerance")->setText(c.tolerance);
        Edit(dialog, "activePower")->setText(c.power);
        Edit(dialog, "powerFactor")->setText(c.powerFactor);
        // Runs the checks and the take-over alone, without the questions that OK adds. It must
        // succeed exactly when the row expects no message.
        EXPECT_EQ(dialog.UpdateData(true), c.message == nullptr);
        if (c.message) {
            ASSERT_EQ(desktop.messages.size(), 1u);
            EXPECT_EQ(desktop.messages[0].text, c.message);
            // Accepted rows have a null field name, so it may be looked up only in this branch.
            EXPECT_EQ(dialog.focusWidget(), Edit(dialog, c.focused));
        } else {
            EXPECT_TRUE(desktop.messages.empty());
        }
    }
}

TEST_F(SettingsDialog, CancelAfterEditingLeavesTheStoredValues)
{
    {
        CReportSettingsDlg dialog(&desktop);
        dialog.OnInitDialog();
        Edit(dialog, "chiefName")->setText("Петров");
        // A click on the real button, so its connection to the cancel handling is tested as well.
        Button(dialog, "cancel")->click();
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }
    // Opening the dialog has stored the empty default; the edited name must not have replaced it.
    EXPECT_EQ(Stored().value("Protocol/ChiefName").toString(), "");
}

TEST_F(SettingsDialog, OfficeChoiceIsShownAsStoredAndStoredOnOkBeforeTheJob)
{
    const auto combo = [](CReportSettingsDlg& d) { return d.findChild<QComboBox*>("office"); };
    {
        CReportSettingsDlg dialog(&desktop);
        dialog.OnInitDialog();
        EXPECT_EQ(combo(dialog)->currentIndex(), 0) << "the built-in servers by default";
        combo(dialog)->setCurrentIndex(1);
        Button(dialog, "cancel")->click();
    }
    // The mere opening writes nothing here, not even the default, unlike the values of the
    // Protocol group.
    EXPECT_FALSE(Stored().contains("Office/Backend")) << "Cancel keeps the choice as it was";
    CReportSettingsDlg dialog(&desktop);
    dialog.OnInitDialog();
    combo(dialog)->setCurrentIndex(1);
    Button(dialog, "ok")->click();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    // Stored while the dialog still stands: the protocol job reads it before the dialog goes.
    EXPECT_EQ(Stored().value("Office/Backend").toString(), "system");
    // The same choice as read through the function that the program itself uses, so the stored
    // word and its meaning cannot drift apart unnoticed.
    EXPECT_EQ(app::ChosenOfficeBackend(), office::OfficeBackend::System);
    // Opened while the accepted dialog still exists, so its choice can only have come through the
    // store.
    CReportSettingsDlg again(&desktop);
    again.OnInitDialog();
    EXPECT_EQ(combo(again)->currentIndex(), 1);
}

// The checks run in the order stationarity, power factor, meter number, and the first failure ends
// them with a single message.
TEST_F(SettingsDialog, TakeOverChecksStopAtTheFirstFailure)
{
    struct Case {
        const char* stationarity;
        const char* powerFactor;
        const char* omraNo;
        const char* message; // null: all checks pass
        const char* focused;
    };
    // An empty field gets the message without the closing quotation, since there is nothing to
    // quote. The stationarity passes at 1 and 25 and is refused at 0 and 26; the factor passes at
    // 0 and 100, with spaces around it and with either decimal sign.
    const Case cases[] = {
        {"", "0", "", "Критерий стационарности: введите целое число от 1 до 25 (%/с).", "stationarity"},
        {"0", "0", "", "Критерий стационарности: введите целое число от 1 до 25 (%/с), не «0».", "stationarity"},
        {"26", "0", "", "Критерий стационарности: введите целое число от 1 до 25 (%/с), не «26».", "stationarity"},
        {"1", "0", "", nullptr, nullptr},
        {"25", "100", "1234", nullptr, nullptr},
        {"5", "abc", "", "Коэффициент мощности λ: введите число от 0 до 100 (дробь до 1 или проценты), например 0,95, "
                         "не «abc».", "powerFactor"},
        {"5", "", "", "Коэффициент мощности λ: введите число от 0 до 100 (дробь до 1 или проценты), например 0,95.",
         "powerFactor"},
        {"5", "1.5,", "", "Коэффициент мощности λ: введите число от 0 до 100 (дробь до 1 или проценты), например "
                          "0,95, не «1.5,».", "powerFactor"},
        {"5", "100.5", "", "Коэффициент мощности λ: введите число от 0 до 100 (дробь до 1 или проценты), например "
                           "0,95, не «100.5».", "powerFactor"},
        {"5", "-1", "", "Коэффициент мощности λ: введите число от 0 до 100 (дробь до 1 или проценты), например 0,95, "
                        "не «-1».", "powerFactor"},
        {"5", " 0.5 ", "", nullptr, nullptr},
        {"5", "0,95", "", nullptr, nullptr},
        {"5", "0", "12345", "Заводской номер измерителя: не более 4 цифр, не «12345».", "omraNo"},
        // The stationarity comes first, so a bad power factor is not reached.
        {"99", "abc", "12345", "Критерий стационарности: введите целое число от 1 до 25 (%/с), не «99».",
         "stationarity"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stationarity) + " | " + c.powerFactor + " | " + c.omraNo);
        desktop.messages.clear();
        // Some accepted rows come before refused ones, and the refused ones expect an empty
        // chief's name. Clearing the store makes sure that it cannot come from an earlier row.
        pelmatic::testing::ClearStoredSettings();
        CReportSettingsDlg dialog(&desktop);
        dialog.OnInitDialog();
        dialog.show();
        dialog.activateWindow();
        // setText gets round the typing limits, so values that keys could not enter, such as a
        // meter number of five digits, still reach the checks.
        Edit(dialog, "stationarity")->setText(c.stationarity);
        Edit(dialog, "powerFactor")->setText(c.powerFactor);
        Edit(dialog, "omraNo")->setText(c.omraNo);
        // An edit that is valid in every row: whether it arrives in Settings shows if the values
        // were taken over.
        Edit(dialog, "chiefName")->setText("Сидоров");
        const bool passed = dialog.UpdateData(true);
        EXPECT_EQ(passed, c.message == nullptr);
        if (c.message) {
            // Exactly one message, even in the last row, where all three fields are wrong.
            ASSERT_EQ(desktop.messages.size(), 1u);
            EXPECT_EQ(desktop.messages[0].text, c.message);
            EXPECT_EQ(desktop.messages[0].caption, "Pelmatic");
            EXPECT_EQ(desktop.messages[0].style, jobs::MB_ICONEXCLAMATION);
            EXPECT_EQ(dialog.focusWidget(), Edit(dialog, c.focused));
            // Fields after the failed one keep their previous values.
            EXPECT_EQ(dialog.Settings().ChiefName, "");
        } else {
            EXPECT_TRUE(desktop.messages.empty());
            EXPECT_EQ(dialog.Settings().ChiefName, "Сидоров");
        }
    }
}

TEST_F(SettingsDialog, EditsTakeOnlyWhatTheirLimitsAllow)
{
    struct Case {
        const char* edit;
        const char* typed;
        const char* kept;
    };
    // Characters that a field does not accept are dropped as they come, and typing stops at its
    // length. For the first row, 1 is taken, a is dropped, 2 is taken and 3 is one too many; the
    // factor keeps five characters and the meter number four digits.
    const Case cases[] = {
        {"stationarity", "1a23", "12"},
        {"powerFactor", "0.9512", "0.951"},
        {"omraNo", "12x345", "1234"},
    };
    for (const Case& c : cases) {
        CReportSettingsDlg dialog(&desktop);
        dialog.OnInitDialog();
        QLineEdit* edit = Edit(dialog, c.edit);
        // The stationarity starts with 10, which already fills its two places, so without clearing
        // it no key would be taken.
        edit->clear();
        // Sends one key event per character. Only typing is held to the limits; setText would put
        // in the whole text.
        QTest::keyClicks(edit, QString::fromUtf8(c.typed));
        EXPECT_EQ(edit->text(), c.kept) << c.edit;
    }
}

// Goes through the whole path of a bad value: OK refuses it, the dialog stays with the focus on
// the field, and Cancel then leaves the store as it was. The protocol number is filled in so that
// the refusal is the only message.
TEST_F(SettingsDialog, ARefusedValueIsNeitherKeptNorStoredWhenTheUserThenCancels)
{
    // Each field refused on OK; then Отмена: the stored value is the one from before, and so is the next
    // dialog's. The valid edit beside it is not taken either (all fields or none).
    const struct {
        const char* field;
        const char* refused;
        const char* key;
        const char* kept; // as the next dialog shows it
    } cases[] = {
        {"stationarity", "0", "Stationarity", "10"},
        {"nominalVoltage", "99", "NominalVoltage", "230"},
        {"steadyTolerance", "2,5", "SteadyTolerance", "0,2"},
        {"activePower", "0", "ActivePower", ""},
        {"ratedVoltage", "1001", "RatedVoltage", ""},
        {"coverageFactor", "4", "CoverageFactor", "2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        // The expected texts are the defaults of a first run, so every row has to start from an
        // empty store.
        pelmatic::testing::ClearStoredSettings();
        desktop.messages.clear();
        {
            CReportSettingsDlg dialog(&desktop);
            dialog.OnInitDialog();
            dialog.show();
            Edit(dialog, "protocolNo")->setText("17");
            Edit(dialog, "chiefName")->setText("Петров");
            Edit(dialog, c.field)->setText(c.refused);
            Button(dialog, "ok")->click();
            ASSERT_EQ(desktop.messages.size(), 1u);
            EXPECT_NE(dialog.result(), QDialog::Accepted);
            EXPECT_EQ(dialog.focusWidget(), Edit(dialog, c.field));
            // The chief's name is valid, but one refused field keeps all the others from being
            // taken over.
            EXPECT_EQ(dialog.Settings().ChiefName, "");
            Button(dialog, "cancel")->click();
        }
        QSettings stored = Stored();
        stored.beginGroup("Protocol");
        // The store is read only after the dialog is destroyed, so a write made while it closes
        // would be seen too.
        EXPECT_NE(stored.value(c.key).toString(), c.refused);
        EXPECT_EQ(stored.value("ChiefName").toString(), "");
        CReportSettingsDlg next(&desktop);
        next.OnInitDialog();
        // Here the default is compared as displayed, so the tolerance reads 0,2 and an unset power
        // is an empty field.
        EXPECT_EQ(Edit(next, c.field)->text(), c.kept);
    }
}

TEST_F(SettingsDialog, EveryValueComesBackAsItWasTypedAndAHandEditedListWhole)
{
    // Texts that the settings file quotes or escapes, and numbers with a decimal comma or point (shown
    // with the comma).
    const struct {
        const char* field;
        const char* typed;
        // Differs from what was typed only where a decimal point turns into a comma: 0.15 comes
        // back as 0,15. Texts must come back to the character, including the spaces at their ends.
        const char* shown;
    } cases[] = {
        {"deviceMode", "Номинальный, полная нагрузка", "Номинальный, полная нагрузка"},
        {"deviceName", "Блок \"БП\" ; #1 = основной", "Блок \"БП\" ; #1 = основной"},
        {"deviceType", "  с пробелами по краям  ", "  с пробелами по краям  "},
        {"chiefPost", "@Variant(инженер)", "@Variant(инженер)"},
        {"chiefName", "C:\\Данные\\лаб", "C:\\Данные\\лаб"},
        {"labAddress", "г. Томск,\tул. Ленина, 1", "г. Томск,\tул. Ленина, 1"},
        {"nominalVoltage", "220,5", "220,5"},
        {"steadyTolerance", "0.15", "0,15"},
        {"activePower", "1500,25", "1500,25"},
        {"ratedCurrent", "0,065", "0,065"},
        {"coverageFactor", "2,58", "2,58"},
    };
    {
        CReportSettingsDlg dialog(&desktop);
        dialog.OnInitDialog();
        Edit(dialog, "protocolNo")->setText("17");
        // All fields are filled in one dialog, so a single OK stores them together.
        for (const auto& c : cases)
            Edit(dialog, c.field)->setText(QString::fromUtf8(c.typed));
        dialog.OnOK();
        ASSERT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_TRUE(desktop.messages.empty());
        // The comma is read as the decimal sign, so 220,5 becomes 220.5, neither cut to 220 nor
        // read as 2205.
        EXPECT_EQ(dialog.Settings().NominalVoltage, 220.5);
        EXPECT_EQ(dialog.Settings().RatedCurrent, 0.065);
    }
    // The first round shows what was stored from the typed texts and stores it again by OK; the
    // second shows the result of that. Any quoting or rounding that is not undone on reading would
    // show up as a change between them.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "shown again" : "after OK on what was shown");
        CReportSettingsDlg dialog(&desktop);
        dialog.OnInitDialog();
        for (const auto& c : cases)
            EXPECT_EQ(Edit(dialog, c.field)->text(), QString::fromUtf8(c.shown)) << c.field;
        dialog.OnOK();
        ASSERT_EQ(dialog.result(), QDialog::Accepted);
    }

    // A value edited by hand with an unquoted comma reads as a list: shown whole, and written back whole
    // even on Cancel.
    {
        QSettings stored = Stored();
        // Writing a list puts the store in the state that a comma without quotes leads to when the
        // file is read.
        stored.setValue("Protocol/DeviceMode", QStringList{"Номинальный", "полная нагрузка"});
        // Pushes the value to the backing store before the dialog opens its own view of it.
        stored.sync();
    }
    {
        CReportSettingsDlg dialog(&desktop);
        dialog.OnInitDialog();
        EXPECT_EQ(Edit(dialog, "deviceMode")->text(), "Номинальный, полная нагрузка");
        Button(dialog, "cancel")->click();
    }
    // Now a single string, so the list does not return at the next start.
    EXPECT_EQ(Stored().value("Protocol/DeviceMode").toString(), "Номинальный, полная нагрузка");
}

TEST_F(SettingsDialog, EachExcelBoxEnablesOnlyItsOwnButton)
{
    CReportSettingsDlg dialog(&desktop);
    dialog.OnInitDialog();
    Check(dialog, "voltageFromExcel")->click();
    EXPECT_TRUE(Button(dialog, "voltageBrowse")->isEnabled());
    EXPECT_FALSE(Button(dialog, "harmonicsBrowse")->isEnabled());
    Check(dialog, "harmonicsFromExcel")->click();
    EXPECT_TRUE(Button(dialog, "harmonicsBrowse")->isEnabled());
    // A second click unticks the box, and its button must be disabled again.
    Check(dialog, "voltageFromExcel")->click();
    EXPECT_FALSE(Button(dialog, "voltageBrowse")->isEnabled());
    // The path can only be set through the button, but the field stays enabled, so the path can
    // still be focused, selected and copied.
    EXPECT_TRUE(Edit(dialog, "voltageFile")->isReadOnly());
    EXPECT_TRUE(Edit(dialog, "voltageFile")->isEnabled());
}

TEST_F(SettingsDialog, TheReportsIdentificationIsKeptAndItsNumbersChecked)
{
    // The same texts serve as input and as the expected display, so the numbers among them are
    // written with the comma that the dialog shows.
    const std::pair<const char*, const char*> texts[] = {
        {"labName", "ИЛ «ЭМС-Тест»"}, {"labAddress", "г. Томск"}, {"labAccreditation", "RA.RU.21АБ01"},
        {"testPlace", "к. 12"}, {"customerName", "ООО «Заказчик»"}, {"customerAddress", "г. Омск"},
        {"testDate", "12 мая 2026 г."}, {"deviceManufacturer", "АО «Завод»"}, {"deviceSerial", "SN-778"},
        {"receiptDate", "3 мая 2026 г."}, {"ratedVoltage", "230"}, {"ratedPower", "150"}, {"ratedCurrent", "0,65"},
        {"meterCertificate", "С-11/2025"}, {"meterValidUntil", "10 ноября 2026 г."},
        {"harmonicsUncertainty", "5"}, {"voltageUncertainty", "4"}, {"coverageFactor", "2,5"}};
    {
        CReportSettingsDlg dialog(&desktop);
        dialog.OnInitDialog();
        Edit(dialog, "protocolNo")->setText("17");
        for (const auto& [name, text] : texts)
            Edit(dialog, name)->setText(QString::fromUtf8(text));
        // The second entry is guarded acceptance. It is stored with the rest and returns in the
        // second dialog, where the last refusal below depends on it.
        dialog.findChild<QComboBox*>("decisionRule")->setCurrentIndex(1);
        dialog.findChild<QComboBox*>("declaredBy")->setCurrentIndex(1);
        dialog.OnOK();
        ASSERT_EQ(dialog.result(), QDialog::Accepted);
        const protocol::ProtocolSettings& s = dialog.Settings();
        EXPECT_EQ(s.LabName, "ИЛ «ЭМС-Тест»");
        EXPECT_EQ(s.RatedCurrent, 0.65);
        EXPECT_EQ(s.HarmonicsUncertainty, 5.0);
        EXPECT_EQ(s.CoverageFactor, 2.5);
        // Checked as enum values here and as list positions in the second dialog, which covers the
        // mapping both ways.
        EXPECT_EQ(s.Decision, protocol::DecisionRule::Guarded);
        EXPECT_EQ(s.Declared, protocol::DeclaredOrigin::Test);
    }
    CReportSettingsDlg second(&desktop);
    second.OnInitDialog();
    for (const auto& [name, text] : texts)
        EXPECT_EQ(Edit(second, name)->text(), QString::fromUtf8(text)) << name;
    EXPECT_EQ(second.findChild<QComboBox*>("decisionRule")->currentIndex(), 1);
    EXPECT_EQ(second.findChild<QComboBox*>("declaredBy")->currentIndex(), 1);
    EXPECT_TRUE(desktop.messages.empty());

    // A number out of its range, and guarded acceptance without an uncertainty, are refused naming the field.
    const struct {
        const char* field;
        const char* text;
        const char* focused;
        // Only a part of the expected message; the check looks for it inside the whole text.
        const char* message;
    } refusals[] = {
        {"ratedVoltage", "0.5", "ratedVoltage", "Номинальное напряжение, В: введите число от 1 до 1000"},
        {"ratedCurrent", "1 А", "ratedCurrent", "Номинальный ток, А"},
        {"coverageFactor", "4", "coverageFactor", "Коэффициент охвата k"},
        {"voltageUncertainty", "", "voltageUncertainty", "неопределённость характеристик изменений напряжения"},
    };
    // All rows use the dialog opened above, whose fields hold the accepted values. Each row spoils
    // one field and repairs it at the end, so the next refusal has a single cause.
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.field);
        desktop.messages.clear();
        second.show();
        Edit(second, r.field)->setText(QString::fromUtf8(r.text));
        second.OnOK();
        // The protocol number does not come back from the store and is empty here, so a single
        // message also shows that the field checks run before the question about the number.
        ASSERT_EQ(desktop.messages.size(), 1u);
        EXPECT_TRUE(desktop.messages[0].text.contains(QString::fromUtf8(r.message))) << desktop.messages[0].text.toStdString();
        EXPECT_EQ(second.focusWidget(), Edit(second, r.focused));
        // Puts back a valid value: 4 suits the other fields but is out of range for the coverage
        // factor, which gets 2. The std::string makes this a comparison of text; two char pointers
        // would be compared by address.
        Edit(second, r.field)->setText(QString::fromUtf8(r.field == std::string("coverageFactor") ? "2" : "4"));
    }
}

TEST_F(SettingsDialog, TheDesignationsShowTheirDefaultsAreKeptAndWhatCannotBePrintedIsRefused)
{
    // The designation that the laboratory enters in place of the default, typed below with two
    // spaces in front that the take-over strips.
    const QString lab = QStringLiteral("ГОСТ IEC 61000-3-2-2021 (IEC 61000-3-2:2018+A1:2020)");
    {
        CReportSettingsDlg dialog(&desktop);
        dialog.OnInitDialog();
        // An empty field shows the default it prints.
        EXPECT_EQ(Edit(dialog, "designation3_3")->text(), "");
        EXPECT_EQ(Edit(dialog, "designation3_3")->placeholderText(),
                  QStringLiteral("ГОСТ IEC 61000-3-3-2015 (IEC 61000-3-3:2013)"));
        EXPECT_EQ(Edit(dialog, "designation3_3Legacy")->placeholderText(), QStringLiteral("IEC 61000-3-3:1994"));
        Edit(dialog, "protocolNo")->setText("17");
        Edit(dialog, "designation3_2")->setText(QStringLiteral("  ") + lab);
        dialog.OnOK();
        ASSERT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.Settings().Designation3_2, lab.toStdString());
        // An empty field stays empty in Settings. The default shown in it is only the placeholder,
        // so it is not stored as if the user had entered it.
        EXPECT_EQ(dialog.Settings().Designation3_3, "");
    }
    CReportSettingsDlg second(&desktop);
    second.OnInitDialog();
    EXPECT_EQ(Edit(second, "designation3_2")->text(), lab);
    const struct {
        const char* field;
        // The rows try the three refusals: a tab as a control character, the opening double brace,
        // and 121 characters where 120 are allowed.
        QString text;
        const char* message;
    } refusals[] = {
        {"designation3_3", QStringLiteral("ГОСТ\tIEC"), "управляющий символ U+0009"},
        {"designation3_2Legacy", QStringLiteral("{{:OMRA_No}}"), "«{{» недопустимо"},
        {"designation3_3Legacy", QString(121, u'Г'), "не более 120 знаков"},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.field);
        desktop.messages.clear();
        second.show();
        Edit(second, r.field)->setText(r.text);
        second.OnOK();
        ASSERT_EQ(desktop.messages.size(), 1u);
        // The common start of the message for all four designations; the part that tells the
        // reason is checked next.
        EXPECT_TRUE(desktop.messages[0].text.startsWith(QStringLiteral("Обозначение стандарта (IEC 61000-3-")));
        EXPECT_TRUE(desktop.messages[0].text.contains(QString::fromUtf8(r.message))) << desktop.messages[0].text.toStdString();
        EXPECT_EQ(second.focusWidget(), Edit(second, r.field));
        // An empty designation is valid, so clearing the field leaves the next row with only its
        // own mistake.
        Edit(second, r.field)->clear();
    }
}

TEST_F(SettingsDialog, WithoutANumberOkAsksFirstAndNoKeepsTheDialog)
{
    CReportSettingsDlg dialog(&desktop);
    dialog.OnInitDialog();
    dialog.show();
    // The prepared answer No: OK must then leave the dialog unfinished and put the focus on the
    // missing number.
    desktop.answers = {jobs::IDNO};
    dialog.OnOK();
    ASSERT_EQ(desktop.messages.size(), 1u);
    EXPECT_TRUE(desktop.messages[0].text.startsWith("номер протокола не задан"));
    EXPECT_EQ(desktop.messages[0].style, jobs::MB_YESNO | jobs::MB_ICONQUESTION);
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.focusWidget(), Edit(dialog, "protocolNo"));
    desktop.answers = {jobs::IDYES};
    // The same dialog is confirmed again. With Yes it is accepted and the number stays empty, so
    // the question is a warning and not a refusal.
    dialog.OnOK();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Settings().ProtocolNo, "");
}

TEST_F(SettingsDialog, OkNeedsAWorkbookForEveryTickedBoxVoltageFirst)
{
    CReportSettingsDlg dialog(&desktop);
    dialog.OnInitDialog();
    dialog.show();
    // Both boxes are ticked with no workbook chosen, which lets the test see which file is asked
    // for first.
    Check(dialog, "voltageFromExcel")->click();
    Check(dialog, "harmonicsFromExcel")->click();
    dialog.OnOK();
    ASSERT_EQ(desktop.messages.size(), 1u);
    EXPECT_EQ(desktop.messages[0].text, "В данном случае имя файла напряжения\r\nне может быть пустым.");
    EXPECT_EQ(desktop.messages[0].caption, "Внимание");
    EXPECT_EQ(desktop.messages[0].style, jobs::MB_ICONEXCLAMATION);
    EXPECT_TRUE(dialog.isVisible());

    desktop.files = {{{"/data/u.xlsx"}, false}};
    Button(dialog, "voltageBrowse")->click();
    EXPECT_EQ(Edit(dialog, "voltageFile")->text(), "/data/u.xlsx");
    // The voltage file is there now, so this OK gets as far as the harmonics file and asks for
    // that.
    dialog.OnOK();
    ASSERT_EQ(desktop.messages.size(), 2u);
    EXPECT_EQ(desktop.messages[1].text, "В данном случае имя файла гармоник тока\r\nне может быть пустым.");

    // Unticked after choosing: the path stays visible and OK passes.
    Check(dialog, "harmonicsFromExcel")->click();
    Check(dialog, "voltageFromExcel")->click();
    // The number keeps OK from asking, so the count of messages stays at two.
    Edit(dialog, "protocolNo")->setText("5");
    dialog.OnOK();
    EXPECT_EQ(desktop.messages.size(), 2u);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(Edit(dialog, "voltageFile")->text(), "/data/u.xlsx");
    // The path alone does not mean that the workbook is used; the flag says so, and it follows the
    // box.
    EXPECT_FALSE(dialog.Settings().VoltageFromExcel);
}

TEST_F(SettingsDialog, WorkbookButtonOffersTheWorkbookFormats)
{
    CReportSettingsDlg dialog(&desktop);
    dialog.OnInitDialog();
    Check(dialog, "harmonicsFromExcel")->click();
    desktop.files = {{{"/data/i.ods"}, false}};
    Button(dialog, "harmonicsBrowse")->click();
    // The chooser must have been opened once, as the checks below index its recorded request.
    ASSERT_EQ(desktop.dialogs.size(), 1u);
    // Every kind the program reads, its own .xlsx first among them, then one filter per kind.
    EXPECT_EQ(desktop.dialogs[0].filters,
              QStringList({"Файлы данных (*.xlsx *.xlsm *.xls *.ods *.csv)", "Книги Excel (*.xlsx)",
                           "Книги Excel с макросами (*.xlsm)", "Книги Excel 97-2003 (*.xls)",
                           "Таблицы OpenDocument (*.ods)", "Файлы CSV (*.csv)"}));
    // Where the program writes its workbooks, or the folder holding it while it does not exist yet.
    const QString output = app::DefaultOutputFolder();
    EXPECT_TRUE(desktop.dialogs[0].folder == output || desktop.dialogs[0].folder == QFileInfo(output).absolutePath())
        << desktop.dialogs[0].folder.toStdString();
    EXPECT_FALSE(desktop.dialogs[0].multiple);
    EXPECT_TRUE(desktop.dialogs[0].title.isEmpty());
    EXPECT_EQ(Edit(dialog, "harmonicsFile")->text(), "/data/i.ods");

    // Once a workbook is chosen, the chooser opens in its folder.
    QTemporaryDir data;
    const QString chosen = data.filePath(QStringLiteral("i.xlsx"));
    // Two answers for the two clicks below: the first picks the workbook, the second is a plain
    // cancel. The folder of interest is that of the second request, the one made after the choice.
    desktop.files = {{{chosen}, false}, {{}, false}};
    Button(dialog, "harmonicsBrowse")->click();
    Button(dialog, "harmonicsBrowse")->click();
    EXPECT_EQ(desktop.dialogs.back().folder, data.path());
    desktop.dialogs.clear();
    // Goes back to the first path, so that the failed and cancelled choosers below have a known
    // value to leave untouched.
    desktop.files = {{{"/data/i.ods"}, false}};
    Button(dialog, "harmonicsBrowse")->click();

    // A dialog that could not be shown is reported; a plain cancel is not.
    desktop.files = {{{}, true}, {{}, false}};
    Button(dialog, "harmonicsBrowse")->click();
    Button(dialog, "harmonicsBrowse")->click();
    ASSERT_EQ(desktop.messages.size(), 1u);
    EXPECT_EQ(desktop.messages[0].text, "Ошибка при создании окна диалога.");
    EXPECT_EQ(desktop.messages[0].caption, "Ошибка");
    EXPECT_EQ(Edit(dialog, "harmonicsFile")->text(), "/data/i.ods");
    dialog.OnOK();
    EXPECT_EQ(dialog.Settings().HarmonicsExcelFile, "/data/i.ods");
}

TEST_F(SettingsDialog, WorkbookButtonChangesOnlyItsFileAndCancelStoresNothingOfIt)
{
    {
        CReportSettingsDlg dialog(&desktop);
        dialog.OnInitDialog();
        dialog.show();
        // Out of range on purpose: if the workbook button ran the checks, this field would raise a
        // message.
        Edit(dialog, "stationarity")->setText("0");
        Edit(dialog, "chiefName")->setText("Не сохранится");
        Check(dialog, "voltageFromExcel")->click();
        desktop.files = {{{"/data/u.xls"}, false}};
        Button(dialog, "voltageBrowse")->click();
        ASSERT_EQ(desktop.dialogs.size(), 1u);
        // Nothing is checked or taken over yet: every edit stays as typed, the file beside them.
        EXPECT_TRUE(desktop.messages.empty());
        EXPECT_EQ(Edit(dialog, "chiefName")->text(), "Не сохранится");
        EXPECT_EQ(Edit(dialog, "stationarity")->text(), "0");
        EXPECT_EQ(Edit(dialog, "voltageFile")->text(), "/data/u.xls");
        Button(dialog, "cancel")->click();
    }
    // The settings are loaded in the constructor, so they can be read here without OnInitDialog.
    CReportSettingsDlg later(&desktop);
    EXPECT_EQ(later.Settings().Stationarity, protocol::DefaultStationarity);
    EXPECT_EQ(later.Settings().ChiefName, "");
    // A value out of range stored by an earlier version is not shown again either.
    {
        QSettings stored = Stored();
        // The stationarity must be from 1 to 25. The enclosing block destroys the QSettings, which
        // writes the value out before the next dialog reads it.
        stored.setValue("Protocol/Stationarity", 0);
    }
    CReportSettingsDlg afterEarlierVersion(&desktop);
    // A stored value out of range is replaced by the default on loading, without a message.
    EXPECT_EQ(afterEarlierVersion.Settings().Stationarity, protocol::DefaultStationarity);
}

TEST_F(SettingsDialog, TabOrderFollowsTheLayout)
{
    CReportSettingsDlg dialog(&desktop);
    dialog.OnInitDialog();
    QStringList order;
    QWidget* start = Edit(dialog, "protocolNo");
    QWidget* w = start;
    // The focus chain is a ring, so the walk ends when it is back at the first field. Widgets
    // without a name, such as the inner parts of a control, are skipped.
    do {
        // Tests the focus policy and not whether the control is enabled, so the workbook buttons
        // are listed although their boxes are not ticked.
        if (w->focusPolicy() & Qt::TabFocus && !w->objectName().isEmpty())
            order << w->objectName();
        w = w->nextInFocusChain();
    } while (w && w != start);
    // Fifty names, the order in which a user fills in the form. A control added to the dialog has
    // to be entered here at its place.
    const QStringList expected{"protocolNo",  "protocolDate",     "omraNo",        "chiefPost",
                               "chiefName",   "deviceName",       "deviceType",    "deviceMode",
                               "deviceClass", "powerFactor",      "voltageFromExcel", "voltageFile",
                               "voltageBrowse", "harmonicsFromExcel", "harmonicsFile", "harmonicsBrowse",
                               "stationarity", "headName", "norms", "nominalVoltage", "steadyTolerance", "dmaxLimit",
                               "activePower", "labName", "labAddress", "labAccreditation", "customerName",
                               "customerAddress", "testPlace", "testDate", "deviceManufacturer", "deviceSerial",
                               "receiptDate", "ratedVoltage", "ratedPower", "ratedCurrent", "meterCertificate",
                               "meterValidUntil", "harmonicsUncertainty", "voltageUncertainty", "coverageFactor",
                               "decisionRule", "declaredBy", "designation3_2", "designation3_3",
                               "designation3_2Legacy", "designation3_3Legacy", "office", "ok", "cancel"};
    EXPECT_EQ(order, expected);
}

TEST_F(SettingsDialog, TabReachesEveryControl)
{
    CReportSettingsDlg dialog(&desktop);
    dialog.OnInitDialog();
    // Tab passes over disabled controls, so the boxes are ticked to make both workbook buttons
    // reachable.
    Check(dialog, "voltageFromExcel")->click();
    Check(dialog, "harmonicsFromExcel")->click();
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    // Key events go to the application's focus widget, which exists only while a window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    Edit(dialog, "protocolNo")->setFocus();
    QSet<QWidget*> reached;
    // Eighty presses are enough for a full round of the fifty named controls, with some to spare
    // for unnamed stops. A dialog that grows towards that number needs a higher count.
    for (int i = 0; i < 80; ++i) {
        // Recorded before the key is sent, so the field that the round starts from is included.
        reached.insert(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QStringList missed;
    for (QWidget* control : dialog.findChildren<QWidget*>()) {
        // Looks for controls by kind and not by focus policy, so one that was wrongly taken out of
        // the Tab order is reported as missed.
        const bool isControl = qobject_cast<QLineEdit*>(control) || qobject_cast<QComboBox*>(control) ||
                               qobject_cast<QCheckBox*>(control) || qobject_cast<QPushButton*>(control);
        if (isControl && !reached.contains(control))
            missed << control->objectName();
    }
    EXPECT_TRUE(missed.isEmpty()) << missed.join(u' ').toStdString();
}

TEST_F(SettingsDialog, ProtocolDateIsTodaysRussianLongDateWhateverTheLocale)
{
    // The months in the genitive, as a Russian date needs them. The table makes the expected text
    // independent of QLocale, which is the thing being varied.
    static const char* const genitive[] = {"января", "февраля", "марта",    "апреля",  "мая",    "июня",
                                           "июля",   "августа", "сентября", "октября", "ноября", "декабря"};
    const QDate today = QDate::currentDate();
    const QString russian = QStringLiteral("%1 %2 %3 г.")
                                .arg(today.day())
                                .arg(QString::fromUtf8(genitive[today.month() - 1]))
                                .arg(today.year());
    for (const QLocale& locale : {QLocale(QStringLiteral("ru_RU")), QLocale::c(), QLocale(QStringLiteral("en_US"))}) {
        // The default locale must be set before the dialog is built, since that is when the date
        // is filled in.
        QLocale::setDefault(locale);
        CReportSettingsDlg dialog(&desktop);
        dialog.OnInitDialog();
        EXPECT_EQ(Edit(dialog, "protocolDate")->text(), russian) << locale.name().toStdString();
    }
    // The default locale belongs to the whole process. The loop uses only EXPECT, which does not
    // leave the test on a failure, so this line is reached and later tests are not affected.
    QLocale::setDefault(QLocale::system());
}

} // namespace

// Reads the names that Qt hands to screen readers. It stands after the unnamed namespace, whose
// fixture and helpers remain visible to the rest of the file.
TEST_F(SettingsDialog, EveryControlHasAnAccessibleNameOfItsOwnAndEveryLabelAMnemonic)
{
    CReportSettingsDlg dialog(&desktop);
    dialog.OnInitDialog();
    dialog.show();
    QStringList unnamed;
    // Maps each accessible name to the control that has it, so a repeated name can be reported
    // together with its first owner.
    QMap<QString, QString> owners;
    for (QWidget* control : dialog.findChildren<QWidget*>()) {
        // The same selection as in the Tab order test: named widgets that Tab can reach.
        if (!(control->focusPolicy() & Qt::TabFocus) || control->objectName().isEmpty())
            continue;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
        // Stops the test, because the next line uses the pointer.
        ASSERT_NE(accessible, nullptr) << control->objectName().toStdString();
        const QString name = accessible->text(QAccessible::Name);
        if (name.trimmed().isEmpty())
            unnamed << control->objectName();
        else if (owners.contains(name))
            unnamed << control->objectName() + QStringLiteral(" (same name as ") + owners[name] + u')';
        owners[name] = control->objectName();
    }
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(u' ').toStdString();
    // value() gives an empty string for a name that nobody has, so a missing name fails the check
    // and adds nothing to the map.
    EXPECT_EQ(owners.value(QStringLiteral("Номер")), "protocolNo") << "a label's buddy is named by it";
    // Only labels with a buddy are held to this: the mnemonic moves the focus to the buddy, and a
    // label without one has nowhere to send it.
    for (QLabel* label : dialog.findChildren<QLabel*>())
        if (label->buddy())
            EXPECT_TRUE(label->text().contains(u'&')) << label->text().toStdString();
}

TEST_F(SettingsDialog, OnASmallScreenTheFieldsScrollAndTheButtonsStayInView)
{
    CReportSettingsDlg dialog(&desktop);
    dialog.OnInitDialog();
    dialog.resize(420, 300);
    dialog.show();
    // Lets the show and layout events take effect before any size is read.
    QApplication::processEvents();
    // The height shrinks below the fields' height; the width stops at the buttons' row, which is wider
    // with Windows' fonts.
    auto* area = dialog.findChild<QScrollArea*>("fieldsArea");
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(dialog.height(), 300) << "the dialog shrinks below its fields' size";
    // Makes sure that the case is a real one: the fields need more height than the dialog has, so
    // they have to scroll.
    EXPECT_LT(dialog.height(), area->widget()->sizeHint().height());
    EXPECT_LE(dialog.width(), qMax(420, dialog.minimumSizeHint().width()));
    for (const char* name : {"ok", "cancel"}) {
        // The button's rectangle is converted to the dialog's coordinates, as its own position is
        // relative to its parent. It must lie inside entirely, since the buttons do not scroll
        // with the fields.
        const QRect button(Button(dialog, name)->mapTo(&dialog, QPoint(0, 0)), Button(dialog, name)->size());
        EXPECT_TRUE(dialog.rect().contains(button)) << name;
    }
    Edit(dialog, "activePower")->setFocus();
    // Steps back one field and then forward again, so the power field is entered by Tab. A scroll
    // area brings a field into view on a Tab step, while setFocus alone does not scroll it.
    QTest::keyClick(Edit(dialog, "activePower"), Qt::Key_Tab, Qt::ShiftModifier);
    // Sent to whatever has the focus after the step back, which is no longer the power field.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    const QWidget* power = Edit(dialog, "activePower");
    const QRect shown(power->mapTo(area->viewport(), QPoint(0, 0)), power->size());
    // Measured in the viewport's coordinates, where a field that is scrolled away lies outside the
    // rectangle; being partly visible is enough.
    EXPECT_TRUE(area->viewport()->rect().intersects(shown)) << "a field reached by Tab is scrolled into view";
}
