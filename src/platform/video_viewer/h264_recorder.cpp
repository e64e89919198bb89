/*
 * Buffers H.264 pictures pushed from a stream and, while recording, writes them into AVI files
 * through libavformat, each with a .SUB text file holding one wall-clock subtitle per second. Push
 * keeps the picture group since the last key frame, so a recording that starts mid-group still
 * begins at a key frame and includes the pictures just before Start. A state (Idle, Armed,
 * Recording, Split) decides whether a pushed picture opens a file, goes into the open one, or cuts
 * it at the split size or on a size change. One mutex guards all recorder state, and the Split and
 * Failed events are raised only after it is released.
 */
#include "platform/video_viewer/h264_recorder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <mutex>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {
// Used while fewer than three picture gaps have been measured, or when their median is not
// positive.
constexpr int kDefaultFps = 25;
// Upper bound of the measured rate: a 10 ms median gap would give 100 and is clamped to 60.
constexpr int kMaxFps = 60;
// Only the newest 30 gaps are kept; Push erases the oldest when a new one arrives.
constexpr int kRateSamples = 30;         // picture gaps the frame rate is measured from
// Example: with splitBytes 4,000,000 a file is cut at the next key frame from 4,000,000 bytes on,
// but at 5,000,000 bytes even inside a picture group.
constexpr qint64 kOvershootDivisor = 4;  // a file is cut at once a quarter over its size

// Holds its own copy of the bytes so it can stay in the kept group after Push returns; ptsUs
// places it in the file, wallUs chooses its subtitle.
struct Picture {
    std::vector<uint8_t> data;
    bool key = false;
    qint64 ptsUs = 0;
    int width = 0, height = 0;
    qint64 wallUs = 0;
};

// Formats a file time as hours, minutes, seconds and hundredths: 3,723,450 ms gives 01:02:03.45.
QString SubTime(qint64 ms)
{
    return QStringLiteral("%1:%2:%3.%4")
        .arg(ms / 3600000, 2, 10, QLatin1Char('0'))
        .arg(ms / 60000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms / 10 % 100, 2, 10, QLatin1Char('0'));
}
}  // namespace

// Scans for 00 00 01 start codes and reads the NAL unit type from the low five bits of the next
// byte; type 5 is an IDR slice. The bound i + 3 < size keeps the type byte inside the buffer, and
// after a start code the scan jumps past it.
bool H264Recorder::HasIdr(const uint8_t* data, int size)
{
    for (int i = 0; i + 3 < size; ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            if ((data[i + 3] & 0x1F) == 5)
                return true;
            i += 2;
        }
    }
    return false;
}

// One open .AVI file and its .SUB companion.
struct AviFile {
    // Null before Open and after Close; Close uses it to know whether anything is left to finish.
    AVFormatContext* oc = nullptr;
    AVStream* st = nullptr;
    QFile sub;
    int fps = kDefaultFps;
    int width = 0, height = 0;
    qint64 firstPtsUs = 0;
    // Stays -1 until the first picture: Write then takes that picture's time as the file's zero,
    // and Close writes a last subtitle only when a picture was written.
    qint64 lastIndex = -1;
    bool headerWritten = false;
    // Size of the AVI after the last written picture; Push compares it with the split size.
    qint64 bytes = 0;
    // Wall-clock second of the current subtitle; -1 so the first picture always starts one.
    qint64 subSecond = -1;
    // The subtitle shown now: written once the next one begins, so that it
    // ends exactly there (or when the file ends).
    qint64 subStartMs = -1;
    QString subText;
    QString path;

    ~AviFile() { Close(); }

    // Sets the time base to 1/fps, so packet timestamps are picture numbers. The AVI header is
    // written before the .SUB is created; on any failure it returns false with `error` set, and
    // the caller closes and removes the AVI.
    bool Open(const QString& file, int w, int h, int rate, QString& error)
    {
        path = file;
        width = w;
        height = h;
        fps = rate;
        if (avformat_alloc_output_context2(&oc, nullptr, "avi", nullptr) < 0 || !oc) {
            error = QStringLiteral("no AVI writer");
            return false;
        }
        st = avformat_new_stream(oc, nullptr);
        st->time_base = AVRational{1, fps};
        st->avg_frame_rate = AVRational{fps, 1};
        st->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
        st->codecpar->codec_id = AV_CODEC_ID_H264;
        // The four-character code stored in the AVI for the video stream.
        st->codecpar->codec_tag = MKTAG('H', '2', '6', '4');
        st->codecpar->width = w;
        st->codecpar->height = h;
        const QByteArray name = QFile::encodeName(file);
        if (avio_open(&oc->pb, name.constData(), AVIO_FLAG_WRITE) < 0) {
            error = QStringLiteral("cannot create %1").arg(file);
            return false;
        }
        if (avformat_write_header(oc, nullptr) < 0) {
            error = QStringLiteral("cannot write %1").arg(file);
            return false;
        }
        // Only after this does Close write a trailer.
        headerWritten = true;
        sub.setFileName(QFileInfo(file).path() + QLatin1Char('/')
                        + QFileInfo(file).completeBaseName() + QStringLiteral(".SUB"));
        // NewOnly refuses an existing .SUB; NewFileName already picks a base for which neither
        // file exists.
        if (!sub.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            error = QStringLiteral("cannot create %1").arg(sub.fileName());
            return false;
        }
        // Fixed header of the subtitle file, with the AVI's file name as title and CRLF line ends;
        // cues are appended after it.
        sub.write("[INFORMATION]\r\n[TITLE]" + QFileInfo(file).fileName().toUtf8()
                  + "\r\n[AUTHOR]\r\n[SOURCE]\r\n[PRG]\r\n[FILEPATH]\r\n[DELAY]0\r\n[CD "
                    "TRACK]0\r\n[COMMENT]\r\n[END INFORMATION]\r\n[SUBTITLE]\r\n"
                    "[COLF]&HFFFFFF,[STYLE]bd,[SIZE]18,[FONT]Arial\r\n");
        sub.flush();
        return true;
    }

    // Writes one picture; false on a write error.
    bool Write(const Picture& p)
    {
        // Example at 25 fps with the first picture at 0 µs: a picture at 200,000 µs gives byTime
        // 5. After lastIndex 1, 5 > 3, so it goes to index 5 and the gap stays; after lastIndex 3,
        // 5 is not > 5, so it goes to index 4.
        if (lastIndex < 0)
            firstPtsUs = p.ptsUs;
        // Pictures follow each other at the file's rate; a pause of more than
        // two pictures (the camera skipped some) is kept as a pause.
        const qint64 byTime = (p.ptsUs - firstPtsUs) * fps / 1000000;
        const qint64 index = byTime > lastIndex + 2 ? byTime : lastIndex + 1;
        AVPacket* pkt = av_packet_alloc();
        // The packet only points at the picture's bytes; the vector keeps owning them.
        pkt->data = const_cast<uint8_t*>(p.data.data());
        pkt->size = static_cast<int>(p.data.size());
        pkt->pts = pkt->dts = index;
        // One picture long in the 1/fps time base.
        pkt->duration = 1;
        pkt->stream_index = 0;
        if (p.key)
            pkt->flags |= AV_PKT_FLAG_KEY;
        const int r = av_write_frame(oc, pkt);
        av_packet_free(&pkt);
        if (r < 0 || oc->pb->error < 0)
            return false;
        // Flushed per picture so avio_tell below reports the bytes written so far and the split
        // check sees the real size.
        avio_flush(oc->pb);
        lastIndex = index;
        bytes = avio_tell(oc->pb);
        // File time of this picture in ms: index 5 at 25 fps is 200 ms.
        WriteSubtitle(p.wallUs, index * 1000 / fps);
        return oc->pb->error >= 0;
    }

    // A picture at `fileMs` into the file, taken at `wallUs`: a new second
    // begins a new subtitle.
    void WriteSubtitle(qint64 wallUs, qint64 fileMs)
    {
        // Pictures within the same wall-clock second share one subtitle and return here.
        const qint64 second = wallUs / 1000000;
        if (second == subSecond)
            return;
        subSecond = second;
        // The previous subtitle ends where this picture begins in the file.
        EndSubtitle(fileMs);
        subStartMs = fileMs;
        subText = QDateTime::fromMSecsSinceEpoch(wallUs / 1000)
                      .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    }

    void EndSubtitle(qint64 endMs)
    {
        // Nothing pending (already ended, or no picture yet) or no .SUB open.
        if (subStartMs < 0 || !sub.isOpen())
            return;
        sub.write(
            (QStringLiteral("%1,%2\r\n%3\r\n\r\n")
                 .arg(SubTime(subStartMs), SubTime(std::max(endMs, subStartMs + 10)), subText))
                .toUtf8());
        sub.flush();
        subStartMs = -1;
    }

    // Also run by the destructor after an explicit Close; a second call finds oc null and no
    // subtitle pending and does nothing. Returns false when the trailer or any earlier write
    // failed.
    bool Close()
    {
        // The last subtitle lasts to the end of the last picture.
        if (lastIndex >= 0)
            EndSubtitle((lastIndex + 1) * 1000 / fps);
        bool ok = true;
        if (oc) {
            if (oc->pb) {
                ok = headerWritten && av_write_trailer(oc) >= 0 && oc->pb->error >= 0;
                avio_closep(&oc->pb);
            }
            avformat_free_context(oc);
            oc = nullptr;
        }
        if (sub.isOpen())
            sub.close();
        return ok;
    }
};

// Everything here is guarded by `mutex`; the methods below expect it held.
struct H264Recorder::Impl {
    std::function<void(Event)> onEvent;
    mutable std::mutex mutex;
    // Idle: nothing written. Armed: a file opens at the next key frame of known size. Recording:
    // pictures go into `file`. Split: the file was cut at its size and nothing is written until
    // Start is called again.
    enum class State { Idle, Armed, Recording, Split } state = State::Idle;
    QString folder;
    qint64 splitBytes = 0;
    // Cleared at each key frame and capped at kMaxGroupBytes; when it does not start with a key
    // frame it is useless to StartFromGroup.
    std::vector<Picture> group;  // since the last key frame
    qint64 groupBytes = 0;
    // Recent gaps between presentation times, in arrival order, from which Fps() estimates the
    // rate for a new file.
    std::vector<qint64> gapsUs;
    qint64 lastPtsUs = -1;
    std::unique_ptr<AviFile> file;
    Stats stats;
    QString error;
    // Keeps file names strictly increasing even when two files are opened within the same
    // millisecond.
    qint64 lastNameMs = 0;

    // Median of the kept gaps, rounded to the nearest rate: a median of 33,333 µs gives (1,000,000
    // + 16,666) / 33,333 = 30; 40,000 µs gives 25.
    int Fps() const
    {
        if (gapsUs.size() < 3)
            return kDefaultFps;
        std::vector<qint64> g = gapsUs;
        // Works on a copy so gapsUs keeps its arrival order for dropping the oldest gap.
        std::nth_element(g.begin(), g.begin() + static_cast<long>(g.size() / 2), g.end());
        const qint64 median = g[g.size() / 2];
        if (median <= 0)
            return kDefaultFps;
        return static_cast<int>(std::clamp<qint64>((1000000 + median / 2) / median, 1, kMaxFps));
    }

    // Names the file after the UTC time in ms with a trailing Z; if an .AVI or .SUB of that name
    // exists, the next millisecond is tried until neither does.
    QString NewFileName()
    {
        qint64 ms = QDateTime::currentMSecsSinceEpoch();
        if (ms <= lastNameMs)
            ms = lastNameMs + 1;
        for (;;) {
            const QString base =
                QDir(folder).filePath(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC)
                                          .toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"))
                                      + QLatin1Char('Z'));
            if (!QFile::exists(base + QStringLiteral(".AVI"))
                && !QFile::exists(base + QStringLiteral(".SUB"))) {
                lastNameMs = ms;
                return base + QStringLiteral(".AVI");
            }
            ++ms;
        }
    }

    // Closes the open file; counts it.
    void CloseFile()
    {
        if (!file)
            return;
        if (!file->Close() && error.isEmpty())
            error = QStringLiteral("cannot finish %1").arg(file->path);
        file.reset();
        ++stats.filesClosed;
    }

    // Opens a file for a picture group that starts with `first`. False after a failure.
    bool OpenFile(const Picture& first)
    {
        if (!QFileInfo(folder).isDir()) {
            error = QStringLiteral("the record folder %1 does not exist").arg(folder);
            return false;
        }
        file = std::make_unique<AviFile>();
        QString why;
        if (!file->Open(NewFileName(), first.width, first.height, Fps(), why)) {
            error = why;
            // Closed before removal so libavformat no longer holds the file.
            file->Close();
            QFile::remove(file->path);
            file.reset();
            return false;
        }
        return true;
    }

    // Writes a picture into the open file. Returns the event to report, if any.
    bool WritePicture(const Picture& p, bool& failed)
    {
        if (!file->Write(p)) {
            error = QStringLiteral("cannot write %1").arg(file->path);
            CloseFile();
            state = State::Idle;
            failed = true;
            return false;
        }
        ++stats.framesWritten;
        return true;
    }

    // Starts a file with the kept picture group; Armed when there is none yet.
    bool StartFromGroup(bool& failed)
    {
        if (group.empty() || !group.front().key || group.front().width <= 0) {
            state = State::Armed;
            return true;
        }
        if (!OpenFile(group.front())) {
            state = State::Idle;
            failed = true;
            return false;
        }
        state = State::Recording;
        for (const Picture& p : group)
            if (!WritePicture(p, failed))
                return false;
        return true;
    }
};

H264Recorder::H264Recorder(std::function<void(Event)> onEvent) : m_d(std::make_unique<Impl>())
{
    m_d->onEvent = std::move(onEvent);
}

// Stopping here finishes an open file with its trailer and last subtitle.
H264Recorder::~H264Recorder() { Stop(); }

// Ignored while Recording or Armed; from Idle or Split it takes the new folder and split size and
// clears the last error. The callback runs after the lock is released, so it may call back into
// the recorder without deadlocking on the non-recursive mutex.
void H264Recorder::Start(const QString& folder, qint64 splitBytes)
{
    bool failed = false;
    {
        std::lock_guard lock(m_d->mutex);
        if (m_d->state == Impl::State::Recording || m_d->state == Impl::State::Armed)
            return;  // already recording
        m_d->folder = folder;
        m_d->splitBytes = splitBytes;
        m_d->error.clear();
        m_d->StartFromGroup(failed);
    }
    if (failed && m_d->onEvent)
        m_d->onEvent(Event::Failed);
}

// The kept group and gaps survive, so a later Start can begin at once from the last key frame.
void H264Recorder::Stop()
{
    std::lock_guard lock(m_d->mutex);
    m_d->CloseFile();
    m_d->state = Impl::State::Idle;
}

// True in Armed and Split as well as Recording.
bool H264Recorder::Active() const
{
    std::lock_guard lock(m_d->mutex);
    return m_d->state != Impl::State::Idle;
}

H264Recorder::Stats H264Recorder::GetStats() const
{
    std::lock_guard lock(m_d->mutex);
    return m_d->stats;
}

QString H264Recorder::CurrentFile() const
{
    std::lock_guard lock(m_d->mutex);
    return m_d->file ? m_d->file->path : QString();
}

QString H264Recorder::LastError() const
{
    std::lock_guard lock(m_d->mutex);
    return m_d->error;
}

void H264Recorder::Push(const uint8_t* data, int size, bool key, qint64 ptsUs, int width,
                        int height, qint64 wallUs)
{
    if (!data || size <= 0)
        return;
    Picture p;
    p.data.assign(data, data + size);
    // A picture counts as a key frame when the caller says so or when it contains an IDR slice.
    p.key = key || HasIdr(data, size);
    p.ptsUs = ptsUs;
    p.width = width;
    p.height = height;
    p.wallUs = wallUs;

    bool failed = false, split = false;
    {
        std::lock_guard lock(m_d->mutex);
        Impl& d = *m_d;
        // Only forward steps under one second are taken as picture gaps; a jump or a reset is
        // skipped but still becomes the new reference.
        if (d.lastPtsUs >= 0 && ptsUs > d.lastPtsUs && ptsUs - d.lastPtsUs < 1000000) {
            d.gapsUs.push_back(ptsUs - d.lastPtsUs);
            if (d.gapsUs.size() > kRateSamples)
                d.gapsUs.erase(d.gapsUs.begin());
        }
        d.lastPtsUs = ptsUs;

        // The picture group since the last key frame, bounded.
        if (p.key) {
            d.group.clear();
            d.groupBytes = 0;
        }
        // Pictures before the first key frame are not kept; they could not start a file.
        if (!d.group.empty() || p.key) {
            // Once the group would exceed the cap it is dropped, and since it is then empty no
            // further non-key picture is kept until the next key frame.
            if (d.groupBytes + size > kMaxGroupBytes) {
                d.group.clear();  // no key frame for too long: wait for the next one
                d.groupBytes = 0;
            } else {
                d.group.push_back(p);
                d.groupBytes += size;
            }
        }

        if (d.state == Impl::State::Recording && d.file) {
            // A width of 0 means unknown size and never counts as a change.
            const bool resized = width > 0 && (width != d.file->width || height != d.file->height);
            const bool full = d.splitBytes > 0 && d.file->bytes >= d.splitBytes;
            const bool overfull =
                d.splitBytes > 0
                && d.file->bytes >= d.splitBytes + d.splitBytes / kOvershootDivisor;
            // After a size change the state is Armed, so a key frame opens the new file below
            // within this same Push.
            if (resized) {
                // Goes on in a new file, from this picture's group on.
                d.CloseFile();
                d.state = Impl::State::Armed;
            } else if ((full && p.key) || overfull) {
                d.CloseFile();
                d.state = Impl::State::Split;
                split = true;
                if (!p.key) {
                    // Cut inside a picture group: the next file starts at the next key frame.
                    d.group.clear();
                    d.groupBytes = 0;
                }
            } else {
                d.WritePicture(p, failed);
            }
        }
        // Reached after Start found no usable group, or after a size change; only a key frame of
        // known size opens a file.
        if (d.state == Impl::State::Armed && p.key && width > 0) {
            if (d.OpenFile(p)) {
                d.state = Impl::State::Recording;
                d.WritePicture(p, failed);
            } else {
                d.state = Impl::State::Idle;
                failed = true;
            }
        }
    }
    // Events go out after the lock is released, Split before Failed.
    if (m_d->onEvent) {
        if (split)
            m_d->onEvent(Event::Split);
        if (failed)
            m_d->onEvent(Event::Failed);
    }
}
