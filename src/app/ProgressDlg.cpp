/*
 * Lays out a modal window with a step line, a percentage bar and a cancel button, and hands the
 * job to the base class. Execute shows the window, the first show runs OnInitDialog, which starts
 * the worker, and from then on the base's timer feeds each progress reading to OnProgress on the
 * dialog's thread.
 */
#include "app/ProgressDlg.h"

#include "app/DialogUnits.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <QPushButton>

#include <algorithm>
#include <limits>

namespace pelmatic::app {

namespace {

int ToBar(std::uint32_t value)
{
    // Qt's bar takes int, so a larger value is capped: 3000000000 becomes 2147483647 instead of
    // turning negative.
    return static_cast<int>(std::min<std::uint32_t>(value, std::numeric_limits<int>::max()));
}

} // namespace

CProgressDlg::CProgressDlg(Desktop* desktop) : CProgressDlgBase(nullptr, desktop)
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    const DialogUnits units(font());

    // The step in hand above the bar, the share of the job done in the bar ("45 %").
    m_step = new QLabel(this);
    m_step->setObjectName(QStringLiteral("step"));
    m_step->setTextFormat(Qt::PlainText);
    m_step->setMinimumSize(units.Size(198, 8).width(), m_step->fontMetrics().height());

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("progress"));
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setTextVisible(true);
    m_progress->setFormat(QStringLiteral("%p\u00A0%"));
    m_progress->setAccessibleName(QStringLiteral("Выполнено"));

    m_cancel = new QPushButton(QStringLiteral("Отмена"), this);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_cancel->setDefault(true);
    m_cancel->setAutoDefault(true);
    connect(m_cancel, &QPushButton::clicked, this, &CProgressDlgBase::OnCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_step);
    layout->addWidget(m_progress);
    layout->addWidget(m_cancel, 0, Qt::AlignHCenter);
    // As large as its contents, no larger: a long step's name widens it, the screen bounds it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

CProgressDlg::~CProgressDlg() = default;

int CProgressDlg::StartJob(Job job)
{
    return Execute(std::move(job));
}

void CProgressDlg::OnInitDialog()
{
    setCursor(Qt::BusyCursor);
    CProgressDlgBase::OnInitDialog();
    // The worker is already running here, but the base reads this limit only in WaitForWorker, on
    // this same thread, so the longer wait still takes effect.
    m_nWaitTimeout = 10000;
}

void CProgressDlg::OnProgress(const JobLink::Progress& progress)
{
    // The timer goes on polling inside WaitForWorker's event loop, so this is reached while the
    // dialog is ending.
    if (IsClosing())
        setCursor(Qt::WaitCursor);
    if (m_step->text() != progress.step)
        m_step->setText(progress.step);
    const int lower = ToBar(progress.lower);
    // A reversed range such as 10 to 5 becomes 10 to 10, because std::clamp below needs lower <=
    // upper.
    const int upper = std::max(lower, ToBar(progress.upper));
    if (m_progress->minimum() != lower || m_progress->maximum() != upper)
        m_progress->setRange(lower, upper);
    // The position counts from the lower bound, and 64 bits keep the sum from overflowing. In a
    // range of 10 to 50, position 45 gives 55 and is shown as 50.
    const std::int64_t position = std::int64_t{lower} + progress.position;
    m_progress->setValue(static_cast<int>(std::clamp<std::int64_t>(position, lower, upper)));
}

} // namespace pelmatic::app
