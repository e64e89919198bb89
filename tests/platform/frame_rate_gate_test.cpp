// The frame delay's gate: pictures that come at the delay's rate or slower are
// all shown, however their intervals jitter; faster pictures are held to the
// rate, with at most a short burst after a pause. Times are made up here, in
// microseconds, never read from a clock.
#include "platform/image_server/stream_session.h"

#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

// Arrival times of `count` pictures every `intervalUs`, each moved by up to
// `jitterUs` either way (a fixed seed: the same times on every run), in order.
std::vector<qint64> Arrivals(int count, qint64 intervalUs, qint64 jitterUs, unsigned seed = 7)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<qint64> jitter(-jitterUs, jitterUs);
    std::vector<qint64> times;
    qint64 last = 0;
    for (int i = 0; i < count; ++i) {
        const qint64 t = std::max(last, 1'000'000 + i * intervalUs + jitter(random));
        times.push_back(t);
        last = t;
    }
    return times;
}

// The arrival times the gate lets through.
std::vector<qint64> Shown(const std::vector<qint64>& arrivals, int delayMs)
{
    FrameRateGate gate;
    std::vector<qint64> shown;
    for (qint64 t : arrivals)
        if (gate.Admit(t, delayMs))
            shown.push_back(t);
    return shown;
}

// The most pictures shown within any span of `spanUs`.
size_t MostWithin(const std::vector<qint64>& shown, qint64 spanUs)
{
    size_t most = 0;
    size_t first = 0;
    for (size_t i = 0; i < shown.size(); ++i) {
        while (shown[i] - shown[first] >= spanUs)
            ++first;
        most = std::max(most, i - first + 1);
    }
    return most;
}

TEST(FrameRateGate, PicturesAtTheDelaysRateOrSlowerAreAllShownWhateverTheirJitter)
{
    struct Case {
        const char* name;
        int delayMs;
        qint64 intervalUs;
        qint64 jitterUs;
    } cases[] = {
        {"exactly the delay", 40, 40'000, 0},
        {"the delay, jitter of 2 ms", 40, 40'000, 2'000},
        {"the delay, jitter of 15 ms", 40, 40'000, 15'000},
        {"the delay, jitter of 35 ms", 40, 40'000, 35'000},
        {"slower than the delay, jitter of 30 ms", 40, 55'000, 30'000},
        {"a long delay, jitter of 60 ms", 150, 150'000, 60'000},
        {"one picture a second", 40, 1'000'000, 0},
        {"no delay, a picture every millisecond", 0, 1'000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<qint64> arrivals = Arrivals(500, c.intervalUs, c.jitterUs);
        EXPECT_EQ(Shown(arrivals, c.delayMs).size(), arrivals.size());
    }
}

TEST(FrameRateGate, FasterPicturesAreHeldToTheRate)
{
    struct Case {
        const char* name;
        int delayMs;
        qint64 intervalUs;
        qint64 jitterUs;
    } cases[] = {
        {"twice the rate", 40, 20'000, 0},
        {"twice the rate, jitter of 8 ms", 40, 20'000, 8'000},
        {"four times the rate", 40, 10'000, 3'000},
        {"a little faster than the rate", 40, 36'000, 0},
        {"a long delay", 150, 40'000, 10'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<qint64> arrivals = Arrivals(2000, c.intervalUs, c.jitterUs);
        const std::vector<qint64> shown = Shown(arrivals, c.delayMs);
        const qint64 delayUs = c.delayMs * 1000LL;
        const double span = static_cast<double>(arrivals.back() - arrivals.front());
        // The average is the delay's rate (within a picture or two of it) ...
        EXPECT_NEAR(static_cast<double>(shown.size()), span / static_cast<double>(delayUs), 4.0);
        // ... and no second shows more than its share and the catch-up.
        EXPECT_LE(MostWithin(shown, 1'000'000),
                  static_cast<size_t>(1'000'000 / delayUs + FrameRateGate::kCatchUpIntervals));
    }
}

TEST(FrameRateGate, ABurstAfterAPauseShowsOnlyTheCatchUpAndAChangedDelayStartsAfresh)
{
    FrameRateGate gate;
    qint64 t = 1'000'000;
    for (int i = 0; i < 25; ++i, t += 40'000)
        ASSERT_TRUE(gate.Admit(t, 40)) << i;
    // Ten pictures at once after a second without any.
    t += 1'000'000;
    int shown = 0;
    for (int i = 0; i < 10; ++i)
        shown += gate.Admit(t + i, 40) ? 1 : 0;
    EXPECT_EQ(shown, FrameRateGate::kCatchUpIntervals);
    // Right after the burst, a picture one interval on is shown again.
    EXPECT_TRUE(gate.Admit(t + 40'000, 40));
    EXPECT_FALSE(gate.Admit(t + 41'000, 40));
    // A new delay counts from now, not from the old one's schedule.
    EXPECT_TRUE(gate.Admit(t + 42'000, 150));
}

}  // namespace
