// frmLogin: asks for the user name and password of a camera. It checks
// nothing itself; the caller hands the pair to the camera and asks again when
// the camera refuses it. A dialog left loaded shows the previous entries at
// its next showing. The discovery dialogs ask through ShowLoginPrompt, which
// names the camera at the top of the dialog.
#pragma once

#include "windows/ok_cancel_dialog.h"
// After the Qt headers: moc reads <coroutine> only behind them.
#include "platform/task.h"

#include <optional>

class QFrame;
class QLabel;
class QLineEdit;

class frmLogin : public OkCancelDialog {
    Q_OBJECT
public:
    static constexpr int kMaxLength = 12;

    explicit frmLogin(QWidget* parent = nullptr);

    // Public fields read by the caller.
    bool m_bCancel = false;
    QString m_sUserName;
    QString m_sPassword;

    // The camera asked for (its name and address), at the top; empty: none named.
    QLabel* lblCamera;
    void SetCamera(const QString& camera);

    QLabel* lblUserName;
    QLineEdit* txtUserName;
    QLabel* lblPassword;
    QLineEdit* txtPassword;

    void Form_Load() override;
    bool LoadLanguage();
    void cmdOK_Click() override;
    void cmdCancel_Click() override;

private:
    void SetFormFont();
    QFrame* Line1[2];
};

// What the operator typed into the log-in prompt.
struct LoginEntry {
    QString user;
    QString password;
};

// What becomes of the prompt once it was answered.
enum class AfterLogin {
    Unload,      // the next prompt starts empty
    StayLoaded,  // the next prompt shows these entries; the caller unloads it
};

// Loads frmLogin through the window registry, shows it modal over `owner`
// naming `camera` and reads it: the pair typed when the operator pressed OK;
// nullopt after Cancel, Esc or the close box, or when there is no prompt (not
// registered, or unloaded meanwhile).
std::optional<LoginEntry> ShowLoginPrompt(QWidget* owner, AfterLogin after,
                                          const QString& camera = {});
// How the prompt names a camera: "Front door (127.0.10.1)", or the address
// alone when the name is not known.
QString LoginCameraText(const QString& name, const QString& address);

// ShowLoginPrompt inside a procedure: co_await AskForLogin(...). Only the procedure
// waits for the answer.
Task<std::optional<LoginEntry>> AskForLogin(QWidget* owner, AfterLogin after, QString camera);
