/*
 * Implements the modal dialog that collects the settings of a protocol. The constructor builds the
 * controls and loads the kept values into m_fields, and the destructor writes m_fields back.
 * Between those points UpdateData carries data both ways: fields to controls when the dialog opens
 * or a workbook is chosen, controls to fields on OK or before a workbook is chosen.
 * TakeEvaluationSettings is the last stage of the take-over and checks the evaluation values
 * against each other's fields as a whole. The Office choice travels separately in m_backend and is
 * stored only when OK succeeds.
 */
#include "app/ReportSettingsDlg.h"

#include "app/DesktopJobs.h"
#include "app/DesktopOutput.h"
#include "app/RecordListModel.h"
#include "jobs/qt/Desktop.h"
#include "jobs/qt/DialogUnits.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QAbstractItemView>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSettings>

#include <cmath>
#include <limits>

namespace pelmatic::app {

namespace {

using jobs::MB_ICONERROR;
using jobs::MB_ICONEXCLAMATION;

// These are the settings keys of the text fields. Load and Store pair them by index with their own
// arrays of field pointers, so all three lists must keep the same length and order; renaming a key
// makes values already stored under the old one unreachable.
const char* const StoredTexts[] = {"OmraNo",     "ChiefName",  "ChiefPost", "DeviceName",
                                   "DeviceType", "DeviceMode", "HeadName"};

// The dmax limits offered, with the equipment each applies to (IEC 61000-3-3:2013, 5).
struct DmaxChoice {
    // Becomes the item data of the combo box entry; TakeEvaluationSettings reads this number back,
    // never the text.
    int Percent;
    // UTF-8 text, decoded with fromUtf8 when the combo box is filled.
    const char* Text;
};
// The order here is the order of the combo box items, which is what lets DmaxChoiceIndex return a
// position in this table as an item index.
const DmaxChoice DmaxChoices[] = {
    {4, "4 % — прочее оборудование (в том числе с немедленным повторным включением)"},
    {6, "6 % — включаемое вручную или автоматически чаще 2 раз в сутки, с задержкой или ручным повторным "
        "включением"},
    {7, "7 % — работающее под присмотром (фены, пылесосы, кухонная техника, инструмент) или включаемое не "
        "чаще 2 раз в сутки, с задержкой или ручным повторным включением"},
};

// Turns a percentage into the item to select: 6 gives index 1, and 7 gives index 2. A percentage
// that is not in the table, such as 5, selects the first entry.
int DmaxChoiceIndex(int percent)
{
    for (std::size_t i = 0; i < std::size(DmaxChoices); ++i)
        if (DmaxChoices[i].Percent == percent)
            return static_cast<int>(i);
    return 0;
}

// A stored number within [low, high], else the default.
double StoredNumber(const QSettings& settings, const char* key, double fallback, double low, double high)
{
    bool ok = false;
    const double value = settings.value(QString::fromLatin1(key), fallback).toDouble(&ok);
    return ok && std::isfinite(value) && value >= low && value <= high ? value : fallback;
}

// Together with S below this is the one crossing between Qt text and the std::string fields. Both
// directions use UTF-8, so Cyrillic text survives the round trip.
QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

std::string S(const QString& text)
{
    return text.toStdString();
}

// Integers as the dialog's data exchange reads them: optional blanks around an optional sign and digits.
bool ParseInteger(const QString& text, int& value)
{
    // The result goes to a local first, so value stays untouched on failure. Empty text, a
    // fraction such as "12.5" and a number too large for int all fail, while " 12 " gives 12.
    bool ok = false;
    const int parsed = text.trimmed().toInt(&ok, 10);
    if (ok)
        value = parsed;
    return ok;
}

// Numbers with a decimal point whatever the user's locale, blanks around allowed.
bool ParseNumber(const QString& text, double& value)
{
    QLocale c = QLocale::c();
    // In the C locale the comma is a group separator. Without this option "1,234" could be read as
    // 1234; with it, a number typed with a comma is refused instead of silently changing its size.
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double parsed = c.toDouble(text.trimmed(), &ok);
    // The conversion also understands words such as "inf" and "nan", so success alone is not
    // enough. As in ParseInteger, value changes only when the function returns true.
    if (ok && std::isfinite(parsed))
        value = parsed;
    return ok && std::isfinite(parsed);
}

} // namespace

CReportSettingsDlg::CReportSettingsDlg(jobs::Desktop* desktop)
    : QDialog(nullptr), m_desktop(desktop ? desktop : &jobs::SystemDesktop())
{
    // Neither step shows any values: Load fills only m_fields and m_backend, and the controls stay
    // blank until OnInitDialog runs. That leaves room for a caller to change Fields() in between.
    Build();
    Load();
}

CReportSettingsDlg::~CReportSettingsDlg()
{
    // Runs after a cancel as well as after OK, so whatever an earlier take-over put into m_fields
    // is kept for the next dialog.
    Store();
}

void CReportSettingsDlg::Load()
{
    // The servers have their own storage functions and are not part of the group read below.
    m_backend = ChosenOfficeBackend();
    QSettings settings(QString::fromLatin1(SettingsOrganization), QString::fromLatin1(SettingsApplication));
    settings.beginGroup(QString::fromLatin1(SettingsGroup));
    // Must follow the order of StoredTexts, since entry i receives the value stored under key i.
    std::string* texts[] = {&m_fields.OmraNo,     &m_fields.ChiefName,  &m_fields.ChiefPost, &m_fields.DeviceName,
                            &m_fields.DeviceType, &m_fields.DeviceMode, &m_fields.HeadName};
    for (std::size_t i = 0; i < std::size(StoredTexts); ++i)
        *texts[i] = S(settings.value(QString::fromLatin1(StoredTexts[i]), QString()).toString());
    bool ok = false;
    // Read as a 64-bit signed number so that a bad value can be recognised before it is narrowed:
    // a stored -1 cast straight to a 32-bit unsigned would become 4294967295, whereas here it
    // gives 10. The tighter range of 1 to 25 is checked only by UpdateData.
    const qlonglong stationarity = settings.value(QStringLiteral("Stationarity"), 10).toLongLong(&ok);
    m_fields.Stationarity = ok && stationarity >= 0 && stationarity <= std::numeric_limits<unsigned>::max()
                                ? static_cast<unsigned>(stationarity)
                                : 10u;
    // The evaluation method's settings; a missing or unreadable key takes its default.
    protocol::ParseNormsName(S(settings.value(QStringLiteral("Norms"), QStringLiteral("legacy")).toString()),
                             m_fields.Norms);
    m_fields.NominalVoltage = StoredNumber(settings, "NominalVoltage", protocol::DefaultNominalVoltage,
                                           protocol::MinNominalVoltage, protocol::MaxNominalVoltage);
    m_fields.SteadyTolerance = StoredNumber(settings, "SteadyTolerance", protocol::DefaultSteadyTolerance,
                                            protocol::MinSteadyTolerance, protocol::MaxSteadyTolerance);
    // The value must be one of the permitted choices, not merely lie between the smallest and the
    // largest.
    const int dmax = settings.value(QStringLiteral("DmaxLimit"), protocol::DefaultDmaxLimit).toInt(&ok);
    m_fields.DmaxLimit = ok && protocol::IsDmaxLimitChoice(dmax) ? dmax : protocol::DefaultDmaxLimit;
    // The power is optional, so it is kept as text, where an empty string means that none was
    // given. Empty, unreadable or out-of-range text leaves the field as it was.
    const QString power = settings.value(QStringLiteral("ActivePower"), QString()).toString().trimmed();
    double p = 0.0;
    if (ParseNumber(power, p) && p >= protocol::MinActivePower && p <= protocol::MaxActivePower)
        m_fields.ActivePower = p;
}

void CReportSettingsDlg::Store() const
{
    // Organisation, application, group and keys must match those in Load, or the values would be
    // written where they are not read back.
    QSettings settings(QString::fromLatin1(SettingsOrganization), QString::fromLatin1(SettingsApplication));
    settings.beginGroup(QString::fromLatin1(SettingsGroup));
    const std::string* texts[] = {&m_fields.OmraNo,     &m_fields.ChiefName,  &m_fields.ChiefPost, &m_fields.DeviceName,
                                  &m_fields.DeviceType, &m_fields.DeviceMode, &m_fields.HeadName};
    for (std::size_t i = 0; i < std::size(StoredTexts); ++i)
        settings.setValue(QString::fromLatin1(StoredTexts[i]), Q(*texts[i]));
    settings.setValue(QStringLiteral("Stationarity"), m_fields.Stationarity);
    settings.setValue(QStringLiteral("Norms"), Q(std::string(protocol::NormsName(m_fields.Norms))));
    settings.setValue(QStringLiteral("NominalVoltage"), m_fields.NominalVoltage);
    settings.setValue(QStringLiteral("SteadyTolerance"), m_fields.SteadyTolerance);
    settings.setValue(QStringLiteral("DmaxLimit"), m_fields.DmaxLimit);
    // QString::number writes a decimal point in every locale, which is the form ParseNumber
    // accepts when Load reads the text again.
    settings.setValue(QStringLiteral("ActivePower"),
                      m_fields.ActivePower ? QString::number(*m_fields.ActivePower, 'g', 15) : QString());
    settings.endGroup();
    // Writes pending changes out at once instead of waiting for a later flush by QSettings.
    settings.sync();
}

void CReportSettingsDlg::Build()
{
    setWindowTitle(QStringLiteral("Создание протокола"));
    // CustomizeWindowHint turns off the default title bar set, so only the listed parts are
    // requested: the title, the system menu and the close button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    // All positions and sizes below are dialog units, converted to pixels from the dialog's font,
    // so the layout scales with that font.
    const jobs::DialogUnits du(font());
    setFixedSize(du.Size(462, 290));

    // Creation order is the tab order.
    auto group = [&](const QString& text, int x, int y, int w, int h) {
        // The box is a sibling of the controls drawn inside it, not their parent. Their
        // coordinates therefore count from the dialog's corner, and moving a group means moving
        // each of its controls too.
        auto* box = new QGroupBox(text, this);
        box->setGeometry(du.Rect(x, y, w, h));
        box->setFocusPolicy(Qt::NoFocus);
    };
    auto label = [&](const QString& text, int x, int y, int w, int h) {
        auto* l = new QLabel(text, this);
        // The label is made two units taller than asked, so a height of 8 becomes 10, leaving the
        // vertically centred text some room.
        l->setGeometry(du.Rect(x, y, w, h + 2));
        l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    };
    auto edit = [&](const char* name, int x, int y, int w, int h) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setGeometry(du.Rect(x, y, w, h));
        return e;
    };
    // A validator is used because setMaxLength would also cut text that is set by the program.
    // Empty text passes the pattern, so a field that needs a number must still be checked at
    // take-over.
    auto digits = [&](QLineEdit* e, int count) {
        // Only digits can be typed, at most `count` of them; a longer stored value still shows in full.
        e->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("\\d{0,%1}").arg(count)), e));
    };

    group(QStringLiteral("Протокол"), 7, 7, 242, 47);
    label(QStringLiteral("Номер"), 13, 19, 24, 8);
    m_protocolNo = edit("protocolNo", 43, 17, 71, 12);
    label(QStringLiteral("от"), 123, 19, 8, 8);
    m_protocolDate = edit("protocolDate", 139, 17, 103, 12);
    label(QStringLiteral("Измеритель: ОМРА-ВТ.03  зав. №"), 17, 37, 115, 8);
    m_omraNo = edit("omraNo", 139, 35, 103, 12);
    digits(m_omraNo, 4);

    group(QStringLiteral("Испытание проводил"), 7, 59, 242, 47);
    label(QStringLiteral("Должность"), 13, 73, 40, 8);
    m_chiefPost = edit("chiefPost", 57, 71, 185, 12);
    label(QStringLiteral("ФИО"), 33, 90, 19, 8);
    m_chiefName = edit("chiefName", 57, 88, 185, 12);

    group(QStringLiteral("Изделие"), 7, 111, 242, 87);
    label(QStringLiteral("Наименование"), 34, 124, 52, 8);
    m_deviceName = edit("deviceName", 92, 122, 150, 12);
    label(QStringLiteral("Модель (тип, марка)"), 16, 140, 70, 8);
    m_deviceType = edit("deviceType", 92, 138, 150, 12);
    label(QStringLiteral("Режим работы"), 36, 159, 51, 8);
    m_deviceMode = edit("deviceMode", 92, 156, 150, 12);
    label(QStringLiteral("Класс"), 63, 180, 22, 8);
    m_deviceClass = new QComboBox(this);
    m_deviceClass->setObjectName(QStringLiteral("deviceClass"));
    // The item index is the value of DeviceClass: A is 0 and D is 3. Reordering the items would
    // change the meaning of the field.
    m_deviceClass->addItems({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")});
    m_deviceClass->setGeometry(du.Rect(91, 177, 35, 14));
    m_deviceClass->setFocusPolicy(Qt::StrongFocus);
    label(QStringLiteral("Коэфф. мощности"), 137, 180, 63, 8);
    m_powerFactor = edit("powerFactor", 207, 178, 35, 12);
    // The limit counts the decimal point and applies to setText too: 0.95 fits, while 0.98765
    // would be shown as 0.987.
    m_powerFactor->setMaxLength(5);

    group(QStringLiteral("Напряжение"), 256, 7, 199, 47);
    m_voltageFromExcel = new QCheckBox(QStringLiteral("Из файла Excel"), this);
    m_voltageFromExcel->setObjectName(QStringLiteral("voltageFromExcel"));
    m_voltageFromExcel->setGeometry(du.Rect(263, 18, 80, 10));
    m_voltageFile = edit("voltageFile", 263, 35, 165, 12);
    m_voltageFile->setReadOnly(true);
    m_voltageFile->setFocusPolicy(Qt::StrongFocus); // read-only, yet it can be reached and copied
    m_voltageBrowse = new QPushButton(QStringLiteral("..."), this);
    m_voltageBrowse->setObjectName(QStringLiteral("voltageBrowse"));
    m_voltageBrowse->setGeometry(du.Rect(433, 35, 14, 12));
    // Starts disabled to match the unchecked box; clicking the box switches it through the
    // connection made at the end of Build.
    m_voltageBrowse->setEnabled(false);

    group(QStringLiteral("Гармоники тока"), 256, 59, 199, 47);
    m_harmonicsFromExcel = new QCheckBox(QStringLiteral("Из файла Excel"), this);
    m_harmonicsFromExcel->setObjectName(QStringLiteral("harmonicsFromExcel"));
    m_harmonicsFromExcel->setGeometry(du.Rect(264, 72, 80, 10));
    m_harmonicsFile = edit("harmonicsFile", 264, 88, 165, 12);
    m_harmonicsFile->setReadOnly(true);
    m_harmonicsFile->setFocusPolicy(Qt::StrongFocus);
    m_harmonicsBrowse = new QPushButton(QStringLiteral("..."), this);
    m_harmonicsBrowse->setObjectName(QStringLiteral("harmonicsBrowse"));
    m_harmonicsBrowse->setGeometry(du.Rect(434, 88, 14, 12));
    m_harmonicsBrowse->setEnabled(false);

    group(QStringLiteral("Критерий стационарности"), 256, 111, 199, 41);
    m_stationarity = edit("stationarity", 263, 127, 40, 12);
    // Typing allows 0 to 99 or nothing at all; the narrower range is enforced in UpdateData.
    digits(m_stationarity, 2);
    label(QStringLiteral("% / сек"), 310, 129, 26, 8);

    group(QStringLiteral("Утверждает руководитель лаборатории"), 256, 157, 199, 41);
    label(QStringLiteral("ФИО"), 263, 175, 19, 8);
    m_headName = edit("headName", 287, 173, 161, 12);

    group(QStringLiteral("Нормы"), 7, 203, 448, 62);
    label(QStringLiteral("Метод"), 13, 217, 26, 8);
    m_norms = new QComboBox(this);
    m_norms->setObjectName(QStringLiteral("norms"));
    // Positions matter: UpdateData and TakeEvaluationSettings treat index 1 as the current method
    // and anything else as the legacy one.
    m_norms->addItems({QStringLiteral("исходный (нормы 1994 г.)"),
                       QStringLiteral("действующие (ГОСТ IEC 61000-3-3-2015, IEC 61000-3-2)")});
    m_norms->setGeometry(du.Rect(43, 214, 200, 14));
    label(QStringLiteral("Un, В"), 253, 217, 24, 8);
    m_nominalVoltage = edit("nominalVoltage", 279, 215, 40, 12);
    m_nominalVoltage->setMaxLength(8);
    label(QStringLiteral("Допуск, % Un"), 329, 217, 50, 8);
    m_steadyTolerance = edit("steadyTolerance", 383, 215, 40, 12);
    m_steadyTolerance->setMaxLength(8);
    label(QStringLiteral("Норма dmax"), 13, 234, 42, 8);
    m_dmaxLimit = new QComboBox(this);
    m_dmaxLimit->setObjectName(QStringLiteral("dmaxLimit"));
    for (const DmaxChoice& choice : DmaxChoices)
        m_dmaxLimit->addItem(QString::fromUtf8(choice.Text), choice.Percent);
    m_dmaxLimit->setGeometry(du.Rect(57, 231, 262, 14));
    // The drop-down list is made wider than the closed box, 520 units against 262, because the
    // descriptions are long.
    m_dmaxLimit->view()->setMinimumWidth(du.Rect(0, 0, 520, 8).width());
    label(QStringLiteral("P, Вт"), 329, 234, 24, 8);
    m_activePower = edit("activePower", 383, 232, 40, 12);
    m_activePower->setMaxLength(10);
    label(QStringLiteral("P можно не задавать; для класса D по действующим нормам она нужна (не более 600 Вт)."),
          13, 250, 436, 8);

    label(QStringLiteral("Office"), 7, 273, 24, 8);
    m_office = new QComboBox(this);
    m_office->setObjectName(QStringLiteral("office"));
    // Index 1 stands for the system's Office and any other index for the built-in servers;
    // UpdateData relies on this in both directions.
    m_office->addItems({QStringLiteral("встроенные серверы Pelmatic"),
                        QStringLiteral("Microsoft Office этого компьютера")});
    m_office->setGeometry(du.Rect(33, 270, 200, 14));
    m_office->setToolTip(QStringLiteral("Где строятся протокол и книги экспорта. Если Microsoft Office не "
                                        "установлен, работают встроенные серверы."));

    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("ok"));
    m_ok->setGeometry(du.Rect(347, 270, 50, 14));
    // Makes Enter press OK.
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Отмена"), this);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_cancel->setGeometry(du.Rect(405, 270, 50, 14));

    connect(m_voltageFromExcel, &QCheckBox::clicked, this,
            [this] { m_voltageBrowse->setEnabled(m_voltageFromExcel->isChecked()); });
    connect(m_harmonicsFromExcel, &QCheckBox::clicked, this,
            [this] { m_harmonicsBrowse->setEnabled(m_harmonicsFromExcel->isChecked()); });
    connect(m_voltageBrowse, &QPushButton::clicked, this, &CReportSettingsDlg::OnBrowseVoltage);
    connect(m_harmonicsBrowse, &QPushButton::clicked, this, &CReportSettingsDlg::OnBrowseHarmonics);
    connect(m_ok, &QPushButton::clicked, this, &CReportSettingsDlg::OnOK);
    // Cancel goes straight to reject, so the controls are not taken over and the servers are not
    // stored.
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

int CReportSettingsDlg::DoModal()
{
    // Has to come before exec, so that the dialog opens with the fields as the caller left them.
    // Closing the window or pressing Escape also ends in a rejection and is reported as IDCANCEL.
    OnInitDialog();
    return exec() == QDialog::Accepted ? jobs::IDOK : jobs::IDCANCEL;
}

void CReportSettingsDlg::OnInitDialog()
{
    UpdateData(false);
    // Today's date replaces whatever ProtocolDate held, cut to 49 characters. The second
    // UpdateData(false) is what brings it into the control.
    m_fields.ProtocolDate = S(LongDate(QDate::currentDate()).left(49));
    UpdateData(false);
    m_protocolNo->setFocus();
}

void CReportSettingsDlg::Refuse(QWidget* control, const QString& text)
{
    m_desktop->ShowMessage(this, text, QStringLiteral("Pelmatic"), MB_ICONEXCLAMATION);
    // Focus is set after the message has been shown, so the user returns to the control in
    // question. For a line edit the text is selected too, ready to be overtyped; a combo box fails
    // the cast and only gets the focus.
    control->setFocus();
    if (auto* line = qobject_cast<QLineEdit*>(control))
        line->selectAll();
}

bool CReportSettingsDlg::UpdateData(bool saveAndValidate)
{
    protocol::ProtocolSettings& f = m_fields;
    if (!saveAndValidate) {
        m_stationarity->setText(QString::number(f.Stationarity));
        m_powerFactor->setText(QString::number(f.PowerFactor, 'g', 15));
        // An index outside the list shows as no selection, and currentIndex then returns -1 at the
        // take-over.
        m_deviceClass->setCurrentIndex(f.DeviceClass >= 0 && f.DeviceClass < m_deviceClass->count() ? f.DeviceClass
                                                                                                     : -1);
        m_voltageFile->setText(Q(f.VoltageExcelFile));
        m_harmonicsFile->setText(Q(f.HarmonicsExcelFile));
        m_voltageFromExcel->setChecked(f.VoltageFromExcel);
        m_harmonicsFromExcel->setChecked(f.HarmonicsFromExcel);
        m_protocolNo->setText(Q(f.ProtocolNo));
        m_protocolDate->setText(Q(f.ProtocolDate));
        m_omraNo->setText(Q(f.OmraNo));
        m_chiefPost->setText(Q(f.ChiefPost));
        m_chiefName->setText(Q(f.ChiefName));
        m_headName->setText(Q(f.HeadName));
        m_deviceName->setText(Q(f.DeviceName));
        m_deviceType->setText(Q(f.DeviceType));
        m_deviceMode->setText(Q(f.DeviceMode));
        m_norms->setCurrentIndex(f.Norms == protocol::NormsMethod::Current ? 1 : 0);
        m_nominalVoltage->setText(QString::number(f.NominalVoltage, 'g', 15));
        m_steadyTolerance->setText(QString::number(f.SteadyTolerance, 'g', 15));
        m_dmaxLimit->setCurrentIndex(DmaxChoiceIndex(f.DmaxLimit));
        m_activePower->setText(f.ActivePower ? QString::number(*f.ActivePower, 'g', 15) : QString());
        m_office->setCurrentIndex(m_backend == office::OfficeBackend::System ? 1 : 0);
        return true;
    }
    // Taken before any check, so m_backend follows the control even when a later check fails; OnOK
    // alone makes it permanent.
    m_backend = m_office->currentIndex() == 1 ? office::OfficeBackend::System : office::OfficeBackend::BuiltIn;

    int stationarity = 0;
    if (!ParseInteger(m_stationarity->text(), stationarity)) {
        Refuse(m_stationarity, QStringLiteral("Please enter an integer."));
        return false;
    }
    // The field is assigned before the range test, here and for the power factor. A refused 30 is
    // therefore already in m_fields, and callers must go by the return value, not by the field.
    f.Stationarity = static_cast<unsigned>(stationarity);
    if (stationarity < 1 || stationarity > 25) {
        Refuse(m_stationarity, QStringLiteral("Please enter an integer between 1 and 25."));
        return false;
    }
    double powerFactor = 0.0;
    if (!ParseNumber(m_powerFactor->text(), powerFactor)) {
        Refuse(m_powerFactor, QStringLiteral("Please enter a number."));
        return false;
    }
    f.PowerFactor = powerFactor;
    if (powerFactor < 0.0 || powerFactor > 100.0) {
        Refuse(m_powerFactor, QStringLiteral("Please enter a number between 0 and 100."));
        return false;
    }
    f.DeviceClass = m_deviceClass->currentIndex();
    f.VoltageExcelFile = S(m_voltageFile->text());
    f.HarmonicsExcelFile = S(m_harmonicsFile->text());
    f.VoltageFromExcel = m_voltageFromExcel->isChecked();
    f.HarmonicsFromExcel = m_harmonicsFromExcel->isChecked();
    f.ProtocolNo = S(m_protocolNo->text());
    f.ProtocolDate = S(m_protocolDate->text());
    f.OmraNo = S(m_omraNo->text());
    // The validator limits only typing, so a longer stored number can still stand in the control
    // and is caught here.
    if (m_omraNo->text().size() > 4) {
        Refuse(m_omraNo, QStringLiteral("Please enter no more than 4 characters."));
        return false;
    }
    f.ChiefPost = S(m_chiefPost->text());
    f.ChiefName = S(m_chiefName->text());
    f.HeadName = S(m_headName->text());
    f.DeviceName = S(m_deviceName->text());
    f.DeviceType = S(m_deviceType->text());
    f.DeviceMode = S(m_deviceMode->text());
    // Comes last, so the fields above are already taken over when an evaluation setting is
    // refused.
    return TakeEvaluationSettings();
}

bool CReportSettingsDlg::TakeEvaluationSettings()
{
    protocol::ProtocolSettings& f = m_fields;
    f.Norms = m_norms->currentIndex() == 1 ? protocol::NormsMethod::Current : protocol::NormsMethod::Legacy;
    // Reads the percentage attached to the item, so choosing the second entry gives 6, not 1.
    f.DmaxLimit = m_dmaxLimit->currentData().toInt();
    double number = 0.0;
    // Only the form of the number is tested here. Ranges are left to CheckEvaluationSettings
    // below, which looks at the fields after all of them are set.
    if (!ParseNumber(m_nominalVoltage->text(), number)) {
        Refuse(m_nominalVoltage, QStringLiteral("Номинальное напряжение Un: введите число от 100 до 400 (В)."));
        return false;
    }
    f.NominalVoltage = number;
    if (!ParseNumber(m_steadyTolerance->text(), number)) {
        Refuse(m_steadyTolerance,
               QStringLiteral("Допуск установившегося режима: введите число от 0.05 до 2.0 (% Un)."));
        return false;
    }
    f.SteadyTolerance = number;
    // Blanks count as empty. The reset matters, because otherwise a power loaded or entered
    // earlier would remain after the user cleared the control.
    if (m_activePower->text().trimmed().isEmpty()) {
        f.ActivePower.reset();
    } else if (ParseNumber(m_activePower->text(), number)) {
        f.ActivePower = number;
    } else {
        Refuse(m_activePower, QStringLiteral("Активная мощность P: введите число от 0.1 до 100000 (Вт) или "
                                             "оставьте поле пустым."));
        return false;
    }
    protocol::SettingsRefusal refusal = protocol::CheckEvaluationSettings(f);
    // The dialog does not know whether the protocol will hold harmonics: class C always asks for λ.
    if (!refusal)
        refusal = protocol::CheckPowerFactor(f);
    if (!refusal)
        return true;
    // The power control is the fallback for any refusal whose field is not matched below, so a new
    // field that can be refused needs its own branch here.
    QWidget* control = m_activePower;
    if (refusal.Field == protocol::SettingsField::PowerFactor)
        control = m_powerFactor;
    else if (refusal.Field == protocol::SettingsField::NominalVoltage)
        control = m_nominalVoltage;
    else if (refusal.Field == protocol::SettingsField::SteadyTolerance)
        control = m_steadyTolerance;
    else if (refusal.Field == protocol::SettingsField::DmaxLimit)
        control = m_dmaxLimit;
    Refuse(control, Q(refusal.Message));
    return false;
}

void CReportSettingsDlg::OnOK()
{
    // The box is read from the control but the file name from m_fields. The name control is
    // read-only and Browse writes a chosen name to the field first, so the field is already up to
    // date before the take-over.
    if (m_voltageFromExcel->isChecked() && m_fields.VoltageExcelFile.empty()) {
        m_desktop->ShowMessage(this, QStringLiteral("В данном случае имя файла напряжения\r\nне может быть пустым."),
                               QStringLiteral("Внимание"), MB_ICONEXCLAMATION);
        return;
    }
    if (m_harmonicsFromExcel->isChecked() && m_fields.HarmonicsExcelFile.empty()) {
        m_desktop->ShowMessage(this,
                               QStringLiteral("В данном случае имя файла гармоник тока\r\nне может быть пустым."),
                               QStringLiteral("Внимание"), MB_ICONEXCLAMATION);
        return;
    }
    // A failed check has already been reported by Refuse, so the dialog simply stays open.
    if (UpdateData(true)) {
        // The job that follows reads the servers from the settings: they are stored now, not when the
        // dialog goes.
        StoreOfficeBackend(m_backend);
        accept();
    }
}

void CReportSettingsDlg::OnBrowseVoltage()
{
    Browse(true);
}

void CReportSettingsDlg::OnBrowseHarmonics()
{
    Browse(false);
}

QStringList DataFileFilters()
{
    // The first entry repeats the patterns of all the others; a new file kind must be added both
    // there and as an entry of its own.
    return {QStringLiteral("Файлы данных (*.xlsx *.xlsm *.xls *.ods *.csv)"),
            QStringLiteral("Книги Excel (*.xlsx)"),
            QStringLiteral("Книги Excel с макросами (*.xlsm)"),
            QStringLiteral("Книги Excel 97-2003 (*.xls)"),
            QStringLiteral("Таблицы OpenDocument (*.ods)"),
            QStringLiteral("Файлы CSV (*.csv)")};
}

QString CReportSettingsDlg::DataFileFolder(bool voltage) const
{
    // The folder of the workbook chosen before, else where the program writes its own workbooks.
    const QString chosen = Q(voltage ? m_fields.VoltageExcelFile : m_fields.HarmonicsExcelFile);
    // Only the folder has to exist, so a workbook that was since deleted or renamed still leads
    // back to its place.
    if (!chosen.isEmpty() && QFileInfo(chosen).absoluteDir().exists())
        return QFileInfo(chosen).absolutePath();
    const QString output = DefaultOutputFolder();
    if (QDir(output).exists())
        return output;
    // With the output folder not yet created, its parent is used: for "/home/x/Out" that is
    // "/home/x".
    return QFileInfo(output).absolutePath();
}

void CReportSettingsDlg::Browse(bool voltage)
{
    // Choosing a file ends in UpdateData(false), which rewrites every control from the fields;
    // without this step, text typed so far would be lost. The result is not used, so the chooser
    // opens even after a refusal.
    UpdateData(true);
    const jobs::OpenFileAnswer answer =
        m_desktop->GetOpenFileNames(this, QString(), DataFileFilters(), false, DataFileFolder(voltage));
    // An empty list without the failed flag changes nothing and shows no message.
    if (!answer.files.isEmpty()) {
        (voltage ? m_fields.VoltageExcelFile : m_fields.HarmonicsExcelFile) = S(answer.files.front());
        UpdateData(false);
    } else if (answer.failed) {
        m_desktop->ShowMessage(this, QStringLiteral("Ошибка при создании окна диалога."), QStringLiteral("Ошибка"),
                               MB_ICONERROR);
    }
}

} // namespace pelmatic::app
