// Putting settings on the camera objects: the defaults at start-up, the push
// of a slot's record by protocol, the probe of protocol-3 cameras, and the
// binding of the video to the window that shows the slot.
#include "engine_fixture.h"
#include "foundation/helpers.h"

#include <QRandomGenerator>

namespace {

class CameraSetupTest : public EngineFixture {};

TEST_F(CameraSetupTest, InitialCamSettingGivesEveryObjectAKnownState)
{
    // The proxy is set before start-up so that every slot's object must receive it.
    gProxyServerAddress = QStringLiteral("proxy.lan");
    gProxyServerPort = 3128;
    // Slot 3 is protocol 3, yet start-up still makes no viewer call for it.
    Assign(3, 3);

    engine.InitialCamSetting();

    for (int n = 1; n <= kSlotCount; ++n) {
        SCOPED_TRACE(n);
        JournalImageServer& c = cam(n);
        // Each slot gets its own Temp<n>.jpg in the data folder.
        EXPECT_EQ(c.snapshotFile, dir.path() + QStringLiteral("/Temp%1.jpg").arg(n));
        EXPECT_EQ(c.sensitivity, 5);
        EXPECT_EQ(c.alarmFlagsValue, 0);
        EXPECT_EQ(c.frameDelayValue, 0);
        EXPECT_FALSE(c.displayEnabledValue);
        EXPECT_EQ(c.display(), nullptr);
        EXPECT_EQ(c.displayWidthValue, 0);
        EXPECT_EQ(c.displayHeightValue, 0);
        EXPECT_EQ(c.proxyAddress, QStringLiteral("proxy.lan"));
        EXPECT_EQ(c.proxyPort, 3128);
        EXPECT_EQ(c.ipAddressValue, gCam[n].IPAddress);
        EXPECT_EQ(c.protocolValue, gCam[n].Protocol);
        // Credentials and address come before protocol and proxy.
        EXPECT_LT(c.IndexOf(CamId::Password), c.IndexOf(CamId::Protocol));
        EXPECT_LT(c.IndexOf(CamId::IPAddress), c.IndexOf(CamId::Protocol));
        EXPECT_LT(c.IndexOf(CamId::Protocol), c.IndexOf(CamId::ProxyServerAddress));
        EXPECT_TRUE(viewer(n).calls.empty());
    }
}

TEST_F(CameraSetupTest, AFailingObjectAtStartUpIsReportedAndTheOthersStillGetTheirDefaults)
{
    // Slot 2's Sensitivity member throws. One box reports it, and the loop still sets slots 3 and
    // 4.
    cam(2).throwOn = {CamId::Sensitivity};
    engine.InitialCamSetting();
    ASSERT_EQ(fake.messages.size(), 1u);
    EXPECT_EQ(fake.messages[0].text, QStringLiteral("Error InitialCamSetting function"));
    EXPECT_EQ(cam(3).sensitivity, 5);
    EXPECT_EQ(cam(4).sensitivity, 5);
}

TEST_F(CameraSetupTest, PutSettingToCamPutsEachSettingOnTheObjectOfItsProtocol)
{
    // These are choice numbers, not amounts; the object receives the amounts shown in the
    // comments.
    gFileSize = 2;         // 30 MB
    gFileTimeLimited = 4;  // 50 minutes
    gSplitFileMode = 1;
    gReserveSpace = 3;  // 650 MB
    // Each protocol gets a fresh journal, windows, controls and engine, so counts from one pass
    // never mix with another.
    for (const int protocol : {0, 3, 4}) {
        SCOPED_TRACE(protocol);
        Journal j;
        FakeEngineWindows w{j};
        FakeEngineControls ctl{j};
        frmMain e{w, ctl};
        FakeImageServer& c = *ctl.cams[1];
        FakeWisViewer& v = *ctl.viewers[1];
        Assign(1, protocol);
        CamInfo& rec = gCam[1];
        rec.Sensitivity = 7;
        rec.Alarm = 1;
        rec.SendEmail = 1;
        rec.RotateAngle = 180;
        rec.MacAddress = QStringLiteral("0.1.2.3.4.5");
        rec.MailServer = QStringLiteral("smtp.lan");
        rec.MailTo = QStringLiteral("to@lan");
        rec.MailFrom = QStringLiteral("from@lan");
        rec.MailSubject = QStringLiteral("Motion");
        rec.MailIntervalTime = 60;
        // A null LastMailTime lets the test see whether the push restarts the mail interval.
        rec.LastMailTime = QDateTime();
        // The probed MAC equals the stored one, so a protocol-3 probe cannot change the value
        // checked below.
        c.identity.mac = rec.MacAddress;

        e.PutSettingToCam(1);

        EXPECT_TRUE(fake.messages.empty());
        EXPECT_EQ(c.rotateAngleValue, 180);
        EXPECT_EQ(c.reserveSpace, 650);
        EXPECT_EQ(c.macAddressValue, QStringLiteral("0.1.2.3.4.5"));
        // The mail server call takes to before from.
        EXPECT_EQ(c.Args(CamId::SetMailServer),
                  (QVariantList{"smtp.lan", "to@lan", "from@lan", "Motion"}));
        EXPECT_EQ(c.mailIntervalTime, 60);
        EXPECT_EQ(c.snapshotFile, dir.path() + QStringLiteral("/CAM1_Cam 1.jpg"));
        // For protocol 3, the split size, alarm flags, sensitivity and mail picture go to the
        // viewer, and the image server gets none of the split, alarm or sensitivity calls.
        if (protocol == 3) {
            EXPECT_EQ(v.splitFileSize, 30);
            EXPECT_EQ(c.Count(CamId::SplitFileMode) + c.Count(CamId::SplitFileSize)
                          + c.Count(CamId::SplitFileTime),
                      0);
            // 5 is Alarm 1, worth 1, plus SendEmail 1, worth 4, as the table in
            // VersionTextsAndAlarmFlags shows.
            EXPECT_EQ(v.alarmFlagsValue, 5);
            EXPECT_EQ(v.sensitivity, 7);
            EXPECT_EQ(v.mailPicture, c.snapshotFile);
            EXPECT_EQ(c.Count(CamId::AlarmFlags), 0);
            EXPECT_EQ(c.Count(CamId::Sensitivity), 0);
            EXPECT_EQ(rec.LastMailTime, fake.clock);  // the mail interval starts again
        } else {
            // For protocols 0 and 4 everything goes to the image server, the viewer is untouched,
            // and the mail time is left null.
            EXPECT_EQ(c.splitFileMode, 1);
            EXPECT_EQ(c.splitFileSize, 30);
            EXPECT_EQ(c.splitFileTime, 50);
            EXPECT_EQ(c.alarmFlagsValue, 5);
            EXPECT_EQ(c.sensitivity, 7);
            EXPECT_TRUE(v.calls.empty());
            EXPECT_FALSE(rec.LastMailTime.isValid());
        }
    }
}

// main.ini loads any number that converts; what reaches the camera object is
// always something it can act on, and the slot keeps the stored value.
TEST_F(CameraSetupTest, OddStoredValuesReachTheObjectAsSoundOnes)
{
    // Out-of-range stored values: a reserve of -1 reaches the object as 500, a file size of 32767
    // as 32760, and a time of -4 as 10.
    gReserveSpace = -1;
    gFileSize = 32767;
    gFileTimeLimited = -4;
    const struct {
        int protocol;
        int port;
        int expectedPort;
    } cases[] = {{0, 70000, 8481}, {1, -80, 80}, {4, 65535, 65535}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        Assign(2, c.protocol);
        gCam[2].Port = c.port;
        // An angle of 45 reaches the object as 0, while the slot keeps 45.
        gCam[2].RotateAngle = 45;
        engine.PutSettingToCam(2);
        EXPECT_TRUE(fake.messages.empty());
        EXPECT_EQ(cam(2).port(), c.expectedPort);
        EXPECT_EQ(cam(2).rotateAngleValue, 0);
        EXPECT_EQ(cam(2).reserveSpace, 500);
        EXPECT_EQ(cam(2).splitFileSize, 32760);
        EXPECT_EQ(cam(2).splitFileTime, 10);
        EXPECT_EQ(gCam[2].Port, c.port);
        EXPECT_EQ(gCam[2].RotateAngle, 45);
    }
}

TEST_F(CameraSetupTest, AProtocol3CameraIsProbedAndWhatItReportsIsStored)
{
    Assign(2, 3);
    JournalImageServer& c = cam(2);
    // The two viewer parameters read from the image server reach the viewer as text.
    c.viewerParam1Value = -17;
    c.viewerParam2Value = 4096;
    c.identity.name = QStringLiteral("Front door");
    c.identity.model = QStringLiteral("PT-300");
    c.identity.mac = QStringLiteral("0.17.34.51.68.85");
    c.identity.fw = QStringLiteral("0.00");
    // A firmware of "0.00" and an empty hardware text are stored as "N/A", while "0.0" is kept;
    // see VersionText.
    c.identity.hw = QStringLiteral("");
    c.identity.rom = QStringLiteral("0.0");

    engine.PutSettingToCam(2);

    EXPECT_EQ(viewer(2).param1, QStringLiteral("-17"));
    EXPECT_EQ(viewer(2).param2, QStringLiteral("4096"));
    // The probe is initialised, the viewer parameters are read, the probe starts with 83, and only
    // then is the reported MAC pushed back.
    EXPECT_LT(c.IndexOf(CamId::ProbeInit), c.IndexOf(CamId::ViewerParam1));
    EXPECT_LT(c.IndexOf(CamId::ViewerParam2), c.IndexOf(CamId::ProbeStart));
    EXPECT_LT(c.IndexOf(CamId::ProbeStart), c.IndexOf(CamId::ServerMacAddress));
    EXPECT_EQ(c.Args(CamId::ProbeStart), QVariantList{83});
    EXPECT_EQ(gCam[2].ServerModel, QStringLiteral("PT-300"));  // the model, not the name
    EXPECT_EQ(gCam[2].MacAddress, QStringLiteral("0.17.34.51.68.85"));
    EXPECT_EQ(gCam[2].FWVersion, QStringLiteral("N/A"));
    EXPECT_EQ(gCam[2].HWVersion, QStringLiteral("N/A"));
    EXPECT_EQ(gCam[2].ROMVersion, QStringLiteral("0.0"));
    EXPECT_EQ(c.macAddressValue, QStringLiteral("0.17.34.51.68.85"));
}

// Timers and sockets run while a protocol-3 camera is asked: a push for the
// same slot that comes then (a settings change, a firmware update's end) is
// done once the push under way ends, never inside it.
TEST_F(CameraSetupTest, APushAskedForDuringTheProbeRunsAfterThePushUnderWay)
{
    Assign(2, 3);
    JournalImageServer& c = cam(2);
    // onCall hooks the first ProbeInit only; nested stops the hook firing again during the pushes
    // it requests.
    int nested = 0;
    c.onCall = [&](CamId id) {
        if (id == CamId::ProbeInit && nested++ == 0) {
            engine.PutSettingToCam(2);  // what a timer does during the question
            // A count of 1 shows that the request made inside the probe did not start a second
            // push there.
            EXPECT_EQ(c.Count(CamId::ProbeInit), 1) << "entered inside the push under way";
            engine.PutSettingToCam(2);  // asked twice meanwhile: done once more
        }
    };
    engine.PutSettingToCam(2);
    c.onCall = nullptr;
    // Two requests made during the probe fold into one extra push, so there are two ProbeInits in
    // all.
    ASSERT_EQ(c.Count(CamId::ProbeInit), 2);
    EXPECT_EQ(c.Count(CamId::MailIntervalTime), 2);
    // The second push began after the first one's last setting.
    EXPECT_LT(c.IndexOf(CamId::MailIntervalTime), c.IndexOf(CamId::ProbeInit, 1));
    EXPECT_TRUE(fake.messages.empty());
    // Afterwards a push runs at once again.
    engine.PutSettingToCam(2);
    EXPECT_EQ(c.Count(CamId::ProbeInit), 3);
}

TEST_F(CameraSetupTest, AProtocol3CameraThatDoesNotAnswerKeepsWhatTheSlotKnew)
{
    Assign(2, 3);
    gCam[2].ServerModel = QStringLiteral("PT-300");
    gCam[2].MacAddress = QStringLiteral("0.17.34.51.68.85");
    gCam[2].FWVersion = QStringLiteral("2.10");
    // An offline camera reports nothing, so the slot's model, MAC and firmware stay as they were,
    // and the object gets the stored MAC.
    cam(2).offline = true;

    engine.PutSettingToCam(2);

    EXPECT_EQ(gCam[2].ServerModel, QStringLiteral("PT-300"));
    EXPECT_EQ(gCam[2].MacAddress, QStringLiteral("0.17.34.51.68.85"));
    EXPECT_EQ(gCam[2].FWVersion, QStringLiteral("2.10"));
    EXPECT_EQ(cam(2).macAddressValue, QStringLiteral("0.17.34.51.68.85"));
    EXPECT_TRUE(fake.messages.empty());
}

TEST_F(CameraSetupTest, VersionTextsAndAlarmFlags)
{
    // Only "0.00" and the empty text become "N/A"; "0.0" and "0" are kept as they are.
    const std::pair<const char*, const char*> versions[] = {
        {"0.00", "N/A"}, {"", "N/A"}, {"0.0", "0.0"}, {"1.2", "1.2"}, {"0", "0"}};
    for (const auto& [in, out] : versions)
        EXPECT_EQ(frmMain::VersionText(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;

    struct Flags {
        int alarm, mail, mode, flags;
    };
    // Only the value 1 counts. Alarm 1 adds 1, SendEmail 1 adds 4, and RecordMode 3 adds 8. For
    // example {1,1,3} gives 1+4+8=13, and {2,1,2} gives just 4.
    const Flags table[] = {{0, 0, 0, 0}, {1, 0, 0, 1}, {0, 1, 0, 4}, {1, 1, 1, 5},
                           {2, 1, 2, 4}, {1, 2, 0, 1}, {0, 0, 3, 8}, {1, 1, 3, 13}};
    for (const Flags& f : table) {
        CamInfo c;
        c.Alarm = f.alarm;
        c.SendEmail = f.mail;
        c.RecordMode = f.mode;
        EXPECT_EQ(frmMain::AlarmFlagsFor(c), f.flags) << f.alarm << f.mail << f.mode;
    }
}

TEST_F(CameraSetupTest, EachSlotHasItsOwnMailPicture)
{
    Assign(1, 0);
    Assign(2, 0);
    // The colon, the angle brackets and the question mark are dropped and the outer blanks
    // trimmed, giving "Yard north". The CAM<n>_ prefix keeps two slots with the same name apart.
    gCam[1].ServerName = QStringLiteral(" Yard: <north>? ");
    gCam[2].ServerName = gCam[1].ServerName;
    EXPECT_EQ(frmMain::MailPictureFile(1), dir.path() + QStringLiteral("/CAM1_Yard north.jpg"));
    EXPECT_NE(frmMain::MailPictureFile(1), frmMain::MailPictureFile(2));
    // An empty name still gives a file name, CAM3_.jpg.
    gCam[3].ServerName.clear();
    EXPECT_EQ(frmMain::MailPictureFile(3), dir.path() + QStringLiteral("/CAM3_.jpg"));
    gCam[4].ServerName = QStringLiteral("x\r\ny");  // a hostile name keeps to one line
    EXPECT_EQ(frmMain::MailPictureFile(4), dir.path() + QStringLiteral("/CAM4_xy.jpg"));
    // All nine characters that cannot appear in a file name are removed.
    EXPECT_EQ(StripFileChars(QStringLiteral("a\\b/c:d*e?f\"g<h>i|j")),
              QStringLiteral("abcdefghij"));
}

TEST_F(CameraSetupTest, AFailingMemberEndsThePushAndIsReported)
{
    Assign(1, 0, true);
    cam(1).throwOn = {CamId::ReserveSpace};

    engine.PutSettingToCam(1);

    ASSERT_EQ(fake.messages.size(), 1u);
    EXPECT_EQ(fake.messages[0].text, QStringLiteral("Error PutSettingToCam function"));
    // The box offers only OK.
    EXPECT_EQ(fake.messages[0].buttons, MsgButtons::OK);
    EXPECT_EQ(cam(1).splitFileSize, 10);            // put before the failure: stays
    EXPECT_EQ(cam(1).Count(CamId::MacAddress), 0);  // after it: skipped
    EXPECT_EQ(cam(1).Count(CamId::SetMailServer), 0);
    EXPECT_EQ(windows.Loaded(1), nullptr);  // no binding either
}

// --- binding ---

TEST_F(CameraSetupTest, AStoppedSlotIsNotBound)
{
    // Assigned but not running: no window is loaded, no display is set, and the viewer is neither
    // given a window nor started.
    Assign(1, 0, false);
    Assign(2, 3, false);
    engine.PutSettingToCam(1);
    engine.PutSettingToCam(2);
    EXPECT_EQ(windows.Loaded(1), nullptr);
    EXPECT_EQ(windows.Loaded(2), nullptr);
    EXPECT_EQ(cam(1).Count(CamId::DisplayHWnd), 0);
    EXPECT_EQ(viewer(2).Count(ViewerId::SetWindow), 0);
    EXPECT_EQ(viewer(2).Count(ViewerId::Start), 0);
}

TEST_F(CameraSetupTest, SingleWindowBindingLoadsTheWindowHiddenAndBindsByProtocol)
{
    Assign(1, 0, true);
    engine.PutSettingToCam(1);
    // Protocol 0 binds the display on the image server, between loading the window and resizing
    // it.
    EXPECT_EQ(journal.With(QStringLiteral("c")),
              (QStringList{"client1.Load", "client1.SetFirst", "cam1.setDisplay",
                           "client1.Form_Resize", "client1.RefrushStatusBar"}));
    EXPECT_EQ(cam(1).display(), &surfaces[1]);
    EXPECT_FALSE(windows.Loaded(1)->visible);  // loaded, not shown
    EXPECT_TRUE(windows.Loaded(1)->first);
    // Bound between the recording settings and the alarm settings.
    EXPECT_LT(cam(1).IndexOf(CamId::ReserveSpace), cam(1).IndexOf(CamId::DisplayHWnd));
    EXPECT_LT(cam(1).IndexOf(CamId::DisplayHWnd), cam(1).IndexOf(CamId::AlarmFlags));

    journal.Clear();
    Assign(2, 3, true);
    // Every draw is 0.25. Each becomes 2500, and four of them join into the 16-digit text. It is
    // kept in gCamNonce[1], which counts from 0, so that entry belongs to slot 2.
    engine.SetRandomSource([] { return 0.25; });
    engine.PutSettingToCam(2);
    // Protocol 3 binds through the viewer instead: it gets the window, connects to the slot's
    // address and starts, while the image server gets no window.
    EXPECT_EQ(journal.entries, (QStringList{"client2.Load", "client2.SetFirst", "viewer2.setWindow",
                                            "viewer2.connectTo 127.0.0.3", "viewer2.start",
                                            "client2.Form_Resize", "client2.RefrushStatusBar"}));
    EXPECT_EQ(viewer(2).window, &surfaces[2]);
    EXPECT_EQ(viewer(2).authText, QStringLiteral("2500250025002500"));
    EXPECT_EQ(gCamNonce[1], viewer(2).authText);
    EXPECT_LT(viewer(2).IndexOf(ViewerId::SetAuthText), viewer(2).IndexOf(ViewerId::Start));
    EXPECT_EQ(cam(2).Count(CamId::DisplayHWnd), 0);  // the image server gets no window
}

TEST_F(CameraSetupTest, CombinedBindingUsesTheSlotsCell)
{
    // With the combined view in use, each slot binds to its cell and the combined window is
    // resized once per push; no single window is loaded.
    gCombineMode = 1;
    gWinOpen[5] = true;
    Assign(1, 0, true);
    Assign(4, 3, true);

    engine.PutSettingToCam(1);
    engine.PutSettingToCam(4);

    EXPECT_EQ(cam(1).display(), &cells[1]);
    EXPECT_EQ(viewer(4).window, &cells[4]);
    EXPECT_EQ(viewer(4).Count(ViewerId::Start), 1);
    EXPECT_EQ(journal.With(QStringLiteral("combine.")),
              (QStringList{"combine.Form_Resize", "combine.Form_Resize"}));
    EXPECT_EQ(windows.Loaded(1), nullptr);
    EXPECT_EQ(windows.Loaded(4), nullptr);

    // A single window that happens to be open still gets its status bar refreshed.
    windows.Client(1);
    journal.Clear();
    engine.PutSettingToCam(1);
    EXPECT_EQ(journal.With(QStringLiteral("client1.")), QStringList{"client1.RefrushStatusBar"});
}

TEST_F(CameraSetupTest, TheAuthenticationTextComesFromTheSearchWhenItLeftOne)
{
    // A nonce left by the search is used for every protocol-3 slot instead of drawing one, and it
    // is stored at gCamNonce[slot - 1].
    gNonce = QStringLiteral("from-search");
    Assign(1, 3, true);
    Assign(3, 3, true);
    engine.PutSettingToCam(1);
    engine.PutSettingToCam(3);
    EXPECT_EQ(gCamNonce[0], QStringLiteral("from-search"));
    EXPECT_EQ(gCamNonce[2], QStringLiteral("from-search"));
    EXPECT_EQ(viewer(3).authText, QStringLiteral("from-search"));
}

TEST(MakeNonce, FourRoundedDrawsJoinedAndCutTo16)
{
    struct Case {
        std::vector<double> draws;
        const char* text;
    };
    // Each draw is multiplied by 10000, rounded with halves to even, written without padding, and
    // the four are joined and cut to 16. So 0.1234, 0.00005, 0.5 and 0.99999 give 1234, 0, 5000
    // and 10000.
    const Case cases[] = {
        {{0.1234, 0.00005, 0.5, 0.99999}, "12340500010000"},         // 0.5 rounds to even: 0
        {{0.0, 0.0, 0.0, 0.0}, "0000"},                              // the shortest
        {{0.99999, 0.99999, 0.99999, 0.99999}, "1000010000100001"},  // 20 digits cut to 16
        {{0.00035, 0.00025, 0.5, 0.75}, "4250007500"},               // halves: 3.5 -> 4, 2.5 -> 2
    };
    for (const Case& c : cases) {
        size_t i = 0;
        const QString text = MakeNonce([&] { return c.draws[i++]; });
        EXPECT_EQ(text, QString::fromLatin1(c.text));
        // Exactly four draws are taken, no matter how long the text is.
        EXPECT_EQ(i, 4u);
    }
    // The program's own source gives 4 to 16 digits.
    for (int k = 0; k < 200; ++k) {
        const QString text = MakeNonce([] { return QRandomGenerator::global()->generateDouble(); });
        // Each draw gives 1 to 5 digits, so 4 to 20 before the cut and at most 16 after it.
        ASSERT_GE(text.size(), 4);
        ASSERT_LE(text.size(), 16);
        ASSERT_TRUE(std::all_of(text.begin(), text.end(), [](QChar ch) { return ch.isDigit(); }));
    }
}

}  // namespace
