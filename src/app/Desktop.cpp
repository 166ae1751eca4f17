#include "app/Desktop.h"

#include "host/JobHost.h"
#include "app/ScreenFit.h"
#include "office/Exception.h"

#include <algorithm>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTreeView>
#include <QUrl>

namespace pelmatic::app {

namespace {

QMessageBox::Icon IconOf(unsigned style, const QString& caption)
{
    // A box captioned as an error carries the error sign, whichever sign the job asked for (jobs
    // report a failed write or a refused value as an exclamation, as the system's Office does).
    if (caption == QString::fromUtf8(office::ErrorCaption) && (style & 0xF0u) == jobs::MB_ICONEXCLAMATION)
        return QMessageBox::Critical;
    switch (style & 0xF0u) {
    case jobs::MB_ICONERROR:
        return QMessageBox::Critical;
    case jobs::MB_ICONQUESTION:
        return QMessageBox::Question;
    case jobs::MB_ICONEXCLAMATION:
        return QMessageBox::Warning;
    case jobs::MB_ICONINFORMATION:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

bool IsPathLine(const QString& line)
{
    return !line.isEmpty() && QDir::isAbsolutePath(line) && !line.contains(QLatin1String(": "));
}

// Sets the box's text; a line that is a path alone is kept whole on one line where the screen has
// room for it (plain text would break it at a "/" or a space of a file name), the rest wraps as
// usual. The text stays selectable.
void SetText(QMessageBox& box, const QString& text)
{
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    box.setTextFormat(Qt::PlainText);
    box.setText(shown);
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    const QScreen* screen = box.screen();
    if (!label || !screen)
        return;
    // Room for the text beside the icon and inside the frame.
    const int room = screen->availableGeometry().width() - 160;
    int widest = 0;
    QStringList html;
    for (const QString& line : shown.split(u'\n')) {
        const int width = label->fontMetrics().horizontalAdvance(line);
        const bool whole = IsPathLine(line) && width <= room;
        if (whole)
            widest = std::max(widest, width);
        html << (whole ? QStringLiteral("<span style=\"white-space:pre\">%1</span>").arg(line.toHtmlEscaped()) : line.toHtmlEscaped());
    }
    if (widest == 0)
        return;
    box.setTextFormat(Qt::RichText);
    box.setText(html.join(QStringLiteral("<br>")));
    // The box takes its width from the label's least width; a wrapped label would offer less.
    label->setMinimumWidth(widest + 2);
}

} // namespace

int Desktop::ShowMessage(QWidget* owner, const QString& text, const QString& caption, unsigned style)
{
    QMessageBox box(IconOf(style, caption), caption, QString(), QMessageBox::NoButton, owner);
    // Paths and reasons can be selected and copied.
    SetText(box, text);
    switch (style & 0x0Fu) {
    case jobs::MB_YESNO: {
        QPushButton* yes = box.addButton(QStringLiteral("&Да"), QMessageBox::YesRole);
        QPushButton* no = box.addButton(QStringLiteral("&Нет"), QMessageBox::NoRole);
        box.setDefaultButton(style & jobs::MB_DEFBUTTON2 ? no : yes);
        box.setEscapeButton(no);
        box.exec();
        return box.clickedButton() == no || box.clickedButton() == nullptr ? jobs::IDNO : jobs::IDYES;
    }
    case jobs::MB_OKCANCEL: {
        QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        box.addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
        box.setDefaultButton(ok);
        box.exec();
        return box.clickedButton() == ok ? jobs::IDOK : jobs::IDCANCEL;
    }
    default:
        box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        box.exec();
        return jobs::IDOK;
    }
}

OpenFileAnswer Desktop::GetOpenFileNames(QWidget* owner, const QString& title, const QStringList& filters,
                                         bool multiple, const QString& folder)
{
    QFileDialog dialog(owner, title, folder);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
#ifndef Q_OS_WIN
    // Qt's own dialog (in the user's language through Qt's translations) matches name filters in
    // any letter case ("*.IM2" finds "a.im2"); the Linux desktops' dialogs do not all do so. The
    // Windows dialog does, and is the one Windows users know.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
#endif
    dialog.setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog.setNameFilters(filters);
    if (!filters.isEmpty())
        dialog.selectNameFilter(filters.front());
#ifndef Q_OS_WIN
    // Qt's dialog: the size, type and date columns as wide as their texts, the names taking the rest.
    if (auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = view->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column < header->count(); ++column)
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
#endif
    // On the screen whatever its scale, buttons included.
    dialog.resize(FitSize(dialog.sizeHint().expandedTo(dialog.size()), AvailableArea(owner)));
    OpenFileAnswer answer;
    if (dialog.exec() == QDialog::Accepted)
        answer.files = dialog.selectedFiles();
    return answer;
}

int Desktop::ShowMessageWithButton(QWidget* owner, const QString& text, const QString& caption, unsigned style,
                                   const QString& button)
{
    QMessageBox box(IconOf(style, caption), caption, QString(), QMessageBox::NoButton, owner);
    SetText(box, text);
    QPushButton* extra = box.addButton(button, QMessageBox::ActionRole);
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
    return box.clickedButton() == extra ? jobs::IDYES : jobs::IDOK;
}

bool Desktop::OpenDocument(const QString& path)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // xdg-open returns success once it has started whatever it found, even when nothing can show the
    // file; the desktop's own answer to "which application opens this type" is asked first.
    const QString type = QMimeDatabase().mimeTypeForFile(path).name();
    QProcess query;
    query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), type});
    if (query.waitForFinished(5000) && query.exitStatus() == QProcess::NormalExit) {
        if (query.exitCode() != 0 || query.readAllStandardOutput().trimmed().isEmpty())
            return false;
        // The opener itself: it ends quickly with its own status once it handed the file on.
        auto* opener = new QProcess(QCoreApplication::instance());
        opener->start(QStringLiteral("xdg-open"), {path});
        if (!opener->waitForStarted(5000)) {
            delete opener;
            return false;
        }
        if (opener->waitForFinished(5000)) {
            const bool opened = opener->exitStatus() == QProcess::NormalExit && opener->exitCode() == 0;
            delete opener;
            return opened;
        }
        // Still running: it waits for the application it started; it goes on by itself.
        QObject::connect(opener, &QProcess::finished, opener, &QObject::deleteLater);
        return true;
    }
#endif
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool Desktop::OpenFolder(const QString& folder)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

QString Desktop::GetExistingFolder(QWidget* owner, const QString& title, const QString& folder)
{
    return QFileDialog::getExistingDirectory(owner, title, folder);
}

Desktop& SystemDesktop()
{
    static Desktop desktop;
    return desktop;
}

} // namespace pelmatic::app
