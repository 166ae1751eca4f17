#include "app/Desktop.h"
#include "app/DesktopJobs.h"
#include "app/DesktopOutput.h"
#include "app/MainFrame.h"
#include "app/Plural.h"
#include "app/ProgressDlg.h"
#include "app/ReadProblemsDlg.h"
#include "app/RecordListModel.h"
#include "app/ReportSettingsDlg.h"
#include "app/StatusBarPanes.h"
#include "app/TitledChildWnd.h"
#include "archive/ArchiveReader.h"
#include "archive/Extraction.h"
#include "archive/Status.h"
#include "archive/SystemTime.h"
#include "jobs/ExportJob.h"
#include "jobs/ProtocolJob.h"
#include "platform/Paths.h"
#include "protocol/ProtocolTemplates.h"
#include "verify/ProtocolVerification.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTableView>
#include <QUrl>
#include <cstdio>
#include <map>

namespace pelmatic::app {

namespace {

using jobs::MB_ICONERROR;
using jobs::MB_ICONEXCLAMATION;
using jobs::MB_ICONINFORMATION;
using jobs::MB_ICONQUESTION;
using jobs::MB_YESNO;

const QString ErrorCaption = QStringLiteral("Ошибка");
const QString WarningCaption = QStringLiteral("Внимание");

bool IsArchiveName(const QString& path)
{
    return path.endsWith(QStringLiteral(".IM2"), Qt::CaseInsensitive);
}

// Archives among dropped items: local files named *.IM2 in any letter case, and those directly in a
// dropped folder (in name order).
// What a drop holds: the archives (those directly in a dropped folder too) and the other files, which
// the window does not read but names.
struct DroppedFiles {
    QStringList archives;
    QStringList others;
};

DroppedFiles Dropped(const QMimeData* data)
{
    DroppedFiles dropped;
    if (!data || !data->hasUrls())
        return dropped;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        const QFileInfo info(path);
        if (info.isDir()) {
            for (const QFileInfo& file : QDir(path).entryInfoList(QDir::Files, QDir::Name))
                if (IsArchiveName(file.fileName()))
                    dropped.archives << file.absoluteFilePath();
        } else if (IsArchiveName(path)) {
            dropped.archives << path;
        } else {
            dropped.others << info.fileName();
        }
    }
    return dropped;
}

// Says which dropped files were not read, and where a workbook of values is taken instead.
QString NotReadText(const QStringList& names)
{
    QStringList quoted;
    for (const QString& name : names)
        quoted << QStringLiteral("«%1»").arg(name);
    return QStringLiteral("Не архив прибора, не прочитано: %1. Книгу Excel со значениями выбирают в окне "
                          "«Протокол…» (Из файла Excel).")
        .arg(quoted.join(QStringLiteral(", ")));
}

// The record's time as a file name can hold it: "2006-06-16 09-00-30".
std::string FileTime(const archive::SystemTime& t)
{
    char text[48];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u-%02u-%02u", unsigned{t.wYear}, unsigned{t.wMonth},
                  unsigned{t.wDay}, unsigned{t.wHour}, unsigned{t.wMinute}, unsigned{t.wSecond});
    return text;
}

// Exported workbooks are named after their record: the sheet's name and the record's time.
std::map<std::string, std::string> RecordStems(const jobs::JobRequest& selection) {
    std::map<std::string, std::string> stems;
    if (selection.JobKind != jobs::JobKindExport)
        return stems;
    if (!selection.Voltage.Path.empty())
        stems[office::VoltageSheetName] =
            std::string(office::VoltageSheetName) + ' ' + FileTime(selection.Voltage.Time);
    if (!selection.Harmonics.Path.empty())
        stems[office::HarmonicsSheetName] =
            std::string(office::HarmonicsSheetName) + ' ' + FileTime(selection.Harmonics.Time);
    return stems;
}

// The desktop a job's messages go through: where a write into the output folder failed, the job's
// message offers to choose another folder.
class FolderFailureDesktop final : public Desktop {
public:
    FolderFailureDesktop(Desktop& desktop, std::shared_ptr<ooxml::OutputLocation> output)
        : m_desktop(desktop), m_output(std::move(output))
    {
    }

    int ShowMessage(QWidget* owner, const QString& text, const QString& caption, unsigned style) override
    {
        if (m_offered || (style & 0x0Fu) != jobs::MB_OK || !WriteFailed(*m_output))
            return m_desktop.ShowMessage(owner, text, caption, style);
        m_offered = true;
        m_anotherFolder = m_desktop.ShowMessageWithButton(
                              owner, text + QStringLiteral("\n\nДокумент можно записать в другую папку."), caption,
                              style, QStringLiteral("Выбрать другую папку…")) == jobs::IDYES;
        return jobs::IDOK;
    }
    OpenFileAnswer GetOpenFileNames(QWidget* owner, const QString& title, const QStringList& filters, bool multiple,
                                    const QString& folder) override
    {
        return m_desktop.GetOpenFileNames(owner, title, filters, multiple, folder);
    }
    int ShowMessageWithButton(QWidget* owner, const QString& text, const QString& caption, unsigned style,
                              const QString& button) override
    {
        return m_desktop.ShowMessageWithButton(owner, text, caption, style, button);
    }
    bool OpenDocument(const QString& path) override { return m_desktop.OpenDocument(path); }
    bool OpenFolder(const QString& folder) override { return m_desktop.OpenFolder(folder); }
    QString GetExistingFolder(QWidget* owner, const QString& title, const QString& folder) override
    {
        return m_desktop.GetExistingFolder(owner, title, folder);
    }

    /// Returns true when the user asked for another folder.
    bool AnotherFolderWanted() const { return m_anotherFolder; }

private:
    Desktop& m_desktop;
    std::shared_ptr<ooxml::OutputLocation> m_output;
    bool m_offered = false;
    bool m_anotherFolder = false;
};

} // namespace

namespace {

const QString ArchiveFolderKey = QStringLiteral("Window/ArchiveFolder");

// Where the archive dialog opens: the folder of the archives chosen last, in this session or an
// earlier one, else Documents; never the working folder, which from a Start-menu entry is the
// program's own.
QString ArchiveFolder()
{
    const QString last =
        QSettings(QString::fromLatin1(SettingsOrganization), QString::fromLatin1(SettingsApplication))
            .value(ArchiveFolderKey)
            .toString();
    if (!last.isEmpty() && QDir(last).exists())
        return last;
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

} // namespace

void CMainFrame::OnGetData()
{
    const app::OpenFileAnswer answer =
        m_desktop->GetOpenFileNames(this, QStringLiteral("Выберите файл с данными"),
                                    {QStringLiteral("Файлы ОМРА-ВТ.03 (*.IM2)")}, true, ArchiveFolder());
    if (answer.files.isEmpty())
        return;
    QSettings(QString::fromLatin1(SettingsOrganization), QString::fromLatin1(SettingsApplication))
        .setValue(ArchiveFolderKey, QFileInfo(answer.files.front()).absolutePath());
    ReadArchives(answer.files);
}

void CMainFrame::ReadArchives(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    m_pendingReads += paths;
    if (!m_reading)
        StartReading();
}

void CMainFrame::SetArchiveReader(ArchiveReading::Reader reader)
{
    m_archiveReader = std::move(reader);
}

void CMainFrame::StartReading()
{
    const QStringList paths = std::exchange(m_pendingReads, {});
    RememberRecent(paths);
    // A reading of its own for every batch of files: its cancel flag is fresh.
    auto* reading = new ArchiveReading(m_archiveReader);
    reading->moveToThread(m_readThread);
    connect(reading, &ArchiveReading::progress, this, &CMainFrame::OnReadProgress);
    connect(reading, &ArchiveReading::recordsRead, this, &CMainFrame::OnRecordsRead);
    connect(reading, &ArchiveReading::completed, this, &CMainFrame::OnReadCompleted);
    m_reading = reading;
    m_readProblems.clear();
    m_recordsBeforeRead = m_catalogue.Voltage().size() + m_catalogue.Harmonics().size();
    m_readProgress->setRange(0, static_cast<int>(paths.size()));
    m_readProgress->setValue(0);
    m_readProgress->setVisible(true);
    m_readingLabel->setVisible(true);
    Action(ID_READ_CANCEL)->setEnabled(true);
    setCursor(Qt::BusyCursor);
    QMetaObject::invokeMethod(reading, [reading, paths] { reading->Read(paths); }, Qt::QueuedConnection);
}

void CMainFrame::CancelReading()
{
    if (m_reading)
        m_reading->Cancel();
}

void CMainFrame::OnReadProgress(int index, int count, const QString& path)
{
    m_readProgress->setValue(index);
    m_readingLabel->SetWholeText(
        QStringLiteral("Чтение архива %1 из %2: %3").arg(index + 1).arg(count).arg(QFileInfo(path).fileName()),
        QDir::toNativeSeparators(path));
}

void CMainFrame::OnRecordsRead(const ArchiveBatch& batch)
{
    m_catalogue.MergeIn(*batch.records);
    m_readProblems.insert(m_readProblems.end(), batch.problems.begin(), batch.problems.end());
}

void CMainFrame::OnReadCompleted(const ArchiveReadSummary& summary)
{
    if (m_reading)
        m_reading->deleteLater();
    m_reading = nullptr;
    m_readProgress->setVisible(false);
    m_readingLabel->setVisible(false);
    Action(ID_READ_CANCEL)->setEnabled(false);
    unsetCursor();
    FillRecordLists();
    const std::size_t records =
        m_catalogue.Voltage().size() + m_catalogue.Harmonics().size() - m_recordsBeforeRead;
    const QString files = CountOf(summary.filesRead, "архив", "архива", "архивов");
    const QString found = CountOf(records, "запись", "записи", "записей");
    QString message =
        summary.cancelled
            ? QStringLiteral("Чтение прервано: прочитано %1 из %2, %3.").arg(files).arg(summary.filesAsked).arg(found)
            : QStringLiteral("Прочитано %1, %2.").arg(files, found);
    if (!m_droppedNotRead.isEmpty())
        message += u' ' + m_droppedNotRead;
    m_droppedNotRead.clear();
    statusBar()->showMessage(message);
    if (!m_readProblems.empty()) {
        if (!m_readProblemsDlg)
            m_readProblemsDlg = new CReadProblemsDlg(this);
        m_readProblemsDlg->Show(m_readProblems, summary.filesRead);
    }
    if (!m_pendingReads.isEmpty())
        StartReading();
    emit readingFinished();
}

void CMainFrame::OnClearLists()
{
    // "Нет" is the default: Enter keeps the lists. What is cleared can still be brought back.
    if (Message(QStringLiteral("Очистить списки записей?"), WarningCaption,
                MB_YESNO | MB_ICONQUESTION | jobs::MB_DEFBUTTON2) != jobs::IDYES)
        return;
    m_cleared = std::move(m_catalogue);
    m_catalogue.Clear();
    FillRecordLists();
    statusBar()->showMessage(QStringLiteral("Списки очищены. Вернуть их: Ctrl+Z."));
}

void CMainFrame::OnUndoClear()
{
    if (m_cleared.Voltage().empty() && m_cleared.Harmonics().empty())
        return;
    // The records read since go after the cleared ones, as if they had been read after them.
    archive::RecordCatalogue cleared = std::move(m_cleared);
    m_cleared.Clear();
    cleared.MergeIn(m_catalogue);
    m_catalogue = std::move(cleared);
    FillRecordLists();
}

void CMainFrame::OnRemoveArchive()
{
    std::optional<archive::RecordRef> record;
    const bool harmonicsFirst = m_harmonicsPane->List()->hasFocus();
    for (bool voltage : {!harmonicsFirst, harmonicsFirst}) {
        if (const std::optional<int> row = SelectedRow(voltage ? m_voltagePane : m_harmonicsPane); row && !record)
            record = (voltage ? m_catalogue.Voltage() : m_catalogue.Harmonics()).at(static_cast<std::size_t>(*row));
    }
    if (!record) {
        Message(QStringLiteral("Выберите запись архива, который нужно убрать из списков."), WarningCaption,
                MB_ICONINFORMATION);
        return;
    }
    const QString path = QDir::toNativeSeparators(QFile::decodeName(QByteArray::fromStdString(record->Path)));
    if (Message(QStringLiteral("Убрать из списков все записи архива\n%1?").arg(path), WarningCaption,
                MB_YESNO | MB_ICONQUESTION | jobs::MB_DEFBUTTON2) != jobs::IDYES)
        return;
    const std::size_t removed = m_catalogue.RemoveArchive(record->Path);
    FillRecordLists();
    statusBar()->showMessage(QStringLiteral("Из списков убраны %1 архива %2.")
                                 .arg(CountOf(removed, "запись", "записи", "записей"), QFileInfo(path).fileName()));
}

void CMainFrame::OnChooseOutputFolder()
{
    const QString folder = m_desktop->GetExistingFolder(this, QStringLiteral("Папка для документов"), m_outputFolder);
    if (folder.isEmpty())
        return;
    SetOutputFolder(folder);
    StoreOutputFolder(folder);
    statusBar()->showMessage(QStringLiteral("Документы будут записываться в папку %1").arg(QDir::toNativeSeparators(folder)));
}

void CMainFrame::OnVerifyProtocol()
{
    const app::OpenFileAnswer answer =
        m_desktop->GetOpenFileNames(this, QStringLiteral("Проверить протокол"),
                                    {QStringLiteral("Протоколы (*.docx)")}, false, m_outputFolder);
    if (answer.files.isEmpty())
        return;
    const QString file = QDir::toNativeSeparators(answer.files.front());
    QString text;
    bool verified = false;
    try {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const verify::VerificationReport report = verify::VerifyProtocol(
            platform::PathFromUtf8(answer.files.front().toStdString()), {}, protocol::DefaultTemplateDir());
        QApplication::restoreOverrideCursor();
        verified = report.Verified();
        text = !report.evidenceFound ? QStringLiteral("Протокол %1:\nнет данных для проверки.").arg(file)
               : verified            ? QStringLiteral("Протокол %1 подтверждён своими данными.").arg(file)
                                     : QStringLiteral("Протокол %1 НЕ подтверждён своими данными.").arg(file);
        text += QStringLiteral("\n");
        for (const verify::VerificationCheck& check : report.checks)
            text += QStringLiteral("\n") + (check.agrees ? QStringLiteral("совпадает: ") : QStringLiteral("НЕ СОВПАДАЕТ: ")) +
                    QString::fromStdString(check.what);
    } catch (const std::exception& error) {
        QApplication::restoreOverrideCursor();
        text = QString::fromStdString(error.what());
    }
    Message(text, QStringLiteral("Проверка протокола"), verified ? jobs::MB_ICONINFORMATION : jobs::MB_ICONEXCLAMATION);
}

void CMainFrame::OnHelp()
{
    Message(QStringLiteral("Клавиши:\n"
                           "Ctrl+O — получить данные (прочитать архивы)\n"
                           "Esc — прервать чтение архивов\n"
                           "Ctrl+E — экспорт выбранных записей\n"
                           "Ctrl+P или Enter на записи — протокол\n"
                           "Delete — убрать архив выбранной записи из списков\n"
                           "Ctrl+Z — вернуть очищенные списки\n"
                           "Ctrl+Q — выход\n\n"
                           "Документы сохраняются в папку\n%1")
                .arg(QDir::toNativeSeparators(m_outputFolder)),
            QStringLiteral("Справка"), MB_ICONINFORMATION);
}

namespace {

const char* const RecentKey = "Recent/Archives";
constexpr int RecentSets = 8;

} // namespace

void CMainFrame::RememberRecent(const QStringList& paths)
{
    QSettings settings(QString::fromLatin1(SettingsOrganization), QString::fromLatin1(SettingsApplication));
    QVariantList sets = settings.value(QString::fromLatin1(RecentKey)).toList();
    sets.removeAll(QVariant(paths));
    sets.prepend(QVariant(paths));
    while (sets.size() > RecentSets)
        sets.removeLast();
    settings.setValue(QString::fromLatin1(RecentKey), sets);
}

void CMainFrame::FillRecentMenu()
{
    m_recentMenu->clear();
    const QVariantList sets = QSettings(QString::fromLatin1(SettingsOrganization), QString::fromLatin1(SettingsApplication))
                                  .value(QString::fromLatin1(RecentKey))
                                  .toList();
    int number = 0;
    for (const QVariant& set : sets) {
        const QStringList paths = set.toStringList();
        if (paths.isEmpty())
            continue;
        QString name = QFileInfo(paths.front()).fileName();
        name.replace(u'&', QStringLiteral("&&"));
        QString text = QStringLiteral("&%1 %2").arg(++number).arg(name);
        if (paths.size() > 1)
            text += QStringLiteral(" и ещё %1").arg(paths.size() - 1);
        QAction* action = m_recentMenu->addAction(text);
        action->setToolTip(QDir::toNativeSeparators(QFileInfo(paths.front()).absolutePath()));
        action->setStatusTip(action->toolTip());
        connect(action, &QAction::triggered, this, [this, paths] { ReadArchives(paths); });
    }
    if (number == 0)
        m_recentMenu->addAction(QStringLiteral("(пусто)"))->setEnabled(false);
}

void CMainFrame::OnExportData()
{
    RunJob(jobs::JobKindExport);
}

void CMainFrame::OnProtocol()
{
    RunJob(jobs::JobKindProtocol);
}

void CMainFrame::RunJob(int jobKind)
{
    // The settings are held (and so stored back when destroyed) until the command is over.
    std::unique_ptr<SettingsDialog> settings =
        m_settingsFactory ? m_settingsFactory() : std::make_unique<CReportSettingsDlg>(m_desktop);
    jobs::JobRequest selection;
    selection.JobKind = jobKind;
    if (const std::optional<int> row = SelectedRow(m_voltagePane))
        selection.Voltage = m_catalogue.Voltage().at(static_cast<std::size_t>(*row));
    if (const std::optional<int> row = SelectedRow(m_harmonicsPane))
        selection.Harmonics = m_catalogue.Harmonics().at(static_cast<std::size_t>(*row));

    if (jobKind == jobs::JobKindExport && selection.Voltage.Path.empty() &&
        selection.Harmonics.Path.empty()) {
        Message(QStringLiteral("Выберите хотя бы одну запись."), WarningCaption, MB_ICONINFORMATION);
        return;
    }
    // Every command's job writes through an output of its own, closed when the command is over: a
    // worker abandoned at the end of its wait can never announce a document later, nor as the next
    // command's. Exported workbooks are named after their record.
    const auto documents = std::make_shared<DocumentSink>();
    const auto names = std::make_shared<DocumentNames>(RecordStems(selection));
    std::shared_ptr<ooxml::OutputLocation> output = MakeDesktopOutput(m_outputFolder, documents, names);
    // A protocol shows its settings before it starts; its document is named after them.
    app::Job job = PrepareJob(selection, m_jobFactory(output), *settings, *m_desktop);
    if (job && jobKind == jobs::JobKindProtocol)
        names->Set("Протокол", ProtocolStem(settings->Settings())); // the Word server's own name
    auto desktop = std::make_unique<FolderFailureDesktop>(*m_desktop, output);
    // The job's caption from the first paint, before the job names itself (or fails before it can).
    const std::string caption = jobKind == jobs::JobKindExport ? office::ExportCaption : protocol::ProtocolCaption;
    auto dialog = std::make_unique<app::CProgressDlg>(desktop.get());
    dialog->SetCaption(caption);
    m_jobRunning = true;
    m_usedBackend->store(OfficeBackendReport::None);
    if (job)
        dialog->StartJob(std::move(job));
    // A document the folder did not take: the same job again, in a folder the user chooses.
    while (desktop->AnotherFolderWanted()) {
        const QString folder = m_desktop->GetExistingFolder(this, QStringLiteral("Папка для документов"), m_outputFolder);
        if (folder.isEmpty())
            break;
        SetOutputFolder(folder);
        StoreOutputFolder(folder);
        output = MakeDesktopOutput(m_outputFolder, documents, names);
        const JobSet jobs = m_jobFactory(output);
        if (jobKind == jobs::JobKindExport)
            job = [run = jobs.exportJob, selection](jobs::JobHost& host) { return run(host, selection); };
        else
            job = [run = jobs.protocolJob, selection, chosen = settings->Settings()](jobs::JobHost& host) {
                return run(host, selection, chosen);
            };
        desktop = std::make_unique<FolderFailureDesktop>(*m_desktop, output);
        dialog = std::make_unique<app::CProgressDlg>(desktop.get());
        dialog->SetCaption(caption);
        dialog->StartJob(std::move(job));
    }
    m_jobRunning = false;
    ShowOfficeBackend(m_usedBackend->load());
    if (jobKind == jobs::JobKindProtocol)
        SetPreviewSettings(settings->Settings());
    // The protocol job reports its own extraction failures.
    if (jobKind == jobs::JobKindExport)
        ReportJobStatus(dialog->m_nExitCode, selection);

    QStringList published = documents->Close();
    published += std::exchange(m_published, {});
    // What a cancelled or abandoned job wrote before it stopped is named, never opened.
    // The last files stay named until a job runs (a protocol whose settings were cancelled runs none).
    if (!published.isEmpty())
        ShowPublished(published, !dialog->WasInterrupted());
    else if (dialog->WasStarted())
        SetLastResults({});
    // A cancelled job says so, and names what it wrote before it stopped.
    if (dialog->WasInterrupted() && (jobKind == jobs::JobKindExport || published.isEmpty())) {
        const QString cancelled = jobKind == jobs::JobKindExport ? QStringLiteral("Экспорт отменён")
                                                                    : QStringLiteral("Протокол отменён");
        statusBar()->showMessage(published.isEmpty() ? cancelled
                                                     : cancelled + QStringLiteral(". ") + statusBar()->currentMessage());
    }
}

void CMainFrame::ShowOfficeBackend(OfficeBackendReport used)
{
    if (used == OfficeBackendReport::None)
        return; // no job ran, or it did not say: the pane keeps what it showed
    const bool system = used == OfficeBackendReport::System;
    m_officeLabel->setText(system ? QStringLiteral("Office: Microsoft Office")
                                  : QStringLiteral("Office: встроенные серверы"));
    m_officeLabel->setToolTip(system ? QStringLiteral("Последнее задание работало в Microsoft Excel и Word "
                                                      "этого компьютера; документы открыты там, не сохранены.")
                                     : QStringLiteral("Последнее задание работало со встроенными серверами "
                                                      "Pelmatic; документы сохранены в папку вывода."));
    // Wide enough for its text whatever the other panes want.
    m_officeLabel->setMinimumWidth(m_officeLabel->sizeHint().width());
    m_officeLabel->setVisible(true);
    // Microsoft Office was chosen but is not there: said once a session, not only in the status bar.
    if (!system && !m_toldOfficeMissing && ChosenOfficeBackend() == office::OfficeBackend::System) {
        m_toldOfficeMissing = true;
        Message(QStringLiteral("Microsoft Office не найден на этом компьютере: задание выполнили встроенные серверы "
                               "Pelmatic, документы сохранены в папку вывода.\n\nТак будет и дальше, пока Office не "
                               "установлен; выбор можно изменить в окне «Создание протокола»."),
                WarningCaption, MB_ICONEXCLAMATION);
    }
}

void CMainFrame::ReportJobStatus(std::uint32_t status, const jobs::JobRequest& selection) {
    if (status == archive::StatusOk || status == app::StatusAbandoned || status == app::StatusStillActive)
        return;
    // The status is the extraction's failure to read an archive of the selection (a protocol reads
    // only the archives among its sources); the message names the archive and the record.
    const archive::ExtractionFailure failure = archive::DescribeSelectionFailure(
        status, selection.Voltage, selection.Harmonics, selection.VoltageSource == jobs::EntrySource::Archive,
        selection.HarmonicsSource == jobs::EntrySource::Archive);
    QString text = QString::fromStdString(failure.Message(status));
    // The record's time as the lists beside the message give it, not in the archive's own form.
    for (const archive::RecordRef* entry : {&selection.Voltage, &selection.Harmonics})
        if (!entry->Path.empty())
            text.replace(QString::fromStdString(archive::FormatTimeFields(entry->Time)), FormatRecordTime(entry->Time));
    Message(text, ErrorCaption, MB_ICONERROR);
}

void CMainFrame::OnDocumentPublished(const QString& path)
{
    if (m_jobRunning)
        m_published << path;
    else
        ShowPublished({path});
}

void CMainFrame::ShowPublished(const QStringList& paths, bool open)
{
    SetLastResults(paths);
    QStringList shown;
    for (const QString& path : paths)
        shown << QDir::toNativeSeparators(path);
    statusBar()->showMessage(shown.size() == 1 ? QStringLiteral("Сохранён файл %1").arg(shown.front())
                                               : QStringLiteral("Сохранены файлы %1").arg(shown.join(QStringLiteral(", "))));
    if (!open || !m_openWritten)
        return;
    QStringList unopened;
    for (const QString& path : paths) {
        if (!m_desktop->OpenDocument(path))
            unopened << path;
    }
    if (!unopened.isEmpty())
        ShowUnopened(unopened); // one box for all the files of a job
}

void CMainFrame::ShowUnopened(const QStringList& paths)
{
    const QString folder = QFileInfo(paths.front()).absolutePath();
    QStringList shown;
    for (const QString& path : paths)
        shown << QDir::toNativeSeparators(path);
    const QString text =
        paths.size() == 1
            ? QStringLiteral("Файл сохранён, но не найдена программа, чтобы его открыть:\n%1\n\nОн лежит в папке\n%2")
            : QStringLiteral("Файлы сохранены, но не найдена программа, чтобы их открыть:\n%1\n\nОни лежат в папке\n%2");
    const int answer = m_desktop->ShowMessageWithButton(this, text.arg(shown.join(u'\n'), QDir::toNativeSeparators(folder)),
                                                        WarningCaption, MB_ICONINFORMATION,
                                                        QStringLiteral("Открыть папку"));
    if (answer == jobs::IDYES)
        m_desktop->OpenFolder(folder);
}

void CMainFrame::SetLastResults(const QStringList& paths)
{
    m_lastResults = paths;
    m_lastResultsLabel->SetFiles(paths);
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event)
{
    const DroppedFiles dropped = Dropped(event->mimeData());
    if (!dropped.archives.isEmpty() || !dropped.others.isEmpty())
        event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event)
{
    const DroppedFiles dropped = Dropped(event->mimeData());
    if (dropped.archives.isEmpty() && dropped.others.isEmpty())
        return;
    event->acceptProposedAction();
    // Files that are no archives are named, after the reading of the archives beside them if any.
    m_droppedNotRead = dropped.others.isEmpty() ? QString() : NotReadText(dropped.others);
    if (dropped.archives.isEmpty()) {
        statusBar()->showMessage(m_droppedNotRead);
        m_droppedNotRead.clear();
        return;
    }
    // Read after the drop has ended, so the source application is not kept waiting.
    QMetaObject::invokeMethod(this, [this, paths = dropped.archives] { ReadArchives(paths); }, Qt::QueuedConnection);
}

} // namespace pelmatic::app
