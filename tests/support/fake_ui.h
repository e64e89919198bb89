// A scripted stand-in for the desktop: records every message box and wait,
// answers message boxes from a queue and keeps a clock that only moves when
// told to (or when the program waits).
#pragma once

#include "platform/ui_services.h"

#include <QStringList>
#include <deque>
#include <functional>
#include <vector>

struct ShownMessage {
    QString text;
    MsgButtons buttons;
    MsgIcon icon;
    QString title;
};

class FakeUi : public UiServices {
public:
    FakeUi() { SetUiServices(this); }
    ~FakeUi() override { SetUiServices(nullptr); }

    MsgResult MsgBox(const QString& text, MsgButtons buttons, MsgIcon icon,
                     const QString& title) override
    {
        return Answer({text, buttons, icon, title});
    }
    // A question answers at once: the procedure that asked goes on in the call.
    Task<MsgResult> Ask(const QString& text, MsgButtons buttons, MsgIcon icon, const QString& title,
                        QWidget*) override
    {
        co_return Answer({text, buttons, icon, title});
    }
    void ShowBox(const QString& text, MsgIcon icon, const QString& title) override
    {
        ++shownBoxes;
        Answer({text, MsgButtons::OK, icon, title});
    }
    // Records where the box would sit, then shows it as ShowBox does.
    void ShowBoxOver(QWidget* owner, const QString& text, MsgIcon icon,
                     const QString& title) override
    {
        boxOwners.push_back(owner);
        ShowBox(text, icon, title);
    }
    // The clock moves by the wait and the procedure goes on in the call.
    Task<void> Delay(int ms) override
    {
        waits.push_back(ms);
        clock = clock.addMSecs(ms);
        if (onWait)
            onWait(ms);  // what the world does meanwhile
        co_return;
    }
    Task<void> OnWorker(std::function<void()> work) override
    {
        ++waitedWork;
        work();
        co_return;
    }
    QDateTime Now() override { return clock; }
    void SetBusy(bool busy) override { busyDepth += busy ? 1 : -1; }
    bool ShellOpen(const QString& target) override
    {
        opened.push_back(target);
        return shellOpenResult;
    }
    bool StartProgram(const QString& program, const QStringList& args) override
    {
        started.push_back({program, args});
        return startProgramResult;
    }
    QStringList AssociatedCommand(const QString& file) override
    {
        associationLookups.push_back(file);
        if (associatedProgram.isEmpty())
            return {};
        return {associatedProgram, file};
    }
    QString GetOpenFileName(QWidget*, const QString& title, const QString& dir,
                            const QString& filter) override
    {
        fileFilters.push_back(filter);
        fileDialogs.push_back({title, dir, filter});
        return openFileAnswer;
    }
    QString GetSaveFileName(QWidget*, const QString& title, const QString& dir,
                            const QString& filter) override
    {
        fileFilters.push_back(filter);
        fileDialogs.push_back({title, dir, filter});
        if (onSaveDialog)
            onSaveDialog();
        return saveFileAnswer;
    }

    // Records a box and takes its answer from the queue (else the usual one).
    MsgResult Answer(const ShownMessage& message)
    {
        messages.push_back(message);
        if (onMsgBox)
            onMsgBox(messages.back());  // what runs while the box is open
        if (!answers.empty()) {
            const MsgResult r = answers.front();
            answers.pop_front();
            return r;
        }
        switch (message.buttons) {
        case MsgButtons::YesNo:
        case MsgButtons::YesNoCancel:
            return MsgResult::Yes;
        case MsgButtons::RetryCancel:
            return MsgResult::Retry;
        default:
            return MsgResult::OK;
        }
    }

    std::vector<ShownMessage> messages;
    // The texts of the messages shown so far.
    QStringList MessageTexts() const
    {
        QStringList out;
        for (const ShownMessage& m : messages)
            out << m.text;
        return out;
    }
    std::deque<MsgResult> answers;
    std::function<void(const ShownMessage&)> onMsgBox;
    std::vector<int> waits;
    std::function<void(int ms)> onWait;
    int waitedWork = 0;
    int shownBoxes = 0;               // of the messages, those shown without waiting
    std::vector<QWidget*> boxOwners;  // what each ShowBoxOver was to sit over
    int busyDepth = 0;
    QDateTime clock{QDate(2026, 12, 9), QTime(12, 0)};
    std::vector<QString> opened;
    bool shellOpenResult = true;
    std::vector<std::pair<QString, QStringList>> started;
    bool startProgramResult = true;
    std::vector<QString> associationLookups;
    QString associatedProgram;  // empty: no program associated
    std::vector<QString> fileFilters;
    struct FileDialog {
        QString title, dir, filter;
    };
    std::vector<FileDialog> fileDialogs;
    // Runs while the save dialog is "open" (what the program may do meanwhile).
    std::function<void()> onSaveDialog;
    QString openFileAnswer;
    QString saveFileAnswer;
};
