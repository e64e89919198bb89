// Every box and event line the engine gives about one camera names that
// camera (its slot and name) and the cause, with three cameras running so
// that a box naming the wrong one shows; one fault gives one box, with the
// program's title.
#include "engine_fixture.h"
#include "platform/audio/audio_player.h"
#include "support/notify_code_printer.h"

#include <QDir>
#include <QFile>
#include <functional>

namespace {

// Three slots are assigned, named and running, with a single storage entry. The file afile is
// created so that blocked, which is afile/sub, lies below a file and any folder under it cannot be
// made.
class CameraMessagesTest : public EngineFixture {
protected:
    CameraMessagesTest()
    {
        // Slots count from 1, so entry 0 is never used.
        const char* names[] = {"", "Front door", "Garden", "Gate"};
        for (int n = 1; n <= 3; ++n) {
            Assign(n, 0, true);
            gCam[n].ServerName = QLatin1String(names[n]);
            cam(n).running = true;
            cam(n).storageReadyValue = false;
        }
        // One storage, entry 0, is both listed and active; the cases below change or add entries
        // and the loop puts them back.
        gStorage[0] = StorageInfo{storage, true};
        gStorageCount = 1;
        gActiveStorage = 1;
        // The disk-space answer is fixed at 900 MiB free of 4000 MiB, so the outcome does not
        // depend on the drive the test runs on.
        engine.SetDiskSpaceSource([](const QString&) {
            constexpr double kMiB = 1024.0 * 1024.0;
            return frmMain::DiskSpace{900 * kMiB, 4000 * kMiB};
        });
        QFile file(afile);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    }

    // The storage is changed to a folder below a file.
    void StorageBelowAFile() { gStorage[0] = StorageInfo{blocked, true}; }
    // The cause said for slot n's folder below that file.
    QString BelowAFile(int n) const
    {
        // The final arg call fills %3 and %4 together. For slot 3 this reads: The folder
        // "<blocked>/CAM3_Gate" cannot be created: "<afile>" is a file, not a folder.
        return QStringLiteral("The folder \"%1/CAM%2_%3\" cannot be created: \"%4\" is a file, not "
                              "a folder.")
            .arg(blocked)
            .arg(n)
            .arg(gCam[n].ServerName, afile);
    }

    const QString storage = dir.filePath(QStringLiteral("rec"));
    const QString afile = dir.filePath(QStringLiteral("afile"));
    const QString blocked = afile + QStringLiteral("/sub");
};

TEST_F(CameraMessagesTest, EachBoxAndLineNamesItsCameraAndTheCause)
{
    // A box about a recording that ended starts with this sentence and a blank line, and the cause
    // follows it.
    const auto stopped = [](const char* camera) {
        return QStringLiteral("Camera %1 is no longer recording.\n\n").arg(QLatin1String(camera));
    };
    struct Case {
        const char* name;
        int slot;                    // the camera concerned
        std::function<void()> what;  // what happens to it
        QString box;                 // the one box ("" none)
        QString line;                // the last line of its list ("" none added)
    };
    const Case cases[] = {
        {"sound lost while it played", 2,
         [&] {
             // gAudioOn counts from 0, so entry 1 is slot 2. Losing sound gives both a box and the
             // gLangSoundLost line, while the no-output case below gives a box only.
             gCam[2].Protocol = 4;
             gAudioOn[1] = true;
             emit cam(2).SoundOutput(static_cast<int>(AudioPlayer::Output::Lost));
         },
         gLangNoSoundOutput.arg(QStringLiteral("2 (Garden)")), gLangSoundLost},
        {"no sound output at a press",
         3,
         [&] {
             gCam[3].Protocol = 3;
             gAudioOn[2] = true;
             // For this protocol-3 slot the signal comes from the viewer, not from the image
             // server.
             emit viewer(3).SoundOutput(static_cast<int>(AudioPlayer::Output::NoOutput));
         },
         gLangNoSoundOutput.arg(QStringLiteral("3 (Gate)")),
         {}},
        {"pan/tilt refused",
         1,
         [&] {
             // With the panel window's open flag set, a refused pan or tilt gives a box carrying
             // code E5 and adds no event line.
             gWinOpen[kWinOpenPanel] = true;
             cam(1).EmitNotify(NotifyCode::PanTiltFailed);
         },
         QStringLiteral("1 (Front door): E5"),
         {}},
        {"a schedule recording's split after the storage changed to below a file", 3,
         [&] {
             // Recording starts while the storage is still sound. Only the split after the change
             // meets the file, so the box says the recording stopped, and the line carries E7 with
             // the same cause.
             ASSERT_TRUE(engine.StartRecord(3, kRecordSchedule));
             gCam[3].RecordMode = kRecordSchedule;
             StorageBelowAFile();
             cam(3).EmitNotify(NotifyCode::RecordSplitSize);
         },
         stopped("3 (Gate)") + BelowAFile(3), QStringLiteral("E7 ") + BelowAFile(3)},
        {"a recorder that stops by itself: its folder was removed", 2,
         [&] {
             // The recorder's folder is removed after a good start. The failure notice is then
             // explained as a missing folder with code E8.
             ASSERT_TRUE(engine.StartRecord(2, kRecordManual));
             QDir(storage + QStringLiteral("/CAM2_Garden")).removeRecursively();
             cam(2).EmitNotify(NotifyCode::RecordFailed);
         },
         stopped("2 (Garden)")
             + QStringLiteral("The folder \"%1/CAM2_Garden\" is no longer there: it was removed or "
                              "its drive was disconnected.")
                   .arg(storage),
         QStringLiteral("E8 The folder \"%1/CAM2_Garden\" is no longer there: it was removed or "
                        "its drive was disconnected.")
             .arg(storage)},
        {"a start with the only storage below a file: the refusal alone, no second box",
         1,
         [&] {
             // A start refused outright shows no box; only the E7 line records it.
             StorageBelowAFile();
             EXPECT_FALSE(engine.StartRecord(1, kRecordManual));
         },
         {},
         QStringLiteral("E7 ") + BelowAFile(1)},
        {"a storage below a file passed over for the next", 2,
         [&] {
             // Entry 0 now lies below a file and entry 1 is sound, so the start succeeds on entry
             // 1. One box explains the skip, and the line holds just E15.
             gStorage[1] = gStorage[0];
             StorageBelowAFile();
             gStorageCount = 2;
             ASSERT_TRUE(engine.StartRecord(2, kRecordManual));
         },
         QStringLiteral("Camera 2 (Garden) does not record on this storage: ") + BelowAFile(2)
             + QStringLiteral(" Recordings go to the next storage that can take them."),
         QStringLiteral("E15")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Boxes and messages are cleared per case, so the single-box check sees only what this
        // case caused.
        fake.messages.clear();
        fake.CloseBoxes();
        // Each slot's list length is noted before the case, indexed by slot number, so only lines
        // added by the case are compared.
        std::array<qsizetype, kSlotCount + 1> lines{};
        for (int n = 1; n <= kSlotCount; ++n)
            lines[n] = Events(n).size();

        c.what();

        if (c.box.isEmpty()) {
            EXPECT_TRUE(fake.messages.empty()) << fake.MessageTexts().join(u'|').toStdString();
        } else {
            // Exactly one box per fault; a second box naming another camera would fail here.
            ASSERT_EQ(fake.messages.size(), 1u) << fake.MessageTexts().join(u'|').toStdString();
            EXPECT_EQ(fake.messages[0].text, c.box);
            EXPECT_EQ(fake.messages[0].title, gAppTitle);
        }
        // The line goes to the list of the camera concerned, and only there.
        for (int n = 1; n <= kSlotCount; ++n) {
            const QStringList now = Events(n).mid(lines[n]);
            // Slots not concerned, and cases expecting no line, must gain nothing.
            if (n != c.slot || c.line.isEmpty()) {
                EXPECT_TRUE(now.isEmpty()) << n << ": " << now.join(u'|').toStdString();
                continue;
            }
            ASSERT_FALSE(now.isEmpty()) << n;
            EXPECT_EQ(now.last(), c.line);
        }
        // Each case leaves the slots as it found them.
        for (int n = 1; n <= 3; ++n) {
            // Recording is stopped and protocol, record mode, sound flags and storage are reset,
            // so the next case starts from the fixture's state.
            if (gCam[n].Recording)
                engine.StopRecord(n);
            gCam[n].Protocol = 0;
            gCam[n].RecordMode = kRecordNone;
        }
        gAudioOn.fill(false);
        gStorage[0] = StorageInfo{storage, true};
        gStorageCount = 1;
    }
}

}  // namespace
