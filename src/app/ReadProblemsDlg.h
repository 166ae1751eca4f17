#ifndef PELMATIC_APP_READPROBLEMSDLG_H
#define PELMATIC_APP_READPROBLEMSDLG_H

#include "app/ArchiveReading.h"

#include <QDialog>

#include <vector>

class QLabel;
class QPlainTextEdit;

namespace pelmatic::app {

/// Returns the user's text of one archive's problem: the reason, and how many of its records are
/// listed all the same.
QString DescribeProblem(const ArchiveProblem& problem);

/// The one summary of the archives a reading could not read, or read only in part: a list of file
/// and reason the user can select and copy. It does not block the window: the records read are
/// listed meanwhile.
class CReadProblemsDlg final : public QDialog {
    Q_OBJECT

public:
    explicit CReadProblemsDlg(QWidget* parent);
    Q_DISABLE_COPY_MOVE(CReadProblemsDlg)

    /// Shows `problems` of a reading of `filesRead` archives.
    void Show(const std::vector<ArchiveProblem>& problems, int filesRead);
    /// Returns the list as shown (one archive a line: path, tab, reason).
    QString ListText() const;

private:
    QLabel* m_summary = nullptr;
    QPlainTextEdit* m_list = nullptr;
};

} // namespace pelmatic::app

#endif
