// What every dialog takes from its frame: its texts from its section of the
// caption file, each control's under the key of its own name
// (DialogBase::LoadTexts), and the OK and Cancel buttons with their wiring
// (OkCancelDialog).
#include "windows/ok_cancel_dialog.h"

#include "foundation/globals.h"
#include "support/fake_ui.h"
#include "support/temp_program.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include <array>
#include <stdexcept>

namespace {

const QString kSection = QStringLiteral("frmSample");

class SampleDialog : public OkCancelDialog {
public:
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
        return LoadTexts(kSection, {fraBox, lblName, chkOn, cmdOK, cmdCancel},
                         std::span(m_sMsg).subspan(1))
            .has_value();
    }
    void LoadWithUnnamedControl() { LoadTexts(kSection, {lblName, lblPlain}); }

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
    std::array<QString, 4> m_sMsg;  // 1..3
    QStringList calls;
    bool failOK = false;
};

class DialogFrameTest : public ::testing::Test {
protected:
    DialogFrameTest()
    {
        InitGlobalVariable();
        gLanguage = QStringLiteral("english");
    }
    ~DialogFrameTest() override { gLanguage.clear(); }

    FakeUi fake;
    TempProgramFolder program;
};

TEST_F(DialogFrameTest, TextsComeFromTheKeysOfTheControlsNames)
{
    program.write(QStringLiteral("lang/english.ini"),
                  "[frmSample]\r\nCaption=Sample\r\nfraBox=Box\r\nlblName=Name:\r\nchkOn=On\r\n"
                  "cmdCancel=Close\r\nMessage1=first\r\nMessage2=second\r\n"
                  "[frmOther]\r\nlblName=Other\r\nMessage3=third\r\n");
    SampleDialog d;
    d.m_sMsg.fill(QStringLiteral("before"));
    ASSERT_TRUE(d.LoadLanguage());
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Sample"));
    EXPECT_EQ(d.fraBox->title(), QStringLiteral("Box"));
    EXPECT_EQ(d.lblName->text(), QStringLiteral("Name:"));
    EXPECT_EQ(d.chkOn->text(), QStringLiteral("On"));
    EXPECT_EQ(d.cmdCancel->text(), QStringLiteral("Close"));
    // A key the section lacks gives an empty text, and an empty message.
    EXPECT_EQ(d.cmdOK->text(), QString());
    EXPECT_EQ(d.m_sMsg[1], QStringLiteral("first"));
    EXPECT_EQ(d.m_sMsg[2], QStringLiteral("second"));
    EXPECT_EQ(d.m_sMsg[3], QString());
    // Only the listed controls change.
    EXPECT_EQ(d.lblPlain->text(), QStringLiteral("Built-in plain"));
}

TEST_F(DialogFrameTest, WithoutACaptionFileTheBuiltInTextsStay)
{
    SampleDialog d;
    d.m_sMsg.fill(QStringLiteral("before"));
    EXPECT_FALSE(d.LoadLanguage());
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Built-in caption"));
    EXPECT_EQ(d.fraBox->title(), QStringLiteral("Built-in box"));
    EXPECT_EQ(d.lblName->text(), QStringLiteral("Built-in name"));
    EXPECT_EQ(d.cmdOK->text(), QStringLiteral("&OK"));
    EXPECT_EQ(d.cmdCancel->text(), QStringLiteral("&Cancel"));
    EXPECT_EQ(d.m_sMsg[1], QStringLiteral("before"));
}

TEST_F(DialogFrameTest, AListedControlWithoutItsNameIsAFaultOfTheCode)
{
    program.write(QStringLiteral("lang/english.ini"), "[frmSample]\r\nlblName=Name:\r\n");
    SampleDialog d;
    EXPECT_THROW(d.LoadWithUnnamedControl(), std::logic_error);
}

TEST_F(DialogFrameTest, OkAndCancelRunTheirHandlersEscAndTheCloseBoxRunCancel)
{
    SampleDialog d;
    EXPECT_TRUE(d.cmdOK->isDefault());
    EXPECT_FALSE(d.cmdCancel->isDefault());
    EXPECT_EQ(d.cmdOK->geometry(), QRect(40, 120, 92, 28));
    EXPECT_EQ(d.cmdCancel->geometry(), QRect(140, 120, 92, 28));

    enum class Leave { OK, Cancel, Esc, CloseBox };
    const std::pair<Leave, const char*> cases[] = {{Leave::OK, "OK"},
                                                   {Leave::Cancel, "Cancel"},
                                                   {Leave::Esc, "Cancel"},
                                                   {Leave::CloseBox, "Cancel"}};
    for (const auto& [leave, handler] : cases) {
        SCOPED_TRACE(handler);
        d.calls.clear();
        d.show();
        switch (leave) {
        case Leave::OK:
            d.cmdOK->click();
            break;
        case Leave::Cancel:
            d.cmdCancel->click();
            break;
        case Leave::Esc:
            QTest::keyClick(&d, Qt::Key_Escape);
            break;
        case Leave::CloseBox:
            d.close();
            break;
        }
        EXPECT_EQ(d.calls, QStringList{QString::fromLatin1(handler)});
        EXPECT_FALSE(d.isVisible());
    }

    // A failing handler is reported under its own name; the dialog stays.
    d.failOK = true;
    d.show();
    d.cmdOK->click();
    ASSERT_EQ(fake.messages.size(), 1u);
    EXPECT_EQ(fake.messages[0].text, QStringLiteral("Error cmdOK_Click function"));
    EXPECT_TRUE(d.isVisible());
    d.hide();
}

}  // namespace
