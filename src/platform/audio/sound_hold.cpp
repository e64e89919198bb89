/*
 * SoundHold raises the hold at once on trouble, up to the ceiling, and lowers it by fallMs only
 * after a whole steady period; ArrivalPace measures each block's lateness, which BlockCame feeds
 * in.
 */
#include "platform/audio/sound_hold.h"

#include <algorithm>

SoundHold::SoundHold(const Limits& limits) : m_limits(limits), m_holdMs(limits.floorMs) {}

void SoundHold::Raise(qint64 nowMs, int holdMs)
{
    m_holdMs = std::min(m_limits.ceilingMs, std::max(m_holdMs, holdMs));
    // Trouble: the steady period starts again.
    m_periodStartMs = nowMs;
    m_periodLateMs = 0;
}

// An under-run adds growMs to the current hold, e.g. 100 becomes 200.
void SoundHold::ServerRanShort(qint64 nowMs) { Raise(nowMs, m_holdMs + m_limits.growMs); }

void SoundHold::BlockCame(qint64 nowMs, int lateMs) { Late(nowMs, lateMs); }

void SoundHold::ThreadLate(qint64 nowMs, int lateMs)
{
    // Only what the held sound must cover counts; the steady periods are the
    // camera's sound's.
    if (lateMs + m_limits.marginMs > m_holdMs)
        Raise(nowMs, lateMs + m_limits.marginMs);
    else
        m_periodLateMs = std::max(m_periodLateMs, lateMs);
}

void SoundHold::Late(qint64 nowMs, int lateMs)
{
    const int needed = lateMs + m_limits.marginMs;
    if (needed > m_holdMs) {
        Raise(nowMs, needed);
        return;
    }
    if (m_periodStartMs < 0)
        m_periodStartMs = nowMs;
    m_periodLateMs = std::max(m_periodLateMs, lateMs);
    if (nowMs - m_periodStartMs < m_limits.steadyMs)
        return;
    // E.g. hold 200, period's latest 50, margin 40: max(100, 90, 175) gives 175.
    m_holdMs = std::max(
        {m_limits.floorMs, m_periodLateMs + m_limits.marginMs, m_holdMs - m_limits.fallMs});
    m_periodStartMs = nowMs;
    m_periodLateMs = 0;
}

int ArrivalPace::Late(qint64 arrivedMs, qint64 samples, int rate)
{
    // Reset only clears m_started, so the sample count restarts here on a stream's first block.
    if (!m_started)
        m_samples = 0;
    m_samples += samples;
    const double offsetMs =
        static_cast<double>(arrivedMs) - static_cast<double>(m_samples) * 1000.0 / rate;
    if (!m_started) {
        m_started = true;
        m_quickestMs = offsetMs;
        m_lastMs = arrivedMs;
        return 0;
    }
    // E.g. 800 samples at 8000 arriving at 1000 ms give offset 900; 800 more at 1130 give 930
    // against a quickest of 900.26, so 30 ms late.
    m_quickestMs += static_cast<double>(arrivedMs - m_lastMs) * kDriftPerMille / 1000.0;
    m_lastMs = arrivedMs;
    m_quickestMs = std::min(m_quickestMs, offsetMs);
    return static_cast<int>(offsetMs - m_quickestMs + 0.5);
}
