#include "platform/audio/audio_player.h"

#include "platform/audio/sound_hold.h"
#include "platform/thread_post.h"

#include <QDateTime>
#include <algorithm>
#include <chrono>
#include <deque>
#include <mutex>
#include <pulse/pulseaudio.h>
#include <thread>

namespace {
constexpr qsizetype kBytesPerMs = AudioPlayer::kRate * 2 / 1000;
constexpr qsizetype kMaxQueuedBytes = AudioPlayer::kMaxQueuedMs * kBytesPerMs;
// What the server holds follows the program's SoundHold: it starts playing (and
// after running out, plays again) once it holds that much, and takes up to
// kRoomMs more, so that a late block that comes with the ones after it fits.
// It asks for sound in pieces of kRequestMs and plays no further ahead than
// that (early requests): what it holds is all there is to ride out a late
// block.
constexpr int kRoomMs = 100;
constexpr int kRequestMs = 20;
// Sound the server has no room for waits for it up to this much; older sound
// goes, so that the delay comes down with the hold.
constexpr qsizetype kWaitingBytes = 40 * kBytesPerMs;
// The sound thread looks at deadlines and stalls this often.
constexpr int kTickMs = 50;

std::atomic<bool> gOutputMissing{false};
std::atomic<int> gHoldMs{SoundHold::Limits{}.floorMs};

qint64 NowUs() { return QDateTime::currentMSecsSinceEpoch() * 1000; }
qint64 MonotonicMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

class SoundThread;
}  // namespace

// What a player shares with the sound thread. The queue and the taps are
// guarded by `mutex`; the server's objects belong to the sound thread alone.
struct SoundChannel {
    using Output = AudioPlayer::Output;
    struct Block {
        QByteArray pcm;  // native-endian 16-bit samples
        qint64 firstSampleUs = 0;
        qint64 arrivedMs = 0;  // monotonic time it was pushed
        int lateMs = 0;        // how late it came against the stream's pace
        qsizetype taken = 0;   // bytes already handed to the output
    };

    std::mutex mutex;
    AudioPlayer* owner = nullptr;  // nullptr once the player is gone
    std::deque<Block> queue;
    qsizetype queued = 0;  // bytes in `queue` not yet taken
    ArrivalPace pace;      // of the blocks pushed since the last start
    AudioPlayer::SampleTap sampleTap;
    AudioPlayer::HandedTap handedTap;
    std::atomic<quint64> bytesPlayed{0};

    // Sound thread only.
    enum class Phase { Closed, Opening, Playing };
    Phase phase = Phase::Closed;
    quint64 generation = 0;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    qint64 deadlineMs = 0;  // Opening: when the server has had its time
    qint64 aliveMs = 0;     // Playing: when the server last took (or was not owed) sound
    bool failed = false;    // the server failed in a callback; closed at the next tick
    Output failure = Output::NoOutput;
    int appliedHold = 0;   // the hold the stream was last given (ms)
    bool started = false;  // the server has started to play this stream
    bool ranOut = false;   // the server ran out of this stream's sound since its last block

    // Tells the player (queued to its thread) what became of its output.
    void Report(quint64 gen, Output output)
    {
        if (output == Output::Playing)
            gOutputMissing = false;
        else if (output == Output::NoOutput || output == Output::Lost)
            gOutputMissing = true;
        std::lock_guard lock(mutex);
        if (AudioPlayer* player = owner)
            PostTo(player, [player, gen, output] { player->OnOutput(gen, output); });
    }

    // Lets the oldest sound go, so that at most `keep` bytes are queued. Under `mutex`.
    void DropOldest(qsizetype keep)
    {
        while (queued > keep && !queue.empty()) {
            Block& b = queue.front();
            const qsizetype cut = std::min(b.pcm.size() - b.taken, (queued - keep + 1) & ~1);
            b.taken += cut;
            queued -= cut;
            if (b.taken >= b.pcm.size())
                queue.pop_front();
        }
    }

    // Hands what fits to the output (`write`) or, without one, lets it go.
    // Partial blocks are written: the server never waits for a whole block to fit.
    // `came` sees each block as its first sample is handed.
    template <typename Write, typename Came> void Take(size_t room, Write write, Came came)
    {
        std::vector<qint64> handed;
        AudioPlayer::HandedTap tap;
        {
            std::lock_guard lock(mutex);
            tap = handedTap;
            while (room >= 2 && !queue.empty()) {
                Block& b = queue.front();
                const auto n =
                    static_cast<qsizetype>(std::min<size_t>(room, b.pcm.size() - b.taken) & ~1u);
                if (b.taken == 0) {
                    came(b);
                    if (tap)
                        handed.push_back(b.firstSampleUs);
                }
                write(b.pcm.constData() + b.taken, static_cast<size_t>(n));
                b.taken += n;
                queued -= n;
                room -= static_cast<size_t>(n);
                if (b.taken >= b.pcm.size())
                    queue.pop_front();
            }
        }
        if (tap) {
            const qint64 now = NowUs();
            for (const qint64 first : handed)
                tap(first, now);
        }
    }
};

namespace {

// The one thread that speaks to the sound server, running its own main loop.
// Nothing on it waits for the server: connections and streams are opened
// asynchronously, with a deadline checked at every tick.
class SoundThread {
public:
    static SoundThread& Get()
    {
        static SoundThread thread;
        return thread;
    }
    ~SoundThread() { Stop(); }

    void Post(std::function<void()> work)
    {
        std::lock_guard life(m_life);  // not while the thread is being ended
        std::lock_guard lock(m_mutex);
        if (!m_thread.joinable()) {
            m_loop = pa_mainloop_new();
            m_quit = false;
            m_hold = SoundHold();  // a new run of the program's sound learns anew
            gHoldMs = m_hold.HoldMs();
            m_thread = std::thread([this] { Run(); });
        }
        m_work.push_back(std::move(work));
        pa_mainloop_wakeup(m_loop);
    }

    // Any thread: sound is waiting.
    void Wake()
    {
        std::lock_guard lock(m_mutex);
        if (m_loop && m_thread.joinable())
            pa_mainloop_wakeup(m_loop);
    }

    void Stop()
    {
        std::lock_guard life(m_life);
        std::thread thread;
        {
            std::lock_guard lock(m_mutex);
            if (!m_thread.joinable())
                return;
            m_quit = true;
            pa_mainloop_wakeup(m_loop);
            thread = std::move(m_thread);
        }
        thread.join();
        std::lock_guard lock(m_mutex);
        pa_mainloop_free(m_loop);
        m_loop = nullptr;
    }

    // Sound thread: opens a connection for `ch`.
    void Open(const std::shared_ptr<SoundChannel>& ch, quint64 generation)
    {
        Close(*ch);
        if (std::find(m_open.begin(), m_open.end(), ch) == m_open.end())
            m_open.push_back(ch);
        ch->generation = generation;
        ch->phase = SoundChannel::Phase::Opening;
        ch->failed = false;
        ch->ranOut = false;
        ch->started = false;
        ch->deadlineMs = MonotonicMs() + AudioPlayer::kOpenTimeoutMs;
        ch->context = pa_context_new(pa_mainloop_get_api(m_loop), "Camera client");
        if (!ch->context) {
            Fail(*ch, AudioPlayer::Output::NoOutput);
            return;
        }
        pa_context_set_state_callback(ch->context, &SoundThread::ContextState, ch.get());
        if (pa_context_connect(ch->context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            Fail(*ch, AudioPlayer::Output::NoOutput);
    }

    // Sound thread: lets `ch` go.
    void Forget(const std::shared_ptr<SoundChannel>& ch)
    {
        Close(*ch);
        m_open.erase(std::remove(m_open.begin(), m_open.end(), ch), m_open.end());
    }

private:
    void Run()
    {
        for (;;) {
            std::vector<std::function<void()>> work;
            {
                std::lock_guard lock(m_mutex);
                if (m_quit)
                    break;
                work.swap(m_work);
            }
            for (auto& w : work)
                w();
            Tick();
            if (pa_mainloop_prepare(m_loop, kTickMs * 1000) < 0 || pa_mainloop_poll(m_loop) < 0
                || pa_mainloop_dispatch(m_loop) < 0)
                break;
        }
        for (const auto& ch : m_open)
            Close(*ch);
        m_open.clear();
    }

    void Tick()
    {
        gHoldMs = m_hold.HoldMs();
        const qint64 now = MonotonicMs();
        // The loop comes round at least every tick; later, the thread waited
        // for its turn, and so did the sound for the server.
        const bool playing = std::any_of(m_open.begin(), m_open.end(), [](const auto& ch) {
            return ch->phase == SoundChannel::Phase::Playing;
        });
        if (playing && m_lastTickMs > 0 && now - m_lastTickMs > kTickMs)
            m_hold.ThreadLate(now, static_cast<int>(now - m_lastTickMs - kTickMs));
        m_lastTickMs = now;
        for (const auto& ch : m_open) {
            SoundChannel& c = *ch;
            if (c.failed) {
                Fail(c, c.failure);
                continue;
            }
            switch (c.phase) {
            case SoundChannel::Phase::Opening:
                if (now >= c.deadlineMs)
                    Fail(c, AudioPlayer::Output::NoOutput);  // a server that does not answer
                break;
            case SoundChannel::Phase::Playing:
                Feed(c);
                ApplyHold(c);
                if (now - c.aliveMs > AudioPlayer::kStallTimeoutMs)
                    Fail(c, AudioPlayer::Output::Lost);  // takes nothing any more
                break;
            case SoundChannel::Phase::Closed:
                // No output: the sound goes.
                c.Take(
                    SIZE_MAX, [](const char*, size_t) {}, [](const SoundChannel::Block&) {});
                break;
            }
        }
    }

    void Feed(SoundChannel& c)
    {
        if (!c.stream || pa_stream_get_state(c.stream) != PA_STREAM_READY)
            return;
        const size_t room = pa_stream_writable_size(c.stream);
        if (room == static_cast<size_t>(-1))
            return;
        if (room > 0)
            c.aliveMs = MonotonicMs();
        {
            // What the server has no room for waits, up to kWaitingBytes; older
            // sound goes before anything is written, so what plays stays whole.
            std::lock_guard lock(c.mutex);
            c.DropOldest(static_cast<qsizetype>(std::min<size_t>(room, kMaxQueuedBytes))
                         + kWaitingBytes);
        }
        c.Take(
            room,
            [&c](const char* data, size_t n) {
                if (pa_stream_write(c.stream, data, n, nullptr, 0, PA_SEEK_RELATIVE) == 0)
                    c.bytesPlayed += n;
            },
            [this, &c](const SoundChannel::Block& b) {
                // The server ran out before this block: when the block came
                // too late for what was held, its lateness raises the hold;
                // when it came in time, the server ran short.
                if (c.ranOut && b.lateMs + m_hold.limits().marginMs <= m_hold.HoldMs())
                    m_hold.ServerRanShort(MonotonicMs());
                c.ranOut = false;
                m_hold.BlockCame(b.arrivedMs, b.lateMs);
            });
        std::lock_guard lock(c.mutex);
        if (c.queued == 0)
            c.aliveMs = MonotonicMs();  // nothing waits for the server
    }

    // The server's buffer for the hold: it plays once it holds `hold` ms, takes
    // up to kRoomMs more, and asks for kRequestMs at a time.
    static pa_buffer_attr Attr(int hold)
    {
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.tlength = static_cast<uint32_t>((hold + kRoomMs) * kBytesPerMs);
        attr.prebuf = static_cast<uint32_t>(hold * kBytesPerMs);
        attr.minreq = static_cast<uint32_t>(kRequestMs * kBytesPerMs);
        attr.fragsize = static_cast<uint32_t>(-1);
        return attr;
    }

    // What the stream should hold: until the server has started to play it,
    // no more than a new stream waits for.
    int HoldFor(const SoundChannel& c) const
    {
        return c.started ? m_hold.HoldMs() : m_hold.StartMs();
    }

    // Gives a playing stream the hold, when it changed.
    void ApplyHold(SoundChannel& c)
    {
        if (!c.stream || pa_stream_get_state(c.stream) != PA_STREAM_READY
            || c.appliedHold == HoldFor(c))
            return;
        c.appliedHold = HoldFor(c);
        const pa_buffer_attr attr = Attr(c.appliedHold);
        if (pa_operation* op = pa_stream_set_buffer_attr(c.stream, &attr, nullptr, nullptr))
            pa_operation_unref(op);
    }

    static void Close(SoundChannel& c)
    {
        if (c.stream) {
            pa_stream_set_state_callback(c.stream, nullptr, nullptr);
            pa_stream_set_write_callback(c.stream, nullptr, nullptr);
            pa_stream_set_underflow_callback(c.stream, nullptr, nullptr);
            pa_stream_set_started_callback(c.stream, nullptr, nullptr);
            if (PA_STREAM_IS_GOOD(pa_stream_get_state(c.stream)))
                pa_stream_disconnect(c.stream);
            pa_stream_unref(c.stream);
            c.stream = nullptr;
        }
        if (c.context) {
            pa_context_set_state_callback(c.context, nullptr, nullptr);
            pa_context_disconnect(c.context);
            pa_context_unref(c.context);
            c.context = nullptr;
        }
        c.phase = SoundChannel::Phase::Closed;
        c.failed = false;
    }

    static void Fail(SoundChannel& c, AudioPlayer::Output output)
    {
        Close(c);
        c.Report(c.generation, output);
    }

    // Callbacks run inside the main loop's dispatch; a failure is only marked
    // there and handled at the next tick, outside the server's own call.
    static void MarkFailed(SoundChannel& c)
    {
        c.failed = true;
        c.failure = c.phase == SoundChannel::Phase::Playing ? AudioPlayer::Output::Lost
                                                            : AudioPlayer::Output::NoOutput;
    }

    static void ContextState(pa_context* context, void* userdata)
    {
        auto& c = *static_cast<SoundChannel*>(userdata);
        switch (pa_context_get_state(context)) {
        case PA_CONTEXT_READY:
            OpenStream(c);
            break;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            MarkFailed(c);
            break;
        default:
            break;
        }
    }

    static void OpenStream(SoundChannel& c)
    {
        pa_sample_spec spec{};
        spec.format = PA_SAMPLE_S16NE;
        spec.rate = AudioPlayer::kRate;
        spec.channels = 1;
        c.stream = pa_stream_new(c.context, "Camera sound", &spec, nullptr);
        if (!c.stream) {
            MarkFailed(c);
            return;
        }
        pa_stream_set_state_callback(c.stream, &SoundThread::StreamState, &c);
        pa_stream_set_write_callback(
            c.stream,
            [](pa_stream*, size_t, void* u) { Get().Feed(*static_cast<SoundChannel*>(u)); }, &c);
        // The server ran out of what it held while it played; the next block
        // tells whether the camera's sound came late or the server ran short.
        // When none comes, the camera's sound has ended.
        pa_stream_set_underflow_callback(
            c.stream, [](pa_stream*, void* u) { static_cast<SoundChannel*>(u)->ranOut = true; },
            &c);
        // The server started to play: from now on a run-out waits for the whole hold.
        pa_stream_set_started_callback(
            c.stream, [](pa_stream*, void* u) { static_cast<SoundChannel*>(u)->started = true; },
            &c);
        c.appliedHold = Get().HoldFor(c);
        const pa_buffer_attr attr = Attr(c.appliedHold);
        if (pa_stream_connect_playback(c.stream, nullptr, &attr, PA_STREAM_EARLY_REQUESTS, nullptr,
                                       nullptr)
            < 0)
            MarkFailed(c);
    }

    static void StreamState(pa_stream* stream, void* userdata)
    {
        auto& c = *static_cast<SoundChannel*>(userdata);
        switch (pa_stream_get_state(stream)) {
        case PA_STREAM_READY:
            if (c.phase == SoundChannel::Phase::Opening) {
                c.phase = SoundChannel::Phase::Playing;
                c.aliveMs = MonotonicMs();
                c.Report(c.generation, AudioPlayer::Output::Playing);
                Get().Feed(c);
            }
            break;
        case PA_STREAM_FAILED:
        case PA_STREAM_TERMINATED:
            MarkFailed(c);
            break;
        default:
            break;
        }
    }

    std::mutex m_life;   // starting and ending the thread
    std::mutex m_mutex;  // the work queue and the loop's pointer
    std::thread m_thread;
    pa_mainloop* m_loop = nullptr;
    bool m_quit = false;
    std::vector<std::function<void()>> m_work;
    std::vector<std::shared_ptr<SoundChannel>> m_open;  // sound thread only
    SoundHold m_hold;                                   // sound thread only
    qint64 m_lastTickMs = 0;                            // sound thread only
};

}  // namespace

bool SoundOutputMissing() { return gOutputMissing; }

int SoundHoldMs() { return gHoldMs; }

void StopSoundThread() { SoundThread::Get().Stop(); }

qint16 AudioPlayer::MuLawToLinear(quint8 code)
{
    const int u = ~code & 0xFF;
    const int exponent = (u >> 4) & 0x07;
    const int mantissa = u & 0x0F;
    const int magnitude = (((mantissa << 3) + 0x84) << exponent) - 0x84;
    return static_cast<qint16>((u & 0x80) ? -magnitude : magnitude);
}

bool AudioPlayer::Decode(const QByteArray& body, const QByteArray& contentType,
                         std::vector<qint16>& out)
{
    out.clear();
    if (contentType == "audio/basic" || contentType == "audio/pcmu") {
        out.resize(static_cast<size_t>(body.size()));
        for (qsizetype i = 0; i < body.size(); ++i)
            out[static_cast<size_t>(i)] = MuLawToLinear(static_cast<quint8>(body[i]));
        return true;
    }
    if (contentType == "audio/l16") {
        out.resize(static_cast<size_t>(body.size() / 2));
        for (size_t i = 0; i < out.size(); ++i) {
            const auto hi = static_cast<quint8>(body[static_cast<qsizetype>(2 * i)]);
            const auto lo = static_cast<quint8>(body[static_cast<qsizetype>(2 * i + 1)]);
            out[i] = static_cast<qint16>((hi << 8) | lo);
        }
        return true;
    }
    return false;
}

AudioPlayer::AudioPlayer(QObject* parent)
    : QObject(parent), m_channel(std::make_shared<SoundChannel>())
{
    m_channel->owner = this;
}

AudioPlayer::~AudioPlayer()
{
    {
        std::lock_guard lock(m_channel->mutex);
        m_channel->owner = nullptr;
    }
    if (m_wanted)
        SoundThread::Get().Post([ch = m_channel] { SoundThread::Get().Forget(ch); });
}

void AudioPlayer::Start()
{
    if (m_wanted)
        return;
    m_wanted = true;
    const quint64 generation = ++m_generation;
    {
        std::lock_guard lock(m_channel->mutex);
        m_channel->queue.clear();
        m_channel->queued = 0;
        m_channel->pace.Reset();
    }
    OnOutput(generation, Output::Opening);
    SoundThread::Get().Post(
        [ch = m_channel, generation] { SoundThread::Get().Open(ch, generation); });
}

void AudioPlayer::Stop()
{
    if (!m_wanted)
        return;
    m_wanted = false;
    const quint64 generation = ++m_generation;
    SoundThread::Get().Post([ch = m_channel] { SoundThread::Get().Forget(ch); });
    {
        std::lock_guard lock(m_channel->mutex);
        m_channel->queue.clear();
        m_channel->queued = 0;
    }
    OnOutput(generation, Output::Off);
}

void AudioPlayer::OnOutput(quint64 generation, Output output)
{
    if (generation != m_generation || output == m_output)
        return;  // an answer to a request that has been taken back
    m_output = output;
    emit OutputChanged(output);
}

quint64 AudioPlayer::BytesPlayed() const { return m_channel->bytesPlayed; }

void AudioPlayer::SetSampleTap(SampleTap tap)
{
    std::lock_guard lock(m_channel->mutex);
    m_channel->sampleTap = std::move(tap);
}

void AudioPlayer::SetHandedTap(HandedTap tap)
{
    std::lock_guard lock(m_channel->mutex);
    m_channel->handedTap = std::move(tap);
}

bool AudioPlayer::Push(const QByteArray& body, const QByteArray& contentType, qint64 firstSampleUs)
{
    std::vector<qint16> samples;
    if (!Decode(body, contentType, samples))
        return false;
    m_decoded += samples.size();
    SampleTap tap;
    {
        std::lock_guard lock(m_channel->mutex);
        tap = m_channel->sampleTap;
    }
    if (tap)
        tap(samples, firstSampleUs);
    SoundChannel::Block b;
    b.pcm = QByteArray(reinterpret_cast<const char*>(samples.data()),
                       static_cast<qsizetype>(samples.size() * sizeof(qint16)));
    b.firstSampleUs = firstSampleUs;
    b.arrivedMs = MonotonicMs();
    {
        std::lock_guard lock(m_channel->mutex);
        b.lateMs = m_channel->pace.Late(b.arrivedMs, static_cast<qint64>(samples.size()), kRate);
        m_channel->queued += b.pcm.size();
        m_channel->queue.push_back(std::move(b));
        while (m_channel->queue.size() > 1 && m_channel->queued > kMaxQueuedBytes) {
            const SoundChannel::Block& old = m_channel->queue.front();
            m_channel->queued -= old.pcm.size() - old.taken;
            m_channel->queue.pop_front();
        }
    }
    SoundThread::Get().Wake();
    return true;
}
