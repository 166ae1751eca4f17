#include "app/MainFrame.h"

#include "app/DesktopOutput.h"
#include "app/ReportSettingsDlg.h"
#include "app/TitledChildWnd.h"
#include "archive/ArchiveReader.h"
#include "archive/Status.h"
#include "app/Desktop.h"
#include "app/ProgressDlg.h"
#include "office/ExportJob.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QStatusBar>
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

// Archives among dropped items: local files named *.IM2 in any letter case.
QStringList DroppedArchives(const QMimeData* data)
{
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        if (IsArchiveName(path) && !QFileInfo(path).isDir())
            paths << path;
    }
    return paths;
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
std::map<std::string, std::string> RecordStems(const archive::RecordSelection& selection)
{
    std::map<std::string, std::string> stems;
    if (selection.JobKind != archive::JobKindExport)
        return stems;
    if (!selection.Voltage.Path.empty())
        stems[office::VoltageSheetName] =
            std::string(office::VoltageSheetName) + ' ' + FileTime(selection.Voltage.Time);
    if (!selection.Harmonics.Path.empty())
        stems[office::HarmonicsSheetName] =
            std::string(office::HarmonicsSheetName) + ' ' + FileTime(selection.Harmonics.Time);
    return stems;
}

std::string Encode(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

} // namespace

void CMainFrame::OnGetData()
{
    const app::OpenFileAnswer answer = m_desktop->GetOpenFileNames(
        this, QStringLiteral("Выберите файл с данными"), {QStringLiteral("Файлы ОМРА-ВТ.03 (*.IM2)")}, true);
    if (answer.files.isEmpty())
        return;
    ReadArchives(answer.files);
}

void CMainFrame::ReadArchives(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    // All files are read first; then the lists are sorted and refilled once, however many there are.
    for (const QString& path : paths)
        ReadArchive(path);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_catalogue.Sort();
    FillRecordLists();
    QApplication::restoreOverrideCursor();
}

void CMainFrame::ReadArchive(const QString& path)
{
    m_archivePath = Encode(path);
    const auto records = [this] {
        return m_catalogue.m_voltageRecords.size() + m_catalogue.m_harmonicsRecords.size();
    };
    const std::size_t before = records();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const archive::Status status = m_catalogue.AppendFile(m_archivePath);
    QApplication::restoreOverrideCursor();
    const std::size_t found = records() - before;
    const QString shown = QDir::toNativeSeparators(path);
    // Every message names the file: several archives may be read at once.
    if (archive::isArchiveCode(status)) {
        QString text = QStringLiteral("%1\n%2").arg(QString::fromStdString(archive::describe(status)), shown);
        if (found > 0)
            text += QStringLiteral("\n\nЗаписи, прочитанные до повреждения (%1), показаны в списках.").arg(found);
        Message(text, ErrorCaption, MB_ICONERROR);
    } else if (status != archive::StatusOk) {
        ReportUnreadable(path, status);
    } else if (found == 0) {
        Message(QStringLiteral("В архиве нет записей.\n%1").arg(shown), WarningCaption, MB_ICONINFORMATION);
    }
}

void CMainFrame::ReportUnreadable(const QString& path, std::uint32_t status)
{
    Message(QStringLiteral("Не удалось прочитать архив\n%1\n\n%2")
                .arg(QDir::toNativeSeparators(path), QString::fromStdString(archive::describe(status))),
            ErrorCaption, MB_ICONERROR);
}

void CMainFrame::OnClearLists()
{
    if (Message(QStringLiteral("Очистить списки записей?"), WarningCaption, MB_YESNO | MB_ICONQUESTION) !=
        jobs::IDYES)
        return;
    m_catalogue.Clear();
    FillRecordLists();
}

void CMainFrame::OnExportData()
{
    RunJob(archive::JobKindExport);
}

void CMainFrame::OnProtocol()
{
    RunJob(archive::JobKindProtocol);
}

void CMainFrame::RunJob(int jobKind)
{
    // The settings are held (and so stored back when destroyed) until the command is over.
    std::unique_ptr<SettingsDialog> settings =
        m_settingsFactory ? m_settingsFactory() : std::make_unique<CReportSettingsDlg>(m_desktop);
    archive::RecordSelection selection;
    selection.JobKind = jobKind;
    if (const std::optional<int> row = SelectedRow(m_voltagePane))
        selection.Voltage = m_catalogue.m_voltageRecords.at(static_cast<std::size_t>(*row));
    if (const std::optional<int> row = SelectedRow(m_harmonicsPane))
        selection.Harmonics = m_catalogue.m_harmonicsRecords.at(static_cast<std::size_t>(*row));

    if (jobKind == archive::JobKindExport && selection.Voltage.Path.empty() && selection.Harmonics.Path.empty()) {
        Message(QStringLiteral("Выберите хотя бы одну запись."), WarningCaption, MB_ICONINFORMATION);
        return;
    }
    // Every command's job writes through an output of its own, closed when the command is over: a
    // worker abandoned at the end of its wait can never announce a document later, nor as the next
    // command's. Exported workbooks are named after their record.
    const auto documents = std::make_shared<DocumentSink>();
    const JobSet jobs = m_jobFactory(MakeDesktopOutput(m_outputFolder, documents, RecordStems(selection)));
    // A protocol shows its settings before it starts.
    app::Job job = PrepareJob(selection, jobs, *settings, *m_desktop);
    app::CProgressDlg dialog(m_desktop);
    m_jobRunning = true;
    m_usedBackend->store(0);
    if (job)
        dialog.StartJob(std::move(job));
    m_jobRunning = false;
    ShowOfficeBackend(m_usedBackend->load());
    if (jobKind == archive::JobKindProtocol)
        SetPreviewSettings(settings->Settings());
    // The protocol job reports its own extraction failures.
    if (jobKind == archive::JobKindExport)
        ReportJobStatus(dialog.m_nExitCode, selection);

    QStringList published = documents->Close();
    published += std::exchange(m_published, {});
    // What a cancelled or abandoned job wrote before it stopped is named, never opened.
    // The last files stay named until a job runs (a protocol whose settings were cancelled runs none).
    if (!published.isEmpty())
        ShowPublished(published, !dialog.WasInterrupted());
    else if (dialog.WasStarted())
        SetLastResults({});
}

void CMainFrame::ShowOfficeBackend(int used)
{
    if (used == 0)
        return; // no job ran, or it did not say: the pane keeps what it showed
    const bool system = used - 1 == static_cast<int>(office::OfficeBackend::System);
    m_officeLabel->setText(system ? QStringLiteral("Office: Microsoft Office")
                                  : QStringLiteral("Office: встроенные серверы"));
    m_officeLabel->setToolTip(system ? QStringLiteral("Последнее задание работало в Microsoft Excel и Word "
                                                      "этого компьютера; документы открыты там, не сохранены.")
                                     : QStringLiteral("Последнее задание работало со встроенными серверами "
                                                      "Pelmatic; документы сохранены в папку вывода."));
    m_officeLabel->setVisible(true);
}

void CMainFrame::ReportJobStatus(std::uint32_t status, const archive::RecordSelection& selection)
{
    if (status == archive::StatusOk || status == app::StatusAbandoned || status == app::StatusStillActive ||
        status == 0xFFFFFFFEu)
        return;
    // The status is the extraction's failure to read an archive of the selection (a protocol reads
    // only the archives among its sources); the message names the archive and the record.
    const archive::ExtractionFailure failure = archive::DescribeSelectionFailure(
        status, selection, selection.VoltageSource == archive::EntrySource::Archive,
        selection.HarmonicsSource == archive::EntrySource::Archive);
    Message(QString::fromStdString(failure.Message(status)), ErrorCaption, MB_ICONERROR);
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
    if (!open)
        return;
    for (const QString& path : paths) {
        if (!m_desktop->OpenDocument(path))
            ShowUnopened(path);
    }
}

void CMainFrame::ShowUnopened(const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    const int answer = m_desktop->ShowMessageWithButton(
        this,
        QStringLiteral("Файл сохранён, но не найдена программа, чтобы его открыть:\n%1\n\nОн лежит в папке\n%2")
            .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(folder)),
        WarningCaption, MB_ICONINFORMATION, QStringLiteral("Открыть папку"));
    if (answer == jobs::IDYES)
        m_desktop->OpenFolder(folder);
}

void CMainFrame::SetLastResults(const QStringList& paths)
{
    m_lastResults = paths;
    QStringList links;
    for (const QString& path : paths)
        links << QStringLiteral("<a href=\"%1\">%2</a>")
                     .arg(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded).toHtmlEscaped(),
                          QFileInfo(path).fileName().toHtmlEscaped());
    m_lastResultsLabel->setText(links.isEmpty() ? QString()
                                                : (links.size() == 1 ? QStringLiteral("Последний файл: ")
                                                                     : QStringLiteral("Последние файлы: ")) +
                                                      links.join(QStringLiteral(", ")));
    QStringList tips;
    for (const QString& path : paths)
        tips << QDir::toNativeSeparators(path);
    m_lastResultsLabel->setToolTip(tips.join(u'\n'));
    m_lastResultsLabel->setVisible(!paths.isEmpty());
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event)
{
    if (!DroppedArchives(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event)
{
    const QStringList paths = DroppedArchives(event->mimeData());
    if (paths.isEmpty())
        return;
    event->acceptProposedAction();
    // Read after the drop has ended, so the source application is not kept waiting.
    QMetaObject::invokeMethod(this, [this, paths] { ReadArchives(paths); }, Qt::QueuedConnection);
}

} // namespace pelmatic::app
