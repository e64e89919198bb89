// The camera log-in dialog, driven as an operator would: typing, OK, Cancel,
// Esc and the close box.
#include "discovery/frm_login.h"
#include "discovery_fixture.h"

#include <QLabel>

namespace {

// Load returns the registry's window and creates it only if absent. Tests that need a fresh dialog
// unload it first.
class LoginDialog : public DiscoveryFixture {
protected:
    frmLogin& Load() { return *windows().Get<frmLogin>(kLoginWindowName); }
};

// These are the four ways an operator can leave the dialog. Only OK accepts the entries.
enum class Leave { OK, Cancel, Esc, CloseBox };

TEST_F(LoginDialog, HandsBackWhatWasTypedOnlyOnOK)
{
    struct Case {
        const char* name;
        QString user, password;  // typed
        Leave leave;
        bool wantCancel;
        QString wantUser, wantPassword;
    };
    // Only OK copies the typed boxes into m_sUserName and m_sPassword. OK with empty boxes still
    // overwrites the old values with empty strings. Every other way out sets m_bCancel and leaves
    // the preset old values untouched.
    const Case cases[] = {
        {"OK with both boxes empty", {}, {}, Leave::OK, false, {}, {}},
        {"OK with a user and a password", QStringLiteral("admin"), QStringLiteral("s3cret"),
         Leave::OK, false, QStringLiteral("admin"), QStringLiteral("s3cret")},
        {"Cancel keeps the fields", QStringLiteral("x"), QStringLiteral("y"), Leave::Cancel, true,
         QStringLiteral("old user"), QStringLiteral("old password")},
        {"Esc is Cancel", QStringLiteral("x"), QStringLiteral("y"), Leave::Esc, true,
         QStringLiteral("old user"), QStringLiteral("old password")},
        {"the close box is Cancel", QStringLiteral("x"), QStringLiteral("y"), Leave::CloseBox, true,
         QStringLiteral("old user"), QStringLiteral("old password")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        windows().Unload(kLoginWindowName);
        frmLogin& login = Load();
        // Preset values that can only survive if the dialog does not write the fields.
        login.m_sUserName = QStringLiteral("old user");
        login.m_sPassword = QStringLiteral("old password");
        ModalScript script;
        script.OnVisible<frmLogin>("the log-in dialog", [&](frmLogin& d) {
            ModalScript::Type(d.txtUserName, c.user);
            ModalScript::Type(d.txtPassword, c.password);
            switch (c.leave) {
            case Leave::OK:
                ModalScript::Click(d.cmdOK);
                break;
            case Leave::Cancel:
                ModalScript::Click(d.cmdCancel);
                break;
            case Leave::Esc:
                // Escape is sent to the dialog itself, not to a text box.
                QTest::keyClick(&d, Qt::Key_Escape);
                break;
            case Leave::CloseBox:
                // close() stands for the window's close box.
                d.close();
                break;
            }
        });
        login.ShowModal(nullptr);
        ASSERT_TRUE(script.Complete()) << script.Failure().toStdString();
        EXPECT_FALSE(login.isVisible());
        EXPECT_EQ(login.m_bCancel, c.wantCancel);
        EXPECT_EQ(login.m_sUserName, c.wantUser);
        EXPECT_EQ(login.m_sPassword, c.wantPassword);
    }
}

// The prompt names the camera it asks for: a search may list several that
// want a log-in.
TEST_F(LoginDialog, ThePromptNamesTheCameraItAsksFor)
{
    EXPECT_EQ(LoginCameraText(QStringLiteral(" Front door "), QStringLiteral("127.0.10.1")),
              QStringLiteral("Front door (127.0.10.1)"));
    EXPECT_EQ(LoginCameraText({}, QStringLiteral("127.0.10.1")), QStringLiteral("127.0.10.1"));
    EXPECT_EQ(LoginCameraText(QStringLiteral("Hall"), {}), QStringLiteral("Hall"));

    const QString camera = LoginCameraText(QStringLiteral("Garden"), QStringLiteral("127.0.10.3"));
    QString shown;
    bool visible = false;
    ModalScript script;
    script.OnVisible<frmLogin>("the log-in dialog", [&](frmLogin& d) {
        shown = d.lblCamera->text();
        visible = d.lblCamera->isVisible();
        ModalScript::Click(d.cmdCancel);
    });
    // Cancel leaves the prompt with no value. The label is read while the dialog is visible, to
    // show that it carries the given camera text.
    EXPECT_FALSE(ShowLoginPrompt(nullptr, AfterLogin::Unload, camera).has_value());
    ASSERT_TRUE(script.Complete()) << script.Failure().toStdString();
    EXPECT_EQ(shown, camera);
    EXPECT_TRUE(visible);
}

TEST_F(LoginDialog, BoxesTakeTwelveCharactersAndHideThePassword)
{
    frmLogin& login = Load();
    ModalScript script;
    script.OnVisible<frmLogin>("the log-in dialog", [](frmLogin& d) {
        ModalScript::Type(d.txtUserName, QStringLiteral("abcdefghijklmnop"));
        ModalScript::Type(d.txtPassword, QStringLiteral("0123456789ABCDEF"));
        ModalScript::Click(d.cmdOK);
    });
    login.ShowModal(nullptr);
    ASSERT_TRUE(script.Complete()) << script.Failure().toStdString();
    // Each box keeps only 12 characters: the 16 typed give "abcdefghijkl" and "0123456789AB".
    EXPECT_EQ(login.m_sUserName, QStringLiteral("abcdefghijkl"));
    EXPECT_EQ(login.m_sPassword, QStringLiteral("0123456789AB"));
    EXPECT_EQ(login.txtPassword->echoMode(), QLineEdit::Password);
    // In Password echo mode the shown text is masked, so it differs from the real text.
    EXPECT_NE(login.txtPassword->displayText(), login.txtPassword->text());
}

// A dialog that stays loaded keeps its box contents between ShowModal calls, so a second prompt
// shows what was typed before.
TEST_F(LoginDialog, ADialogLeftLoadedShowsThePreviousEntries)
{
    frmLogin& login = Load();
    ModalScript first;
    first.OnVisible<frmLogin>("the first prompt", [](frmLogin& d) {
        ModalScript::Type(d.txtUserName, QStringLiteral("ann"));
        ModalScript::Type(d.txtPassword, QStringLiteral("pw"));
        ModalScript::Click(d.cmdOK);
    });
    login.ShowModal(nullptr);
    ASSERT_TRUE(first.Complete()) << first.Failure().toStdString();

    QString shownUser, shownPassword;
    ModalScript second;
    second.OnVisible<frmLogin>("the second prompt", [&](frmLogin& d) {
        shownUser = d.txtUserName->text();
        shownPassword = d.txtPassword->text();
        ModalScript::Click(d.cmdOK);
    });
    login.ShowModal(nullptr);
    ASSERT_TRUE(second.Complete()) << second.Failure().toStdString();
    EXPECT_EQ(shownUser, QStringLiteral("ann"));
    EXPECT_EQ(shownPassword, QStringLiteral("pw"));

    // A fresh dialog starts empty.
    windows().Unload(kLoginWindowName);
    // Processes pending deferred deletions, so the unloaded window is destroyed before Load asks
    // for it again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(Load().txtUserName->text().isEmpty());
}

TEST_F(LoginDialog, TakesItsTextsFromTheCaptionFileOrKeepsItsOwn)
{
    {
        frmLogin& login = Load();
        EXPECT_EQ(login.windowTitle(),
                  ShippedCaption(QStringLiteral("frmLogin"), QStringLiteral("Caption")));
        EXPECT_EQ(login.lblPassword->text(),
                  ShippedCaption(QStringLiteral("frmLogin"), QStringLiteral("lblPassword")));
        // Guards against both sides being empty, which would make the equalities above vacuous.
        EXPECT_FALSE(login.windowTitle().isEmpty());
    }
    windows().Unload(kLoginWindowName);
    // Without the caption file, LoadLanguage reports failure and the dialog keeps its built-in
    // texts.
    program.remove(QStringLiteral("lang/english.ini"));
    frmLogin& bare = Load();
    EXPECT_FALSE(bare.LoadLanguage());
    EXPECT_EQ(bare.windowTitle(), QStringLiteral("Login Camera"));
    EXPECT_EQ(bare.cmdOK->text(), QStringLiteral("&OK"));
}

}  // namespace
