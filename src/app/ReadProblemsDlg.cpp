/*
 * Turns the problems of one reading into sentences and lists them in a window that stays open
 * beside the main one. Show builds a line per archive with DescribeProblem and replaces the former
 * contents, and the copy button takes its text back from the list through ListText, so the
 * clipboard gets what is on screen.
 */
#include "app/ReadProblemsDlg.h"

#include "app/ScreenFit.h"
#include "archive/Status.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace pelmatic::app {

QString DescribeProblem(const ArchiveProblem& problem)
{
    // An archive can be on the list although it was read without error: it simply held no records.
    if (problem.status == archive::StatusOk)
        return QStringLiteral("В архиве нет записей.");
    // A folder, FIFO or device under the name is said to be one, as the command line says it.
    QString text = QString::fromStdString(archive::describe(problem.status, problem.path.toStdString()));
    // The added sentence needs both an archive error code and at least one kept record. With 12
    // kept it tells the user that those 12 are in the lists.
    if (archive::isArchiveCode(problem.status) && problem.kept > 0)
        text += QStringLiteral(" Записи, прочитанные до повреждения (%1), показаны в списках.").arg(problem.kept);
    return text;
}

CReadProblemsDlg::CReadProblemsDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("readProblems"));
    setWindowTitle(QStringLiteral("Не все архивы прочитаны"));
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* icon = new QLabel(this);
    const int side = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this).pixmap(side, side));
    icon->setAlignment(Qt::AlignTop);
    top->addWidget(icon);
    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("summary"));
    m_summary->setWordWrap(true);
    top->addWidget(m_summary, 1);
    layout->addLayout(top);
    m_list = new QPlainTextEdit(this);
    m_list->setObjectName(QStringLiteral("problems"));
    m_list->setReadOnly(true);
    // Without wrapping, each archive stays on one line however long its path is, and the list
    // scrolls sideways.
    m_list->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_list->setAccessibleName(QStringLiteral("Архивы и причины"));
    m_summary->setBuddy(m_list);
    layout->addWidget(m_list, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("Закрыть"));
    // The action role makes the button emit neither accepted nor rejected, so copying leaves the
    // window open.
    QPushButton* copy = buttons->addButton(QStringLiteral("&Копировать список"), QDialogButtonBox::ActionRole);
    copy->setObjectName(QStringLiteral("copy"));
    connect(copy, &QPushButton::clicked, this, [this] { QApplication::clipboard()->setText(ListText()); });
    // The Close button has the reject role and so arrives as rejected. Nothing here asks for
    // deletion on close, so the window is only hidden and Show can fill it again.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    layout->addWidget(buttons);
    resize(FitSize(QSize(640, 320), AvailableArea(parent)));
}

void CReadProblemsDlg::Show(const std::vector<ArchiveProblem>& problems, int filesRead)
{
    QStringList lines;
    for (const ArchiveProblem& problem : problems)
        lines << QDir::toNativeSeparators(problem.path) + u'\t' + DescribeProblem(problem);
    // Set as plain text, so characters in a path are never taken for markup.
    m_list->setPlainText(lines.join(u'\n'));
    m_summary->setText(QStringLiteral("Не прочитаны или прочитаны не полностью архивы: %1 из %2. Все "
                                      "прочитанные записи показаны в списках.")
                           .arg(problems.size())
                           .arg(filesRead));
    show();
    // If the window is already open behind another, show() alone would not bring it forward.
    raise();
}

QString CReadProblemsDlg::ListText() const
{
    return m_list->toPlainText();
}

} // namespace pelmatic::app
