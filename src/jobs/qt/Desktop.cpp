/*
 * Shows message boxes, file choices and documents through Qt while callers keep speaking in Win32
 * terms: MB_ styles go in and ID values come out. Each dialog is modal and is built for one call,
 * so no state passes between calls.
 */
#include "jobs/qt/Desktop.h"

#include "jobs/JobHost.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

namespace pelmatic::jobs {

namespace {

// The icon is held in the second hex digit of the style and the buttons in the lowest. MB_YESNO
// with MB_ICONQUESTION is 0x24: this mask leaves 0x20, the question icon, and the button switch
// sees 4.
QMessageBox::Icon IconOf(unsigned style)
{
    switch (style & 0xF0u) {
    case MB_ICONERROR:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONEXCLAMATION:
        return QMessageBox::Warning;
    case MB_ICONINFORMATION:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

} // namespace

int Desktop::ShowMessage(QWidget* owner, const QString& text, const QString& caption, unsigned style)
{
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMessageBox box(IconOf(style), caption, shown, QMessageBox::NoButton, owner);
    switch (style & 0x0Fu) {
    case MB_YESNO: {
        box.addButton(QStringLiteral("&Да"), QMessageBox::YesRole);
        QAbstractButton* no = box.addButton(QStringLiteral("&Нет"), QMessageBox::NoRole);
        box.exec();
        // Closing the box without a button counts as a refusal, so IDYES needs a real click on the
        // other button.
        return box.clickedButton() == no || box.clickedButton() == nullptr ? IDNO : IDYES;
    }
    case MB_OKCANCEL: {
        QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        box.addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
        box.setDefaultButton(ok);
        box.exec();
        return box.clickedButton() == ok ? IDOK : IDCANCEL;
    }
    default:
        box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        box.exec();
        // There is nothing to choose here, so closing the box also gives IDOK.
        return IDOK;
    }
}

OpenFileAnswer Desktop::GetOpenFileNames(QWidget* owner, const QString& title, const QStringList& filters,
                                         bool multiple, const QString& folder)
{
    QFileDialog dialog(owner, title, folder);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Qt's own dialog matches name filters in any letter case ("*.IM2" finds "a.im2"); desktop
    // dialogs do not all do so.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog.setNameFilters(filters);
    if (!filters.isEmpty())
        dialog.selectNameFilter(filters.front());
    // A cancelled dialog leaves this answer as constructed, with no files added.
    OpenFileAnswer answer;
    if (dialog.exec() == QDialog::Accepted)
        answer.files = dialog.selectedFiles();
    return answer;
}

bool Desktop::OpenDocument(const QString& path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

Desktop& SystemDesktop()
{
    static Desktop desktop;
    return desktop;
}

} // namespace pelmatic::jobs
