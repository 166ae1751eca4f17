#include "app/ProgressDlg.h"

#include "app/DialogUnits.h"

#include <QApplication>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>
#include <limits>

namespace pelmatic::app {

namespace {

int ToBar(std::uint32_t value)
{
    return static_cast<int>(std::min<std::uint32_t>(value, std::numeric_limits<int>::max()));
}

} // namespace

CProgressDlg::CProgressDlg(Desktop* desktop) : CProgressDlgBase(nullptr, desktop)
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    const DialogUnits units(font());
    setFixedSize(units.Size(212, 62));

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("progress"));
    m_progress->setGeometry(units.Rect(7, 18, 198, 11));
    m_progress->setTextVisible(false);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);

    m_cancel = new QPushButton(QStringLiteral("Отмена"), this);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_cancel->setGeometry(units.Rect(81, 41, 50, 14));
    m_cancel->setDefault(true);
    m_cancel->setAutoDefault(true);
    connect(m_cancel, &QPushButton::clicked, this, &CProgressDlgBase::OnCancel);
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
    m_nWaitTimeout = 10000;
}

void CProgressDlg::OnProgress(const JobLink::Progress& progress)
{
    if (IsClosing())
        setCursor(Qt::WaitCursor);
    const int lower = ToBar(progress.lower);
    const int upper = std::max(lower, ToBar(progress.upper));
    if (m_progress->minimum() != lower || m_progress->maximum() != upper)
        m_progress->setRange(lower, upper);
    const std::int64_t position = std::int64_t{lower} + progress.position;
    m_progress->setValue(static_cast<int>(std::clamp<std::int64_t>(position, lower, upper)));
}

} // namespace pelmatic::app
