#ifndef PELMATIC_APP_MAINFRAME_H
#define PELMATIC_APP_MAINFRAME_H

#include "app/ArchiveReading.h"
#include "archive/Catalogue.h"
#include "app/JobSet.h"

#include <QFont>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QSplitter;
class QTableView;
class QThread;
class QTimer;
class QToolBar;

namespace pelmatic::ooxml {
class OutputLocation;
}

namespace pelmatic::office {
enum class OfficeBackend;
}

namespace pelmatic::app {

/// Which servers the last job said it got, if it said.
enum class OfficeBackendReport : unsigned char { None, BuiltIn, System };

class CReadProblemsDlg;
class ElidedLabel;
class FileLinksLabel;
class CRecordPreview;
class CTitledChildWnd;
class Desktop;
class DocumentSink;
class KeyStateProbe;
class RecordListModel;

/// Command identifiers of the frame's menu and toolbar.
enum CommandId : unsigned {
    ID_FILE_NEW = 0xE100,
    ID_FILE_OPEN = 0xE101,
    ID_APP_ABOUT = 0xE140,
    ID_APP_EXIT = 0xE141,
    ID_VIEW_TOOLBAR = 0xE800,
    ID_VIEW_STATUS_BAR = 0xE801,
    ID_EXPORT_DATA = 0x8003,
    ID_PROTOCOL = 0x8005,
    ID_READ_CANCEL = 0x8010,
    ID_EDIT_UNDO = 0xE12B,
    ID_REMOVE_ARCHIVE = 0x8011,
    ID_OPEN_FILES = 0x8012,
    ID_HELP = 0xE146,
    ID_OUTPUT_FOLDER = 0x8013,
    ID_VERIFY_PROTOCOL = 0x8014,
    ID_OPEN_WRITTEN = 0x8015,
};

/// The frame's title.
inline constexpr const char* FrameTitle = "ОМРА - Пельматик";
/// The status bar's idle text.
inline constexpr const char* IdleText = "Готово";

/// The main window: menu, toolbar, status bar and the two record lists side by side (voltage
/// fluctuations left, current harmonics right), with the commands that fill, clear and use them.
/// The frame owns the record lists; jobs get copies of the chosen entries.
class CMainFrame final : public QMainWindow {
    Q_OBJECT

public:
    /// Builds the frame; `desktop` answers its message boxes and dialogs (the system's when null).
    explicit CMainFrame(app::Desktop* desktop = nullptr);
    ~CMainFrame() override;
    Q_DISABLE_COPY_MOVE(CMainFrame)

    /// The two record lists and the archive being read.
    archive::RecordCatalogue m_catalogue;

    /// Returns the action of a command.
    QAction* Action(CommandId id) const;
    /// Returns the left (voltage) and right (harmonics) panes.
    CTitledChildWnd* VoltagePane() const { return m_voltagePane; }
    CTitledChildWnd* HarmonicsPane() const { return m_harmonicsPane; }
    QSplitter* Splitter() const { return m_wndSplitter; }
    /// Returns the splitter between the record lists (above) and the preview (below).
    QSplitter* PreviewSplitter() const { return m_previewSplitter; }
    /// Returns the preview of the selected record.
    CRecordPreview* Preview() const { return m_preview; }
    /// Returns the settings the preview evaluates under: the stored ones, or those of the last
    /// protocol command.
    const protocol::ProtocolSettings& PreviewSettings();
    /// Evaluates the preview under `settings` from now on.
    void SetPreviewSettings(const protocol::ProtocolSettings& settings);
    QToolBar* ToolBar() const { return m_wndToolBar; }
    /// Returns the status bar's key-state panes (absent where the platform cannot tell them).
    QLabel* Indicator(int index) const;
    /// Returns the status-bar pane naming the files of the last job, as links that open them.
    QLabel* LastResultsLabel() const;
    /// Returns the files of the last job (empty while a job runs and after one that wrote nothing).
    const QStringList& LastResults() const { return m_lastResults; }
    /// Returns the status-bar pane naming the servers the last job worked with (hidden before any job,
    /// and after a job that did not say).
    QLabel* OfficeLabel() const { return m_officeLabel; }
    /// Returns what a job calls, on its own thread, with the servers it got; the frame shows the last
    /// one when the job is over. The default jobs call it; a factory's jobs may.
    std::function<void(office::OfficeBackend)> BackendReporter() const;

    /// Replaces the jobs the export and protocol commands run.
    void SetJobs(JobSet jobs);
    /// Replaces how the jobs of one command are made from the output location they write to (the
    /// built-in Excel and Word servers with the program's templates by default).
    void SetJobFactory(std::function<JobSet(std::shared_ptr<ooxml::OutputLocation>)> factory);
    /// Replaces how the settings a progress dialog holds are made (the settings dialog by default).
    void SetSettingsFactory(std::function<std::unique_ptr<SettingsDialog>()> factory);
    /// Replaces the folder written documents go to (Documents/Pelmatic by default).
    void SetOutputFolder(const QString& folder);
    /// Returns the folder written documents go to.
    const QString& OutputFolder() const { return m_outputFolder; }
    /// Uses `probe` for the key-state panes (null: no panes).
    void SetKeyStateProbe(std::unique_ptr<KeyStateProbe> probe);

    /// Starts reading archives in the background, one after the other (after those still being read);
    /// once read, the lists are as that many Get data commands would leave them. Progress and the file
    /// in hand are shown in the status bar; the archives that could not be read are summed up once.
    void ReadArchives(const QStringList& paths);
    /// Returns true while archives are being read.
    bool IsReading() const { return m_reading != nullptr; }
    /// Stops the reading after the file in hand; the records read so far are listed.
    void CancelReading();
    /// Replaces how one archive is read (the catalogue's own reading by default); called on the
    /// reading's thread.
    void SetArchiveReader(ArchiveReading::Reader reader);
    /// Returns the summary of the archives the last reading could not read (null before any).
    CReadProblemsDlg* ReadProblems() const { return m_readProblemsDlg; }
    /// Returns the status-bar bar of the reading's progress.
    QProgressBar* ReadProgress() const { return m_readProgress; }
    /// Stores the window's size, place and preview split when it closes (the default), or not (a
    /// second window beside a running copy leaves the first one's stored).
    void SetSavesWindow(bool saves) { m_savesWindow = saves; }
    /// Rebuilds both list views from the record lists.
    void FillRecordLists();

signals:
    /// A reading has ended and its records are listed.
    void readingFinished();
    /// The preview shows the selected record (or why it cannot).
    void previewShown();

public slots:
    void OnGetData();
    void OnClearLists();
    /// Brings back the records the last Clear lists took away (merged with any read since).
    void OnUndoClear();
    /// Removes every record of the selected record's archive from both lists, after asking.
    void OnRemoveArchive();
    /// Shows the keys and where the program's guide lies.
    void OnHelp();
    /// Lets the user choose the folder for the documents ("Папка для документов") and stores it.
    void OnChooseOutputFolder();
    /// Файл → Проверить протокол…: checks a written protocol against the evidence it carries and shows
    /// what agrees and what does not.
    void OnVerifyProtocol();
    void OnExportData();
    void OnProtocol();
    /// Enables Clear lists and Export data exactly when a record list is not empty.
    void OnUpdateNeedRecords();
    /// Announces a document a job wrote: status bar, default application, or where it lies.
    void OnDocumentPublished(const QString& path);
    /// Says where a written file lies that nothing could open, with a button that opens its folder.
    void ShowUnopened(const QStringList& paths);
    /// Reads the lock keys into the status bar panes.
    void UpdateIndicators();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void CreateActions();
    void CreateMenus();
    void CreateToolBar();
    void CreateStatusBar();
    void CreateClient();
    void EqualizePanes();
    QSize DefaultSize() const;
    void RestoreWindow();
    void SaveWindow() const;
    void SetUpList(QTableView* list, RecordListModel* model);
    /// Remembers `paths` as the latest set of archives read, for the Recent archives menu.
    void RememberRecent(const QStringList& paths);
    void FillRecentMenu();
    void StartReading();
    void OnReadProgress(int index, int count, const QString& path);
    void OnRecordsRead(const ArchiveBatch& batch);
    void OnReadCompleted(const ArchiveReadSummary& summary);
    void RunJob(int jobKind);
    /// Names the servers the job said it got in the status bar (nothing for None).
    void ShowOfficeBackend(OfficeBackendReport used);
    void ReportJobStatus(std::uint32_t status, const jobs::JobRequest& selection);
    /// Removes the rows of the previewed record's archive, found missing, and says so.
    void ForgetMissingArchive();
    void ShowPublished(const QStringList& paths, bool open = true);
    void SetLastResults(const QStringList& paths);
    std::optional<int> SelectedRow(CTitledChildWnd* pane) const;
    void ShowSelectedRecord(bool voltage);
    int Message(const QString& text, const QString& caption, unsigned style);

    app::Desktop* m_desktop;
    QToolBar* m_wndToolBar = nullptr;
    QSplitter* m_wndSplitter = nullptr;
    QSplitter* m_previewSplitter = nullptr;
    CRecordPreview* m_preview = nullptr;
    std::unique_ptr<protocol::ProtocolSettings> m_previewSettings;
    std::optional<bool> m_previewVoltage;
    CTitledChildWnd* m_voltagePane = nullptr;
    CTitledChildWnd* m_harmonicsPane = nullptr;
    QFont m_listFont;
    RecordListModel* m_voltageModel = nullptr;
    RecordListModel* m_harmonicsModel = nullptr;
    std::map<CommandId, QAction*> m_actions;
    QLabel* m_indicators[3] = {nullptr, nullptr, nullptr};
    std::unique_ptr<KeyStateProbe> m_keyProbe;
    QTimer* m_keyTimer = nullptr;
    QString m_outputFolder;
    std::function<JobSet(std::shared_ptr<ooxml::OutputLocation>)> m_jobFactory;
    std::function<std::unique_ptr<SettingsDialog>()> m_settingsFactory;
    bool m_jobRunning = false;
    bool m_savesWindow = true;
    bool m_openWritten = true; // the documents a job wrote are handed to their applications
    bool m_toldOfficeMissing = false; // that the chosen Microsoft Office is not there, this session
    QStringList m_published;
    QStringList m_lastResults;
    FileLinksLabel* m_lastResultsLabel = nullptr;
    QLabel* m_officeLabel = nullptr;
    /// What the last Clear lists took away, for undo.
    archive::RecordCatalogue m_cleared;
    QMenu* m_recentMenu = nullptr;
    bool m_fittedToScreen = false;
    /// The preview's record is read on a thread of its own; the latest request is the one shown.
    QThread* m_previewThread = nullptr;
    class RecordExtraction* m_extraction = nullptr;
    int m_previewRequest = 0;
    QString m_previewTitle;
    QString m_previewPath;
    std::string m_previewArchive; // the path as the catalogue holds it
    /// The thread archives are read on, and the reading in progress there.
    QThread* m_readThread = nullptr;
    QPointer<ArchiveReading> m_reading;
    ArchiveReading::Reader m_archiveReader;
    QStringList m_pendingReads;
    std::vector<ArchiveProblem> m_readProblems;
    std::size_t m_recordsBeforeRead = 0;
    /// What a drop held besides archives, named in the status bar once their reading has ended.
    QString m_droppedNotRead;
    QProgressBar* m_readProgress = nullptr;
    ElidedLabel* m_readingLabel = nullptr;
    CReadProblemsDlg* m_readProblemsDlg = nullptr;
    /// The servers the running job said it got, None until it says. Shared with the
    /// job's thread, which may outlive a wait that gave it up.
    std::shared_ptr<std::atomic<OfficeBackendReport>> m_usedBackend =
        std::make_shared<std::atomic<OfficeBackendReport>>(OfficeBackendReport::None);
};

} // namespace pelmatic::app

#endif
