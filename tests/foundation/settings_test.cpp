/*
 * Tests that settings go to main.ini and come back, using the globals that the program reads. Most
 * tests set globals and call SaveSettings, then call InitGlobalVariable to clear memory, then call
 * LoadSettings and check what came back from the file. Other tests write main.ini text by hand and
 * check what LoadSettings does with it: fallbacks for missing keys, refusal of malformed values,
 * and odd values that are kept. Storage paths are saved relative to the data folder, and a save is
 * skipped when nothing changed. The last test covers the schedule time and date texts on their
 * own.
 */
#include "foundation/globals.h"
#include "foundation/settings.h"
#include "foundation/window_places_kept.h"
#include "platform/settings_file.h"
#include "support/fake_ui.h"
#include "support/globals_scope.h"
#include "support/log_capture.h"
#include "support/temp_program.h"

#include <QDir>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <sys/stat.h>

namespace {

// Members are built in the order they are declared and destroyed in reverse, so the globals scope
// ends before the temporary folder and the fake UI do.
class SettingsTest : public ::testing::Test {
protected:
    // Every saved field with a value that differs from its start value.
    static void fillEverything()
    {
        // This loop fills slots 1 through kSlotCount; entry 0 of gCam is not touched.
        for (int n = 1; n <= kSlotCount; ++n) {
            CamInfo& c = gCam[n];
            const QString tag = QString::number(n);
            c.Enable = true;
            c.Assign = true;
            c.UserName = QStringLiteral("user") + tag;
            c.Password = QStringLiteral("0");  // a password that reads like a zero
            c.IPAddress = QStringLiteral("127.0.0.") + tag;
            c.MacAddress = QStringLiteral("0.16.32.10.11.") + tag;
            // Protocol, Port, the versions and the names all take the slot number, so each slot
            // differs from the others. A value written to or read from the wrong [CamN] section
            // would then fail the round trip.
            c.Protocol = n;
            c.IsLocalCamera = false;
            c.Port = 8000 + n;
            c.FWVersion = QStringLiteral("fw ") + tag;
            c.HWVersion = QStringLiteral("hw ") + tag;
            c.ROMVersion = QStringLiteral("rom ") + tag;
            c.ServerName = QStringLiteral("  Gate ") + tag;  // surrounding blanks survive
            // An '=', double quotes and a non-ASCII letter inside a value must all come back
            // unchanged after save and load.
            c.ServerLocation = QStringLiteral("Süd = \"yard\"");
            c.ServerModel = QStringLiteral("PT-") + tag;
            // The angle is 0 for slot 1, 90 for slot 2 and 180 for slot 3, so each slot has its
            // own multiple of 90.
            c.RotateAngle = 90 * (n - 1);
            // Mode 2 is the only record mode that the reload keeps after a chosen end (see
            // RecordModesComeBackByHowTheLastRunEnded). Any other mode would come back as 0 and
            // break this round trip.
            c.RecordMode = 2;
            c.ScheduleCount = 5;
            c.PT = true;
            for (int j = 1; j <= kScheduleCount; ++j) {
                ScheduleInfo& e = c.Schedule[j];
                e.CHECK = true;
                e.MODE = j % 2;
                e.WeekOption = 62;
                // The texts are already in the fixed forms that the save writes (zero-padded HH:mm
                // times and year-first dates). Because of that, the save does not rewrite them and
                // the loaded values equal the copies exactly.
                e.DateStart = QStringLiteral("2026-01-0") + QString::number(j);
                e.DateStop = QStringLiteral("2026-02-0") + QString::number(j);
                e.TimeStart = QStringLiteral("08:0") + QString::number(j);
                e.TimeStop = QStringLiteral("17:3") + QString::number(j);
            }
            c.MailTo = QStringLiteral("to@example.org");
            c.MailFrom = QStringLiteral("cam@example.org");
            c.MailServer = QStringLiteral("mail.example.org");
            c.MailSubject = QStringLiteral("Motion on ") + tag;
            c.MailUserName = QStringLiteral("mailer");
            // In INI text, ';' and '#' can start a comment. The round trip shows that both stay
            // part of the value here.
            c.MailPassword = QStringLiteral("p;w#d");
            c.MailIntervalTime = 30 + n;
            c.Sensitivity = 7;
            c.Alarm = 1;
            c.SendEmail = 1;
            c.Trig1 = 3;
            c.Trig2 = 4;
        }
        gBypassProxyServer = true;
        gEnableProxy = true;
        gProxyServerAddress = QStringLiteral("proxy.local");
        gProxyServerPort = 3128;
        gReserveSpace = 3;
        gSplitFileMode = 1;
        gFileSize = 4;
        gFileTimeLimited = 5;
        // The count is set to the full sixteen so that every filled entry is saved and compared.
        // Checked is true for k = 0, 3, 6, 9, 12 and 15.
        gStorageCount = 16;
        for (int k = 0; k < kMaxStorages; ++k)
            gStorage[k] = StorageInfo{QStringLiteral("/srv/rec%1").arg(k), k % 3 == 0};
        gActiveStorage = 4;
        gUseRecycleFlag = 1;
        gRecycleMode = 1;
        gRecycleSpaceValue = 6;
        gRecycleTime = 7;
        gScanDelay = 8;
        gPlayerMode = 1;
        gPlayerPath = QStringLiteral("/usr/bin/mpv");
        // A corner at 0 is a place; so is one on a screen left of the primary.
        gWindowPlaces = {QPoint(0, 0),     QPoint(-1280, 20), QPoint(600, 0), QPoint(10, 500),
                         QPoint(900, 480), QPoint(1200, 30),  std::nullopt};
    }

    FakeUi fake;
    TempProgramFolder folder;
    ProgramGlobalsScope globals;
};

// Every saved CamInfo field is compared one by one. EXPECT is used rather than ASSERT, so all
// differences are reported. A field that is added to CamInfo but not here is not checked by the
// round trip.
void expectSameCam(const CamInfo& a, const CamInfo& b)
{
    EXPECT_EQ(a.Enable, b.Enable);
    EXPECT_EQ(a.Assign, b.Assign);
    EXPECT_EQ(a.UserName, b.UserName);
    EXPECT_EQ(a.Password, b.Password);
    EXPECT_EQ(a.IPAddress, b.IPAddress);
    EXPECT_EQ(a.MacAddress, b.MacAddress);
    EXPECT_EQ(a.Protocol, b.Protocol);
    EXPECT_EQ(a.IsLocalCamera, b.IsLocalCamera);
    EXPECT_EQ(a.Port, b.Port);
    EXPECT_EQ(a.FWVersion, b.FWVersion);
    EXPECT_EQ(a.HWVersion, b.HWVersion);
    EXPECT_EQ(a.ROMVersion, b.ROMVersion);
    EXPECT_EQ(a.ServerName, b.ServerName);
    EXPECT_EQ(a.ServerLocation, b.ServerLocation);
    EXPECT_EQ(a.ServerModel, b.ServerModel);
    EXPECT_EQ(a.RotateAngle, b.RotateAngle);
    EXPECT_EQ(a.RecordMode, b.RecordMode);
    EXPECT_EQ(a.ScheduleCount, b.ScheduleCount);
    EXPECT_EQ(a.PT, b.PT);
    // The schedule entries are indexed from 1, the same as in fillEverything. The trace names the
    // entry that differs.
    for (int j = 1; j <= kScheduleCount; ++j) {
        SCOPED_TRACE(j);
        EXPECT_EQ(a.Schedule[j].CHECK, b.Schedule[j].CHECK);
        EXPECT_EQ(a.Schedule[j].MODE, b.Schedule[j].MODE);
        EXPECT_EQ(a.Schedule[j].WeekOption, b.Schedule[j].WeekOption);
        EXPECT_EQ(a.Schedule[j].DateStart, b.Schedule[j].DateStart);
        EXPECT_EQ(a.Schedule[j].DateStop, b.Schedule[j].DateStop);
        EXPECT_EQ(a.Schedule[j].TimeStart, b.Schedule[j].TimeStart);
        EXPECT_EQ(a.Schedule[j].TimeStop, b.Schedule[j].TimeStop);
    }
    EXPECT_EQ(a.MailTo, b.MailTo);
    EXPECT_EQ(a.MailFrom, b.MailFrom);
    EXPECT_EQ(a.MailServer, b.MailServer);
    EXPECT_EQ(a.MailSubject, b.MailSubject);
    EXPECT_EQ(a.MailUserName, b.MailUserName);
    EXPECT_EQ(a.MailPassword, b.MailPassword);
    EXPECT_EQ(a.MailIntervalTime, b.MailIntervalTime);
    EXPECT_EQ(a.Sensitivity, b.Sensitivity);
    EXPECT_EQ(a.Alarm, b.Alarm);
    EXPECT_EQ(a.SendEmail, b.SendEmail);
    EXPECT_EQ(a.Trig1, b.Trig1);
    EXPECT_EQ(a.Trig2, b.Trig2);
}

}  // namespace

TEST_F(SettingsTest, SaveThenLoadReproducesEveryField)
{
    fillEverything();
    // The expected values are copied before saving because InitGlobalVariable below resets the
    // globals.
    const auto cams = gCam;
    const auto storages = gStorage;
    ASSERT_TRUE(SaveSettings());

    // Memory is cleared before loading, so every value checked afterwards must have come from the
    // file.
    InitGlobalVariable();
    ASSERT_TRUE(LoadSettings());
    for (int n = 1; n <= kSlotCount; ++n) {
        SCOPED_TRACE(n);
        expectSameCam(gCam[n], cams[n]);
    }
    EXPECT_TRUE(gBypassProxyServer);
    EXPECT_TRUE(gEnableProxy);
    EXPECT_EQ(gProxyServerAddress, QStringLiteral("proxy.local"));
    EXPECT_EQ(gProxyServerPort, 3128);
    EXPECT_EQ(gReserveSpace, 3);
    EXPECT_EQ(gSplitFileMode, 1);
    EXPECT_EQ(gFileSize, 4);
    EXPECT_EQ(gFileTimeLimited, 5);
    EXPECT_EQ(gStorageCount, 16);
    for (int k = 0; k < kMaxStorages; ++k) {
        EXPECT_EQ(gStorage[k].Path, storages[k].Path);
        EXPECT_EQ(gStorage[k].Checked, storages[k].Checked);
    }
    EXPECT_EQ(gActiveStorage, 4);
    EXPECT_EQ(gUseRecycleFlag, 1);
    EXPECT_EQ(gRecycleMode, 1);
    EXPECT_EQ(gRecycleSpaceValue, 6);
    EXPECT_EQ(gRecycleTime, 7);
    EXPECT_EQ(gScanDelay, 8);
    EXPECT_EQ(gPlayerMode, 1);
    EXPECT_EQ(gPlayerPath, QStringLiteral("/usr/bin/mpv"));
    // Window places are checked against a literal list rather than a copy. The last entry must
    // load back as no place at all, not as a point.
    for (std::size_t w = 0; w < gWindowPlaces.size(); ++w) {
        SCOPED_TRACE(w);
        EXPECT_EQ(gWindowPlaces[w],
                  (std::array<std::optional<QPoint>, 7>{
                      QPoint(0, 0), QPoint(-1280, 20), QPoint(600, 0), QPoint(10, 500),
                      QPoint(900, 480), QPoint(1200, 30), std::nullopt}[w]));
    }
}

// The window places of [Windows]: a window never moved has none, and a text
// that does not read as "x,y" is none either (the window goes where the
// program puts a new one).
TEST_F(SettingsTest, WindowPlacesAreKeptAsXYAndAnythingElseIsNoPlace)
{
    // Only the panel has a place, so the [Windows] section should hold exactly one key.
    gWindowPlaces.fill(std::nullopt);
    gWindowPlaces[kWinOpenPanel] = QPoint(40, -5);
    ASSERT_TRUE(SaveSettings());
    QFile file(MainIniPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    file.close();
    // A negative coordinate is written as it stands, with no padding around the comma.
    EXPECT_TRUE(text.contains(QStringLiteral("[Windows]\nPanel=40,-5\n"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Camera1="))) << "a window never placed has no key";

    ASSERT_TRUE(file.open(QIODevice::Append));
    // These keys are added at the end of the file, so they are read in whatever section comes
    // last. The expectations below rely on [Windows] being that section.
    file.write("Camera1=12\nCamera2=a,b\nCamera3= 7 , 9 \nCombined=1,2,3\n");
    file.close();
    // Every place is set to (1,1) first. A key that reads as no place must then clear its entry to
    // nullopt rather than leave the old point.
    gWindowPlaces.fill(QPoint(1, 1));
    ASSERT_TRUE(LoadSettings());
    EXPECT_EQ(gWindowPlaces[kWinOpenPanel], QPoint(40, -5));
    // As the test pairs keys with entries: Camera1=12 has one number and Camera2=a,b has none, so
    // both are no place. The blanks in " 7 , 9 " are accepted, and three numbers are refused.
    EXPECT_EQ(gWindowPlaces[1], std::nullopt);
    EXPECT_EQ(gWindowPlaces[2], std::nullopt);
    EXPECT_EQ(gWindowPlaces[3], QPoint(7, 9));
    EXPECT_EQ(gWindowPlaces[kWinOpenCombine], std::nullopt);
}

// The exceptions a reload makes on purpose.
TEST_F(SettingsTest, ReloadDropsWhatStartUpMustNotRestore)
{
    struct Case {
        const char* name;
        std::function<void(CamInfo&)> set;
        std::function<void(const CamInfo&)> check;
    };
    // Each case writes one value and checks how it loads. A zero sensitivity or port is written
    // but reads back as its fallback (5 and 8481). A zero mail interval, a False flag and an empty
    // MAC text are read as written.
    const Case cases[] = {
        {"manual recording is not restored", [](CamInfo& c) { c.RecordMode = 1; },
         [](const CamInfo& c) { EXPECT_EQ(c.RecordMode, 0); }},
        {"motion recording is not restored", [](CamInfo& c) { c.RecordMode = 3; },
         [](const CamInfo& c) { EXPECT_EQ(c.RecordMode, 0); }},
        {"an unassigned slot is never enabled",
         [](CamInfo& c) {
             // A slot that is not assigned loses Enable on load, even when the file says True.
             c.Assign = false;
             c.Enable = true;
         },
         [](const CamInfo& c) { EXPECT_FALSE(c.Enable); }},
        {"sensitivity 0 reads as absent", [](CamInfo& c) { c.Sensitivity = 0; },
         [](const CamInfo& c) { EXPECT_EQ(c.Sensitivity, 5); }},
        {"port 0 reads as absent", [](CamInfo& c) { c.Port = 0; },
         [](const CamInfo& c) { EXPECT_EQ(c.Port, 8481); }},
        {"a mail interval of 0 stays 0", [](CamInfo& c) { c.MailIntervalTime = 0; },
         [](const CamInfo& c) { EXPECT_EQ(c.MailIntervalTime, 0); }},
        {"IsLocalCamera False stays False", [](CamInfo& c) { c.IsLocalCamera = false; },
         [](const CamInfo& c) { EXPECT_FALSE(c.IsLocalCamera); }},
        {"an empty MAC text stays empty", [](CamInfo& c) { c.MacAddress.clear(); },
         [](const CamInfo& c) { EXPECT_EQ(c.MacAddress, QString()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a reset, so no case sees a value left by the one before. Slot 2 is
        // assigned first, so only the case that clears Assign tests an unassigned slot.
        InitGlobalVariable();
        gCam[2].Assign = true;
        c.set(gCam[2]);
        ASSERT_TRUE(SaveSettings());
        InitGlobalVariable();
        ASSERT_TRUE(LoadSettings());
        c.check(gCam[2]);
    }
}

// After an end the operator chose only schedule mode comes back; after an
// unexpected end every mode does, and a number that is no mode is none.
TEST_F(SettingsTest, RecordModesComeBackByHowTheLastRunEnded)
{
    struct Case {
        int saved;
        int afterChosenEnd;
        int afterUnexpectedEnd;
    };
    // Traced: a saved 1 comes back as 0 after a chosen end and as 1 after an unexpected end. A
    // saved 2 comes back as 2 both times. A saved 4 or -1 is no mode and comes back as 0 both
    // times.
    const Case cases[] = {{0, 0, 0}, {1, 0, 1}, {2, 2, 2}, {3, 0, 3}, {4, 0, 0}, {-1, 0, 0}};
    for (const Case& c : cases) {
        for (const bool unexpected : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << "saved " << c.saved << ", unexpected " << unexpected);
            InitGlobalVariable();
            gCam[3].Assign = true;
            gCam[3].RecordMode = c.saved;
            ASSERT_TRUE(SaveSettings());
            InitGlobalVariable();
            // The flag is set after the reset and before the load, because LoadSettings is the
            // step that reads it to choose which modes to restore.
            gUnexpectedEnd = unexpected;
            ASSERT_TRUE(LoadSettings());
            EXPECT_EQ(gCam[3].RecordMode, unexpected ? c.afterUnexpectedEnd : c.afterChosenEnd);
        }
    }
    // The flag is cleared here so that tests run later in this process load as if after a chosen
    // end.
    gUnexpectedEnd = false;
}

TEST_F(SettingsTest, FileIsOwnerOnlyTextInTheDataFolderInWriteOrder)
{
    const QString data = folder.file(QStringLiteral("data"));
    // MainIniPath follows SetDataPath; the assertion below checks that main.ini lies directly in
    // the new data folder.
    SetDataPath(data);
    gStorageCount = 2;
    gStorage[1] = StorageInfo{QStringLiteral("/mnt/usb"), false};
    ASSERT_TRUE(SaveSettings());
    ASSERT_EQ(MainIniPath(), data + QStringLiteral("/main.ini"));

    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(MainIniPath()).constData(), &st), 0);
    // Masking with 07777 keeps the permission and special bits. Exactly 0600 means only the owner
    // can read and write the file, and no setuid, setgid or sticky bit is set.
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    SettingsFile file;
    file.FileName(MainIniPath());
    ASSERT_TRUE(file.Load());
    // Sections come in the order they are written: the cameras first, then General. No [Windows]
    // section is expected, because no window place is set in this test.
    EXPECT_EQ(file.Sections(), QStringList({"Cam1", "Cam2", "Cam3", "Cam4", "General"}));
    QStringList camKeys = {"Enable",     "Assign",         "UserName",    "Password",
                           "IPAddress",  "MacAddress",     "Protocol",    "IsLocalCamera",
                           "Port",       "FWVersion",      "HWVersion",   "ROMVersion",
                           "ServerName", "ServerLocation", "ServerModel", "RotateAngle",
                           "RecordMode", "ScheduleCount",  "PT"};
    // Five schedules per camera, each with its seven keys written in this order, numbered
    // SCHEDULE1_ through SCHEDULE5_.
    for (int j = 1; j <= 5; ++j)
        for (const char* f :
             {"CHECK", "MODE", "WeekOption", "DateStart", "DateStop", "TimeStart", "TimeStop"})
            camKeys << QStringLiteral("SCHEDULE%1_%2").arg(j).arg(QLatin1String(f));
    camKeys << QStringList{"MailTo",           "MailFrom",     "MailServer",
                           "MailSubject",      "MailUserName", "MailPassword",
                           "MailIntervalTime", "Sensitivity",  "Alarm",
                           "SendEmail",        "Trig1",        "Trig2"};
    // This test never sets Cam3, yet every key is expected there. Each slot is written whole, in
    // this key order.
    EXPECT_EQ(file.Keys(u"Cam3"), camKeys);
    // Only Storage1 and Storage2 keys are expected, because gStorageCount is 2. Entries beyond the
    // count are not written.
    EXPECT_EQ(
        file.Keys(u"General"),
        QStringList({"BypassProxyServer", "EnableProxy",   "ProxyServerAddress", "ProxyServerPort",
                     "ReserveSpace",      "SplitFileMode", "FileSize",           "FileTimeLimited",
                     "StorageCount",      "Storage1Path",  "Storage1Checked",    "Storage2Path",
                     "Storage2Checked",   "ActiveStorage", "UseRecycleFlag",     "RecycleMode",
                     "RecycleSpaceValue", "RecycleTime",   "ScanDelay",          "PlayerMode",
                     "PlayerPath"}));
    // Flags are words, so False never reads as the number 0.
    EXPECT_EQ(file.GetValue(u"Cam1", u"IsLocalCamera"), QStringLiteral("True"));
    // The flag is written as the word False, so a reader cannot take it for the number 0.
    EXPECT_EQ(file.GetValue(u"General", u"Storage2Checked"), QStringLiteral("False"));
}

TEST_F(SettingsTest, MissingKeysTakeTheirFallbacks)
{
    const struct {
        const char* name;
        QByteArray ini;
        std::function<void()> check;
    } cases[] = {
        {"no file: nothing changes",
         {},
         [] {
             EXPECT_TRUE(gBypassProxyServer);
             EXPECT_EQ(gCam[1].Port, 8481);
         }},
        {"no BypassProxyServer reads False", "[General]\nEnableProxy=True\n",
         [] {
             EXPECT_FALSE(gBypassProxyServer);
             EXPECT_TRUE(gEnableProxy);
         }},
        {"no IsLocalCamera keeps True", "[Cam1]\nAssign=True\n",
         [] {
             EXPECT_TRUE(gCam[1].IsLocalCamera);
             EXPECT_TRUE(gCam[1].Assign);
         }},
        {"Assign False with Enable True is not enabled", "[Cam2]\nAssign=False\nEnable=True\n",
         [] { EXPECT_FALSE(gCam[2].Enable); }},
        {"no StorageCount: one storage, the data folder, checked",
         "[General]\nStorage1Path=/srv\nStorage1Checked=False\nStorage2Path=/mnt\n",
         [] {
             // Without StorageCount, the Storage entries in the file are ignored. The single
             // storage falls back to the data folder, marked as checked.
             EXPECT_EQ(gStorageCount, 1);
             EXPECT_EQ(gStorage[0].Path, DataPath());
             EXPECT_TRUE(gStorage[0].Checked);
             EXPECT_EQ(gStorage[1].Path, QString());
         }},
        {"only StorageCount entries are read",
         "[General]\nStorageCount=2\nStorage1Path=/a\nStorage1Checked=True\n"
         "Storage2Path=/b\nStorage3Path=/c\nStorage3Checked=True\n",
         [] {
             EXPECT_EQ(gStorageCount, 2);
             EXPECT_EQ(gStorage[1].Path, QStringLiteral("/b"));
             // Storage2Checked is absent, so it reads as False.
             EXPECT_FALSE(gStorage[1].Checked);  // absent Checked reads False
             EXPECT_EQ(gStorage[2].Path, QString());
         }},
        {"schedule mode and texts fall back to weekly and empty", "[Cam1]\nScheduleCount=1\n",
         [] {
             EXPECT_EQ(gCam[1].Schedule[1].MODE, 0);
             EXPECT_EQ(gCam[1].Schedule[1].TimeStart, QString());
         }},
        {"empty numbers are absent", "[Cam1]\nPort=\nProtocol=\n[General]\nProxyServerPort=\n",
         [] {
             // A key present with an empty value is treated as missing: port 8481 and proxy port
             // 8080.
             EXPECT_EQ(gCam[1].Port, 8481);
             EXPECT_EQ(gProxyServerPort, 8080);
         }},
        {"names ignore case and values are trimmed", "[cam1]\nport =  9000 \nassign=TRUE\n",
         [] {
             // Section and key names match regardless of case, blanks around a value are trimmed,
             // and TRUE reads as a flag.
             EXPECT_EQ(gCam[1].Port, 9000);
             EXPECT_TRUE(gCam[1].Assign);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InitGlobalVariable();
        // Any main.ini left by the previous case is removed first. A case with empty ini text then
        // has no file at all, rather than an empty file.
        folder.remove(QStringLiteral("main.ini"));
        if (!c.ini.isEmpty())
            folder.write(QStringLiteral("main.ini"), c.ini);
        EXPECT_TRUE(LoadSettings());
        c.check();
    }
}

TEST_F(SettingsTest, MalformedFileFailsNamingTheKeyAndIsLeftAlone)
{
    const struct {
        const char* name;
        QByteArray ini;
        const char* message;  // after "<folder>/main.ini: "
    } cases[] = {
        {"text in a number", "[Cam2]\nPort=80a\n", "[Cam2] Port = \"80a\" is not a number"},
        {"text in a flag", "[General]\nEnableProxy=maybe\n",
         "[General] EnableProxy = \"maybe\" is not True, False or a number"},
        {"16-bit overflow", "[General]\nReserveSpace=40000\n",
         "[General] ReserveSpace = \"40000\" is outside -32768..32767"},
        {"32-bit overflow", "[General]\nScanDelay=99999999999\n",
         "[General] ScanDelay = \"99999999999\" is outside -2147483648..2147483647"},
        {"text in a schedule flag", "[Cam4]\nSCHEDULE5_CHECK=yes\n",
         "[Cam4] SCHEDULE5_CHECK = \"yes\" is not True, False or a number"},
        {"seventeen storages", "[General]\nStorageCount=17\n",
         "[General] StorageCount = 17 is more than 16 storages"},
        {"binary garbage", QByteArray("\x7f\x45\x4c\x46\x02\x01\x00\xff\xfe", 9),
         "cannot be read (not a text file (NUL byte))"},
        {"not UTF-8", "[Cam1]\nServerName=\xe9t\xe9\n", "cannot be read (not valid UTF-8)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InitGlobalVariable();
        folder.write(QStringLiteral("main.ini"), c.ini);
        QString why;
        // The reason starts with the full path of main.ini and ": ", and the fixed message
        // follows.
        EXPECT_FALSE(LoadSettings(&why));
        EXPECT_EQ(why, folder.file(QStringLiteral("main.ini")) + QStringLiteral(": ")
                           + QString::fromUtf8(c.message));
        // A failed load must leave the file byte for byte as it was; nothing rewrites or repairs
        // it.
        EXPECT_EQ(folder.read(QStringLiteral("main.ini")), c.ini);
    }

    // Sixteen entries are read before the count is refused.
    InitGlobalVariable();
    QByteArray many = "[General]\nStorageCount=17\n";
    // Seventeen complete entries follow the refused count. The load stops on the count only after
    // reading sixteen of them: entry 15 holds /s16, while gStorageCount is expected to be 1.
    for (int k = 1; k <= 17; ++k)
        many += QStringLiteral("Storage%1Path=/s%1\nStorage%1Checked=True\n").arg(k).toUtf8();
    folder.write(QStringLiteral("main.ini"), many);
    EXPECT_FALSE(LoadSettings());
    EXPECT_EQ(gStorage[15].Path, QStringLiteral("/s16"));
    EXPECT_EQ(gStorageCount, 1);

    // A main.ini that is not a readable file.
    folder.remove(QStringLiteral("main.ini"));
    // A folder in the place of main.ini fails with "cannot be read". Only the start of the reason
    // is checked, because the text after it is left open.
    QDir().mkpath(folder.file(QStringLiteral("main.ini")));
    QString why;
    EXPECT_FALSE(LoadSettings(&why));
    EXPECT_TRUE(why.startsWith(folder.file(QStringLiteral("main.ini"))
                               + QStringLiteral(": cannot be read")))
        << why.toStdString();
}

// Values that convert load as written, are acted on soundly and are saved back
// unchanged: an operator's hand edit never stops the program. A storage count
// below 1 reads as a missing one, and schedule times and dates in older forms
// are saved in the forms of today.
TEST_F(SettingsTest, OddButConvertingValuesLoadAreUsedSoundlyAndSavedBackUnchanged)
{
    // Shared check for a storage count below 1: the load falls back to the data folder as the
    // single checked storage. GetFirstCheckedStorage numbers storages from 1, so it returns 1
    // here.
    const auto dataFolderOnly = [] {
        EXPECT_EQ(gStorageCount, 1);
        EXPECT_EQ(gStorage[0].Path, DataPath());
        EXPECT_TRUE(gStorage[0].Checked);
        EXPECT_EQ(GetFirstCheckedStorage(), 1);
    };
    const struct {
        const char* section;
        const char* key;
        const char* text;
        std::function<void()> check;
        // When saved is null, the save must write back exactly the text that was loaded.
        const char* saved = nullptr;  // what the save writes, when not the text
    } cases[] = {
        {"Cam4", "RotateAngle", "45",
         [] {
             EXPECT_EQ(gCam[4].RotateAngle, 45);
             // The angle 45 is kept as written, but QuarterTurn gives 0 for it.
             EXPECT_EQ(QuarterTurn(gCam[4].RotateAngle), 0);
         }},
        {"General", "PlayerMode", "2", [] { EXPECT_EQ(gPlayerMode, 2); }},
        {"General", "ScanDelay", "100000",
         [] {
             EXPECT_EQ(gScanDelay, 100000);
             // The three ScanDelay cases pin the step down: delay + 1 for 100000, 1 for -5, and 24
             // days (2,073,600 seconds) for the largest int.
             EXPECT_EQ(ScanStepSeconds(), 100001);
         }},
        {"General", "ScanDelay", "-5",
         [] {
             EXPECT_EQ(gScanDelay, -5);
             EXPECT_EQ(ScanStepSeconds(), 1);
         }},
        {"General", "ScanDelay", "2147483647", [] { EXPECT_EQ(ScanStepSeconds(), 24 * 86'400); }},
        {"General", "ReserveSpace", "-1",
         [] {
             EXPECT_EQ(gReserveSpace, -1);
             // The stored value stays -1, while code that uses it gets the fallback of 500 MB.
             EXPECT_EQ(ReserveSpaceMB(), 500);
         }},
        {"General", "FileSize", "32767",
         [] {
             EXPECT_EQ(gFileSize, 32767);
             // The largest 16-bit value is kept in the global, but the split size in use is 32760
             // MB.
             EXPECT_EQ(SplitFileSizeMB(), 32760);
         }},
        {"General", "FileTimeLimited", "-3", [] { EXPECT_EQ(SplitFileMinutes(), 10); }},
        {"Cam3", "Port", "70000",
         [] {
             EXPECT_EQ(gCam[3].Port, 70000);
             // 70000 is above the highest TCP port, 65535. The global keeps it, while CameraPort
             // gives 8481.
             EXPECT_EQ(CameraPort(gCam[3]), 8481);
         }},
        {"Cam2", "Protocol", "9", [] { EXPECT_EQ(gCam[2].Protocol, 9); }},
        {"Cam1", "ScheduleCount", "6", [] { EXPECT_EQ(gCam[1].ScheduleCount, 6); }},
        {"Cam1", "SCHEDULE3_WeekOption", "128",
         [] { EXPECT_EQ(gCam[1].Schedule[3].WeekOption, 128); }},
        {"General", "ActiveStorage", "17", [] { EXPECT_EQ(gActiveStorage, 17); }},
        {"General", "StorageCount", "-3", dataFolderOnly, "1"},
        {"General", "StorageCount", "-1", dataFolderOnly, "1"},
        {"Cam1", "SCHEDULE1_TimeStart", "9:00 AM",
         [] { EXPECT_EQ(ScheduleTimeFromText(gCam[1].Schedule[1].TimeStart), QTime(9, 0)); },
         "09:00"},
        {"Cam2", "SCHEDULE5_TimeStop", "5:30:10 pm",
         [] { EXPECT_EQ(ScheduleTimeFromText(gCam[2].Schedule[5].TimeStop), QTime(17, 30, 10)); },
         "17:30:10"},
        {"Cam3", "SCHEDULE2_DateStart", "3/9/2026",
         [] { EXPECT_EQ(ScheduleDateFromText(gCam[3].Schedule[2].DateStart), QDate(2026, 3, 9)); },
         "2026-03-09"},
        {"Cam4", "SCHEDULE4_DateStop", "soon",  // unreadable: kept as it stands
         [] { EXPECT_EQ(gCam[4].Schedule[4].DateStop, QStringLiteral("soon")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.text);
        InitGlobalVariable();
        // Each case's file holds only its one key, so every other setting is missing and takes its
        // fallback.
        const QByteArray ini =
            QStringLiteral("[%1]\n%2=%3\n")
                .arg(QLatin1String(c.section), QLatin1String(c.key), QLatin1String(c.text))
                .toUtf8();
        folder.write(QStringLiteral("main.ini"), ini);
        QString why;
        ASSERT_TRUE(LoadSettings(&why)) << why.toStdString();
        c.check();

        // The saved value is read straight from the file with SettingsFile. Then the file is
        // loaded once more and the same check runs, so the value acts the same after the save.
        ASSERT_TRUE(SaveSettings());
        SettingsFile saved;
        saved.FileName(folder.file(QStringLiteral("main.ini")));
        ASSERT_TRUE(saved.Load());
        EXPECT_EQ(saved.GetValue(QString::fromLatin1(c.section), QString::fromLatin1(c.key)),
                  QString::fromLatin1(c.saved ? c.saved : c.text));
        InitGlobalVariable();
        ASSERT_TRUE(LoadSettings());
        c.check();
    }
}

// Whatever the count holds, at most sixteen storages are written, so that the
// file loads again.
TEST_F(SettingsTest, SaveWritesAtMostSixteenStorages)
{
    for (int k = 0; k < kMaxStorages; ++k)
        gStorage[k] = StorageInfo{QStringLiteral("/s%1").arg(k + 1), true};
    // A count of 40 is past the sixteen entries that exist. The save caps it, and no Storage17 key
    // is written, because a count over 16 would make the next load fail.
    gStorageCount = 40;
    ASSERT_TRUE(SaveSettings());
    const QString text = QString::fromUtf8(folder.read(QStringLiteral("main.ini")));
    EXPECT_TRUE(text.contains(u"StorageCount=16\n"));
    EXPECT_TRUE(text.contains(u"Storage16Path=/s16\n"));
    EXPECT_FALSE(text.contains(u"Storage17"));
    InitGlobalVariable();
    EXPECT_TRUE(LoadSettings());
    // The reloaded count equals kMaxStorages, showing that the capped file loads without error.
    EXPECT_EQ(gStorageCount, kMaxStorages);
}

// The data folder as a storage is saved as ".", which is read as the data
// folder wherever it lies: moving it (main.ini, Log/ and the camera folders)
// moves the recordings too. Other storages are saved as they stand.
TEST_F(SettingsTest, TheDataFolderAsAStorageIsSavedSoThatItFollowsTheDataFolder)
{
    gStorageCount = 2;
    // The data folder is given with a trailing '/' and is still recognised and saved as ".".
    gStorage[0] = StorageInfo{DataPath() + QLatin1Char('/'), true};
    gStorage[1] = StorageInfo{QStringLiteral("/srv/rec"), true};
    ASSERT_TRUE(SaveSettings());
    const QString text = QString::fromUtf8(folder.read(QStringLiteral("main.ini")));
    EXPECT_TRUE(text.contains(u"Storage1Path=.\n")) << text.toStdString();
    EXPECT_TRUE(text.contains(u"Storage2Path=/srv/rec\n"));

    QTemporaryDir moved;
    // Only main.ini is moved into the new folder before the data path is pointed there.
    ASSERT_TRUE(QFile::rename(MainIniPath(), moved.filePath(QStringLiteral("main.ini"))));
    SetDataPath(moved.path());
    InitGlobalVariable();
    ASSERT_TRUE(LoadSettings());
    // "." is read as the new data folder, without a trailing slash. The other storage keeps its
    // absolute path.
    EXPECT_EQ(gStorage[0].Path, moved.path());
    EXPECT_TRUE(gStorage[0].Checked);
    EXPECT_EQ(gStorage[1].Path, QStringLiteral("/srv/rec"));
    // The data path is put back to the fixture's folder so that nothing after this test writes
    // into the moved folder.
    SetDataPath(folder.path());
}

// An older main.ini names the data folder of its time by its full path. When
// that folder's content was moved into another data folder, the storage is
// read as the data folder; whatever may still be a storage of its own is read
// as it stands. Saved again, the data folder is written as ".".
TEST_F(SettingsTest, AnOlderFilesFullPathOfAMovedDataFolderIsReadAsTheDataFolder)
{
    QTemporaryDir earlier;
    // A relative path ending in '/' is made as a folder; any other path is made as an empty file.
    // Both have their parent folders created, and the cleaned path comes back without a trailing
    // slash.
    const auto make = [&](const QString& relative) {
        const QString path = earlier.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (relative.endsWith(u'/'))
            QDir().mkpath(path);
        else
            EXPECT_TRUE(QFile(path).open(QIODevice::WriteOnly));
        return QDir::cleanPath(path);
    };
    // This path is never created, so the old folder simply is not there.
    const QString gone = earlier.filePath(QStringLiteral("home/.local/share/camclient"));
    const QString emptied = QFileInfo(make(QStringLiteral("home/.camclient/"))).filePath();
    // path() of the file gives the folder that holds it, so this storage is a folder holding only
    // one file.
    const QString program = QFileInfo(make(QStringLiteral("opt/cams/camclient"))).path();
    const QString keptIni = QFileInfo(make(QStringLiteral("kept/camclient/main.ini"))).path();
    // The cleaned path has no trailing slash, so path() gives the folder that holds the CAM2_Gate
    // folder.
    const QString keptCam = QFileInfo(make(QStringLiteral("copy/camclient/CAM2_Gate/"))).path();
    // This path is never created, so the drive reads as not connected.
    const QString drive = earlier.filePath(QStringLiteral("media/usb/rec"));  // not connected
    const QString other = QFileInfo(make(QStringLiteral("srv/rec/"))).filePath();
    const QString data = QStringLiteral("<data>");  // DataPath() below

    const struct {
        const char* name;
        QStringList stored;
        QStringList read;  // and saved, but "<data>" is saved as "."
    } cases[] = {
        {"a per-user data folder that is gone", {gone, other}, {data, other}},
        {"an emptied hidden one", {emptied}, {data}},
        {"a program folder whose data went", {program}, {data}},
        {"one that still holds its main.ini", {keptIni}, {keptIni}},
        {"one that still holds a camera folder", {keptCam}, {keptCam}},
        {"a drive that is not connected", {drive}, {drive}},
        {"another storage that holds nothing yet", {other}, {other}},
        {"the data folder listed as well", {gone, QStringLiteral(".")}, {gone, data}},
        {"only the first of two", {emptied, gone}, {data, gone}},
        {"relative paths lie in the data folder",
         {QStringLiteral("."), QStringLiteral("rec/"), QString()},
         {data, data + QStringLiteral("/rec"), QString()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray ini =
            QStringLiteral("[General]\nStorageCount=%1\n").arg(c.stored.size()).toUtf8();
        for (qsizetype k = 0; k < c.stored.size(); ++k)
            ini += QStringLiteral("Storage%1Path=%2\nStorage%1Checked=True\n")
                       .arg(k + 1)
                       .arg(c.stored[k])
                       .toUtf8();
        folder.write(QStringLiteral("main.ini"), ini);
        InitGlobalVariable();
        LogCapture log;
        ASSERT_TRUE(LoadSettings());
        QStringList read;
        QStringList saved;
        for (qsizetype k = 0; k < c.read.size(); ++k) {
            // The "<data>" placeholder becomes the real data path for the load check. For the save
            // check, an entry that is exactly the data folder is expected to be written as ".".
            read << QString(c.read[k]).replace(data, DataPath());
            saved << (c.read[k] == data ? QStringLiteral(".") : read.last());
        }
        QStringList loaded;
        for (int k = 0; k < gStorageCount; ++k)
            loaded << gStorage[static_cast<size_t>(k)].Path;
        EXPECT_EQ(loaded, read);
        // A full path read as the data folder is said on the log.
        bool moved = false;
        // moved is true when any absolute stored path was read as the data folder; each case then
        // expects exactly one log line for it.
        for (qsizetype k = 0; k < c.stored.size(); ++k)
            moved = moved || (QDir::isAbsolutePath(c.stored[k]) && c.read[k] == data);
        EXPECT_EQ(
            log.Lines().filter(QStringLiteral("was the data folder of an earlier run")).size(),
            moved ? 1 : 0)
            << log.Lines().join(u'|').toStdString();

        ASSERT_TRUE(SaveSettings());
        SettingsFile file;
        file.FileName(MainIniPath());
        ASSERT_TRUE(file.Load());
        for (qsizetype k = 0; k < saved.size(); ++k)
            EXPECT_EQ(file.GetValue(u"General", QStringLiteral("Storage%1Path").arg(k + 1)),
                      saved[k]);
    }
    // Nothing was made or removed where the old paths point.
    EXPECT_FALSE(QFileInfo::exists(gone));
    EXPECT_FALSE(QFileInfo::exists(drive));
    EXPECT_TRUE(QFileInfo::exists(keptIni + QStringLiteral("/main.ini")));
}

TEST_F(SettingsTest, UnchangedSettingsAreNotWrittenAgainButChangesAndOutsideEditsAre)
{
    // The inode lets the test tell a file that was left alone from one that was replaced. The
    // lambda gives 0 when stat fails.
    const auto inode = [&] {
        struct stat st {};
        return ::stat(QFile::encodeName(MainIniPath()).constData(), &st) == 0 ? st.st_ino : 0;
    };
    ASSERT_TRUE(SaveSettings());
    const auto first = inode();
    const QByteArray saved = folder.read(QStringLiteral("main.ini"));
    ASSERT_TRUE(SaveSettings());
    EXPECT_EQ(inode(), first);  // nothing new to write: the file was left alone

    gCam[1].ServerName = QStringLiteral("renamed");
    ASSERT_TRUE(SaveSettings());
    // A new inode means main.ini is now a different file, not the old one written in place.
    EXPECT_NE(inode(), first);
    EXPECT_TRUE(folder.read(QStringLiteral("main.ini")).contains("ServerName=renamed"));

    // Edited or removed behind the program's back: the next save writes it whole.
    gCam[1].ServerName.clear();
    ASSERT_TRUE(SaveSettings());
    EXPECT_EQ(folder.read(QStringLiteral("main.ini")), saved);
    // Memory is unchanged while the file on disk differs. The save still writes the whole file
    // again, so the check for unchanged settings must compare against the disk and not only
    // against memory.
    folder.write(QStringLiteral("main.ini"), "[Cam1]\nPort=1\n");
    ASSERT_TRUE(SaveSettings());
    EXPECT_EQ(folder.read(QStringLiteral("main.ini")), saved);
    folder.remove(QStringLiteral("main.ini"));
    ASSERT_TRUE(SaveSettings());
    EXPECT_EQ(folder.read(QStringLiteral("main.ini")), saved);
}

TEST_F(SettingsTest, SaveFailsQuietlyWhereItCannotWrite)
{
    folder.write(QStringLiteral("blocker"), "a file where a folder should be");
    SetDataPath(folder.file(QStringLiteral("blocker")));
    // SaveSettings only reports the failure through its result. Unlike SaveSettingsOrWarn, it
    // shows no message box.
    EXPECT_FALSE(SaveSettings());
    EXPECT_TRUE(fake.messages.empty());
}

TEST_F(SettingsTest, FirstCheckedStorageScansAllSixteenEntries)
{
    for (auto& s : gStorage)
        s.Checked = false;
    gStorageCount = 16;
    // The result counts storages from 1, with 0 meaning that none is checked.
    EXPECT_EQ(GetFirstCheckedStorage(), 0);
    gStorage[15].Checked = true;
    // Entry 15 alone is checked, so the result is 16. Once entry 2 is checked as well, the lower
    // one wins and the result is 3.
    EXPECT_EQ(GetFirstCheckedStorage(), 16);
    gStorage[2].Checked = true;
    EXPECT_EQ(GetFirstCheckedStorage(), 3);
    gStorageCount = 1;  // entries beyond the count still count
    EXPECT_EQ(GetFirstCheckedStorage(), 3);
    // A count of 0 gives 0, even though entries 2 and 15 are still checked.
    gStorageCount = 0;
    EXPECT_EQ(GetFirstCheckedStorage(), 0);
}

TEST(ScheduleText, ReadsCurrentAndOlderFormsAndWritesFixedOnes)
{
    const struct {
        const char* text;
        QTime time;
    } times[] = {
        {"08:05", QTime(8, 5)},
        {"8:05", QTime(8, 5)},
        {"17:30:00", QTime(17, 30)},
        {"5:30 PM", QTime(17, 30)},
        {"12:15 AM", QTime(0, 15)},
        {"5:30:10 pm", QTime(17, 30, 10)},
        {"", QTime()},
        {"25:00", QTime()},
        {"noon", QTime()},
    };
    for (const auto& t : times)
        EXPECT_EQ(ScheduleTimeFromText(QString::fromLatin1(t.text)), t.time) << t.text;
    const struct {
        const char* text;
        QDate date;
    } dates[] = {
        {"2026-03-09", QDate(2026, 3, 9)},
        {"3/9/2026", QDate(2026, 3, 9)},
        {"12/31/2025", QDate(2025, 12, 31)},
        {"2026-02-30", QDate()},
        {"", QDate()},
        {"soon", QDate()},
    };
    for (const auto& d : dates)
        EXPECT_EQ(ScheduleDateFromText(QString::fromLatin1(d.text)), d.date) << d.text;
    // The system locale's short date form must also read back, whatever that locale is.
    const QString localShort = QLocale::system().toString(QDate(2026, 3, 9), QLocale::ShortFormat);
    EXPECT_EQ(ScheduleDateFromText(localShort), QDate(2026, 3, 9)) << localShort.toStdString();

    // Seconds are dropped, not rounded: 8:05:59 becomes "08:05". An invalid time becomes an empty
    // text.
    EXPECT_EQ(ScheduleTimeToText(QTime(8, 5, 59)), QStringLiteral("08:05"));
    EXPECT_EQ(ScheduleDateToText(QDate(2026, 3, 9)), QStringLiteral("2026-03-09"));
    EXPECT_EQ(ScheduleTimeToText(QTime()), QString());
}
