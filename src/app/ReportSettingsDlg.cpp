/*
 * Runs a modal form that edits the settings of a protocol and keeps most of them between sessions.
 * The constructor builds the controls and loads stored values into m_fields; DoModal copies
 * m_fields into the controls, and OK copies them back through UpdateData, which works on a copy so
 * that a refused entry changes nothing. The destructor writes m_fields back to QSettings whichever
 * way the dialog was closed. Besides fixed controls, the form has fields generated from tables of
 * protocol settings: each pair of setting and line edit is recorded while building, and showing
 * and taking values then walk those pairs. Text from the controls passes through the protocol
 * parsers first, then through the checks that span several fields.
 */
#include "app/ReportSettingsDlg.h"

#include "app/DesktopJobs.h"
#include "app/DesktopOutput.h"
#include "app/RecordListModel.h"
#include "app/ScreenFit.h"
#include "app/Desktop.h"
#include "protocol/LongDate.h"
#include "protocol/ProtocolText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QAbstractItemView>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QSettings>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <limits>

namespace pelmatic::app {

namespace {

using jobs::MB_ICONERROR;
using jobs::MB_ICONEXCLAMATION;

// Settings keys, paired by index with the pointer arrays in Load and Store. The three lists must
// keep the same order and length: index 1 is "ChiefName" here and &m_fields.ChiefName there, so a
// swap in one of them would file one text under another's key.
const char* const StoredTexts[] = {"OmraNo",     "ChiefName",  "ChiefPost", "DeviceName",
                                   "DeviceType", "DeviceMode", "HeadName"};

// The dmax limits offered, with the equipment each applies to (IEC 61000-3-3:2013, 5).
struct DmaxChoice {
    // Attached to the combo item as its data, so TakeEvaluationSettings reads the limit from the
    // chosen item and not from its row.
    int Percent;
    const char* Text;
};
// The position here is the row in the combo box, which DmaxChoiceIndex relies on. The first entry
// also serves as the fallback for a limit that is not listed.
const DmaxChoice DmaxChoices[] = {
    {4, "4 % — прочее оборудование (в том числе с немедленным повторным включением)"},
    {6, "6 % — включаемое вручную или автоматически чаще 2 раз в сутки, с задержкой или ручным повторным "
        "включением"},
    {7, "7 % — работающее под присмотром (фены, пылесосы, кухонная техника, инструмент) или включаемое не "
        "чаще 2 раз в сутки, с задержкой или ручным повторным включением"},
};

// Turns a limit into its combo row: 6 gives 1 and 7 gives 2. A value outside the table, such as 5,
// gives 0, so the box shows the 4 % entry and never stands without a selection.
int DmaxChoiceIndex(int percent)
{
    for (std::size_t i = 0; i < std::size(DmaxChoices); ++i)
        if (DmaxChoices[i].Percent == percent)
            return static_cast<int>(i);
    return 0;
}

// A stored number within the setting's range, else the default.
double StoredNumber(const QSettings& settings, const char* key, double fallback, bool (*inRange)(double))
{
    bool ok = false;
    const double value = settings.value(QString::fromLatin1(key), fallback).toDouble(&ok);
    return ok && inRange(value) ? value : fallback;
}

// Q and S are the bridge between the UTF-8 std::string the settings hold and the QString the
// controls use. Both directions go through UTF-8, so Cyrillic text survives the round trip.
QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

std::string S(const QString& text)
{
    return text.toStdString();
}

// A field's text for the settings' parsers.
std::string FieldText(const QLineEdit* edit)
{
    return S(edit->text().trimmed());
}

// A number as a field shows it: the shortest text that reads back as the same value, with the
// decimal comma (the parsers take it as they take a point).
QString NumberText(double value)
{
    // Fifteen significant digits keep a typed decimal intact and hide binary rounding noise: 0.05
    // shows as 0,05 and 230.0 as 230. QString::number ignores the user's locale, so the separator
    // to replace is a point and no digit grouping appears.
    return QString::number(value, 'g', 15).replace(u'.', u',');
}

// A stored text as it was written. A value edited by hand with an unquoted comma reads as a list of its
// parts: they are put together again, so that it is shown and written back whole.
QString StoredText(const QSettings& settings, const QString& key)
{
    const QVariant value = settings.value(key);
    // The parts are joined with a comma and a space, so "A,B" without quotes comes back as "A, B".
    // A plain toString on a list of several parts would give an empty text and lose the value.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QStringLiteral(", "));
    return value.toString();
}

// The refusal of a field the parsers could not take or found out of range: the field, what it
// takes, and what was typed.
QString RefusalText(const QString& rule, const QLineEdit* edit)
{
    const QString typed = edit->text().trimmed();
    // The rule has to come without closing punctuation, because the ending is added here: a full
    // stop for an empty field, otherwise the typed text in quotes. A rule "введите число" with
    // "abc" typed becomes "введите число, не «abc».".
    return rule + (typed.isEmpty() ? QStringLiteral(".") : QStringLiteral(", не «%1».").arg(typed));
}

} // namespace

// Message boxes and the file choice go through the desktop passed in, and null selects the system
// one. The pointer is kept for later calls, so the object behind it has to outlive the dialog.
CReportSettingsDlg::CReportSettingsDlg(app::Desktop* desktop)
    : QDialog(nullptr), m_desktop(desktop ? desktop : &app::SystemDesktop())
{
    Build();
    // Only m_fields and m_backend are filled here. The controls stay blank until DoModal calls
    // UpdateData(false).
    Load();
}

CReportSettingsDlg::~CReportSettingsDlg()
{
    // Runs after Cancel as well as after OK. Cancel never copies the controls, so what is written
    // then is what m_fields already held, with defaults in place of stored numbers that Load
    // turned down.
    Store();
}

// The device class, λ and the two Excel switches are neither read here nor written by Store, so
// each new dialog starts them from the initial values of ProtocolSettings.
void CReportSettingsDlg::Load()
{
    m_backend = ChosenOfficeBackend();
    QSettings settings(QString::fromLatin1(SettingsOrganization), QString::fromLatin1(SettingsApplication));
    // The group stays open for the rest of the function, LoadReportFields included, which receives
    // this same object and uses bare keys. Closing it earlier would make those lookups miss.
    settings.beginGroup(QString::fromLatin1(SettingsGroup));
    std::string* texts[] = {&m_fields.OmraNo,     &m_fields.ChiefName,  &m_fields.ChiefPost, &m_fields.DeviceName,
                            &m_fields.DeviceType, &m_fields.DeviceMode, &m_fields.HeadName};
    for (std::size_t i = 0; i < std::size(StoredTexts); ++i)
        *texts[i] = S(StoredText(settings, QString::fromLatin1(StoredTexts[i])));
    bool ok = false;
    // A stored value out of its range (as an earlier version could leave) takes the default.
    const qlonglong stationarity = settings.value(QStringLiteral("Stationarity"), protocol::DefaultStationarity).toLongLong(&ok);
    // The number is read as signed 64-bit and range-checked before it is narrowed to unsigned, so
    // the cast only meets a value the check has let through. A failed conversion takes the default
    // too.
    m_fields.Stationarity = ok && protocol::IsStationarityInRange(stationarity) ? static_cast<unsigned>(stationarity)
                                                                              : protocol::DefaultStationarity;
    // The evaluation method's settings; a missing or unreadable key takes its default.
    protocol::ParseNormsName(S(settings.value(QStringLiteral("Norms"), QStringLiteral("current")).toString()),
                             m_fields.Norms);
    m_fields.NominalVoltage = StoredNumber(settings, "NominalVoltage", protocol::DefaultNominalVoltage,
                                           &protocol::IsNominalVoltageInRange);
    m_fields.SteadyTolerance = StoredNumber(settings, "SteadyTolerance", protocol::DefaultSteadyTolerance,
                                            &protocol::IsSteadyToleranceInRange);
    // This call overwrites `ok`, so the stationarity result above has to be settled before it.
    const int dmax = settings.value(QStringLiteral("DmaxLimit"), protocol::DefaultDmaxLimit).toInt(&ok);
    // The limit is checked as one of a set of choices and not as a range: a number lying between
    // two permitted limits is replaced by the default.
    m_fields.DmaxLimit = ok && protocol::IsDmaxLimitChoice(dmax) ? dmax : protocol::DefaultDmaxLimit;
    // Parsed into a local first, so that stored text the parser does not take leaves
    // m_fields.ActivePower as it was, with no half-read value in it.
    std::optional<double> power;
    if (protocol::ParseActivePower(S(settings.value(QStringLiteral("ActivePower"), QString()).toString().trimmed()),
                                   power) == protocol::SettingParse::Taken)
        m_fields.ActivePower = power;
    LoadReportFields(settings);
}

// Writes m_fields and never looks at the controls, so text typed but not accepted with OK cannot
// reach the settings. Each key has to match the one Load or LoadReportFields reads.
void CReportSettingsDlg::Store() const
{
    QSettings settings(QString::fromLatin1(SettingsOrganization), QString::fromLatin1(SettingsApplication));
    settings.beginGroup(QString::fromLatin1(SettingsGroup));
    const std::string* texts[] = {&m_fields.OmraNo,     &m_fields.ChiefName,  &m_fields.ChiefPost, &m_fields.DeviceName,
                                  &m_fields.DeviceType, &m_fields.DeviceMode, &m_fields.HeadName};
    for (std::size_t i = 0; i < std::size(StoredTexts); ++i)
        settings.setValue(QString::fromLatin1(StoredTexts[i]), Q(*texts[i]));
    settings.setValue(QStringLiteral("Stationarity"), m_fields.Stationarity);
    // Stored by name and parsed back by name in Load, so the saved choice does not depend on the
    // numeric values of the enumeration.
    settings.setValue(QStringLiteral("Norms"), Q(std::string(protocol::NormsName(m_fields.Norms))));
    settings.setValue(QStringLiteral("NominalVoltage"), m_fields.NominalVoltage);
    settings.setValue(QStringLiteral("SteadyTolerance"), m_fields.SteadyTolerance);
    settings.setValue(QStringLiteral("DmaxLimit"), m_fields.DmaxLimit);
    // An unset power is written as an empty text instead of being skipped; otherwise a number
    // saved earlier would stay in the settings and return with the next dialog. The number is
    // written with a point, unlike in the field.
    settings.setValue(QStringLiteral("ActivePower"),
                      m_fields.ActivePower ? QString::number(*m_fields.ActivePower, 'g', 15) : QString());
    StoreReportFields(settings);
    settings.endGroup();
    // Pushes the changes out at once, so that the next reader of the settings finds them without
    // waiting for this object to go.
    settings.sync();
}

// Lays out the form in one grid of two columns. Rows 0 to 4 are made here, rows 5 and 6 by
// BuildReportFields and row 7 by BuildDesignationFields; a new group has to fit into that
// numbering. Nothing here puts values into the fields.
void CReportSettingsDlg::Build()
{
    setWindowTitle(QStringLiteral("Создание протокола"));
    // CustomizeWindowHint turns off the default decorations, so only those named here appear: a
    // title, the system menu and a close button, with no minimise or maximise button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);

    // The fields scroll where the screen is too small for them; OK and Отмена stay in view below.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("fieldsArea"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // Keeps the scroll area out of the tab chain; otherwise Tab would stop on an invisible frame
    // between the fields.
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* fields = new QWidget(scroll);
    auto* columns = new QGridLayout(fields);
    columns->setContentsMargins(0, 0, 0, 0);

    // Creation order is the tab order; a label names its field (mnemonic and accessible name).
    QGroupBox* box = nullptr;
    // `box` and `grid` are the current group, shared by the helpers below through capture by
    // reference. Each group() call replaces both, so a field lands in the group opened last and
    // moving a line across a group() call moves its control.
    QGridLayout* grid = nullptr;
    auto group = [&](const QString& title, int row, int column, int columnSpan = 1) {
        box = new QGroupBox(title, fields);
        grid = new QGridLayout(box);
        columns->addWidget(box, row, column, 1, columnSpan);
    };
    auto label = [&](const QString& text, QWidget* buddy, int row, int column) {
        auto* l = new QLabel(text, box);
        l->setBuddy(buddy);
        grid->addWidget(l, row, column);
    };
    // A field in `column` with its label, if any, to its left.
    auto edit = [&](const char* name, const QString& text, int row, int column, int span = 1) {
        auto* e = new QLineEdit(box);
        e->setObjectName(QString::fromLatin1(name));
        // The label takes the cell at column - 1, so a labelled field needs column 1 or higher.
        // Fields placed in column 0, such as voltageFile, pass an empty text and get an accessible
        // name separately.
        if (!text.isEmpty())
            label(text, e, row, column - 1);
        grid->addWidget(e, row, column, 1, span);
        return e;
    };
    auto combo = [&](const char* name, const QString& text, int row, int column, int span = 1) {
        auto* c = new QComboBox(box);
        c->setObjectName(QString::fromLatin1(name));
        // StrongFocus accepts Tab and a click but not the wheel, so scrolling the form does not
        // pull the focus into a box under the pointer.
        c->setFocusPolicy(Qt::StrongFocus);
        // Long choices do not widen the dialog; the open list shows them whole.
        c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        c->setMinimumContentsLength(6);
        label(text, c, row, column - 1);
        grid->addWidget(c, row, column, 1, span);
        return c;
    };
    // The validator filters typing but not setText, so text loaded from the settings can be longer
    // than `count`. For that reason TakeFields tests the length of the meter number again.
    auto digits = [&](QLineEdit* e, int count) {
        // Only digits can be typed, at most `count` of them; a longer stored value still shows in full.
        e->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("\\d{0,%1}").arg(count)), e));
    };
    // Caps the width at `characters` zeros in the field's own font plus 16 pixels: with zeros 7
    // pixels wide and 4 characters, the limit is 44. It restricts the display only, not the length
    // of the input.
    auto narrow = [&](QLineEdit* e, int characters) {
        e->setMaximumWidth(e->fontMetrics().horizontalAdvance(QString(characters, u'0')) + 16);
    };

    group(QStringLiteral("Протокол"), 0, 0);
    m_protocolNo = edit("protocolNo", QStringLiteral("&Номер"), 0, 1);
    m_protocolDate = edit("protocolDate", QStringLiteral("о&т"), 0, 3);
    grid->setColumnStretch(1, 2);
    grid->setColumnStretch(3, 3);
    // Built by hand because it spans three columns, which the label helper cannot do. The field
    // beside it is therefore created without a text and tied to this label by setBuddy.
    auto* meter = new QLabel(QStringLiteral("Измеритель: ОМРА-ВТ.03, &зав. №"), box);
    grid->addWidget(meter, 1, 0, 1, 3);
    m_omraNo = edit("omraNo", QString(), 1, 3);
    meter->setBuddy(m_omraNo);
    digits(m_omraNo, 4);
    m_omraNo->setToolTip(QStringLiteral("Заводской номер измерителя: не более 4 цифр."));

    group(QStringLiteral("Испытание проводил"), 1, 0);
    m_chiefPost = edit("chiefPost", QStringLiteral("&Должность"), 0, 1);
    m_chiefName = edit("chiefName", QStringLiteral("&ФИО"), 1, 1);
    m_chiefName->setAccessibleName(QStringLiteral("ФИО проводившего испытание"));

    group(QStringLiteral("Изделие"), 2, 0);
    m_deviceName = edit("deviceName", QStringLiteral("На&именование"), 0, 1, 3);
    m_deviceType = edit("deviceType", QStringLiteral("Модел&ь (тип, марка)"), 1, 1, 3);
    m_deviceMode = edit("deviceMode", QStringLiteral("&Режим работы"), 2, 1, 3);
    m_deviceClass = combo("deviceClass", QStringLiteral("&Класс"), 3, 1);
    // The row is the value of DeviceClass, A being 0 and D being 3, and it is copied both ways
    // without translation. Reordering the letters would change the meaning of the number the
    // protocol gets.
    m_deviceClass->addItems({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")});
    m_deviceClass->setMinimumContentsLength(2);
    m_powerFactor = edit("powerFactor", QStringLiteral("Коэфф. &мощности"), 3, 3);
    m_powerFactor->setMaxLength(5);
    narrow(m_powerFactor, 6);
    m_powerFactor->setToolTip(QStringLiteral("Коэффициент мощности λ: число от 0 до 100, дробная часть через "
                                             "запятую или точку; для класса C нужен больше 0."));
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    group(QStringLiteral("Напряжение"), 0, 1);
    m_voltageFromExcel = new QCheckBox(QStringLiteral("Из фа&йла Excel"), box);
    m_voltageFromExcel->setObjectName(QStringLiteral("voltageFromExcel"));
    m_voltageFromExcel->setAccessibleName(QStringLiteral("Напряжение из файла Excel"));
    grid->addWidget(m_voltageFromExcel, 0, 0, 1, 2);
    m_voltageFile = edit("voltageFile", QString(), 1, 0);
    // The path is meant to come from the file choice, so typing is blocked; UpdateData and Browse
    // still set it with setText.
    m_voltageFile->setReadOnly(true);
    m_voltageFile->setFocusPolicy(Qt::StrongFocus); // read-only, yet it can be reached and copied
    m_voltageFile->setAccessibleName(QStringLiteral("Файл напряжения"));
    m_voltageBrowse = new QPushButton(QStringLiteral("..."), box);
    m_voltageBrowse->setObjectName(QStringLiteral("voltageBrowse"));
    m_voltageBrowse->setAccessibleName(QStringLiteral("Выбрать файл напряжения"));
    // The caption is only "...", so the accessible name doubles as the tooltip that says what the
    // button selects.
    m_voltageBrowse->setToolTip(m_voltageBrowse->accessibleName());
    m_voltageBrowse->setEnabled(false);
    grid->addWidget(m_voltageBrowse, 1, 1);

    group(QStringLiteral("Гармоники тока"), 1, 1);
    m_harmonicsFromExcel = new QCheckBox(QStringLiteral("Из фай&ла Excel"), box);
    m_harmonicsFromExcel->setObjectName(QStringLiteral("harmonicsFromExcel"));
    m_harmonicsFromExcel->setAccessibleName(QStringLiteral("Гармоники тока из файла Excel"));
    grid->addWidget(m_harmonicsFromExcel, 0, 0, 1, 2);
    m_harmonicsFile = edit("harmonicsFile", QString(), 1, 0);
    m_harmonicsFile->setReadOnly(true);
    m_harmonicsFile->setFocusPolicy(Qt::StrongFocus);
    m_harmonicsFile->setAccessibleName(QStringLiteral("Файл гармоник тока"));
    m_harmonicsBrowse = new QPushButton(QStringLiteral("..."), box);
    m_harmonicsBrowse->setObjectName(QStringLiteral("harmonicsBrowse"));
    m_harmonicsBrowse->setAccessibleName(QStringLiteral("Выбрать файл гармоник тока"));
    m_harmonicsBrowse->setToolTip(m_harmonicsBrowse->accessibleName());
    m_harmonicsBrowse->setEnabled(false);
    grid->addWidget(m_harmonicsBrowse, 1, 1);
    for (QPushButton* browse : {m_voltageBrowse, m_harmonicsBrowse})
        browse->setMaximumWidth(browse->fontMetrics().horizontalAdvance(QStringLiteral("....")) + 16);

    group(QStringLiteral("Критерий &стационарности"), 2, 1);
    m_stationarity = edit("stationarity", QString(), 0, 0);
    digits(m_stationarity, 2);
    narrow(m_stationarity, 4);
    m_stationarity->setAccessibleName(QStringLiteral("Критерий стационарности, %/с"));
    m_stationarity->setToolTip(QStringLiteral("Целое число от 1 до 25, %/с."));
    grid->addWidget(new QLabel(QStringLiteral("%/с"), box), 0, 1);
    grid->setColumnStretch(2, 1);
    // An empty row below takes the spare height, which keeps the field at the top when the group
    // beside it is taller.
    grid->setRowStretch(1, 1);

    group(QStringLiteral("Утверждает руководитель лаборатории"), 3, 1);
    m_headName = edit("headName", QStringLiteral("ФИ&О"), 0, 1);
    m_headName->setAccessibleName(QStringLiteral("ФИО руководителя лаборатории"));
    columns->addWidget(new QWidget(fields), 3, 0); // the left column's share of the row
    // Gives the spare height of the whole form to row 4, the norms group, so the other rows are
    // not stretched when the window grows.
    columns->setRowStretch(4, 1);

    group(QStringLiteral("Нормы"), 4, 0, 2);
    m_norms = combo("norms", QStringLiteral("М&етод"), 0, 1);
    m_norms->addItems({QStringLiteral("исходный (нормы 1994 г.)"),
                       QStringLiteral("действующие (ГОСТ IEC 61000-3-3-2015, IEC 61000-3-2)")});
    m_norms->setMinimumContentsLength(24);
    m_nominalVoltage = edit("nominalVoltage", QStringLiteral("Un, &В"), 0, 3);
    m_nominalVoltage->setMaxLength(8);
    narrow(m_nominalVoltage, 8);
    m_nominalVoltage->setToolTip(QStringLiteral("Номинальное напряжение: от 100 до 400 В."));
    m_steadyTolerance = edit("steadyTolerance", QStringLiteral("До&пуск, % Un"), 0, 5);
    m_steadyTolerance->setMaxLength(8);
    narrow(m_steadyTolerance, 8);
    m_steadyTolerance->setToolTip(QStringLiteral("Допуск установившегося режима: от 0,05 до 2 % Un."));
    m_dmaxLimit = combo("dmaxLimit", QStringLiteral("Норм&а dmax"), 1, 1, 3);
    for (const DmaxChoice& choice : DmaxChoices)
        m_dmaxLimit->addItem(QString::fromUtf8(choice.Text), choice.Percent);
    m_dmaxLimit->setMinimumContentsLength(24);
    // The open list is made at least 80 letters wide, independent of the narrow box, because the
    // choices are whole sentences that would otherwise be cut off.
    m_dmaxLimit->view()->setMinimumWidth(m_dmaxLimit->fontMetrics().horizontalAdvance(QString(80, u'о')));
    m_dmaxLimit->setToolTip(QStringLiteral("Наибольшее относительное изменение напряжения dmax по назначению "
                                           "изделия."));
    m_activePower = edit("activePower", QStringLiteral("&P, Вт"), 1, 5);
    m_activePower->setMaxLength(10);
    narrow(m_activePower, 10);
    m_activePower->setToolTip(QStringLiteral("Активная мощность изделия: от 0,1 до 100 000 Вт; можно оставить "
                                             "пустой."));
    auto* note = new QLabel(
        QStringLiteral("P можно не задавать; для класса D по действующим нормам она нужна (не более 600 Вт)."), box);
    note->setWordWrap(true);
    grid->addWidget(note, 2, 0, 1, 6);
    grid->setColumnStretch(1, 1);
    // Called after the groups above because creation order is the tab order, and before the size
    // is computed below, since these rows add to the height the form asks for.
    BuildReportFields(fields, columns);
    scroll->setWidget(fields);

    auto* buttons = new QHBoxLayout;
    auto* officeLabel = new QLabel(QStringLiteral("&Office"), this);
    m_office = new QComboBox(this);
    m_office->setObjectName(QStringLiteral("office"));
    m_office->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_office->setMinimumContentsLength(8);
    // Row 0 is the built-in backend and row 1 the system one. UpdateData tests for row 1 in both
    // directions, so the order of these texts is fixed by that code.
    m_office->addItems({QStringLiteral("встроенные серверы Pelmatic"),
                        QStringLiteral("Microsoft Office этого компьютера")});
    m_office->setToolTip(QStringLiteral("Где строятся протокол и книги экспорта. Если Microsoft Office не "
                                        "установлен, работают встроенные серверы."));
    officeLabel->setBuddy(m_office);
    buttons->addWidget(officeLabel);
    buttons->addWidget(m_office, 1);
    buttons->addSpacing(12);
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("ok"));
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Отмена"), this);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(scroll, 1);
    layout->addLayout(buttons);
    // As large as the fields want, within the screen.
    const QSize wanted = fields->sizeHint() + QSize(2 * layout->contentsMargins().left() +
                                                        scroll->verticalScrollBar()->sizeHint().width(),
                                                    layout->contentsMargins().top() * 3 + m_ok->sizeHint().height());
    // The wanted width adds both side margins and the vertical scroll bar, the height three top
    // margins and the button row. With a 900 by 1000 form, margins of 9, a bar of 16 and a button
    // of 24 it is 934 by 1051. FitSize then limits it to the available area, and the scroll area
    // takes up what is cut.
    resize(FitSize(wanted, AvailableArea(this)));

    connect(m_voltageFromExcel, &QCheckBox::clicked, this,
            [this] { m_voltageBrowse->setEnabled(m_voltageFromExcel->isChecked()); });
    connect(m_harmonicsFromExcel, &QCheckBox::clicked, this,
            [this] { m_harmonicsBrowse->setEnabled(m_harmonicsFromExcel->isChecked()); });
    connect(m_voltageBrowse, &QPushButton::clicked, this, &CReportSettingsDlg::OnBrowseVoltage);
    connect(m_harmonicsBrowse, &QPushButton::clicked, this, &CReportSettingsDlg::OnBrowseHarmonics);
    connect(m_ok, &QPushButton::clicked, this, &CReportSettingsDlg::OnOK);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Refills the controls from m_fields before each run, so text left from a cancelled run does not
// reappear. Closing the window without OK counts as IDCANCEL.
int CReportSettingsDlg::DoModal()
{
    OnInitDialog();
    return exec() == QDialog::Accepted ? jobs::IDOK : jobs::IDCANCEL;
}

void CReportSettingsDlg::OnInitDialog()
{
    UpdateData(false);
    // Each opening puts today's date in place of the one held in m_fields. The transfer after it
    // is what brings the new date into its field.
    m_fields.ProtocolDate = protocol::ProtocolDateToday();
    UpdateData(false);
    m_protocolNo->setFocus();
}

// The message comes first and the focus afterwards, so that the field has the focus once the
// message is gone. In a line edit the whole text is selected and the next keystroke replaces it; a
// combo box only gets the focus.
void CReportSettingsDlg::Refuse(QWidget* control, const QString& text)
{
    m_desktop->ShowMessage(this, text, QStringLiteral("Pelmatic"), MB_ICONEXCLAMATION);
    control->setFocus();
    if (auto* line = qobject_cast<QLineEdit*>(control))
        line->selectAll();
}

// Moves data in the direction given by the flag: false shows m_fields in the controls and always
// succeeds, true takes the controls into m_fields. On a false result the user has already been
// told why, so callers need no message of their own.
bool CReportSettingsDlg::UpdateData(bool saveAndValidate)
{
    protocol::ProtocolSettings& f = m_fields;
    if (!saveAndValidate) {
        m_stationarity->setText(QString::number(f.Stationarity));
        m_powerFactor->setText(NumberText(f.PowerFactor));
        // A class outside the list, for example 4 with four letters, leaves the box without a
        // selection (-1) instead of showing a wrong letter.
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
        // The choices stand in the order of NormsMethod.
        m_norms->setCurrentIndex(static_cast<int>(f.Norms));
        m_nominalVoltage->setText(NumberText(f.NominalVoltage));
        m_steadyTolerance->setText(NumberText(f.SteadyTolerance));
        m_dmaxLimit->setCurrentIndex(DmaxChoiceIndex(f.DmaxLimit));
        m_activePower->setText(f.ActivePower ? NumberText(*f.ActivePower) : QString());
        // The backend lives outside m_fields, so it is copied separately here and again at the end
        // of the taking branch.
        m_office->setCurrentIndex(m_backend == office::OfficeBackend::System ? 1 : 0);
        ShowReportFields();
        return true;
    }
    // Every field is taken into a copy, checked by the parsers and the checks the command line uses,
    // and the copy kept only when all pass: a refused value is never the dialog's, nor stored.
    protocol::ProtocolSettings taken = m_fields;
    // The copy starts from m_fields, so a setting without a control keeps its value. After a
    // refusal the copy may be half filled, and it is simply dropped.
    if (!TakeFields(taken))
        return false;
    m_fields = std::move(taken);
    // Reached only after all fields have passed, so a refused OK leaves the backend choice
    // unchanged too.
    m_backend = m_office->currentIndex() == 1 ? office::OfficeBackend::System : office::OfficeBackend::BuiltIn;
    return true;
}

// Stops at the first refusal, so the user sees one message at a time, in the order of the checks
// here. It writes into `f` as it goes; the caller must pass a copy and discard it when the result
// is false.
bool CReportSettingsDlg::TakeFields(protocol::ProtocolSettings& f)
{
    // Here anything but Taken is refused, out-of-range numbers included. TakeEvaluationSettings
    // differs: it stops only on unreadable text and leaves ranges to the common check.
    if (protocol::ParseStationarity(FieldText(m_stationarity), f.Stationarity) != protocol::SettingParse::Taken) {
        Refuse(m_stationarity, RefusalText(QStringLiteral("Критерий стационарности: введите целое число от %1 до %2 (%/с)")
                                               .arg(protocol::MinStationarity)
                                               .arg(protocol::MaxStationarity),
                                           m_stationarity));
        return false;
    }
    if (protocol::ParsePowerFactor(FieldText(m_powerFactor), f.PowerFactor) != protocol::SettingParse::Taken) {
        Refuse(m_powerFactor,
               RefusalText(QStringLiteral("Коэффициент мощности λ: введите число от %1 до %2 (дробь до 1 или "
                                          "проценты), например 0,95")
                               .arg(protocol::MinPowerFactor)
                               .arg(protocol::MaxPowerFactor),
                           m_powerFactor));
        return false;
    }
    // With no letter selected this is -1, passed on unchanged for the later checks to see.
    f.DeviceClass = m_deviceClass->currentIndex();
    f.VoltageExcelFile = S(m_voltageFile->text());
    f.HarmonicsExcelFile = S(m_harmonicsFile->text());
    f.VoltageFromExcel = m_voltageFromExcel->isChecked();
    f.HarmonicsFromExcel = m_harmonicsFromExcel->isChecked();
    f.ProtocolNo = S(m_protocolNo->text());
    f.ProtocolDate = S(m_protocolDate->text());
    f.OmraNo = S(m_omraNo->text());
    // Needed despite the validator on this field, because a stored number is set by code and not
    // typed: "12345" from the settings shows in full and is refused here.
    if (m_omraNo->text().size() > 4) {
        Refuse(m_omraNo, RefusalText(QStringLiteral("Заводской номер измерителя: не более 4 цифр"), m_omraNo));
        return false;
    }
    f.ChiefPost = S(m_chiefPost->text());
    f.ChiefName = S(m_chiefName->text());
    f.HeadName = S(m_headName->text());
    f.DeviceName = S(m_deviceName->text());
    f.DeviceType = S(m_deviceType->text());
    f.DeviceMode = S(m_deviceMode->text());
    // The order matters: TakeEvaluationSettings ends with the decision rule check, which looks at
    // the rule and the uncertainties that TakeReportFields has just put into `f`. The other way
    // round it would judge the previous values.
    return TakeReportFields(f) && TakeEvaluationSettings(f);
}

// Works in two stages: first each number is read, then the settings are checked as a whole, and a
// refusal from the second stage is traced back to a control so that the focus goes to the right
// field.
bool CReportSettingsDlg::TakeEvaluationSettings(protocol::ProtocolSettings& f)
{
    // The choices stand in the order of NormsMethod; none chosen is the legacy method.
    f.Norms = static_cast<protocol::NormsMethod>(std::max(0, m_norms->currentIndex()));
    f.DmaxLimit = m_dmaxLimit->currentData().toInt();
    // A number out of range is taken here and refused by the settings check below, with its message.
    using protocol::SettingParse;
    // Only unreadable text stops here: "abc" gets this message, while a readable 500 goes on to
    // CheckSettings and gets the message from there.
    if (protocol::ParseNominalVoltage(FieldText(m_nominalVoltage), f.NominalVoltage) == SettingParse::NotReadable) {
        Refuse(m_nominalVoltage, RefusalText(QStringLiteral("Номинальное напряжение Un: введите число от %1 до %2 (В)")
                                                 .arg(NumberText(protocol::MinNominalVoltage),
                                                      NumberText(protocol::MaxNominalVoltage)),
                                             m_nominalVoltage));
        return false;
    }
    if (protocol::ParseSteadyTolerance(FieldText(m_steadyTolerance), f.SteadyTolerance) == SettingParse::NotReadable) {
        Refuse(m_steadyTolerance,
               RefusalText(QStringLiteral("Допуск установившегося режима: введите число от %1 до %2 (% Un)")
                               .arg(NumberText(protocol::MinSteadyTolerance), NumberText(protocol::MaxSteadyTolerance)),
                           m_steadyTolerance));
        return false;
    }
    if (protocol::ParseActivePower(FieldText(m_activePower), f.ActivePower) == SettingParse::NotReadable) {
        Refuse(m_activePower,
               RefusalText(QStringLiteral("Активная мощность P: введите число от %1 до %2 (Вт) или оставьте поле пустым")
                               .arg(NumberText(protocol::MinActivePower), NumberText(protocol::MaxActivePower)),
                           m_activePower));
        return false;
    }
    // The dialog does not know which parts the protocol will hold: class C always asks for λ, and
    // guarded acceptance for both uncertainties.
    protocol::SettingsRefusal refusal = protocol::CheckSettings(f, {.Voltage = true, .Harmonics = true});
    // Runs only when the first check found nothing, so its refusal cannot overwrite an earlier
    // one. A refusal converts to true when there is something to report.
    if (!refusal)
        refusal = protocol::CheckDecisionRule(f, true, true);
    if (!refusal)
        return true;
    // The power field is the starting choice and keeps the focus for any refusal that neither the
    // loop nor the chain below matches.
    QWidget* control = m_activePower;
    // The uncertainty fields are generated from a table and have no member of their own, so they
    // are found by comparing member pointers: a refusal for VoltageUncertainty selects the edit
    // whose setting points to ProtocolSettings::VoltageUncertainty.
    for (const auto& [setting, edit] : m_reportNumbers)
        if ((refusal.Field == protocol::SettingsField::HarmonicsUncertainty &&
             setting->Field == &protocol::ProtocolSettings::HarmonicsUncertainty) ||
            (refusal.Field == protocol::SettingsField::VoltageUncertainty &&
             setting->Field == &protocol::ProtocolSettings::VoltageUncertainty))
            control = edit;
    if (refusal.Field == protocol::SettingsField::PowerFactor)
        control = m_powerFactor;
    else if (refusal.Field == protocol::SettingsField::NominalVoltage)
        control = m_nominalVoltage;
    else if (refusal.Field == protocol::SettingsField::SteadyTolerance)
        control = m_steadyTolerance;
    else if (refusal.Field == protocol::SettingsField::DmaxLimit)
        control = m_dmaxLimit;
    else if (refusal.Field == protocol::SettingsField::Stationarity)
        control = m_stationarity;
    // The text comes from the check itself and is shown as it is, without the typed value that
    // RefusalText would append.
    Refuse(control, Q(refusal.Message));
    return false;
}

// Each early return leaves the dialog open. The two file tests read the controls directly and come
// before UpdateData, so failing them leaves m_fields untouched.
void CReportSettingsDlg::OnOK()
{
    if (m_voltageFromExcel->isChecked() && m_voltageFile->text().isEmpty()) {
        m_desktop->ShowMessage(this, QStringLiteral("В данном случае имя файла напряжения\r\nне может быть пустым."),
                               QStringLiteral("Внимание"), MB_ICONEXCLAMATION);
        return;
    }
    if (m_harmonicsFromExcel->isChecked() && m_harmonicsFile->text().isEmpty()) {
        m_desktop->ShowMessage(this,
                               QStringLiteral("В данном случае имя файла гармоник тока\r\nне может быть пустым."),
                               QStringLiteral("Внимание"), MB_ICONEXCLAMATION);
        return;
    }
    // The question about the number is asked only after everything has been taken. An empty number
    // and one made of spaces or tabs count alike, since find_first_not_of then returns npos; the
    // && keeps the question from appearing when a number is there.
    if (UpdateData(true)) {
        // The number identifies the report on every page: without one the header keeps a line for it.
        if (m_fields.ProtocolNo.find_first_not_of(" \t") == std::string::npos &&
            m_desktop->ShowMessage(this,
                                   QString::fromUtf8(protocol::TextNoProtocolNumber.data(),
                                                     static_cast<qsizetype>(protocol::TextNoProtocolNumber.size())) +
                                       QStringLiteral(": в колонтитуле каждой страницы останется строка, чтобы "
                                                      "вписать его от руки.\r\nСоздать протокол без номера?"),
                                   QStringLiteral("Внимание"), jobs::MB_YESNO | jobs::MB_ICONQUESTION) != jobs::IDYES) {
            // Only the closing is called off: m_fields already holds the accepted entries, and the
            // next OK takes the controls again.
            m_protocolNo->setFocus();
            return;
        }
        // The job that follows reads the servers from the settings: they are stored now, not when the
        // dialog goes.
        StoreOfficeBackend(m_backend);
        accept();
    }
}

namespace {

/// How the dialog shows a setting of the report: its group, label and accessible name (the label with
/// the group's context where the label alone would be ambiguous).
struct ReportField {
    // The link to the protocol: BuildReportFields looks this key up in the tables of text and
    // number settings. A key found in neither would still produce a visible field, but one that is
    // neither shown nor taken. It also yields the object name.
    std::string_view Key;
    const char* Label;
    // Null means the label without its & is clear enough on its own and is used instead.
    const char* AccessibleName;
};

struct ReportGroup {
    const char* Title;
    int Row;
    int Column;
    // A view of a backing array, not a container. Brace initialisation inside the static table
    // makes that array live as long as the table; copying a group copies only the view.
    std::initializer_list<ReportField> Fields;
};

// The order of groups and of their fields is the order of creation, hence the tab order. The last
// group is recognised in BuildReportFields by its position, row 6 and column 1, so moving it means
// changing the test there as well.
const ReportGroup ReportGroups[] = {
    {"Лаборатория",
     5,
     0,
     {{"LabName", "Наименовани&е", "Наименование лаборатории"},
      {"LabAddress", "А&дрес", "Адрес лаборатории"},
      {"LabAccreditation", "А&ттестат аккредитации №", nullptr}}},
    {"Заказчик и испытание",
     5,
     1,
     {{"CustomerName", "Наимено&вание", "Наименование заказчика"},
      {"CustomerAddress", "Адр&ес", "Адрес заказчика"},
      {"TestPlace", "Ме&сто испытаний", nullptr},
      {"TestDate", "Дата испытаний (для &файлов данных)", nullptr}}},
    {"Образец",
     6,
     0,
     {{"DeviceManufacturer", "&Изготовитель", nullptr},
      {"DeviceSerial", "За&водской №", "Заводской номер образца"},
      {"ReceiptDate", "Дата полу&чения", "Дата получения образца"},
      {"RatedVoltage", "&Uном, В", "Номинальное напряжение образца, В"},
      {"RatedPower", "P&ном, Вт", "Номинальная мощность образца, Вт"},
      {"RatedCurrent", "&Iном, А", "Номинальный ток образца, А"}}},
    {"Средство измерений и правило решения",
     6,
     1,
     {{"MeterCertificate", "Свидетельство о по&верке №", nullptr},
      {"MeterValidUntil", "дейст&вительно до", "Свидетельство о поверке действительно до"},
      {"HarmonicsUncertainty", "U токов &гармоник, %", "Расширенная неопределённость токов гармоник, %"},
      {"VoltageUncertainty", "U dc, d&max, Tmax, %", "Расширенная неопределённость dc, dmax и Tmax, %"}}},
};

// Lowers the first letter to match the names given by hand: "LabName" becomes "labName". The key
// must not be empty, since its first character is accessed directly.
QString ObjectName(std::string_view key)
{
    QString name = QString::fromLatin1(key.data(), static_cast<qsizetype>(key.size()));
    name[0] = name[0].toLower();
    return name;
}

} // namespace

// Creates a line edit for each table entry and records it with its setting in m_reportTexts or
// m_reportNumbers. ShowReportFields, TakeReportFields and the focus search in
// TakeEvaluationSettings depend on those lists, so this must run once, before any of them.
void CReportSettingsDlg::BuildReportFields(QWidget* fields, QGridLayout* columns)
{
    for (const ReportGroup& group : ReportGroups) {
        auto* box = new QGroupBox(QString::fromUtf8(group.Title), fields);
        auto* grid = new QGridLayout(box);
        columns->addWidget(box, group.Row, group.Column);
        int row = 0;
        for (const ReportField& field : group.Fields) {
            auto* edit = new QLineEdit(box);
            edit->setObjectName(ObjectName(field.Key));
            auto* label = new QLabel(QString::fromUtf8(field.Label), box);
            label->setBuddy(edit);
            // Without a name of its own a field is announced by its label with the mnemonic sign
            // removed: "А&дрес" would give "Адрес". A copy is edited, so the label keeps its
            // shortcut.
            edit->setAccessibleName(field.AccessibleName ? QString::fromUtf8(field.AccessibleName)
                                                         : QString(label->text()).remove(u'&'));
            grid->addWidget(label, row, 0);
            grid->addWidget(edit, row, 1);
            ++row;
            // The address of the table entry is stored, not a copy, so the loop variable has to be
            // a reference; with a copy the pointer would dangle after the iteration.
            for (const protocol::TextSetting& setting : protocol::ReportTextSettings)
                if (setting.Key == field.Key)
                    m_reportTexts.emplace_back(&setting, edit);
            for (const protocol::NumberSetting& setting : protocol::ReportNumberSettings)
                if (setting.Key == field.Key) {
                    // Number fields also get a tooltip with the bounds from the setting itself, so
                    // the hint follows the table when a range changes.
                    m_reportNumbers.emplace_back(&setting, edit);
                    edit->setToolTip(QStringLiteral("Число от %1 до %2; можно оставить пустым.")
                                         .arg(setting.Min)
                                         .arg(setting.Max));
                }
        }
        // The controls that do not fit the table are appended to this one group. `row` carries on
        // from the loop: after four table fields the coverage factor takes row 4, the decision
        // rule row 5 and the origin row 6.
        if (group.Row == 6 && group.Column == 1) {
            auto add = [&](const char* text, QWidget* control) {
                auto* label = new QLabel(QString::fromUtf8(text), box);
                label->setBuddy(control);
                control->setAccessibleName(QString(label->text()).remove(u'&'));
                grid->addWidget(label, row, 0);
                grid->addWidget(control, row, 1);
                ++row;
            };
            m_coverage = new QLineEdit(box);
            m_coverage->setObjectName(QStringLiteral("coverageFactor"));
            m_coverage->setToolTip(QStringLiteral("Коэффициент охвата расширенной неопределённости: от 1 до 3."));
            add("Коэффициент охвата &k", m_coverage);
            m_decisionRule = new QComboBox(box);
            m_decisionRule->setObjectName(QStringLiteral("decisionRule"));
            // Row 1 is the guarded rule. ShowReportFields and TakeReportFields translate by that
            // number, so a new choice needs changes in both.
            m_decisionRule->addItems({QStringLiteral("простое: значение сравнивается с нормой"),
                                      QStringLiteral("с учётом неопределённости (защитная полоса)")});
            m_decisionRule->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
            m_decisionRule->setMinimumContentsLength(16);
            add("Правило принятия ре&шения", m_decisionRule);
            m_declaredBy = new QComboBox(box);
            m_declaredBy->setObjectName(QStringLiteral("declaredBy"));
            m_declaredBy->addItems({QStringLiteral("заявлены изготовителем"), QStringLiteral("заданы при испытании")});
            add("&λ и P", m_declaredBy);
            // Has to follow add(), which has just set the name from the label; "λ и P" alone would
            // not say that the box is about where the values come from.
            m_declaredBy->setAccessibleName(QStringLiteral("Происхождение λ и P"));
        }
        grid->setColumnStretch(1, 1);
    }
    BuildDesignationFields(fields, columns);
}

namespace {

/// The label of each designation's field, with its mnemonic, in the order of DesignationSettings.
const char* const DesignationLabels[] = {
    "IEC 61000-3-&2, нормы действующие",
    "IEC 61000-3-&3, нормы действующие",
    "IEC 61000-3-2, ис&ходный метод",
    "IEC 61000-3-3, исходн&ый метод",
};
// Guards the length only. A change of order in either table compiles and puts labels beside the
// wrong fields, because they are matched by index.
static_assert(std::size(DesignationLabels) == std::size(protocol::DesignationSettings));

} // namespace

// Adds one line per standard across both columns of row 7 and records the pairs in m_designations.
// The default is shown as a placeholder and never as text, so an untouched field stays empty and
// is not saved as if the user had chosen it.
void CReportSettingsDlg::BuildDesignationFields(QWidget* fields, QGridLayout* columns)
{
    auto* box = new QGroupBox(QStringLiteral("Обозначения стандартов в протоколе (пустое поле — по умолчанию)"), fields);
    auto* grid = new QGridLayout(box);
    columns->addWidget(box, 7, 0, 1, 2);
    int row = 0;
    for (const protocol::DesignationSetting& setting : protocol::DesignationSettings) {
        auto* edit = new QLineEdit(box);
        edit->setObjectName(ObjectName(setting.Key));
        const QString fallback = Q(std::string(setting.Default));
        edit->setPlaceholderText(fallback);
        // `row` is both the grid row and the index into the labels, so it must advance exactly
        // once for each setting.
        auto* label = new QLabel(QString::fromUtf8(DesignationLabels[row]), box);
        label->setBuddy(edit);
        edit->setAccessibleName(QStringLiteral("Обозначение стандарта в протоколе: %1").arg(Q(std::string(setting.Name))));
        edit->setToolTip(QStringLiteral("Как протокол называет стандарт, например национальный стандарт с годом. "
                                        "Пустое поле — «%1». Печатается как текст: не более %2 знаков, без "
                                        "управляющих символов и «{{».")
                             .arg(fallback)
                             .arg(protocol::MaxDesignationCharacters));
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row, 1);
        m_designations.emplace_back(&setting, edit);
        ++row;
    }
    grid->setColumnStretch(1, 1);
}

// The report half of UpdateData(false). It overwrites whatever the generated fields contain, so it
// must not be called while unsaved typing should survive.
void CReportSettingsDlg::ShowReportFields()
{
    // The arrow binds tighter than .*, so this reads the member of m_fields that the setting's
    // pointer names. One loop can therefore serve any number of text settings.
    for (const auto& [setting, edit] : m_reportTexts)
        edit->setText(Q(m_fields.*setting->Field));
    // An unset number shows as an empty field and not as 0, which would be a value of its own.
    for (const auto& [setting, edit] : m_reportNumbers) {
        const std::optional<double>& value = m_fields.*setting->Field;
        edit->setText(value ? NumberText(*value) : QString());
    }
    for (const auto& [setting, edit] : m_designations)
        edit->setText(Q(m_fields.*setting->Field));
    m_coverage->setText(NumberText(m_fields.CoverageFactor));
    m_decisionRule->setCurrentIndex(m_fields.Decision == protocol::DecisionRule::Guarded ? 1 : 0);
    m_declaredBy->setCurrentIndex(m_fields.Declared == protocol::DeclaredOrigin::Test ? 1 : 0);
}

// Fills `f` from the generated fields and stops at the first refusal with the focus on the field
// concerned. `f` is the working copy of UpdateData, so values written before the refusal go no
// further.
bool CReportSettingsDlg::TakeReportFields(protocol::ProtocolSettings& f)
{
    for (const auto& [setting, edit] : m_reportTexts)
        f.*setting->Field = S(edit->text());
    // The parser gets the whole settings object because the setting knows which member to write.
    // It answers with the refusal text, and an empty answer means the value was accepted.
    for (const auto& [setting, edit] : m_reportNumbers)
        if (const std::string refusal = protocol::ParseNumberSetting(*setting, S(edit->text()), f);
            !refusal.empty()) {
            Refuse(edit, Q(refusal));
            return false;
        }
    for (const auto& [setting, edit] : m_designations)
        if (const std::string refusal = protocol::ParseDesignationSetting(*setting, S(edit->text()), f);
            !refusal.empty()) {
            Refuse(edit, Q(refusal));
            return false;
        }
    if (const std::string refusal = protocol::ParseCoverageFactor(S(m_coverage->text().trimmed()), f.CoverageFactor);
        !refusal.empty()) {
        Refuse(m_coverage, Q(refusal));
        return false;
    }
    // Anything but row 1, including no selection, is taken as the simple rule; the origin below
    // falls back to the manufacturer in the same way.
    f.Decision = m_decisionRule->currentIndex() == 1 ? protocol::DecisionRule::Guarded : protocol::DecisionRule::Simple;
    f.Declared = m_declaredBy->currentIndex() == 1 ? protocol::DeclaredOrigin::Test
                                                   : protocol::DeclaredOrigin::Manufacturer;
    return true;
}

// Expects the settings group to be open already, as Load leaves it. Stored values go through the
// parsers used for typed ones, but a refusal here is silent: the entry is discarded and the dialog
// still opens.
void CReportSettingsDlg::LoadReportFields(const QSettings& settings)
{
    // The length is passed along because a string_view need not end in a null character.
    const auto key = [](std::string_view name) {
        return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
    };
    for (const protocol::TextSetting& setting : protocol::ReportTextSettings)
        m_fields.*setting.Field = S(StoredText(settings, key(setting.Key)));
    // A stored number out of its range, or unreadable, is dropped as the setting's own check would.
    for (const protocol::NumberSetting& setting : protocol::ReportNumberSettings)
        if (!protocol::ParseNumberSetting(setting, S(settings.value(key(setting.Key)).toString()), m_fields).empty())
            (m_fields.*setting.Field).reset();
    // A stored designation the setting refuses is dropped: the default is printed.
    for (const protocol::DesignationSetting& setting : protocol::DesignationSettings)
        if (!protocol::ParseDesignationSetting(setting, S(StoredText(settings, key(setting.Key))), m_fields).empty())
            (m_fields.*setting.Field).clear();
    m_fields.CoverageFactor = StoredNumber(settings, "CoverageFactor", protocol::DefaultCoverageFactor,
                                           &protocol::IsCoverageFactorInRange);
    protocol::ParseDecisionRuleName(S(settings.value(QStringLiteral("DecisionRule")).toString()), m_fields.Decision);
    protocol::ParseDeclaredOriginName(S(settings.value(QStringLiteral("DeclaredBy")).toString()), m_fields.Declared);
}

// Counterpart of LoadReportFields with the same keys, and like it dependent on a group opened by
// the caller.
void CReportSettingsDlg::StoreReportFields(QSettings& settings) const
{
    const auto key = [](std::string_view name) {
        return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
    };
    for (const protocol::TextSetting& setting : protocol::ReportTextSettings)
        settings.setValue(key(setting.Key), Q(m_fields.*setting.Field));
    for (const protocol::NumberSetting& setting : protocol::ReportNumberSettings) {
        const std::optional<double>& value = m_fields.*setting.Field;
        // Written with a point and not the comma the field shows, since an unquoted comma in a
        // settings file would split the value into a list. An unset number becomes an empty text,
        // which replaces any number saved before.
        settings.setValue(key(setting.Key), value ? QString::number(*value, 'g', 15) : QString());
    }
    for (const protocol::DesignationSetting& setting : protocol::DesignationSettings)
        settings.setValue(key(setting.Key), Q(m_fields.*setting.Field));
    settings.setValue(QStringLiteral("CoverageFactor"), m_fields.CoverageFactor);
    settings.setValue(QStringLiteral("DecisionRule"), Q(std::string(protocol::DecisionRuleName(m_fields.Decision))));
    settings.setValue(QStringLiteral("DeclaredBy"), Q(std::string(protocol::DeclaredOriginName(m_fields.Declared))));
}

void CReportSettingsDlg::OnBrowseVoltage()
{
    Browse(true);
}

void CReportSettingsDlg::OnBrowseHarmonics()
{
    Browse(false);
}

// The first entry covers all the extensions of the single-format entries after it, so a new format
// has to be added there and as an entry of its own.
QStringList DataFileFilters()
{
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
    const QString chosen = (voltage ? m_voltageFile : m_harmonicsFile)->text();
    // Only the folder has to exist: a workbook that has since been moved or deleted still leads
    // back to where it was. If the folder is gone too, the output folder is tried.
    if (!chosen.isEmpty() && QFileInfo(chosen).absoluteDir().exists())
        return QFileInfo(chosen).absolutePath();
    const QString output = StoredOutputFolder();
    if (QDir(output).exists())
        return output;
    // An output folder that has not been created yet is replaced by its parent: for "D:/Data/Out"
    // the choice opens in "D:/Data".
    return QFileInfo(output).absolutePath();
}

void CReportSettingsDlg::Browse(bool voltage)
{
    // Only the file's field changes: what else was typed stays in its control, taken over on OK with
    // its checks like the rest.
    const app::OpenFileAnswer answer =
        m_desktop->GetOpenFileNames(this, QString(), DataFileFilters(), false, DataFileFolder(voltage));
    // Three outcomes are told apart: a chosen file goes into the field, a failed dialog is
    // reported, and a cancelled one changes nothing and says nothing, so the earlier path stays.
    if (!answer.files.isEmpty()) {
        (voltage ? m_voltageFile : m_harmonicsFile)->setText(answer.files.front());
    } else if (answer.failed) {
        m_desktop->ShowMessage(this, QStringLiteral("Ошибка при создании окна диалога."), QStringLiteral("Ошибка"),
                               MB_ICONERROR);
    }
}

} // namespace pelmatic::app
