// The player's rule for how much sound the server holds before it plays: a
// steady camera is held at the floor (a press plays at once), a server that
// runs short or a burst that comes late grows the hold up to the ceiling, and
// steady sound brings it back down step by step. The camera's blocks, their
// arrival times and the clock are made up here; nothing reads a clock.
#include "platform/audio/sound_hold.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

constexpr int kRate = 8000;
constexpr int kBlockMs = 40;  // what a camera sends at a time
constexpr qint64 kBlockSamples = kRate * kBlockMs / 1000;

// A camera's sound as the player sees it: blocks of 40 ms, each arriving when
// the camera sent it, measured against the stream's pace and handed to the
// rule. `nowMs` is the camera's time: the end of the last block sent.
class SoundFeed {
public:
    explicit SoundFeed(SoundHold& hold) : m_hold(hold) {}

    // Blocks on time for `ms`, each moved by up to `jitterMs` (a fixed seed).
    // The most the hold was meanwhile comes back, and the least in `least`.
    int Steady(int ms, int jitterMs = 0, int* least = nullptr)
    {
        std::uniform_int_distribution<int> jitter(0, jitterMs);
        int most = m_hold.HoldMs();
        if (least)
            *least = m_hold.HoldMs();
        for (int t = 0; t < ms; t += kBlockMs) {
            nowMs += kBlockMs;
            Arrive(nowMs + jitter(m_random));
            most = std::max(most, m_hold.HoldMs());
            if (least)
                *least = std::min(*least, m_hold.HoldMs());
        }
        return most;
    }
    // The camera stalls: the block due next and those after it, up to `lateMs`
    // later, all come together `lateMs` late.
    void LateBurst(int lateMs)
    {
        const qint64 arrival = nowMs + kBlockMs + lateMs;
        while (nowMs + kBlockMs <= arrival) {
            nowMs += kBlockMs;
            Arrive(arrival);
        }
    }
    void ServerRanShort() { m_hold.ServerRanShort(nowMs); }

    qint64 nowMs = 5000;

private:
    void Arrive(qint64 atMs) { m_hold.BlockCame(atMs, m_pace.Late(atMs, kBlockSamples, kRate)); }

    SoundHold& m_hold;
    ArrivalPace m_pace;
    std::mt19937 m_random{11};
};

TEST(SoundHold, ASteadyCameraIsHeldAtTheFloorSoAPressPlaysAtOnce)
{
    SoundHold hold;
    EXPECT_EQ(hold.HoldMs(), 100);
    SoundFeed feed(hold);
    // Five minutes of sound whose blocks wander by up to 20 ms.
    EXPECT_EQ(feed.Steady(300'000, 20), 100);
}

TEST(SoundHold, AServerThatRunsShortGrowsTheHoldUpToTheCeiling)
{
    struct Case {
        int underRuns;
        int hold;
    } cases[] = {{1, 200}, {2, 300}, {3, 400}, {5, 400}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.underRuns);
        SoundHold hold;
        SoundFeed feed(hold);
        for (int i = 0; i < c.underRuns; ++i) {
            feed.Steady(2000);
            feed.ServerRanShort();
        }
        EXPECT_EQ(hold.HoldMs(), c.hold);
    }
}

TEST(SoundHold, ANewStreamWaitsForAtMostTheStartCeilingWhateverIsHeld)
{
    SoundHold hold;
    const SoundHold::Limits& limits = hold.limits();
    SoundFeed feed(hold);
    EXPECT_EQ(hold.StartMs(), limits.floorMs);
    feed.Steady(5000);
    feed.LateBurst(140);
    EXPECT_EQ(hold.StartMs(), 140 + limits.marginMs);  // below the start ceiling: all of it

    // A busy spell grows the hold to the ceiling; a press still plays after
    // the start ceiling, and follows the hold once it has come back below.
    feed.LateBurst(500);
    EXPECT_EQ(hold.HoldMs(), limits.ceilingMs);
    EXPECT_EQ(hold.StartMs(), limits.startCeilingMs);
    feed.Steady(10 * limits.steadyMs);
    EXPECT_LT(hold.HoldMs(), limits.startCeilingMs);
    EXPECT_EQ(hold.StartMs(), hold.HoldMs());
}

TEST(SoundHold, ABurstLateBy200MsIsHeldForThenTheHoldComesBackDownWhileTheSoundIsSteady)
{
    SoundHold hold;
    const SoundHold::Limits& limits = hold.limits();
    SoundFeed feed(hold);
    feed.Steady(20'000);
    feed.LateBurst(200);
    EXPECT_EQ(hold.HoldMs(), 200 + limits.marginMs);

    // Not before a whole steady period, then one step per period.
    int least = 0;
    feed.Steady(limits.steadyMs - 2 * kBlockMs, 0, &least);
    EXPECT_EQ(least, 200 + limits.marginMs);
    feed.Steady(2 * kBlockMs + limits.steadyMs / 2);
    EXPECT_EQ(hold.HoldMs(), 200 + limits.marginMs - limits.fallMs);

    // Down to the floor, and never below it.
    feed.Steady(10 * limits.steadyMs, 0, &least);
    EXPECT_EQ(least, limits.floorMs);
    EXPECT_EQ(hold.HoldMs(), limits.floorMs);
}

TEST(SoundHold, ASoundThreadThatWaitedForItsTurnIsHeldFor)
{
    SoundHold hold;
    const SoundHold::Limits& limits = hold.limits();
    SoundFeed feed(hold);
    feed.Steady(5000);
    hold.ThreadLate(feed.nowMs, 180);
    EXPECT_EQ(hold.HoldMs(), 180 + limits.marginMs);
    hold.ThreadLate(feed.nowMs, 20);  // within what is held
    EXPECT_EQ(hold.HoldMs(), 180 + limits.marginMs);
    int least = 0;
    feed.Steady(10 * limits.steadyMs, 0, &least);
    EXPECT_EQ(least, limits.floorMs);
}

TEST(SoundHold, TheHoldNeverPassesTheCeilingNorFallsBelowWhatLateBlocksStillNeed)
{
    SoundHold hold;
    const SoundHold::Limits& limits = hold.limits();
    SoundFeed feed(hold);
    feed.Steady(5000);
    feed.LateBurst(600);
    EXPECT_EQ(hold.HoldMs(), limits.ceilingMs);

    // Bursts 120 ms late every 3 s for two minutes: the hold falls from the
    // ceiling, but never below what they need.
    int lowest = limits.ceilingMs;
    for (int i = 0; i < 40; ++i) {
        int least = 0;
        feed.Steady(3000, 0, &least);
        lowest = std::min(lowest, least);
        feed.LateBurst(120);
    }
    EXPECT_LT(lowest, limits.ceilingMs);
    EXPECT_GE(lowest, 120 + limits.marginMs);
}

// ---------------------------------------------------------------- the pace

// Lateness of each block of a stream whose blocks arrive `periodMs` apart
// (40 ms of samples each), all on time but block `lateBlock`, which comes
// `lateMs` late on its own.
std::vector<int> Lateness(double periodMs, int blocks, int lateBlock = -1, int lateMs = 0)
{
    ArrivalPace pace;
    std::vector<int> late;
    for (int i = 0; i < blocks; ++i) {
        const double at = 1000.0 + i * periodMs + (i == lateBlock ? lateMs : 0);
        late.push_back(pace.Late(static_cast<qint64>(at), kBlockSamples, kRate));
    }
    return late;
}

TEST(ArrivalPace, ABlockIsAsLateAsItCameAfterTheSteadyPaceOfItsSamples)
{
    const std::vector<int> onTime = Lateness(kBlockMs, 100);
    EXPECT_EQ(*std::max_element(onTime.begin(), onTime.end()), 0);

    const std::vector<int> one = Lateness(kBlockMs, 100, 50, 200);
    EXPECT_EQ(one[50], 200);
    EXPECT_EQ(one[51], 0);

    // A camera that sends its blocks in bursts: a block arriving early sets the pace.
    ArrivalPace pace;
    EXPECT_EQ(pace.Late(1000, kBlockSamples, kRate), 0);
    EXPECT_EQ(pace.Late(1100, kBlockSamples, kRate), 60);
    EXPECT_EQ(pace.Late(1100, kBlockSamples, kRate), 20);
    EXPECT_EQ(pace.Late(1100, kBlockSamples, kRate), 0);
    EXPECT_EQ(pace.Late(1160, kBlockSamples, kRate), 20);

    // A new stream starts its own pace.
    pace.Reset();
    EXPECT_EQ(pace.Late(50'000, kBlockSamples, kRate), 0);
    EXPECT_EQ(pace.Late(50'040, kBlockSamples, kRate), 0);
}

TEST(ArrivalPace, ACameraClockThatRunsAPerMilleSlowIsNotTakenForLateness)
{
    // Ten minutes of blocks whose 40 ms of samples take 40.04 ms each.
    const std::vector<int> slow = Lateness(kBlockMs * 1.001, 15'000);
    EXPECT_LE(*std::max_element(slow.begin(), slow.end()), 1);
    const std::vector<int> fast = Lateness(kBlockMs * 0.999, 15'000);
    EXPECT_LE(*std::max_element(fast.begin(), fast.end()), 1);
}

}  // namespace
