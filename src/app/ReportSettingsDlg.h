#ifndef PELMATIC_APP_REPORTSETTINGSDLG_H
#define PELMATIC_APP_REPORTSETTINGSDLG_H

#include "app/JobSet.h"
#include "office/SystemOffice.h"
#include "protocol/ProtocolSettings.h"
#include "protocol/StandardDesignations.h"

#include <QDialog>

#include <utility>
#include <vector>

class QCheckBox;
class QGridLayout;
class QSettings;
class QComboBox;
class QLineEdit;
class QPushButton;


namespace pelmatic::app {

class Desktop;

/// The settings group and value names the protocol settings are kept under.
inline constexpr const char* SettingsOrganization = "Tervanix";
inline constexpr const char* SettingsApplication = "Pelmatic";
inline constexpr const char* SettingsGroup = "Protocol";

/// Returns the name filters of the data-workbook chooser: every readable kind first, then one per kind.
QStringList DataFileFilters();

/// The protocol settings dialog. Loads the stored texts, the stationarity and the evaluation method's
/// settings (method, Un, tolerance, dmax limit, P) when it is built and stores them when it is
/// destroyed, whatever happened to the dialog; the other fields start from their defaults every time.
/// The servers of the jobs (built-in or Microsoft Office) are shown as stored and stored on OK.
/// Only OK carries the controls into the fields, all of them or none: the checks run in a fixed
/// order and the first that fails leaves every field as it was.
class CReportSettingsDlg final : public QDialog, public SettingsDialog {
    Q_OBJECT

public:
    /// Builds the dialog with no parent; `desktop` shows its messages and file dialog.
    explicit CReportSettingsDlg(app::Desktop* desktop = nullptr);
    ~CReportSettingsDlg() override;
    Q_DISABLE_COPY_MOVE(CReportSettingsDlg)

    int DoModal() override;
    const protocol::ProtocolSettings& Settings() const override { return m_fields; }
    /// Returns the fields for changing (before the dialog is shown).
    protocol::ProtocolSettings& Fields() { return m_fields; }

    /// Prepares the controls as opening the dialog does (the date, the limits); DoModal calls it.
    void OnInitDialog();
    /// Takes the controls over into the fields with their checks (true), or shows the fields in the
    /// controls (false). A failed check is reported, focuses its control and stops the take-over; the
    /// fields are then as they were.
    bool UpdateData(bool saveAndValidate);

public slots:
    /// The OK button: the workbook checks, then the take-over; ends the dialog when all pass.
    void OnOK();
    /// The "..." buttons: take the controls over, then choose a workbook for voltage or harmonics.
    void OnBrowseVoltage();
    void OnBrowseHarmonics();

private:
    void Build();
    void Load();
    void Store() const;
    void Browse(bool voltage);
    QString DataFileFolder(bool voltage) const;
    void Refuse(QWidget* control, const QString& text);
    /// Takes every control over into `f`, with the checks, stopping at the first that fails.
    bool TakeFields(protocol::ProtocolSettings& f);
    /// Takes the evaluation method's controls over, with their checks (after the other fields).
    bool TakeEvaluationSettings(protocol::ProtocolSettings& f);
    /// Builds the groups of the report's identification, the meter and the decision rule, and the
    /// standards' designations.
    void BuildReportFields(QWidget* fields, QGridLayout* columns);
    void BuildDesignationFields(QWidget* fields, QGridLayout* columns);
    /// Shows the report's fields in their controls, or takes them over with their checks.
    void ShowReportFields();
    bool TakeReportFields(protocol::ProtocolSettings& f);
    void LoadReportFields(const QSettings& settings);
    void StoreReportFields(QSettings& settings) const;

    app::Desktop* m_desktop;
    protocol::ProtocolSettings m_fields;

    QLineEdit* m_protocolNo = nullptr;
    QLineEdit* m_protocolDate = nullptr;
    QLineEdit* m_omraNo = nullptr;
    QLineEdit* m_chiefPost = nullptr;
    QLineEdit* m_chiefName = nullptr;
    QLineEdit* m_headName = nullptr;
    QLineEdit* m_deviceName = nullptr;
    QLineEdit* m_deviceType = nullptr;
    QLineEdit* m_deviceMode = nullptr;
    QComboBox* m_deviceClass = nullptr;
    QLineEdit* m_powerFactor = nullptr;
    QCheckBox* m_voltageFromExcel = nullptr;
    QLineEdit* m_voltageFile = nullptr;
    QPushButton* m_voltageBrowse = nullptr;
    QCheckBox* m_harmonicsFromExcel = nullptr;
    QLineEdit* m_harmonicsFile = nullptr;
    QPushButton* m_harmonicsBrowse = nullptr;
    QLineEdit* m_stationarity = nullptr;
    QComboBox* m_norms = nullptr;
    QLineEdit* m_nominalVoltage = nullptr;
    QLineEdit* m_steadyTolerance = nullptr;
    QComboBox* m_dmaxLimit = nullptr;
    QLineEdit* m_activePower = nullptr;
    /// The report's texts and optional numbers, each beside the setting it edits.
    std::vector<std::pair<const protocol::TextSetting*, QLineEdit*>> m_reportTexts;
    std::vector<std::pair<const protocol::NumberSetting*, QLineEdit*>> m_reportNumbers;
    /// The designations of the standards, each beside its setting.
    std::vector<std::pair<const protocol::DesignationSetting*, QLineEdit*>> m_designations;
    QLineEdit* m_coverage = nullptr;
    QComboBox* m_decisionRule = nullptr;
    QComboBox* m_declaredBy = nullptr;
    /// The servers of the jobs (Office/Backend, outside the protocol's settings), stored on OK.
    office::OfficeBackend m_backend = office::OfficeBackend::BuiltIn;
    QComboBox* m_office = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};

} // namespace pelmatic::app

#endif
