// The settings dialogs' controls that are greyed say why in their tips: in
// the pack's words, or in the program's own where the pack has none.
#include "settings/frm_motion_setting.h"
#include "settings/frm_select_dir.h"
#include "settings/frm_sys_conf.h"
#include "settings_fixture.h"
#include "support/pack_cases.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

class GreyedTips : public SettingsFixture {};

TEST_F(GreyedTips, TheSettingsDialogsGreyedControlsSayWhy)
{
    struct Control {
        const char* name;
        const QString& window;
        const char* section;  // of the caption file
        const char* key;
        const char* builtIn;
        // Loads the window and gives the greyed control, in the state that greys it.
        std::function<QWidget*()> greyed;
    };
    const Control controls[] = {
        {"the motion dialog's output trigger", kMotionSettingWindowName, "frmMotionSetting",
         "strNothingToSet", "The cameras have nothing to set here.",
         [] {
             return windows()
                 .Get<frmMotionSetting>(kMotionSettingWindowName)
                 ->cmdOutputTrig2Setting;
         }},
        {"the configuration's keep-files box", kSysConfWindowName, "frmSysConfig",
         "strNothingToSet", "The cameras have nothing to set here.",
         [] { return windows().Get<frmSysConf>(kSysConfWindowName)->chkKeepFile; }},
        {"the new folder's OK while the name is empty", kNewFolderWindowName, "frmNewFolder",
         "strNameNeeded", "Type the new folder's name first.",
         [] { return windows().Get<frmNewFolder>(kNewFolderWindowName)->cmdOK; }},
    };
    for (const Control& c : controls) {
        for (const PackCase& pack : kPackCases) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << pack.name);
            windows().Unload(c.window);
            program.write(QStringLiteral("lang/english.ini"),
                          ShippedFile(QStringLiteral("lang/english.ini")));
            if (!pack.shipped)
                WritePackWithoutKeys(program, QString::fromLatin1(c.section));
            const QString want = pack.shipped ? ShippedCaption(QString::fromLatin1(c.section),
                                                               QString::fromLatin1(c.key))
                                              : QString::fromUtf8(c.builtIn);
            ASSERT_FALSE(want.isEmpty());
            QWidget* control = c.greyed();
            ASSERT_NE(control, nullptr);
            EXPECT_FALSE(control->isEnabled());
            EXPECT_EQ(control->toolTip(), want);
        }
        windows().Unload(c.window);
    }

    // The new folder's OK comes on with a name, and its tip goes.
    auto* prompt = windows().Get<frmNewFolder>(kNewFolderWindowName);
    prompt->txtNewFolder->setText(QStringLiteral("day"));
    EXPECT_TRUE(prompt->cmdOK->isEnabled());
    EXPECT_EQ(prompt->cmdOK->toolTip(), QString());
    prompt->txtNewFolder->clear();
    EXPECT_FALSE(prompt->cmdOK->isEnabled());
    EXPECT_EQ(prompt->cmdOK->toolTip(),
              ShippedCaption(QStringLiteral("frmNewFolder"), QStringLiteral("strNameNeeded")));
}

}  // namespace
