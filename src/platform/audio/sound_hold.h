// How much of a camera's sound the sound server holds before it plays: the
// player's rule for a busy machine. Little held makes a press play at once;
// enough held rides out a camera's sound that comes late, or a server that
// runs out of sound because the machine let it (or the player) wait.
//
// `SoundHold` is fed with the clock and what was seen: the server running
// short (an under-run), how late each block came against the steady pace of
// the camera's samples (`ArrivalPace`), and how late the sound thread itself
// got its turn while sound played. It holds the floor while the sound is
// steady; it grows when the server runs short or sound comes late, up to the
// ceiling; and after each steady period (blocks coming, nothing later than
// what is held, no under-run) it falls a step, never below what the latest
// sound of that period needed. A stream that starts (a press) waits for at
// most the start ceiling, so that it plays at once also after a busy spell;
// when that is too little, its first under-run makes it wait for the whole
// hold. Both classes are plain values without a clock of their own, so that
// tests drive them with a fake one.
#pragma once

#include <QtGlobal>
#include <algorithm>

class SoundHold {
public:
    struct Limits {
        int floorMs = 100;         // a steady camera: a press plays after this
        int ceilingMs = 400;       // never more is held
        int startCeilingMs = 250;  // never more before a new stream plays
        int marginMs = 40;         // held beyond the lateness of the latest block seen
        int growMs = 100;          // what an under-run adds, at least
        int steadyMs = 20000;      // a steady period, after which the hold falls ...
        int fallMs = 25;           // ... by this much
    };

    SoundHold() : SoundHold(Limits{}) {}
    explicit SoundHold(const Limits& limits);

    // The server ran out of sound while it played.
    void ServerRanShort(qint64 nowMs);
    // A block of the camera's sound came `lateMs` after its steady pace.
    void BlockCame(qint64 nowMs, int lateMs);
    // The sound thread got its turn `lateMs` late while sound played: what
    // came meanwhile reached the server that much late.
    void ThreadLate(qint64 nowMs, int lateMs);

    int HoldMs() const { return m_holdMs; }
    // What a stream that starts now holds before it plays.
    int StartMs() const { return std::min(m_holdMs, m_limits.startCeilingMs); }
    const Limits& limits() const { return m_limits; }

private:
    void Raise(qint64 nowMs, int holdMs);
    void Late(qint64 nowMs, int lateMs);

    Limits m_limits;
    int m_holdMs;
    qint64 m_periodStartMs = -1;  // start of the current steady period; -1: none yet
    int m_periodLateMs = 0;       // the latest block of the current period
};

// How late each block of one stream of sound comes against the steady pace of
// its samples: a block's lateness is how much longer it took than the block
// that took least (its arrival less the time its samples span from the
// stream's start). The camera's clock may run a little slow against this
// machine's, so the quickest time seen is let go at kDriftPerMille of the time
// that passed.
class ArrivalPace {
public:
    static constexpr int kDriftPerMille = 2;

    // A new stream.
    void Reset() { m_started = false; }
    // A block of `samples` at `rate` arrived at `arrivedMs`; how many ms late.
    int Late(qint64 arrivedMs, qint64 samples, int rate);

private:
    bool m_started = false;
    qint64 m_samples = 0;     // samples of the stream up to the last block's end
    double m_quickestMs = 0;  // the least (arrival - samples' time) seen, let go with drift
    qint64 m_lastMs = 0;
};
