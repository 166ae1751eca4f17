/*
 * Builds the main window and keeps its two record lists, preview, menus and status bar in step.
 * m_catalogue holds the listed records; after it changes, FillRecordLists() resets both models,
 * the command states and the preview. Selecting a record goes through ShowSelectedRecord() to
 * m_extraction on the preview thread, and the result comes back by signal, where m_previewRequest
 * drops whatever a later selection replaced. The constructor makes the actions first, since menus
 * and toolbar take them from m_actions, and restores the stored window last. Both threads are
 * stopped and waited for in the destructor.
 */
#include "app/MainFrame.h"

#include "app/AboutBox.h"
#include "app/Artwork.h"
#include "app/DesktopJobs.h"
#include "app/DesktopOutput.h"
#include "app/KeyStates.h"
#include "app/RecordListModel.h"
#include "app/RecordExtraction.h"
#include "app/RecordPreview.h"
#include "app/Plural.h"
#include "app/ScreenFit.h"
#include "app/StatusBarPanes.h"
#include "app/ReportSettingsDlg.h"
#include "app/TitledChildWnd.h"
#include "archive/Status.h"
#include "app/Desktop.h"

#include <QAction>
#include <QCloseEvent>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QProgressBar>
#include <QResizeEvent>
#include <QSettings>
#include <QStyle>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

namespace pelmatic::app {

namespace {

// One row per command. CreateActions() makes the actions from these rows, and Action() returns
// null for an id without one, so every id wired up there or put in a menu needs its row here. The
// texts are UTF-8.
struct CommandText {
    CommandId id;
    const char* menu;
    const char* prompt;
    const char* tip;
};

// Menu text, status-bar prompt and tool tip of every command.
const CommandText Commands[] = {
    {ID_FILE_OPEN, "&Получить данные...", "Получить список записей из файла", "Получить данные"},
    {ID_EXPORT_DATA, "&Экспорт данных", "Отправить данные в Excel", "Экспорт в Excel"},
    {ID_PROTOCOL, "Про&токол...", "Создать протокол по существующим данным", "Создать протокол"},
    {ID_FILE_NEW, "О&чистить списки", "Очистить список записей", "Очистить списки"},
    {ID_READ_CANCEL, "Прервать чт&ение", "Прервать чтение архивов; прочитанные записи останутся в списках",
     "Прервать чтение (Esc)"},
    {ID_EDIT_UNDO, "&Вернуть очищенные списки", "Вернуть записи, убранные командой «Очистить списки»",
     "Вернуть списки"},
    {ID_REMOVE_ARCHIVE, "&Убрать архив из списков", "Убрать из списков все записи архива выбранной записи",
     "Убрать архив"},
    {ID_OPEN_FILES, "&Открыть…", "Прочитать записи архивов ОМРА-ВТ.03", "Открыть"},
    {ID_OUTPUT_FOLDER, "&Папка для документов…", "Выбрать папку, в которую записываются книги и протоколы",
     "Папка для документов"},
    {ID_OPEN_WRITTEN, "Открывать &записанные документы",
     "Открывать книги и протоколы в их программах, как только задание их записало", "Открывать записанные документы"},
    {ID_VERIFY_PROTOCOL, "Про&верить протокол…", "Проверить протокол по данным и правилам, которые он несёт",
     "Проверить протокол"},
    {ID_APP_EXIT, "В&ыход", "Завершает работу программы", "Выход"},
    {ID_VIEW_TOOLBAR, "Панель &инструментов", "Скрыть/показать панель инструментов", "Панель инструментов"},
    {ID_VIEW_STATUS_BAR, "&Строка состояния", "Скрыть/показать строку состояния", "Строка состояния"},
    {ID_HELP, "&Справка", "Клавиши программы и где лежит её руководство", "Справка"},
    {ID_APP_ABOUT, "&О программе", "Показывает информацию о программе", "О программе"},
};

// The order must match the caps, num, scroll order in UpdateIndicators(); the texts also serve as
// the labels' object names.
const char* const IndicatorTexts[] = {"CAP", "NUM", "SCRL"};

// The frame's narrowest width.
constexpr int MinimumWidth = 560;

// How often the lock keys are looked at; they may change while another window has the keyboard.
constexpr int KeyPollMs = 250;

// The widest date and time text of a year in the user's locale, so that no record's time is cut.
int WidestRecordTime(const QFontMetrics& metrics)
{
    // Month names differ in width, so each month is measured, with a two-digit day and time (28th,
    // 23:59:59).
    int widest = 0;
    const QLocale locale = QLocale();
    for (int month = 1; month <= 12; ++month) {
        const archive::SystemTime time{2026, static_cast<std::uint16_t>(month), 0, 28, 23, 59, 59, 0};
        widest = qMax(widest, metrics.horizontalAdvance(FormatRecordTime(time, locale)));
    }
    return widest;
}

} // namespace

// A null desktop means SystemDesktop(). The stored output folder and open-written choice are read
// in the initialiser list, before CreateActions() uses m_openWritten for its check mark.
CMainFrame::CMainFrame(app::Desktop* desktop)
    : QMainWindow(nullptr), m_desktop(desktop ? desktop : &app::SystemDesktop()),
      m_outputFolder(StoredOutputFolder()), m_openWritten(StoredOpenWritten())
{
    setObjectName(QStringLiteral("CMainFrame"));
    setWindowTitle(QString::fromUtf8(FrameTitle));
    setWindowIcon(ApplicationIcon());
    setAcceptDrops(true);
    // The default jobs write through the output location they are given; SetJobFactory() and
    // SetJobs() replace this factory. The reporter is made once and passed on at every call.
    m_jobFactory = [report = BackendReporter()](std::shared_ptr<ooxml::OutputLocation> output) {
        return MakeDesktopJobs(std::move(output), ProgramTemplateFolder(), report);
    };

    CreateActions();
    CreateMenus();
    CreateToolBar();
    CreateStatusBar();
    CreateClient();
    SetKeyStateProbe(KeyStateProbe::ForPlatform());
    // Registering lets these types be carried by queued signals between threads.
    qRegisterMetaType<ArchiveBatch>();
    qRegisterMetaType<ArchiveReadSummary>();
    m_readThread = new QThread(this);
    m_readThread->setObjectName(QStringLiteral("archive reading"));
    m_readThread->start();
    qRegisterMetaType<ExtractedRecord>();
    m_previewThread = new QThread(this);
    m_previewThread->setObjectName(QStringLiteral("record preview"));
    // No parent: Qt refuses to move an object with a parent to another thread. The finished signal
    // deletes it as the preview thread ends.
    m_extraction = new RecordExtraction;
    m_extraction->moveToThread(m_previewThread);
    connect(m_previewThread, &QThread::finished, m_extraction, &QObject::deleteLater);
    // With this as context the lambda runs on the window's thread, so it may touch widgets. The
    // outcomes are tried in order: archive gone, other read error, refusal, voltage, harmonics,
    // and last a record no longer in the archive.
    connect(m_extraction, &RecordExtraction::extracted, this, [this](const ExtractedRecord& record) {
        if (record.request != m_previewRequest)
            return; // a later selection's record is on its way
        if (record.status == archive::ErrorFileNotFound || record.status == archive::ErrorPathNotFound)
            ForgetMissingArchive();
        else if (record.status != archive::StatusOk)
            m_preview->ShowMessage(m_previewTitle, QStringLiteral("Не удалось прочитать запись из архива\n%1\n\n%2")
                                                       .arg(m_previewPath, QString::fromStdString(archive::describe(record.status))));
        else if (!record.refused.isEmpty())
            m_preview->ShowMessage(m_previewTitle, QStringLiteral("Протокол по этой записи не строится:\n\n") + record.refused);
        else if (record.voltage)
            m_preview->ShowVoltage(m_previewTitle, std::move(*record.voltage));
        else if (record.harmonics)
            m_preview->ShowHarmonics(m_previewTitle, std::move(*record.harmonics));
        else
            m_preview->ShowMessage(m_previewTitle, QStringLiteral("Записи больше нет в архиве\n%1").arg(m_previewPath));
        emit previewShown();
    });
    m_previewThread->start();
    OnUpdateNeedRecords();
    // Narrower than this, the pane titles and the status bar's panes run together.
    setMinimumWidth(qMin(MinimumWidth, FitSize(QSize(MinimumWidth, 1), AvailableArea(this)).width()));
    const QSize size = FitSize(DefaultSize(), AvailableArea(this));
    resize(size);
    // Two fifths for the lists, three for the preview: a height of 680 gives 272 and 408.
    m_previewSplitter->setSizes({size.height() * 2 / 5, size.height() * 3 / 5});
    // Comes last so that a stored geometry and split override the defaults just set.
    RestoreWindow();
}

// Reads the column widths set by SetUpList(), so CreateClient() must have run. With columns of 200
// and 120, no row header, a frame of 1 and a scroll bar of 16, a pane needs 342 pixels; two of
// them with a handle of 5 make 697, and the floor of 900 wins.
QSize CMainFrame::DefaultSize() const
{
    // Wide enough for both lists' columns whole, beside each other, with their scroll bars.
    int pane = 0;
    for (CTitledChildWnd* p : {m_voltagePane, m_harmonicsPane}) {
        QTableView* list = p->List();
        const int columns = list->columnWidth(0) + list->columnWidth(1);
        const int header = list->verticalHeader()->isVisible() ? list->verticalHeader()->sizeHint().width() : 0;
        pane = qMax(pane, columns + header + 2 * list->frameWidth() +
                              list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list) + 4);
    }
    return {qMax(900, 2 * pane + m_wndSplitter->handleWidth() + 8), 680};
}

// Reads back the keys SaveWindow() writes. With nothing stored, the constructor's size and split
// stay.
void CMainFrame::RestoreWindow()
{
    QSettings settings(QString::fromLatin1(SettingsOrganization), QString::fromLatin1(SettingsApplication));
    settings.beginGroup(QStringLiteral("Window"));
    const QByteArray geometry = settings.value(QStringLiteral("Geometry")).toByteArray();
    if (!geometry.isEmpty())
        restoreGeometry(geometry);
    const QByteArray split = settings.value(QStringLiteral("PreviewSplitter")).toByteArray();
    if (!split.isEmpty())
        m_previewSplitter->restoreState(split);
}

void CMainFrame::SaveWindow() const
{
    // A window that is not to be remembered leaves the stored place as it is.
    if (!m_savesWindow)
        return;
    QSettings settings(QString::fromLatin1(SettingsOrganization), QString::fromLatin1(SettingsApplication));
    settings.beginGroup(QStringLiteral("Window"));
    settings.setValue(QStringLiteral("Geometry"), saveGeometry());
    settings.setValue(QStringLiteral("PreviewSplitter"), m_previewSplitter->saveState());
    settings.endGroup();
    settings.sync();
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    CancelReading();
    SaveWindow();
    QMainWindow::closeEvent(event);
}

CMainFrame::~CMainFrame()
{
    // The reading stops after the file in hand; its records are not wanted any more.
    CancelReading();
    // quit() only asks the event loop to end; wait() blocks until the call in progress returns.
    // Both threads must be over before the members they use go.
    m_readThread->quit();
    m_readThread->wait();
    m_previewThread->quit();
    m_previewThread->wait();
    delete m_reading.data();
}

void CMainFrame::SetJobs(JobSet jobs)
{
    // The set is fixed, so the output location is ignored and each call returns a copy of the same
    // jobs.
    m_jobFactory = [jobs = std::move(jobs)](std::shared_ptr<ooxml::OutputLocation>) { return jobs; };
}

void CMainFrame::SetJobFactory(std::function<JobSet(std::shared_ptr<ooxml::OutputLocation>)> factory)
{
    m_jobFactory = std::move(factory);
}

void CMainFrame::SetSettingsFactory(std::function<std::unique_ptr<SettingsDialog>()> factory)
{
    m_settingsFactory = std::move(factory);
}

// Changes the folder for this window only; the stored choice is left alone.
void CMainFrame::SetOutputFolder(const QString& folder)
{
    m_outputFolder = folder;
}

// Looks up without inserting: an unknown id gives null, not an empty entry in m_actions as
// operator[] would.
QAction* CMainFrame::Action(CommandId id) const
{
    auto it = m_actions.find(id);
    return it == m_actions.end() ? nullptr : it->second;
}

QLabel* CMainFrame::LastResultsLabel() const
{
    return m_lastResultsLabel;
}

// Null outside 0 to 2, and also for a valid index until a probe was first set, as the labels are
// made then.
QLabel* CMainFrame::Indicator(int index) const
{
    return index >= 0 && index < 3 ? m_indicators[index] : nullptr;
}

void CMainFrame::CreateActions()
{
    for (const CommandText& command : Commands) {
        auto* action = new QAction(QString::fromUtf8(command.menu), this);
        action->setData(static_cast<unsigned>(command.id));
        action->setStatusTip(QString::fromUtf8(command.prompt));
        action->setToolTip(QString::fromUtf8(command.tip));
        // Without this, Qt on macOS moves actions into the application menu by guessing from their
        // texts.
        action->setMenuRole(QAction::NoRole);
        m_actions[command.id] = action;
    }
    Action(ID_FILE_NEW)->setIcon(ToolbarIcon(ToolbarImage::BlankSheet));
    Action(ID_FILE_OPEN)->setIcon(ToolbarIcon(ToolbarImage::OpenFolder));
    Action(ID_EXPORT_DATA)->setIcon(ToolbarIcon(ToolbarImage::SpreadsheetMark));
    Action(ID_PROTOCOL)->setIcon(ToolbarIcon(ToolbarImage::DocumentMark));
    Action(ID_VIEW_TOOLBAR)->setCheckable(true);
    Action(ID_VIEW_STATUS_BAR)->setCheckable(true);
    // Set before toggled is connected below; otherwise the handler would use m_wndToolBar before
    // CreateToolBar() has made it.
    Action(ID_VIEW_TOOLBAR)->setChecked(true);
    Action(ID_VIEW_STATUS_BAR)->setChecked(true);
    Action(ID_OPEN_WRITTEN)->setCheckable(true);
    // Also before its connection, so that showing the stored choice does not store it again.
    Action(ID_OPEN_WRITTEN)->setChecked(m_openWritten);
    connect(Action(ID_OPEN_WRITTEN), &QAction::toggled, this, [this](bool on) {
        m_openWritten = on;
        StoreOpenWritten(on);
    });

    connect(Action(ID_FILE_OPEN), &QAction::triggered, this, &CMainFrame::OnGetData);
    connect(Action(ID_EXPORT_DATA), &QAction::triggered, this, &CMainFrame::OnExportData);
    connect(Action(ID_PROTOCOL), &QAction::triggered, this, &CMainFrame::OnProtocol);
    connect(Action(ID_FILE_NEW), &QAction::triggered, this, &CMainFrame::OnClearLists);
    Action(ID_READ_CANCEL)->setShortcut(QKeySequence(Qt::Key_Escape));
    // Off at the start, since no reading runs yet; the Esc key of a disabled action does not fire.
    Action(ID_READ_CANCEL)->setEnabled(false);
    addAction(Action(ID_READ_CANCEL));
    connect(Action(ID_READ_CANCEL), &QAction::triggered, this, &CMainFrame::CancelReading);
    connect(Action(ID_APP_EXIT), &QAction::triggered, this, &QWidget::close);
    // Both opening commands run OnGetData(), but only ID_FILE_OPEN gets the key: one key on two
    // actions is ambiguous to Qt, which then triggers neither.
    connect(Action(ID_OPEN_FILES), &QAction::triggered, this, &CMainFrame::OnGetData);
    connect(Action(ID_EDIT_UNDO), &QAction::triggered, this, &CMainFrame::OnUndoClear);
    connect(Action(ID_REMOVE_ARCHIVE), &QAction::triggered, this, &CMainFrame::OnRemoveArchive);
    connect(Action(ID_HELP), &QAction::triggered, this, &CMainFrame::OnHelp);
    connect(Action(ID_OUTPUT_FOLDER), &QAction::triggered, this, &CMainFrame::OnChooseOutputFolder);
    connect(Action(ID_VERIFY_PROTOCOL), &QAction::triggered, this, &CMainFrame::OnVerifyProtocol);
    // The standard keys; Получить данные is the program's Open.
    Action(ID_FILE_OPEN)->setShortcut(QKeySequence::Open);
    Action(ID_EXPORT_DATA)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    Action(ID_PROTOCOL)->setShortcut(QKeySequence::Print);
    Action(ID_APP_EXIT)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    Action(ID_EDIT_UNDO)->setShortcut(QKeySequence::Undo);
    Action(ID_REMOVE_ARCHIVE)->setShortcut(QKeySequence::Delete);
    Action(ID_HELP)->setShortcut(QKeySequence::HelpContents);
    for (CommandId id : {ID_FILE_OPEN, ID_EXPORT_DATA, ID_PROTOCOL, ID_APP_EXIT, ID_EDIT_UNDO, ID_REMOVE_ARCHIVE, ID_HELP})
        addAction(Action(id)); // the keys work with the menus closed and the toolbar hidden
    connect(Action(ID_APP_ABOUT), &QAction::triggered, this, [this] { ShowAboutBox(this); });
    connect(Action(ID_VIEW_TOOLBAR), &QAction::toggled, this, [this](bool on) { m_wndToolBar->setVisible(on); });
    connect(Action(ID_VIEW_STATUS_BAR), &QAction::toggled, this, [this](bool on) { statusBar()->setVisible(on); });
}

void CMainFrame::CreateMenus()
{
    QMenuBar* bar = menuBar();
    QMenu* file = bar->addMenu(QStringLiteral("&Файл"));
    file->addAction(Action(ID_OPEN_FILES));
    m_recentMenu = file->addMenu(QStringLiteral("&Недавние архивы"));
    m_recentMenu->setObjectName(QStringLiteral("recentArchives"));
    // Filled each time it opens, so the list is current without anyone updating it.
    connect(m_recentMenu, &QMenu::aboutToShow, this, &CMainFrame::FillRecentMenu);
    file->addSeparator();
    file->addAction(Action(ID_OUTPUT_FOLDER));
    file->addAction(Action(ID_OPEN_WRITTEN));
    file->addAction(Action(ID_VERIFY_PROTOCOL));
    file->addSeparator();
    file->addAction(Action(ID_APP_EXIT));
    QMenu* work = bar->addMenu(QStringLiteral("&Работа"));
    work->addAction(Action(ID_FILE_OPEN));
    work->addAction(Action(ID_EXPORT_DATA));
    work->addAction(Action(ID_PROTOCOL));
    work->addAction(Action(ID_READ_CANCEL));
    work->addSeparator();
    work->addAction(Action(ID_REMOVE_ARCHIVE));
    work->addAction(Action(ID_FILE_NEW));
    work->addAction(Action(ID_EDIT_UNDO));
    QMenu* view = bar->addMenu(QStringLiteral("&Вид"));
    view->addAction(Action(ID_VIEW_TOOLBAR));
    view->addAction(Action(ID_VIEW_STATUS_BAR));
    QMenu* help = bar->addMenu(QStringLiteral("&?"));
    help->addAction(Action(ID_HELP));
    help->addAction(Action(ID_APP_ABOUT));
    for (QMenu* menu : {file, work, view, help}) {
        menu->setToolTipsVisible(false);
        connect(menu, &QMenu::aboutToShow, this, &CMainFrame::OnUpdateNeedRecords);
    }
}

void CMainFrame::CreateToolBar()
{
    m_wndToolBar = new QToolBar(QStringLiteral("Панель инструментов"), this);
    m_wndToolBar->setObjectName(QStringLiteral("toolbar"));
    m_wndToolBar->setIconSize(QSize(ToolbarImageWidth, ToolbarImageHeight));
    m_wndToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_wndToolBar->setMovable(true);
    m_wndToolBar->setFloatable(false);
    m_wndToolBar->setAllowedAreas(Qt::TopToolBarArea);
    // The main window's own context menu would let a toolbar be hidden without unchecking
    // ID_VIEW_TOOLBAR, so it is barred here and for the frame below.
    m_wndToolBar->setContextMenuPolicy(Qt::PreventContextMenu);
    m_wndToolBar->addAction(Action(ID_FILE_NEW));
    m_wndToolBar->addAction(Action(ID_FILE_OPEN));
    m_wndToolBar->addSeparator();
    m_wndToolBar->addAction(Action(ID_EXPORT_DATA));
    m_wndToolBar->addAction(Action(ID_PROTOCOL));
    addToolBar(Qt::TopToolBarArea, m_wndToolBar);
    setContextMenuPolicy(Qt::NoContextMenu);
}

void CMainFrame::CreateStatusBar()
{
    auto* bar = new ElidingStatusBar(this);
    setStatusBar(bar);
    bar->setObjectName(QStringLiteral("statusbar"));
    // The message pane falls back to the idle text whenever a prompt ends.
    connect(bar, &QStatusBar::messageChanged, this, [bar](const QString& text) {
        // The message ended. showMessage() raises this signal again with the idle text, and a
        // non-empty text stops the loop here.
        if (text.isEmpty())
            bar->showMessage(QString::fromUtf8(IdleText));
    });
    bar->showMessage(QString::fromUtf8(IdleText));
    // The files of the last job stay named here until the next job, whatever the message pane shows.
    m_lastResultsLabel = new FileLinksLabel(this);
    m_lastResultsLabel->setObjectName(QStringLiteral("lastResults"));
    connect(m_lastResultsLabel, &QLabel::linkActivated, this, [this](const QString& link) {
        // The link is a file URL; toLocalFile() undoes its escaping, so a space written as %20
        // becomes a space again.
        const QString path = QUrl(link).toLocalFile();
        if (!m_desktop->OpenDocument(path))
            ShowUnopened({path});
    });
    bar->addPermanentWidget(m_lastResultsLabel);
    // The reading of archives: the file in hand and how far it is.
    m_readingLabel = new ElidedLabel(this);
    m_readingLabel->setObjectName(QStringLiteral("reading"));
    m_readingLabel->setVisible(false);
    bar->addPermanentWidget(m_readingLabel);
    m_readProgress = new QProgressBar(this);
    m_readProgress->setObjectName(QStringLiteral("readProgress"));
    // %v is the value and %m the maximum: a value of 3 with a maximum of 12 reads "3 из 12".
    m_readProgress->setFormat(QStringLiteral("%v из %m"));
    m_readProgress->setMaximumWidth(160);
    m_readProgress->setAccessibleName(QStringLiteral("Чтение архивов"));
    m_readProgress->setVisible(false);
    bar->addPermanentWidget(m_readProgress);
    m_officeLabel = new QLabel(this);
    m_officeLabel->setObjectName(QStringLiteral("officeBackend"));
    m_officeLabel->setVisible(false);
    bar->addPermanentWidget(m_officeLabel);
}

std::function<void(office::OfficeBackend)> CMainFrame::BackendReporter() const
{
    // Captures m_usedBackend and not the frame, so the jobs can report without reaching into the
    // window. Whatever is not System is stored as BuiltIn.
    return [used = m_usedBackend](office::OfficeBackend backend) {
        used->store(backend == office::OfficeBackend::System ? OfficeBackendReport::System : OfficeBackendReport::BuiltIn);
    };
}

// May be called again with another probe or null. The labels and the timer are made once, at the
// first probe that is not null; without a probe the labels are hidden and the polling stops.
void CMainFrame::SetKeyStateProbe(std::unique_ptr<KeyStateProbe> probe)
{
    m_keyProbe = std::move(probe);
    if (m_keyProbe && !m_indicators[0]) {
        for (int i = 0; i < 3; ++i) {
            m_indicators[i] = new QLabel(this);
            m_indicators[i]->setObjectName(QString::fromLatin1(IndicatorTexts[i]));
            m_indicators[i]->setAlignment(Qt::AlignCenter);
            m_indicators[i]->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
            // Wide enough for the text even while the label is empty, so the bar does not shift
            // when a key is switched.
            m_indicators[i]->setMinimumWidth(m_indicators[i]->fontMetrics().horizontalAdvance(
                                                 QString::fromLatin1(IndicatorTexts[i])) +
                                             10);
            statusBar()->addPermanentWidget(m_indicators[i]);
        }
        m_keyTimer = new QTimer(this);
        m_keyTimer->setInterval(KeyPollMs);
        connect(m_keyTimer, &QTimer::timeout, this, &CMainFrame::UpdateIndicators);
        m_keyTimer->start();
    }
    for (QLabel* indicator : m_indicators) {
        if (indicator)
            indicator->setVisible(m_keyProbe != nullptr);
    }
    if (m_keyTimer && !m_keyProbe)
        m_keyTimer->stop();
    else if (m_keyTimer)
        m_keyTimer->start();
    // Shows the new probe's states at once instead of after the first 250 ms.
    UpdateIndicators();
}

void CMainFrame::UpdateIndicators()
{
    if (!m_keyProbe || !m_indicators[0])
        return;
    const std::optional<LockKeys> keys = m_keyProbe->Read();
    // When the states cannot be read, the texts shown last stay.
    if (!keys)
        return;
    const bool on[3] = {keys->caps, keys->num, keys->scroll};
    for (int i = 0; i < 3; ++i)
        m_indicators[i]->setText(on[i] ? QString::fromLatin1(IndicatorTexts[i]) : QString());
}

void CMainFrame::CreateClient()
{
    // The record lists above, the preview of the selected record below.
    m_previewSplitter = new QSplitter(Qt::Vertical, this);
    m_previewSplitter->setObjectName(QStringLiteral("previewSplitter"));
    m_previewSplitter->setChildrenCollapsible(false);
    m_wndSplitter = new QSplitter(Qt::Horizontal, m_previewSplitter);
    m_wndSplitter->setObjectName(QStringLiteral("splitter"));
    m_wndSplitter->setChildrenCollapsible(false);
    m_voltagePane = new CTitledChildWnd(QStringLiteral("Колебания напряжения"), m_wndSplitter);
    m_voltagePane->setObjectName(QStringLiteral("voltagePane"));
    m_harmonicsPane = new CTitledChildWnd(QStringLiteral("Гармоники тока"), m_wndSplitter);
    m_harmonicsPane->setObjectName(QStringLiteral("harmonicsPane"));
    m_wndSplitter->addWidget(m_voltagePane);
    m_wndSplitter->addWidget(m_harmonicsPane);
    for (int i = 0; i < 2; ++i)
        m_wndSplitter->setStretchFactor(i, 1);
    m_preview = new CRecordPreview(m_previewSplitter);
    m_wndSplitter->setMinimumHeight(120);
    m_previewSplitter->addWidget(m_wndSplitter);
    m_previewSplitter->addWidget(m_preview);
    m_previewSplitter->setStretchFactor(0, 1);
    m_previewSplitter->setStretchFactor(1, 1);
    setCentralWidget(m_previewSplitter);
    setFocusProxy(m_voltagePane);
    m_preview->ShowNothing();

    m_listFont = m_voltagePane->List()->font();
    m_listFont.setPixelSize(12);
    // The models are given the catalogue's lists once; FillRecordLists() announces later changes
    // through Reset().
    m_voltageModel = new RecordListModel(m_catalogue.Voltage(), this);
    m_harmonicsModel = new RecordListModel(m_catalogue.Harmonics(), this);
    // setModel() gives the view a new selection model, so the selectionChanged connections below
    // must come after this.
    SetUpList(m_voltagePane->List(), m_voltageModel);
    SetUpList(m_harmonicsPane->List(), m_harmonicsModel);
    // The preview follows the selection; the lists themselves behave as before.
    connect(m_voltagePane->List()->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { ShowSelectedRecord(true); });
    connect(m_harmonicsPane->List()->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { ShowSelectedRecord(false); });
    // Enter (or a double click) on a record starts the protocol for it.
    for (CTitledChildWnd* pane : {m_voltagePane, m_harmonicsPane})
        connect(pane->List(), &QAbstractItemView::activated, this, &CMainFrame::OnProtocol);
    m_voltagePane->List()->setAccessibleName(QStringLiteral("Записи колебаний напряжения"));
    m_harmonicsPane->List()->setAccessibleName(QStringLiteral("Записи гармоник тока"));
}

void CMainFrame::SetUpList(QTableView* list, RecordListModel* model)
{
    list->setFont(m_listFont);
    list->setModel(model);
    // At least 200 pixels, more for a wide locale: a widest text of 230 gives 242, one of 150
    // gives 200.
    list->setColumnWidth(0, qMax(200, WidestRecordTime(QFontMetrics(m_listFont)) + 12));
    list->setColumnWidth(1, 120);
    QHeaderView* rows = list->verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    // The style's own minimum could otherwise keep rows taller than the font needs; with a font
    // height of 15 they are 20 pixels.
    rows->setMinimumSectionSize(1);
    rows->setDefaultSectionSize(QFontMetrics(m_listFont).height() + 5);
}

void CMainFrame::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    if (event->size().width() <= 5)
        return;
    // The frame lays out its bars and the splitter first, so the splitter has its new width here.
    if (QLayout* frameLayout = layout())
        frameLayout->activate();
    EqualizePanes();
}

void CMainFrame::EqualizePanes()
{
    // Both panes equal again after every resize; with an odd width the left one is a pixel narrower.
    const int gaps = m_wndSplitter->handleWidth();
    // With a width of 906 and a handle of 5, 901 pixels remain: 450 left and 451 right. The floor
    // of 20 matters only in a sliver: 30 remaining give 20 and 10.
    const int available = m_wndSplitter->width() - gaps;
    if (available <= 0)
        return;
    const int left = qMax(20, available / 2);
    m_wndSplitter->setSizes({left, qMax(0, available - left)});
}

bool CMainFrame::event(QEvent* event)
{
    // The frame itself takes the focus when it is activated and hands it to the left list, whichever
    // list had it before.
    if (event->type() == QEvent::WindowActivate)
        m_voltagePane->setFocus(Qt::ActiveWindowFocusReason);
    return QMainWindow::event(event);
}

// The fitting is done at the first show only, as m_fittedToScreen stays set; later shows leave the
// user's placement alone.
void CMainFrame::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // A size or place restored from another screen, or at another scale, is brought inside this one.
    if (!std::exchange(m_fittedToScreen, true))
        FitToScreen(this);
    EqualizePanes();
}

// FillRecordLists() calls this too, not only the opening of a menu: shortcuts and toolbar buttons
// need the right state with the menus closed.
void CMainFrame::OnUpdateNeedRecords()
{
    const bool any = !m_catalogue.Voltage().empty() || !m_catalogue.Harmonics().empty();
    Action(ID_FILE_NEW)->setEnabled(any);
    Action(ID_EXPORT_DATA)->setEnabled(any);
    Action(ID_REMOVE_ARCHIVE)->setEnabled(any);
    // Undo depends on m_cleared and not on the lists shown, so it can be on while both of them are
    // empty.
    Action(ID_EDIT_UNDO)->setEnabled(!m_cleared.Voltage().empty() || !m_cleared.Harmonics().empty());
}

void CMainFrame::ForgetMissingArchive()
{
    // An archive moved or deleted while listed: its rows can show nothing more, so they go.
    const QString title = m_previewTitle;
    const QString path = m_previewPath;
    // Matched by the path as the catalogue spells it, not by m_previewPath, which was converted
    // for display.
    const std::size_t removed = m_catalogue.RemoveArchive(m_previewArchive);
    FillRecordLists();
    const QString removedText = CountOf(removed, "запись", "записи", "записей");
    // Must follow FillRecordLists(), which ends by emptying the preview.
    m_preview->ShowMessage(title, QStringLiteral("Архива больше нет на месте:\n%1\n\nЕго записи убраны из списков: %2.")
                                      .arg(path, removedText));
    statusBar()->showMessage(QStringLiteral("Архив %1 не найден; его записи убраны из списков: %2.")
                                 .arg(QFileInfo(path).fileName(), removedText));
}

// To be called after m_catalogue changes and before the lists are used again, as the models' rows
// would no longer match the records.
void CMainFrame::FillRecordLists()
{
    ++m_previewRequest; // a record on its way is no longer wanted
    m_voltageModel->Reset();
    m_harmonicsModel->Reset();
    OnUpdateNeedRecords();
    m_preview->ShowNothing();
}

// The stored settings are read at the first preview and kept for later ones; SetPreviewSettings()
// replaces the copy.
const protocol::ProtocolSettings& CMainFrame::PreviewSettings()
{
    if (!m_previewSettings) {
        // The stored settings, read as the settings dialog reads them.
        const CReportSettingsDlg stored(m_desktop);
        m_previewSettings = std::make_unique<protocol::ProtocolSettings>(stored.Settings());
    }
    return *m_previewSettings;
}

void CMainFrame::SetPreviewSettings(const protocol::ProtocolSettings& settings)
{
    m_previewSettings = std::make_unique<protocol::ProtocolSettings>(settings);
    // Shows the current record again, evaluated with the new settings; with no record previewed
    // there is nothing to redo.
    if (m_previewVoltage)
        ShowSelectedRecord(*m_previewVoltage);
}

// Called when either list's selection changes; voltage says which list. Both lists can hold a
// selection at once, and the one changed last is previewed, with m_previewVoltage remembering
// which (empty for none).
void CMainFrame::ShowSelectedRecord(bool voltage)
{
    CTitledChildWnd* pane = voltage ? m_voltagePane : m_harmonicsPane;
    std::optional<int> row = SelectedRow(pane);
    if (!row) {
        // The list lost its selection: the other list's record, if one is selected, else nothing.
        if (m_previewVoltage == voltage) {
            // Cleared before the recursion, which goes one level deep: the other list has a
            // selected row and so takes the path below. With records selected in both lists and
            // the previewed voltage one dropped, the harmonics record is shown.
            m_previewVoltage.reset();
            if (SelectedRow(voltage ? m_harmonicsPane : m_voltagePane)) {
                ShowSelectedRecord(!voltage);
            } else {
                ++m_previewRequest;
                m_preview->ShowNothing();
            }
        }
        return;
    }
    m_previewVoltage = voltage;
    const archive::RecordList& records = voltage ? m_catalogue.Voltage() : m_catalogue.Harmonics();
    // The row number is the index in the catalogue's list. The record is copied, since the list
    // may change before the other thread gets to it.
    const archive::RecordRef record = records.at(static_cast<std::size_t>(*row));
    // Kept in two forms: the raw path for ForgetMissingArchive(), the native one for messages and
    // the tool tip.
    m_previewArchive = record.Path;
    m_previewPath = QDir::toNativeSeparators(QFile::decodeName(QByteArray::fromStdString(record.Path)));
    m_preview->setToolTip(m_previewPath); // the title names the archive's file only
    m_previewTitle = QStringLiteral("%1: %2, %3")
                         .arg(voltage ? m_voltagePane->Title() : m_harmonicsPane->Title(),
                              FormatRecordTime(record.Time), ArchiveFileName(record.Path));
    // The archive is read and the record evaluated off this thread; until then the preview says so.
    m_preview->ShowMessage(m_previewTitle, QStringLiteral("Чтение записи…"));
    // The handler accepts only the latest number: if 8 is asked for while 7 is being read, the
    // result of 7 is dropped on arrival.
    const int request = ++m_previewRequest;
    // Called directly and not queued, so the new number gets there ahead of Extract() calls still
    // waiting in the thread's queue.
    m_extraction->Supersede(request);
    // Runs on the preview thread, where m_extraction lives. The captures are copies, and
    // PreviewSettings() is evaluated here on the window's thread, so the call does not touch the
    // frame's own settings.
    QMetaObject::invokeMethod(m_extraction, [extraction = m_extraction, request, record, voltage,
                                             settings = PreviewSettings()] {
        extraction->Extract(request, record, voltage, settings);
    }, Qt::QueuedConnection);
}

int CMainFrame::Message(const QString& text, const QString& caption, unsigned style)
{
    return m_desktop->ShowMessage(this, text, caption, style);
}

// Empty when the list has no model or no selection; with several rows selected, the first one
// returned counts.
std::optional<int> CMainFrame::SelectedRow(CTitledChildWnd* pane) const
{
    const QItemSelectionModel* selection = pane->List()->selectionModel();
    if (!selection)
        return std::nullopt;
    const QModelIndexList rows = selection->selectedRows();
    if (rows.isEmpty())
        return std::nullopt;
    return rows.front().row();
}

} // namespace pelmatic::app
