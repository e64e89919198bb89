// Motion: the indication and its reset, recording while motion lasts with
// the hold, the motion-recording flag bit, and the viewer's mail requests.
#include "engine_fixture.h"

#include <QFile>
#include <QTest>

namespace {

constexpr int kMotionLed1 = 2;  // slot 1's motion LED

// Slot 1 is assigned before every test, and the clock is fixed, so the tests step the time by
// hand.
class MotionTest : public EngineFixture {
protected:
    MotionTest()
    {
        // The motion indication and the mail interval are measured against fake.clock, not the
        // real time.
        fake.clock = QDateTime(QDate(2026, 12, 7), QTime(10, 0, 0));
        Assign(1, 0, true);
    }
    // Counts lines that equal the text exactly, not lines that merely contain it.
    int Count(const QStringList& events, const char* text) const
    {
        return static_cast<int>(events.count(QLatin1String(text)));
    }
};

TEST_F(MotionTest, ABurstOfMotionMakesOneRecordingHeldFromTheLastEvent)
{
    // Mode 3 is the one that records on motion here; the test later checks RecordType 3.
    gCam[1].RecordMode = 3;
    const QDateTime start = fake.clock;
    // Ten events one second apart. The LED timer runs before each event, so an indication older
    // than 2 s is cleared first and shown again. At s = 0, 2, 4, 6 and 8 it is shown, which gives
    // the five E6 lines.
    for (int s = 0; s < 10; ++s) {
        fake.clock = start.addSecs(s);
        engine.tmrMotionLed_Timer();
        engine.Cam_Notify(1, NotifyCode::Motion);
        ASSERT_TRUE(gCam[1].Recording);
        // The hold runs from this event.
        EXPECT_TRUE(engine.tmrMotion[1].isActive());
        // remainingTime counts real time, which barely passes in this loop, so this shows a full
        // hold of about 10 s is running after each event.
        EXPECT_GT(engine.tmrMotion[1].remainingTime(), 9000);
    }
    const QStringList events = Events(1);
    EXPECT_EQ(Count(events, "E15"), 1);  // one recording
    // Shown again each time the indication had been cleared (2 s after it began).
    EXPECT_EQ(Count(events, "E6"), 5);
    EXPECT_EQ(cam(1).Count(CamId::RecordStart), 1);
    EXPECT_EQ(gCam[1].RecordType, 3);

    // Calls the timeout directly instead of waiting 10 s for it.
    engine.tmrMotion_Timer(1);  // the hold runs out
    EXPECT_FALSE(gCam[1].Recording);
    EXPECT_FALSE(engine.tmrMotion[1].isActive());
    EXPECT_EQ(Events(1).last(), QStringLiteral("E16"));
}

TEST_F(MotionTest, ASingleEventRecordsForTheHoldAndStops)
{
    gCam[1].RecordMode = 3;
    // A 100 ms hold replaces the long one. qWaitFor spins the event loop, so the real timer fires
    // and stops the recording.
    engine.tmrMotion[1].setInterval(100);  // a short hold, run by the event loop
    cam(1).EmitNotify(NotifyCode::Motion);
    ASSERT_TRUE(gCam[1].Recording);
    EXPECT_TRUE(QTest::qWaitFor([] { return !gCam[1].Recording; }, 5000));
    EXPECT_EQ(Events(1), (QStringList{"E6", "E15", "E16"}));
}

TEST_F(MotionTest, OutsideMotionModeMotionIsOnlyShown)
{
    // The panel and slot 1's window are opened so the LED and the motion text can be observed.
    gWinOpen[0] = true;
    windows.Client(1);
    for (const int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        gCam[1].RecordMode = mode;
        // Cleared each round, so every mode starts from no indication and logs its own E6.
        gCam[1].MotionFlag = false;
        journal.Clear();
        engine.MotionDetected(1);
        EXPECT_FALSE(gCam[1].Recording);
        EXPECT_TRUE(windows.panel.leds[kMotionLed1]);
        EXPECT_TRUE(journal.Has(QStringLiteral("client1.ShowMotionText true")));
        EXPECT_FALSE(engine.tmrMotion[1].isActive());
    }
    EXPECT_EQ(Events(1), (QStringList{"E6", "E6", "E6"}));
    EXPECT_EQ(cam(1).Count(CamId::RecordStart), 0);
}

// Without storage no recording starts and no hold runs, so nothing blocks the next event from
// trying again.
TEST_F(MotionTest, WithoutStorageEachEventTriesAgain)
{
    gCam[1].RecordMode = 3;
    cam(1).storageReadyValue = false;
    gStorageCount = 0;
    engine.MotionDetected(1);
    engine.MotionDetected(1);
    EXPECT_FALSE(gCam[1].Recording);
    EXPECT_FALSE(engine.tmrMotion[1].isActive());
    EXPECT_EQ(Events(1), (QStringList{"E6", NoStorageLine("E8"), NoStorageLine("E8")}));
}

TEST_F(MotionTest, TheIndicationClearsAfterTwoWholeSeconds)
{
    gWinOpen[0] = true;
    windows.Client(1);
    // Starts 900 ms past the second. At 10:00:01.999 only 1.099 s have passed and the indication
    // stays. At 10:00:02.000 only 1.1 s have passed, but the seconds have moved from 0 to 2, so it
    // clears.
    fake.clock = QDateTime(QDate(2026, 12, 7), QTime(10, 0, 0, 900));
    engine.MotionDetected(1);
    struct Tick {
        QTime at;
        bool shown;
    };
    // Whole seconds as a clock counts them: 10:00:00.900 to 10:00:02.000 is 2.
    for (const Tick& t : {Tick{QTime(10, 0, 1, 999), true}, Tick{QTime(10, 0, 2, 0), false}}) {
        SCOPED_TRACE(t.at.toString().toStdString());
        fake.clock.setTime(t.at);
        engine.tmrMotionLed_Timer();
        EXPECT_EQ(gCam[1].MotionFlag, t.shown);
        EXPECT_EQ(windows.panel.leds[kMotionLed1], t.shown);
    }
    EXPECT_TRUE(journal.Has(QStringLiteral("client1.ShowMotionText false")));
}

TEST_F(MotionTest, TheMotionRecordingBitIsSwitchedOnTheObjectOfTheProtocol)
{
    // With protocol 3 the bit is switched on the viewer object; with protocol 0 it is switched on
    // the camera object. The other object's flags must stay as they were.
    for (const int protocol : {0, 3}) {
        SCOPED_TRACE(protocol);
        Assign(2, protocol, true);
        cam(2).alarmFlagsValue = 5;
        viewer(2).alarmFlagsValue = 1;
        const int before = protocol == 3 ? 1 : 5;
        int& changed = protocol == 3 ? viewer(2).alarmFlagsValue : cam(2).alarmFlagsValue;
        const int& untouched = protocol == 3 ? cam(2).alarmFlagsValue : viewer(2).alarmFlagsValue;
        const int untouchedBefore = untouched;

        engine.Start_MotionStart(2);
        // 8 is ORed into the flags, for example 5 | 8 = 13, and Stop_MotionStart takes it away
        // again.
        EXPECT_EQ(changed, before | 8);
        // Started by hand, so Stop_MotionStart can be seen cancelling a running hold.
        engine.tmrMotion[2].start();
        engine.Stop_MotionStart(2);
        EXPECT_EQ(changed, before);
        EXPECT_FALSE(engine.tmrMotion[2].isActive());  // the hold is cancelled
        EXPECT_EQ(untouched, untouchedBefore);
    }
}

TEST_F(MotionTest, TheHoldRunningOutRefreshesTheScanAndTheSlotsWindow)
{
    gCam[1].RecordMode = 3;
    engine.MotionDetected(1);
    windows.Client(1);
    gScanMode = true;
    windows.ScanWindow();
    // The journal is cleared after the setup, so only the calls made by the hold's timeout are
    // looked at; the scan window is refreshed before the camera stops recording.
    journal.Clear();
    engine.tmrMotion_Timer(1);
    EXPECT_LT(journal.IndexOf(QStringLiteral("scan.RefrushStatusBar 1")),
              journal.IndexOf(QStringLiteral("cam1.recordStop")));
    EXPECT_TRUE(journal.Has(QStringLiteral("client1.RefrushStatusBar")));
    gScanMode = false;
}

// Slot 3 uses protocol 3, sends mail, and has a 5 s interval between mails.
class MotionMailTest : public MotionTest {
protected:
    MotionMailTest()
    {
        Assign(3, 3, true);
        gCam[3].SendEmail = 1;
        gCam[3].MailIntervalTime = 5;
    }
    // Creates an empty picture file or removes it; the mail request depends on whether it is
    // there.
    static void SetPicture(bool there)
    {
        QFile picture(frmMain::MailPictureFile(3));
        if (there)
            EXPECT_TRUE(picture.open(QIODevice::WriteOnly));
        else
            picture.remove();
    }
};

TEST_F(MotionMailTest, AViewerMailRequestIsSentOncePerInterval)
{
    struct Case {
        const char* name;
        QDateTime last;
        QDateTime request;
        int sendEmail;
        bool pictureThere;
        bool sent;
        bool intervalRestarted;
    };
    const QDateTime t0(QDate(2026, 12, 7), QTime(10, 0, 0));
    const QDateTime late(QDate(2026, 12, 7), QTime(23, 59, 58));
    // 4 s is under the 5 s interval and 5 s reaches it. Over midnight and days later still count
    // as elapsed. A clock set back also sends. With the picture missing nothing is sent but the
    // interval restarts. With mail off nothing happens.
    const Case cases[] = {
        {"4 s after the last", t0, t0.addSecs(4), 1, true, false, false},
        {"5 s after the last", t0, t0.addSecs(5), 1, true, true, true},
        {"over midnight", late, late.addSecs(6), 1, true, true, true},
        {"days later", t0, t0.addDays(3), 1, true, true, true},
        {"picture missing", t0, t0.addSecs(5), 1, false, false, true},
        {"mail off", t0, t0.addSecs(60), 0, true, false, false},
        {"clock set back", t0, t0.addSecs(-3600), 1, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetPicture(c.pictureThere);
        gCam[3].SendEmail = c.sendEmail;
        gCam[3].LastMailTime = c.last;
        fake.clock = c.request;
        const int before = cam(3).Count(CamId::SendMail);
        // The viewer's signal is the mail request itself; the camera's SendMail count shows
        // whether a mail went out.
        emit viewer(3).MotionMail();
        EXPECT_EQ(cam(3).Count(CamId::SendMail) - before, c.sent ? 1 : 0);
        EXPECT_EQ(gCam[3].LastMailTime, c.intervalRestarted ? c.request : c.last);
    }
}

}  // namespace
