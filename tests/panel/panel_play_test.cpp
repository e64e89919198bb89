// Playing a recording from the panel: where the picker starts, what a
// cancelled picker does, and who plays the chosen file.
#include "panel_fixture.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

namespace {

// The recording picker: the test's `onShow` plays the operator.
class FakePlayMenu : public QObject, public IPlayMenuDialog {
public:
    explicit FakePlayMenu(Journal& j) : journal(j) {}
    void ShowModal(QWidget* owner) override
    {
        journal.Add(owner ? QStringLiteral("playmenu.ShowModal owned")
                          : QStringLiteral("playmenu.ShowModal"));
        if (onShow)
            onShow(*this);
    }
    Journal& journal;
    std::function<void(FakePlayMenu&)> onShow;
};

class PanelPlayTest : public PanelFixture {
protected:
    void SetUp() override
    {
        ownCommands = true;
        windows().Register(kPlayMenuWindowName, [this] {
            auto* d = new FakePlayMenu(journal);
            d->onShow = [this](FakePlayMenu& menu) {
                shownPath = menu.m_sPath;
                menu.m_bCancel = cancel;
                menu.m_sPath = answer;
            };
            return d;
        });
    }
    QString shownPath;
    QString answer;
    bool cancel = false;
};

TEST_F(PanelPlayTest, PlayStartsInAStorageSwitchedOnAndHandsThePickedFileOn)
{
    OpenPanel();
    EXPECT_TRUE(panel->CommandAvailable(QStringLiteral("Play")));
    const QString file = folder.write(QStringLiteral("rec/clip.avi"), QByteArray("RIFF"));

    // No storage: the data folder; cancelled: nothing starts.
    gStorageCount = 0;
    cancel = true;
    Click(QStringLiteral("Play"));
    EXPECT_EQ(journal.With(QStringLiteral("playmenu")),
              QStringList{QStringLiteral("playmenu.ShowModal owned")});
    EXPECT_EQ(shownPath, DataPath());
    EXPECT_TRUE(fake.started.empty());
    EXPECT_TRUE(fake.associationLookups.empty());
    EXPECT_FALSE(windows().IsLoaded(kPlayMenuWindowName));

    // The storage switched on (it holds no recording), not the first one,
    // which is off though it holds one; the chosen player.
    gStorageCount = 2;
    gStorage[0].Path = folder.path() + QStringLiteral("/rec");
    gStorage[0].Checked = false;
    gStorage[1].Path = QStringLiteral("/elsewhere");
    gStorage[1].Checked = true;
    cancel = false;
    answer = file;
    gPlayerMode = 1;
    gPlayerPath = QStringLiteral("/usr/bin/player");
    Click(QStringLiteral("Play"));
    EXPECT_EQ(shownPath, gStorage[1].Path);
    ASSERT_EQ(fake.started.size(), 1u);
    EXPECT_EQ(fake.started[0].first, gPlayerPath);
    EXPECT_EQ(fake.started[0].second, QStringList{file});

    // Otherwise the desktop's program for the file.
    gPlayerMode = 0;
    fake.associatedProgram = QStringLiteral("/usr/bin/viewer");
    Click(QStringLiteral("Play"));
    EXPECT_EQ(fake.associationLookups.size(), 1u);
    EXPECT_EQ(fake.started.size(), 2u);
    EXPECT_FALSE(windows().IsLoaded(kPlayMenuWindowName));
    EXPECT_TRUE(fake.messages.empty());
}

// The picker opens the folder of the newest recording among the storages that
// are switched on (a camera's folder one level down, or the storage itself).
TEST_F(PanelPlayTest, PlayOpensTheFolderOfTheNewestRecordingInAStorageSwitchedOn)
{
    const QDateTime now = QDateTime::currentDateTime();
    const auto record = [&](const QString& relative, int minutesAgo) {
        const QString file = folder.write(relative, QByteArray("RIFF"));
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::ReadWrite));
        EXPECT_TRUE(
            f.setFileTime(now.addSecs(-60 * minutesAgo), QFileDevice::FileModificationTime));
    };
    record(QStringLiteral("a/CAM1_Gate/old.avi"), 50);
    record(QStringLiteral("a/CAM2_Yard/older.AVI"), 90);
    record(QStringLiteral("b/CAM1_Gate/newer.avi"), 10);
    record(QStringLiteral("c/CAM3_Hall/newest.avi"), 1);  // its storage is off
    record(QStringLiteral("d/loose.Avi"), 5);
    folder.write(QStringLiteral("e/CAM4_Shed/notes.txt"), QByteArray("x"));  // not a recording
    const QString root = folder.path();
    struct Case {
        const char* name;
        QList<std::pair<const char*, bool>> storages;  // folder, switched on
        QString opens;
    };
    const Case cases[] = {
        {"the newer of two storages", {{"a", true}, {"b", true}}, root + "/b/CAM1_Gate"},
        {"a storage that is off is passed over",
         {{"c", false}, {"a", true}},
         root + "/a/CAM1_Gate"},
        {"recordings in the storage itself", {{"a", true}, {"d", true}}, root + "/d"},
        {"no recording: the first storage switched on",
         {{"c", false}, {"e", true}, {"a", false}},
         root + "/e"},
        {"none switched on: the first storage", {{"c", false}, {"b", false}}, root + "/c"},
    };
    OpenPanel();
    cancel = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gStorageCount = static_cast<int>(c.storages.size());
        for (int k = 0; k < gStorageCount; ++k)
            gStorage[static_cast<size_t>(k)] =
                StorageInfo{root + QLatin1Char('/') + QString::fromLatin1(c.storages[k].first),
                            c.storages[k].second};
        Click(QStringLiteral("Play"));
        EXPECT_EQ(shownPath, c.opens);
    }
}

// Without a program to play a recording, the message says where to choose one.
TEST_F(PanelPlayTest, WithoutAPlayerTheMessageSaysWhereToChooseOne)
{
    OpenPanel();
    const QString file = folder.write(QStringLiteral("rec/clip.avi"), QByteArray("RIFF"));
    answer = file;
    ASSERT_FALSE(gLangChoosePlayer.isEmpty());
    ASSERT_TRUE(gLangChoosePlayer.contains(QStringLiteral("Settings")));

    gPlayerMode = 0;  // the desktop's program, and there is none
    Click(QStringLiteral("Play"));
    ASSERT_EQ(fake.messages.size(), 1u);
    EXPECT_EQ(fake.messages[0].text, gLangMainMsg[0] + QLatin1Char('\n')
                                         + QFileInfo(file).absoluteFilePath()
                                         + QStringLiteral("\n\n") + gLangChoosePlayer);

    gPlayerMode = 1;  // this program, and none is named
    gPlayerPath.clear();
    Click(QStringLiteral("Play"));
    ASSERT_EQ(fake.messages.size(), 2u);
    EXPECT_EQ(fake.messages[1].text, gLangMainMsg[1] + QStringLiteral("\n\n") + gLangChoosePlayer);
    EXPECT_TRUE(fake.started.empty());
}

TEST_F(PanelPlayTest, WithoutThePickerThePlayButtonStaysGreyed)
{
    RegisterWindows();
    ownCommands = true;
    OpenPanel();
    EXPECT_FALSE(panel->CommandAvailable(QStringLiteral("Play")));
    EXPECT_EQ(Row(frmController::kRowPlay).toolTip(), panel->NotAvailableText());
}

}  // namespace
