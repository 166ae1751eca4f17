#ifndef PELMATIC_APP_ABOUTBOX_H
#define PELMATIC_APP_ABOUTBOX_H

#include <QDialog>

namespace pelmatic::app {

/// The About box: the application icon, "Pelmatic Version 1.0" and an OK button.
class CAboutDlg final : public QDialog {
    Q_OBJECT

public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};

/// Shows the About box modally over `parent`.
void ShowAboutBox(QWidget* parent);

} // namespace pelmatic::app

#endif
