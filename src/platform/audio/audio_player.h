// The sound of a camera: G.711 mu-law or 16-bit PCM blocks as the camera
// sends them (8000 samples per second, mono), decoded and played on the
// default output of the sound server.
//
// The sound server is spoken to only on the program's sound thread, never on
// the thread the player lives on: Start() and Stop() post a request and return
// at once, and the output's state comes back as OutputChanged(), queued. The
// sound thread itself never waits for the server (every call is asynchronous,
// every opening has a deadline), so a server that hangs or goes away costs
// the program nothing and the program ends as usual.
//
// Blocks may be pushed from any thread. The output takes whatever part of the
// queued sound fits its buffer, so playing starts as soon as the server holds
// what it should, whatever the blocks' sizes. How much that is follows one rule
// for the whole program (SoundHold, sound_hold.h): 100 ms while the cameras'
// sound comes steadily, so a press plays at once; more, up to 400 ms, when the
// server runs out, a block comes late or the sound thread waits for its turn
// on a busy machine; back down step by step once the sound is steady again. A
// new stream waits for at most 250 ms of it before it plays.
// Sound the output has no room for waits up to 40 ms and older sound goes, so
// the delay comes down with the hold; and never more than kMaxQueuedMs waits
// while the output opens.
//
// Without a sound output the player still decodes (tests and figures read the
// samples) and says NoOutput; an output that goes away while it plays says
// Lost. The next Start() tries the server again, so a server that comes back
// or starts after the program is used at once.
#pragma once

#include <QByteArray>
#include <QObject>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

struct SoundChannel;

class AudioPlayer : public QObject {
    Q_OBJECT
public:
    static constexpr int kRate = 8000;
    static constexpr int kMaxQueuedMs = 300;
    // How long the server may take to open an output before the player gives up.
    static constexpr int kOpenTimeoutMs = 3000;
    // How long a playing output may take nothing while sound waits for it
    // before the player counts the server as gone (a server that hangs).
    static constexpr int kStallTimeoutMs = 3000;

    enum class Output {
        Off,       // not asked for
        Opening,   // asked for; the server has not answered yet
        Playing,   // the server plays what comes
        NoOutput,  // no server, or it did not open an output in time
        Lost,      // the server went away (or stopped answering) while playing
    };
    Q_ENUM(Output)

    explicit AudioPlayer(QObject* parent = nullptr);
    ~AudioPlayer() override;

    // Thread the player lives on; never wait for the sound server. Start()
    // asks for the output (nothing when already asked for), Stop() lets it go.
    void Start();
    void Stop();
    // True between Start() and Stop(), also while the output is missing.
    bool Playing() const { return m_wanted; }
    Output output() const { return m_output; }

    // Any thread. `contentType` is the part's type without parameters
    // ("audio/basic" for mu-law, "audio/l16" for big-endian PCM);
    // `firstSampleUs` the wall-clock time of the first sample (0 = unknown).
    // False when the type is not one the player knows.
    bool Push(const QByteArray& body, const QByteArray& contentType, qint64 firstSampleUs);

    // Decodes a block to 16-bit samples; false for an unknown type.
    static bool Decode(const QByteArray& body, const QByteArray& contentType,
                       std::vector<qint16>& out);
    static qint16 MuLawToLinear(quint8 code);

    // Runs on the pushing thread with every decoded block (tests, figures);
    // may be set at any time.
    using SampleTap = std::function<void(const std::vector<qint16>& samples, qint64 firstSampleUs)>;
    void SetSampleTap(SampleTap tap);
    // Runs on the sound thread when the first sample of a block is handed to
    // the output (or would be, without one): the block's first-sample time and
    // the wall-clock now. May be set at any time.
    using HandedTap = std::function<void(qint64 firstSampleUs, qint64 handedUs)>;
    void SetHandedTap(HandedTap tap);

    quint64 SamplesDecoded() const { return m_decoded; }
    // Bytes written to the sound server since the player was made.
    quint64 BytesPlayed() const;

signals:
    void OutputChanged(AudioPlayer::Output output);

private:
    friend struct SoundChannel;
    void OnOutput(quint64 generation, Output output);

    std::shared_ptr<SoundChannel> m_channel;
    bool m_wanted = false;
    Output m_output = Output::Off;
    quint64 m_generation = 0;
    std::atomic<quint64> m_decoded{0};
};

// True after the last try to open a sound output (in any player) found none
// or lost it, until an output plays again. The sound buttons say so.
bool SoundOutputMissing();

// How much sound the server is asked to hold before it plays (ms), as the
// program's rule says now; for figures.
int SoundHoldMs();

// Ends the sound thread (at the end of the program; also done when the
// program's statics go). Players made later start it again.
void StopSoundThread();
