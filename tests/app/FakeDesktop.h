#ifndef PELMATIC_TESTS_JOBS_FAKEDESKTOP_H
#define PELMATIC_TESTS_JOBS_FAKEDESKTOP_H

#include "host/JobHost.h"
#include "app/Desktop.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include <deque>
#include <functional>
#include <vector>

namespace pelmatic::testing {

/// A desktop that answers in place of a user and records what it was asked.
class FakeDesktop final : public app::Desktop {
public:
    struct Shown {
        QPointer<QWidget> owner;
        bool hadOwner = false;
        QString text;
        QString caption;
        unsigned style = 0;
        bool onGuiThread = false;
    };

    int ShowMessage(QWidget* owner, const QString& text, const QString& caption, unsigned style) override
    {
        messages.push_back({owner, owner != nullptr, text, caption, style,
                            QThread::currentThread() == QCoreApplication::instance()->thread()});
        if (onMessage)
            onMessage(messages.back());
        if (answers.empty())
            return (style & 0x0Fu) == jobs::MB_YESNO ? jobs::IDYES : jobs::IDOK;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }

    app::OpenFileAnswer GetOpenFileNames(QWidget*, const QString& title, const QStringList& filters,
                                          bool multiple, const QString& folder) override
    {
        dialogs.push_back({title, filters, multiple, folder});
        if (files.empty())
            return {};
        app::OpenFileAnswer answer = files.front();
        files.pop_front();
        return answer;
    }

    int ShowMessageWithButton(QWidget* owner, const QString& text, const QString& caption, unsigned style,
                              const QString& button) override
    {
        buttons.push_back(button);
        const int answer = ShowMessage(owner, text, caption, style);
        return answer == jobs::IDYES ? jobs::IDYES : jobs::IDOK;
    }

    bool OpenDocument(const QString& path) override
    {
        opened.push_back(path);
        return canOpen;
    }

    QString GetExistingFolder(QWidget*, const QString& title, const QString& folder) override
    {
        folderDialogs.push_back({title, {}, false, folder});
        if (chosenFolders.empty())
            return {};
        const QString chosen = chosenFolders.front();
        chosenFolders.pop_front();
        return chosen;
    }

    bool OpenFolder(const QString& folder) override
    {
        folders.push_back(folder);
        return true;
    }

    struct Dialog {
        QString title;
        QStringList filters;
        bool multiple = false;
        QString folder;
    };

    /// Answers of the next message boxes, in order; then OK, or Yes for a question.
    std::deque<int> answers;
    /// Answers of the next file dialogs, in order; then a cancel.
    std::deque<app::OpenFileAnswer> files;
    /// Whether documents can be opened.
    bool canOpen = true;
    /// Called with every message as it is shown.
    std::function<void(const Shown&)> onMessage;

    std::vector<Shown> messages;
    std::vector<Dialog> dialogs;
    std::vector<QString> opened;
    /// Folders shown, and the extra buttons of the message boxes, in order.
    std::vector<QString> folders;
    /// The folder choosers shown, and the answers they give in turn (none: cancelled).
    std::vector<Dialog> folderDialogs;
    std::deque<QString> chosenFolders;
    std::vector<QString> buttons;
};

} // namespace pelmatic::testing

#endif
