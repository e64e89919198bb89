// The engine's answer to a slot's sound output: missing or lost (a box, and
// for a loss an event line), the sound goes off as the audio button's Off switches it, the
// button shows it, and every failure is said when it happens.
#include "engine_fixture.h"
#include "platform/audio/audio_player.h"

#include <QCoreApplication>

namespace {

class SoundOutputTest : public EngineFixture {
protected:
    void Say(int n, AudioPlayer::Output output)
    {
        const int value = static_cast<int>(output);
        if (gCam[n].Protocol == 4)
            emit cam(n).SoundOutput(value);
        else
            emit viewer(n).SoundOutput(value);
    }
};

// Missing at a press or lost while it played: the same box, naming the
// camera; a loss is also a line in the camera's list.
TEST_F(SoundOutputTest, AMissingOrLostOutputSwitchesTheSoundOffAndSaysSo)
{
    struct Case {
        const char* name;
        int protocol;
        AudioPlayer::Output output;
        bool line;  // an event line besides the box
    };
    const Case cases[] = {
        {"stream, no output", 4, AudioPlayer::Output::NoOutput, false},
        {"stream, lost", 4, AudioPlayer::Output::Lost, true},
        {"viewer, no output", 3, AudioPlayer::Output::NoOutput, false},
        {"viewer, lost", 3, AudioPlayer::Output::Lost, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        journal.Clear();
        fake.CloseBoxes();
        fake.messages.clear();
        Assign(2, c.protocol, true);
        gAudioOn[1] = true;
        gWinOpen[2] = true;
        const int events = static_cast<int>(Events(2).size());
        const int applied = cam(2).Count(CamId::ApplyStreamMode);
        const int offs = viewer(2).Count(ViewerId::AudioOff);

        Say(2, c.output);
        EXPECT_FALSE(gAudioOn[1]);                                          // the button is off
        EXPECT_TRUE(journal.Has(QStringLiteral("client2.RecordGrayBTN")));  // and shows it
        if (c.protocol == 4) {
            EXPECT_EQ(cam(2).streamModeValue, 1);
            EXPECT_EQ(cam(2).Count(CamId::ApplyStreamMode), applied + 1);
        } else {
            EXPECT_EQ(viewer(2).Count(ViewerId::AudioOff), offs + 1);
        }
        ASSERT_EQ(fake.messages.size(), 1u);
        EXPECT_EQ(fake.messages[0].text, gLangNoSoundOutput.arg(QStringLiteral("2 (Cam 2)")));
        EXPECT_EQ(fake.messages[0].title, gAppTitle);
        ASSERT_EQ(static_cast<int>(Events(2).size()), events + (c.line ? 1 : 0));
        if (c.line) {
            EXPECT_EQ(Events(2).back(), gLangSoundLost);
        }
    }
}

TEST_F(SoundOutputTest, AnOutputThatPlaysOrASoundAlreadyOffChangesNothing)
{
    Assign(1, 4, true);
    gWinOpen[1] = true;
    gAudioOn[0] = true;
    for (const auto output :
         {AudioPlayer::Output::Opening, AudioPlayer::Output::Playing, AudioPlayer::Output::Off})
        Say(1, output);
    EXPECT_TRUE(gAudioOn[0]);
    gAudioOn[0] = false;  // switched off by the operator; the late failure of its output
    Say(1, AudioPlayer::Output::NoOutput);
    EXPECT_EQ(cam(1).Count(CamId::ApplyStreamMode), 0);
    EXPECT_FALSE(journal.Has(QStringLiteral("client1.RecordGrayBTN")));
    EXPECT_TRUE(fake.messages.empty());
    EXPECT_TRUE(Events(1).isEmpty());
}

}  // namespace
