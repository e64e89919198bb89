// A slot after a maintenance (address change, firmware update, web page):
// its mode comes back as soon as its camera answers; a camera that does not
// answer leaves the slot away (not recording, said once, tried again) until
// its first picture brings the mode back, with a line for each.
#include "engine_fixture.h"

#include "platform/image_server/image_server.h"

namespace {

using After = frmMain::CameraAfter;

class MaintenanceTest : public EngineFixture {
protected:
    // Slot 1 records by hand, and a maintenance stops its camera.
    RecordingHold StopForMaintenance(int mode = kRecordManual)
    {
        Assign(1, 0, true);
        cam(1).storageReadyValue = true;
        gStorageCount = 1;
        gStorage[0] = StorageInfo{dir.filePath(QStringLiteral("rec")), true};
        engine.CamStart(1);
        if (mode == kRecordManual) {
            EXPECT_TRUE(engine.StartRecord(1, kRecordManual));
        }
        gCam[1].RecordMode = mode;
        const RecordingHold hold = HoldRecording(gCam[1]);
        engine.CamStop(1);
        fake.messages.clear();
        return hold;
    }
    QString Away() const
    {
        return LangStorage(StorageText::CameraAway).arg(frmMain::CameraLabel(1));
    }
    QString Back() const
    {
        return LangStorage(StorageText::CameraBack).arg(frmMain::CameraLabel(1));
    }
    // Slot 1's event lines from the `from`th on.
    QStringList EventsFrom(qsizetype from) const { return Events(1).mid(from); }
    // The state the slot shows while it is away.
    void ExpectAway(const char* when)
    {
        SCOPED_TRACE(when);
        EXPECT_TRUE(engine.WaitsForCamera(1));
        EXPECT_TRUE(gRecordingLost[0]) << "the panel's line says the camera is away";
        EXPECT_FALSE(gCam[1].Recording) << "no REC badge";
        EXPECT_EQ(gCam[1].RecordMode, kRecordNone) << "no mode that would start a recording";
        EXPECT_TRUE(gCam[1].Enable) << "the slot keeps trying";
    }
};

// What the maintenance knew, what the stream said next, and what the slot
// said and did: each case from the camera stopped to its first picture.
TEST_F(MaintenanceTest, TheModeComesBackWhenTheCameraAnswersAndAnAwayCameraIsSaidOnce)
{
    struct Case {
        const char* name;
        After after;
        std::vector<NotifyCode> before;  // what the stream reports before its first picture
        bool away;                       // the slot is said away
        bool recordingAtOnce;            // the recording is back before any picture came
    };
    const Case cases[] = {
        {"heard: the recording is back at once", After::Answered, {}, false, true},
        {"not heard, a picture: back without a word", After::NotHeard, {}, false, false},
        {"not heard, the stream down first: away, then back",
         After::NotHeard,
         {NotifyCode::ConnectionLost, NotifyCode::StreamStalled},
         true,
         false},
        {"waited for in vain: away at once, the stream's loss adds nothing",
         After::Away,
         {NotifyCode::ConnectionLost},
         true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RecordingHold hold = StopForMaintenance();
        const qsizetype from = Events(1).size();
        const int starts = cam(1).Count(CamId::Start);

        engine.ResumeAfterMaintenance(1, hold, c.after);
        EXPECT_TRUE(gCam[1].Enable) << "the slot runs again";
        EXPECT_EQ(cam(1).Count(CamId::Start), starts + 1);
        EXPECT_EQ(gCam[1].Recording, c.recordingAtOnce);
        for (const NotifyCode code : c.before)
            cam(1).EmitNotify(code);
        if (c.away) {
            ExpectAway("before the camera answers");
            EXPECT_EQ(EventsFrom(from).filter(Away()).size(), 1);
            EXPECT_EQ(fake.MessageTexts(), QStringList{Away()}) << "one box, once";
            EXPECT_FALSE(EventsFrom(from).contains(gLangEvent[kEventRecordStarted]))
                << "no recording started while the camera is away";
        }

        cam(1).EmitNotify(NotifyCode::Connected);
        EXPECT_FALSE(engine.WaitsForCamera(1));
        EXPECT_TRUE(gCam[1].Recording);
        EXPECT_EQ(gCam[1].RecordMode, kRecordManual);
        EXPECT_FALSE(gRecordingLost[0]);
        const QStringList lines = EventsFrom(from);
        EXPECT_EQ(lines.filter(gLangEvent[kEventRecordStarted]).size(), 1)
            << lines.join(u'|').toStdString();
        EXPECT_EQ(lines.filter(Back()).size(), c.away ? 1 : 0) << lines.join(u'|').toStdString();
        if (c.away) {
            EXPECT_LT(lines.indexOf(Back()), lines.indexOf(gLangEvent[kEventRecordStarted]))
                << "the camera is back, then it records";
        }
        engine.StopRecord(1);
        engine.CamStop(1);
        fake.CloseBoxes();
        gRecordingLost.fill(false);
    }
}

// Armed for motion or on a schedule, the slot is armed again when the camera
// is back; a schedule that did not record waits for its next window.
TEST_F(MaintenanceTest, MotionAndScheduleComeBackArmedAfterTheCameraWasAway)
{
    for (const int mode : {kRecordMotion, kRecordSchedule}) {
        SCOPED_TRACE(mode);
        const RecordingHold hold = StopForMaintenance(mode);
        engine.ResumeAfterMaintenance(1, hold, After::Away);
        ExpectAway("away");
        cam(1).EmitNotify(NotifyCode::Connected);
        EXPECT_EQ(gCam[1].RecordMode, mode);
        EXPECT_FALSE(gCam[1].Recording);
        EXPECT_FALSE(gRecordingLost[0]);
        engine.CamStop(1);
        fake.CloseBoxes();
    }
}

// A stream that gives up on the camera is started again after a pause, as
// long as the slot waits for its camera.
TEST_F(MaintenanceTest, AStreamThatGivesUpIsStartedAgainWhileTheSlotWaits)
{
    const RecordingHold hold = StopForMaintenance();
    engine.ResumeAfterMaintenance(1, hold, After::Away);
    const int starts = cam(1).Count(CamId::Start);
    fake.waits.clear();
    cam(1).EmitNotify(NotifyCode::ConnectFailed);
    EXPECT_EQ(fake.waits, std::vector<int>{frmMain::kAwayRetryMs});
    EXPECT_EQ(cam(1).Count(CamId::Start), starts + 1) << "tried again";
    ExpectAway("after the stream gave up");
    EXPECT_EQ(fake.MessageTexts(), QStringList{Away()}) << "still one box";

    cam(1).EmitNotify(NotifyCode::Connected);
    EXPECT_TRUE(gCam[1].Recording);
}

// What the operator does while the slot is away stands: a record button, a
// stop, or the program's end (which keeps the mode for next time).
TEST_F(MaintenanceTest, TheOperatorsChoiceWhileAwayStandsAndTheEndKeepsTheMode)
{
    enum class Act { RecordButton, Stop, ProgramEnds };
    for (const Act act : {Act::RecordButton, Act::Stop, Act::ProgramEnds}) {
        SCOPED_TRACE(static_cast<int>(act));
        const RecordingHold hold = StopForMaintenance();
        engine.ResumeAfterMaintenance(1, hold, After::Away);
        ExpectAway("away");
        switch (act) {
        case Act::RecordButton:
            // The panel's record button: its word goes, the motion mode is chosen.
            gRecordingLost[0] = false;
            gCam[1].RecordMode = kRecordMotion;
            break;
        case Act::Stop:
            engine.CamStop(1);
            break;
        case Act::ProgramEnds:
            engine.Form_Unload();
            EXPECT_EQ(gCam[1].RecordMode, kRecordManual) << "main.ini keeps the mode";
            return;  // the engine is gone
        }
        EXPECT_EQ(engine.WaitsForCamera(1), act == Act::RecordButton);
        cam(1).EmitNotify(NotifyCode::Connected);
        EXPECT_FALSE(engine.WaitsForCamera(1));
        EXPECT_FALSE(gCam[1].Recording) << "nothing resumed behind the operator's back";
        EXPECT_EQ(gCam[1].RecordMode, act == Act::RecordButton ? kRecordMotion : kRecordNone);
        engine.CamStop(1);
        gCam[1].RecordMode = kRecordNone;
        fake.CloseBoxes();
        gRecordingLost.fill(false);
    }
}

}  // namespace
