// What every dialog takes from its frame: its texts from its section of the
// caption file, each control's under the key of its own name
// (DialogBase::LoadTexts), a text with a built-in English for packs without
// it, and the OK and Cancel buttons with their wiring (OkCancelDialog).
#include "windows/ok_cancel_dialog.h"

#include "foundation/globals.h"
#include "foundation/helpers.h"
#include "support/fake_ui.h"
#include "support/globals_scope.h"
#include "support/temp_program.h"
#include "windows/language_section.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <stdexcept>

namespace {

// The section header the caption files below write and that both LoadTexts and
// LanguageSection::Open look up.
const QString kSection = QStringLiteral("frmSample");

class SampleDialog : public OkCancelDialog {
public:
    // Each control passed to LoadTexts gets an object name, because its text is read under that
    // key; lblPlain gets none and is what the throwing test passes. PlaceOkCancel positions the
    // buttons MakeOkCancel created, which the geometry test checks at (40, 120).
    SampleDialog()
    {
        setWindowTitle(QStringLiteral("Built-in caption"));
        fraBox = new QGroupBox(QStringLiteral("Built-in box"), this);
        fraBox->setObjectName(QStringLiteral("fraBox"));
        lblName = new QLabel(QStringLiteral("Built-in name"), fraBox);
        lblName->setObjectName(QStringLiteral("lblName"));
        chkOn = new QCheckBox(QStringLiteral("Built-in check"), this);
        chkOn->setObjectName(QStringLiteral("chkOn"));
        lblPlain = new QLabel(QStringLiteral("Built-in plain"), this);  // no name
        MakeOkCancel();
        PlaceOkCancel(40, 120);
    }

    bool LoadLanguage()
    {
        // The subspan skips index 0, so Message1 to Message3 fill m_sMsg[1] to m_sMsg[3]; the
        // result is false when no caption file is found.
        return LoadTexts(kSection, {fraBox, lblName, chkOn, cmdOK, cmdCancel},
                         std::span(m_sMsg).subspan(1))
            .has_value();
    }
    void LoadWithUnnamedControl() { LoadTexts(kSection, {lblName, lblPlain}); }

    // The throw comes before hide, so a failing OK leaves the dialog visible, as the failure case
    // checks.
    void cmdOK_Click() override
    {
        calls << QStringLiteral("OK");
        if (failOK)
            throw std::runtime_error("refused");
        hide();
    }
    void cmdCancel_Click() override
    {
        calls << QStringLiteral("Cancel");
        hide();
    }

    QGroupBox* fraBox;
    QLabel* lblName;
    QCheckBox* chkOn;
    QLabel* lblPlain;
    // Index 0 is never filled by LoadLanguage.
    std::array<QString, 4> m_sMsg;  // 1..3
    QStringList calls;
    bool failOK = false;
};

// Caption, box title, name, check box, OK, Cancel.
QStringList Texts(const SampleDialog& d)
{
    return {d.windowTitle(), d.fraBox->title(), d.lblName->text(),
            d.chkOn->text(), d.cmdOK->text(),   d.cmdCancel->text()};
}

class DialogFrameTest : public ::testing::Test {
protected:
    // Picks lang/english.ini, the file each test writes into its temporary program folder.
    DialogFrameTest() { gLanguage = QStringLiteral("english"); }

    FakeUi fake;
    TempProgramFolder program;
    ProgramGlobalsScope globals;
};

TEST_F(DialogFrameTest, TextsComeFromTheKeysOfTheControlsNames)
{
    // The frmOther keys (lblName=Other, Message3) must not reach frmSample's controls or messages.
    program.write(QStringLiteral("lang/english.ini"),
                  "[frmSample]\r\nCaption=Sample\r\nfraBox=Box\r\nlblName=Name:\r\nchkOn=On\r\n"
                  "cmdCancel=Close\r\nMessage1=first\r\nMessage2=second\r\n"
                  "[frmOther]\r\nlblName=Other\r\nMessage3=third\r\n");
    SampleDialog d;
    // Marks the messages so the checks tell an overwrite with an empty text apart from no change
    // at all.
    d.m_sMsg.fill(QStringLiteral("before"));
    ASSERT_TRUE(d.LoadLanguage());
    // A key the section lacks (cmdOK, Message3) gives an empty text.
    EXPECT_EQ(Texts(d),
              (QStringList{QStringLiteral("Sample"), QStringLiteral("Box"), QStringLiteral("Name:"),
                           QStringLiteral("On"), QString(), QStringLiteral("Close")}));
    EXPECT_EQ(QStringList(d.m_sMsg.begin() + 1, d.m_sMsg.end()),
              (QStringList{QStringLiteral("first"), QStringLiteral("second"), QString()}));
    // Only the listed controls change.
    EXPECT_EQ(d.lblPlain->text(), QStringLiteral("Built-in plain"));
}

TEST_F(DialogFrameTest, WithoutACaptionFileTheBuiltInTextsStay)
{
    SampleDialog d;
    d.m_sMsg.fill(QStringLiteral("before"));
    const QStringList builtIn = Texts(d);
    EXPECT_FALSE(d.LoadLanguage());
    EXPECT_EQ(Texts(d), builtIn);
    // The built-in OK text from MakeOkCancel, which stays when no caption file exists.
    EXPECT_EQ(builtIn[4], QStringLiteral("&OK"));
    EXPECT_EQ(d.m_sMsg[1], QStringLiteral("before"));
}

TEST_F(DialogFrameTest, AListedControlWithoutItsNameIsAFaultOfTheCode)
{
    program.write(QStringLiteral("lang/english.ini"), "[frmSample]\r\nlblName=Name:\r\n");
    SampleDialog d;
    EXPECT_THROW(d.LoadWithUnnamedControl(), std::logic_error);
}

// A text added after packs were written (a tip, say) keeps the program's
// English where a pack leaves its key out or empty.
TEST_F(DialogFrameTest, ATextWithABuiltInTakesThePacksOwnOnlyWhenItHasOne)
{
    program.write(QStringLiteral("lang/english.ini"),
                  "[frmSample]\r\nstrGiven=From the pack\r\nstrEmpty=\r\n"
                  "[frmOther]\r\nstrElsewhere=Another window's\r\n");
    const std::optional<LanguageSection> lang = LanguageSection::Open(kSection);
    ASSERT_TRUE(lang.has_value());
    const QString builtIn = QStringLiteral("Built-in");
    struct Case {
        const char* key;
        QString want;
    };
    // An empty value counts as missing, and a key found only in another section does not count.
    const Case cases[] = {{"strGiven", QStringLiteral("From the pack")},
                          {"strEmpty", builtIn},
                          {"strMissing", builtIn},
                          {"strElsewhere", builtIn}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(lang->Text(QString::fromLatin1(c.key), builtIn), c.want);
    }
}

TEST_F(DialogFrameTest, OkAndCancelRunTheirHandlersEscAndTheCloseBoxRunCancel)
{
    SampleDialog d;
    EXPECT_TRUE(d.cmdOK->isDefault());
    EXPECT_FALSE(d.cmdCancel->isDefault());
    // Both buttons are 92 x 28, with Cancel 100 pixels to the right of OK.
    EXPECT_EQ(d.cmdOK->geometry(), QRect(40, 120, 92, 28));
    EXPECT_EQ(d.cmdCancel->geometry(), QRect(140, 120, 92, 28));

    struct Case {
        const char* name;
        std::function<void(SampleDialog&)> leave;
        const char* handler;
    };
    // Esc and the close box both go through cmdCancel_Click, so each of these cases leaves exactly
    // one handler call.
    const Case cases[] = {
        {"OK", [](SampleDialog& s) { s.cmdOK->click(); }, "OK"},
        {"Cancel", [](SampleDialog& s) { s.cmdCancel->click(); }, "Cancel"},
        {"Esc", [](SampleDialog& s) { QTest::keyClick(&s, Qt::Key_Escape); }, "Cancel"},
        {"the close box", [](SampleDialog& s) { s.close(); }, "Cancel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        d.calls.clear();
        d.show();
        c.leave(d);
        EXPECT_EQ(d.calls, QStringList{QString::fromLatin1(c.handler)});
        EXPECT_FALSE(d.isVisible());
    }

    // A failing handler is reported under its own name; the dialog stays.
    d.failOK = true;
    // The exception from cmdOK_Click is caught and shown as one OK box, and hide is never reached.
    d.show();
    d.cmdOK->click();
    ASSERT_EQ(fake.messages.size(), 1u);
    EXPECT_EQ(fake.messages[0].text, QStringLiteral("Error cmdOK_Click function"));
    EXPECT_TRUE(d.isVisible());
    d.hide();
}

// A dialog shown modal opens above a video window the operator pinned, placed
// for the window that opened it.
TEST_F(DialogFrameTest, AModalDialogOpensAboveThePinnedWindowsForItsOwner)
{
    QWidget panel;
    panel.show();
    QWidget video;
    SetTopMost(&video, true);
    video.show();
    SampleDialog d;
    bool onTop = false;
    QWindow* transientParent = nullptr;
    // Runs only once ShowModal's event loop is going, so the flags and transient parent are read
    // while the dialog is shown; the Cancel click then ends the loop so ShowModal returns.
    QTimer::singleShot(0, &d, [&] {
        onTop = d.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        transientParent = d.windowHandle() ? d.windowHandle()->transientParent() : nullptr;
        d.cmdCancel->click();
    });
    d.ShowModal(&panel);
    EXPECT_TRUE(onTop);
    EXPECT_EQ(transientParent, panel.windowHandle());
    EXPECT_EQ(d.calls, QStringList{QStringLiteral("Cancel")});
}

}  // namespace
