// frmEMailSetting: how the current slot's camera mails on motion: the mail
// server, sender, recipient, subject, the server's user name and password,
// and the least interval between two mails in seconds. The fields are filled
// from the slot when the dialog is first shown.
//
// OK checks the interval first (blanks around it, an optional sign, digits and
// an optional decimal fraction; rounded half to even; 0..9999), then stores the
// six texts as typed and the interval, sends the mail settings of all four
// slots to their camera objects and saves main.ini. A refused interval shows
// the message, selects the interval and changes nothing. While mail on motion
// is on (the motion dialog's Send E-Mail, else the slot's flag), an empty
// server, sender or recipient is refused the same way, with a message that
// names the field. Cancel, Esc and the close box change nothing. The user name
// and password fields' tip says that a log-in goes out only over an
// encrypted connection (the pack's strLoginNeedsTls, else the built-in text).
#pragma once

#include "windows/ok_cancel_dialog.h"

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

class frmEMailSetting : public OkCancelDialog {
    Q_OBJECT
public:
    static constexpr int kMaxLength = 100;
    static constexpr int kIntervalMaxLength = 4;

    explicit frmEMailSetting(QWidget* parent = nullptr);

    QLabel* lblMailServer;
    QLineEdit* txtMailServer;
    QLabel* lblMailFrom;
    QLineEdit* txtMailFrom;
    QLabel* lblMailTo;
    QLineEdit* txtMailTo;
    QLabel* lblSubject;
    QLineEdit* txtMailSubject;
    QLabel* lblUserName;
    QLineEdit* txtUserName;
    QLabel* lblPassword;
    QLineEdit* txtPassword;
    QLabel* lblIntervalTime;
    QLineEdit* txtIntervalTime;
    QLabel* lblSecond;

    void Form_Load() override;
    bool LoadLanguage();
    void Form_Activate();
    void cmdOK_Click() override;
    void cmdCancel_Click() override;

    // The interval a text stands for, nullopt when it is refused.
    static std::optional<int> IntervalValue(const QString& text);
    // Mail on motion needs a server, a sender and a recipient: the first of
    // them that is empty (blanks only) among these texts, nullopt when none is.
    enum class MailField { Server, From, To };
    static std::optional<MailField> MissingMailField(const QString& server, const QString& from,
                                                     const QString& to);
    // The message that names the missing field: the section's
    // strNeedMailServer / strNeedMailFrom / strNeedMailTo, else the built-in text.
    static QString MissingFieldText(const QString& section, MailField field);
    int Slot() const { return m_slot; }

protected:
    void OnFirstShow() override { Form_Activate(); }

private:
    void SetFormFont();
    int m_slot = 1;
    std::vector<QString> m_messages{1};
};
