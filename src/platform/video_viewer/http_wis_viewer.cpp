/*
 * A camera viewer that pulls an MPEG-TS H.264 stream over HTTP on a worker thread, decodes it,
 * hands every packet to the recorder and every decoded picture to motion detection, the mail
 * picture, the snapshot and the window, and on request pulls sound from a second endpoint on
 * another worker. Shared holds what the GUI thread and workers both touch and is kept alive by
 * shared_ptr, so a worker that outlives a stop still has it. Gate lets workers post calls to the
 * viewer only while it exists, and the run counter drops notifications from an earlier start. The
 * window gets one picture at a time: the worker fills `pending`, posts OnFrameReady, and converts
 * no new picture until the GUI thread has taken it.
 */
#include "platform/video_viewer/http_wis_viewer.h"

#include "platform/audio/audio_player.h"
#include "platform/image_server/alarm_output.h"
#include "platform/image_server/camera_codes.h"
#include "platform/image_server/http_client.h"
#include "platform/image_server/motion_detector.h"
#include "platform/image_server/multipart_parser.h"
#include "platform/image_server/picture_file.h"
#include "platform/image_server/request_queue.h"
#include "platform/image_server/video_surface.h"
#include "platform/thread_post.h"
#include "platform/video_viewer/h264_recorder.h"
#include "platform/video_viewer/ts_decoder.h"
#include "platform/video_viewer/viewer_auth.h"
#include "platform/worker_queue.h"

#include <QDateTime>
#include <QImage>
#include <QSaveFile>
#include <chrono>
#include <cstring>
#include <mutex>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

std::unique_ptr<WisViewer> CreateWisViewer(QObject* parent)
{
    return std::make_unique<HttpWisViewer>(parent);
}

namespace {
// A stop waits this long for a worker to end; one that did not is joined by
// the lingering threads once it ends (what it uses is its own).
constexpr int kStopWaitMs = 40;
// Bytes asked for per body read, on both the stream and the sound connection.
constexpr int kReadChunk = 64 * 1024;
// JPEG quality of the picture saved for a motion mail.
constexpr int kMailJpegQuality = 85;
// recordStart raises a smaller split size, including 0, to this, so the recorder always cuts files
// by size.
constexpr qint64 kMinSplitBytes = 64 * 1024;

// Wall-clock time in µs with ms resolution: the capture time when the stream gives no origin, and
// the recorder's subtitle time.
qint64 WallUs() { return QDateTime::currentMSecsSinceEpoch() * 1000; }

// Monotonic time for the motion detector, unaffected by changes of the wall clock.
qint64 SteadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Pixel formats whose first plane is 8-bit luminance (what the motion detector reads).
bool HasLumaPlane(int format)
{
    // Any other format skips motion detection and the mail picture for that frame.
    switch (format) {
    case AV_PIX_FMT_YUV420P:
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUV422P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUV444P:
    case AV_PIX_FMT_YUVJ444P:
    case AV_PIX_FMT_GRAY8:
        return true;
    default:
        return false;
    }
}

// Converts decoded pictures to RGB32 pictures of a given size.
class FrameConverter {
public:
    ~FrameConverter() { sws_freeContext(m_sws); }

    // An empty target means the frame's own size. sws_getCachedContext keeps the scaler while size
    // and formats stay the same and makes a new one when they change; it writes BGRA bytes into an
    // RGB32 image.
    QImage Convert(const AVFrame* f, QSize target)
    {
        if (target.width() <= 0 || target.height() <= 0)
            target = QSize(f->width, f->height);
        m_sws = sws_getCachedContext(
            m_sws, f->width, f->height, static_cast<AVPixelFormat>(f->format), target.width(),
            target.height(), AV_PIX_FMT_BGRA, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
        if (!m_sws)
            return {};
        // Into a picture nobody holds any more, when there is one: a new
        // picture of this size per frame would cost more than the conversion.
        QImage* slot = nullptr;
        // isDetached is true only when no other QImage shares the buffer, i.e. the copy handed out
        // earlier has been released.
        for (QImage& p : m_pool)
            if (p.isDetached() && p.size() == target) {
                slot = &p;
                break;
            }
        if (!slot) {
            // At most four pictures are kept; dropping the oldest does not affect a holder, who
            // keeps its own reference.
            if (m_pool.size() >= kPoolSize)
                m_pool.erase(m_pool.begin());
            m_pool.emplace_back(target, QImage::Format_RGB32);
            slot = &m_pool.back();
        }
        QImage& img = *slot;
        // A failed allocation gives a null image, returned as is.
        if (img.isNull())
            return {};
        uint8_t* dst[4] = {img.bits(), nullptr, nullptr, nullptr};
        const int stride[4] = {static_cast<int>(img.bytesPerLine()), 0, 0, 0};
        sws_scale(m_sws, f->data, f->linesize, 0, f->height, dst, stride);
        // The returned image shares the pool's buffer, which keeps that slot busy until the caller
        // lets go of it.
        return img;
    }

private:
    static constexpr size_t kPoolSize = 4;
    SwsContext* m_sws = nullptr;
    std::vector<QImage> m_pool;
};

// Lets worker threads post to the viewer only while it exists.
struct Gate {
    std::mutex mutex;
    // Cleared by the viewer's destructor; after that Post drops everything.
    HttpWisViewer* target = nullptr;

    // The lock is held across the check and the post, so the destructor cannot clear `target`
    // between them; `fn` runs later on the viewer's thread.
    void Post(std::function<void(HttpWisViewer*)> fn)
    {
        std::lock_guard lock(mutex);
        if (HttpWisViewer* self = target)
            PostTo(self, [self, fn = std::move(fn)] { fn(self); });
    }
};

// An empty list waits 1 s; attempts past its end reuse the last entry, so {500, 1000, 5000} gives
// 5000 ms for attempt 7.
int BackoffMs(const std::vector<int>& backoff, size_t attempt)
{
    return backoff.empty() ? 1000 : backoff[std::min(attempt, backoff.size() - 1)];
}
}  // namespace

// What the viewer and its worker threads share; outlives the viewer while a
// lingering worker winds down.
struct HttpWisViewer::Shared {
    Gate gate;
    H264Recorder recorder;
    // Read by the stream worker at each picture; kAlarmOut and kAlarmMail select what a detected
    // motion does.
    std::atomic<int> alarmFlags{0};
    std::atomic<int> sensitivity{5};
    std::atomic<int> sourceWidth{0}, sourceHeight{0};
    std::atomic<int> targetWidth{0}, targetHeight{0};
    std::atomic<bool> display{false};
    // Counted by the stream worker and read by stats() without a lock.
    std::atomic<quint64> packets{0}, frames{0}, damaged{0}, connects{0}, sizeChanges{0};

    std::mutex mutex;  // guards the fields below
    QString mailPicture;
    // With `posted`, the handshake that lets only one window picture wait for the GUI thread.
    QImage pending;
    qint64 pendingCaptureUs = 0;
    bool posted = false;
    // Holds a reference to the newest frame for saveSnapshot; replaced at each picture and freed
    // with Shared.
    AVFrame* latest = nullptr;  // reference to the newest decoded picture

    // Guards the detector separately, so the display picture is not held up by detection.
    std::mutex motionMutex;
    MotionDetector detector;
    qint64 lastMailMs = 0;

    // Incremented by each start and stop; a post carries its run and is dropped when they differ.
    quint64 run = 0;  // GUI thread: the stream run that is the viewer's own

    // The recorder may raise its events from the stream worker (Push) or from the GUI thread
    // (Start); either way they go through the gate and reach the viewer as signals on its own
    // thread.
    Shared()
        : recorder([this](H264Recorder::Event e) {
              gate.Post([e](HttpWisViewer* self) {
                  if (e == H264Recorder::Event::Split)
                      emit self->RecordSplit();
                  else
                      emit self->RecordFailed();
              });
          })
    {
    }
    ~Shared() { av_frame_free(&latest); }
};

// From here on workers may post to this viewer.
HttpWisViewer::HttpWisViewer(QObject* parent)
    : WisViewer(parent), m_shared(std::make_shared<Shared>()),
      m_requestAuth(std::make_shared<HttpAuthenticator>())
{
    m_shared->gate.target = this;
}

// The request queue and sound are stopped first, then the gate is cleared before the stream stops,
// so a worker that lingers past the wait can no longer post to a deleted viewer. The recorder is
// stopped last so its file is finished.
HttpWisViewer::~HttpWisViewer()
{
    m_requests.reset();  // cancels a switch on its way
    audioOff();
    {
        std::lock_guard lock(m_shared->gate.mutex);
        m_shared->gate.target = nullptr;
    }
    if (m_stream)
        m_stream->Stop(kStopWaitMs);
    m_shared->recorder.Stop();
}

// Only 1 to 65535 is taken as a port; anything else leaves 0, and StreamEndpoint then uses the
// default camera port.
void HttpWisViewer::setViewerParam1(const QString& decimal)
{
    bool ok = false;
    const int v = decimal.trimmed().toInt(&ok);
    m_param1 = ok && v > 0 && v < 65536 ? v : 0;
}

// A non-positive or unreadable value leaves 0: the stream is requested without credentials.
void HttpWisViewer::setViewerParam2(const QString& decimal)
{
    bool ok = false;
    const int v = decimal.trimmed().toInt(&ok);
    m_param2 = ok && v > 0 ? v : 0;
}

QString HttpWisViewer::authString() const { return ViewerAuthString(m_user, m_password); }

int HttpWisViewer::state() const { return m_running ? kStateRunning : 0; }

// Size of the last decoded picture, 0 until one arrives.
int HttpWisViewer::sourceWidth() const { return m_shared->sourceWidth; }
int HttpWisViewer::sourceHeight() const { return m_shared->sourceHeight; }

void HttpWisViewer::setAlarmFlags(int flags) { m_shared->alarmFlags = flags; }
int HttpWisViewer::alarmFlags() const { return m_shared->alarmFlags; }
void HttpWisViewer::setSensitivity(int value) { m_shared->sensitivity = value; }

void HttpWisViewer::setMailPictureFile(const QString& path)
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->mailPicture = path;
}

// Copied by start() and audioOn(), so new values apply from the next start.
void HttpWisViewer::setStreamTimeouts(int connectMs, int stallMs, std::vector<int> backoffMs)
{
    m_connectTimeoutMs = connectMs;
    m_stallTimeoutMs = stallMs;
    m_backoffMs = std::move(backoffMs);
}

// No fixed display size: pictures are converted at their source size.
void HttpWisViewer::setWindow(VideoSurface* surface)
{
    m_surface = surface;
    m_displaySize = QSize();
    PushGeometry();
}

void HttpWisViewer::attachWindow(VideoSurface* surface, int width, int height)
{
    m_surface = surface;
    m_displaySize = width > 0 && height > 0 ? QSize(width, height) : QSize();
    PushGeometry();
}

// A zero size makes the worker convert at source size; without a surface `display` is false and
// the worker converts no window pictures at all.
void HttpWisViewer::PushGeometry()
{
    m_shared->targetWidth = m_displaySize.width();
    m_shared->targetHeight = m_displaySize.height();
    m_shared->display = !m_surface.isNull();
    if (m_surface && !m_displaySize.isEmpty())
        m_surface->setGeometryHints(m_displaySize, 0);
}

// Every counter but framesShown is an atomic written by the stream worker; framesShown is counted
// on the GUI thread only.
HttpWisViewer::Stats HttpWisViewer::stats() const
{
    Stats s;
    s.packets = m_shared->packets;
    s.frames = m_shared->frames;
    s.damaged = m_shared->damaged;
    s.connects = m_shared->connects;
    s.sizeChanges = m_shared->sizeChanges;
    s.framesShown = m_framesShown;
    return s;
}

QString HttpWisViewer::recordingFile() const { return m_shared->recorder.CurrentFile(); }
quint64 HttpWisViewer::recordedFrames() const
{
    return m_shared->recorder.GetStats().framesWritten;
}
QString HttpWisViewer::recordError() const { return m_shared->recorder.LastError(); }

// Clearing `posted` first lets the worker prepare the next picture; a picture that arrives after
// stop or without a surface is dropped.
void HttpWisViewer::OnFrameReady()
{
    QImage img;
    qint64 captureUs = 0;
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->posted = false;
        img = std::move(m_shared->pending);
        m_shared->pending = QImage();
        captureUs = m_shared->pendingCaptureUs;
    }
    if (img.isNull() || !m_surface || !m_running)
        return;
    m_surface->presentFrame(img, img.size(), 0, captureUs);
    ++m_framesShown;
}

// With a positive second parameter, it becomes the user name and the viewer's auth text the
// password.
CameraEndpoint HttpWisViewer::StreamEndpoint() const
{
    CameraEndpoint ep;
    ep.host = m_address;
    ep.port = m_param1 > 0 ? m_param1 : kDefaultCamPort;
    if (m_param2 > 0) {
        ep.user = QString::number(m_param2);
        ep.password = m_authText;
    }
    return ep;
}

// Runs on the GUI thread; the request queue is made on first use and queues an alarm switch only
// when alarm output is enabled.
void HttpWisViewer::OnMotion()
{
    if ((m_shared->alarmFlags & kAlarmOut) != 0) {
        if (!m_requests)
            m_requests = std::make_unique<RequestQueue>(this);
        QueueAlarmSwitch(*m_requests, StreamEndpoint(), m_requestAuth);
    }
    emit Motion();
}

// Each start first stops a previous run and takes a new run number, so a worker still winding down
// cannot report into this one.
void HttpWisViewer::start()
{
    stop();
    m_running = true;
    const CameraEndpoint ep = StreamEndpoint();
    const quint64 run = ++m_shared->run;
    m_stream = std::make_unique<WorkerQueue>(QStringLiteral("viewer stream"));
    m_stream->Start();
    const int connectMs = m_connectTimeoutMs, stallMs = m_stallTimeoutMs;
    const std::vector<int> backoff = m_backoffMs;
    // The worker's own reference keeps Shared alive after the viewer is gone.
    std::shared_ptr<Shared> sh = m_shared;
    {
        std::lock_guard lock(sh->motionMutex);
        // A new run compares pictures from scratch, not against the previous run's last picture.
        sh->detector.Reset();
    }
    // The stream's state goes to the GUI thread only while this run is the viewer's own.
    const auto post = [sh, run](NotifyCode code) {
        sh->gate.Post([run, code](HttpWisViewer* self) {
            if (self->m_shared->run == run)
                emit self->Notify(code);
        });
    };
    m_stream->Post([sh, post, ep, connectMs, stallMs, backoff](const WorkerQueue::Context& worker) {
        HttpAuthenticator auth;
        FrameConverter displayConverter;
        size_t attempt = 0;
        bool everShown = false;
        // Makes a lost stream reported once per outage instead of at each retry; reset by the next
        // picture.
        bool downReported = false;  // since the last picture
        while (!worker.IsCancelled()) {
            HttpConnection conn;
            const HttpResponse r = conn.Open(ep, auth, "GET", "/api/stream.ts", {}, {},
                                             DeadlineIn(connectMs), &worker.Cancel());
            const bool ok = r.io == IoResult::Ok && r.Ok();
            bool got = false;
            bool stalled = false;
            if (ok) {
                ++sh->connects;
                QByteArray buffer;
                qsizetype pos = 0;
                bool originOk = false;
                // The stream's clock origin; capture time is origin plus presentation time, else
                // the wall clock at decoding.
                const qint64 origin = r.Header("x-timestamp-us").toLongLong(&originOk);
                // The first picture may take as long as the connection; later
                // ones the stall time. Bytes without pictures keep nothing alive.
                Deadline pictureBy = DeadlineIn(std::max(connectMs, stallMs));
                // Read callback for the decoder: returns bytes copied, 0 when the server closed
                // the body with nothing left, -1 on time-out, cancel or error. An Ok read with no
                // bytes is repeated.
                TsDecoder decoder([&](uint8_t* buf, int size) -> int {
                    if (pos >= buffer.size()) {
                        buffer.clear();
                        pos = 0;
                        while (buffer.isEmpty()) {
                            const IoResult io =
                                conn.ReadBody(buffer, kReadChunk, pictureBy, &worker.Cancel());
                            // Remembered so the outage is reported as a stall when a read timed
                            // out.
                            stalled = io == IoResult::TimedOut;
                            if (io != IoResult::Ok)
                                return io == IoResult::Closed && buffer.isEmpty() ? 0 : -1;
                        }
                    }
                    const int n = static_cast<int>(std::min<qsizetype>(size, buffer.size() - pos));
                    std::memcpy(buf, buffer.constData() + pos, static_cast<size_t>(n));
                    pos += n;
                    return n;
                });
                // Every packet goes to the recorder, even before the first picture and with no
                // window; the recorder decides what to keep.
                decoder.onPacket = [&](const TsDecoder::Packet& p) {
                    ++sh->packets;
                    sh->recorder.Push(p.data, p.size, p.key, p.ptsUs, p.width, p.height, WallUs());
                };
                decoder.onFrame = [&](const AVFrame* f, qint64 ptsUs) {
                    // Only a decoded picture extends the deadline.
                    pictureBy = DeadlineIn(stallMs);
                    // First picture of this connection: Connected each time, Reconnected only
                    // after pictures were shown before.
                    if (!got) {
                        got = true;
                        downReported = false;
                        post(NotifyCode::Connected);
                        if (everShown)
                            post(NotifyCode::Reconnected);
                        everShown = true;
                    }
                    attempt = 0;
                    ++sh->frames;
                    sh->sourceWidth = f->width;
                    sh->sourceHeight = f->height;
                    // Example: origin 1,000,000,000 µs and pts 40,000 µs give a capture time of
                    // 1,000,040,000 µs.
                    const qint64 captureUs = originOk ? origin + ptsUs : WallUs();
                    {
                        // Under the mutex so saveSnapshot never sees the reference half replaced.
                        std::lock_guard lock(sh->mutex);
                        if (!sh->latest)
                            sh->latest = av_frame_alloc();
                        else
                            av_frame_unref(sh->latest);
                        if (sh->latest)
                            av_frame_ref(sh->latest, f);
                    }
                    // Motion, and the mail picture before its event.
                    const int flags = sh->alarmFlags;
                    if (flags != 0 && HasLumaPlane(f->format)) {
                        std::unique_lock lock(sh->motionMutex);
                        sh->detector.SetSensitivity(sh->sensitivity);
                        if (sh->detector.FeedLuma(f->data[0], f->width, f->height, f->linesize[0],
                                                  SteadyMs())) {
                            // Released before posting and before the slow JPEG save.
                            lock.unlock();
                            // Motion is posted before the mail picture is written, so MotionMail
                            // follows it.
                            sh->gate.Post([](HttpWisViewer* self) { self->OnMotion(); });
                            if (flags & kAlarmMail) {
                                QString file;
                                {
                                    std::lock_guard l(sh->mutex);
                                    file = sh->mailPicture;
                                }
                                // A converter of its own at full size, leaving the display pool
                                // untouched.
                                FrameConverter full;
                                const QImage picture = full.Convert(f, QSize());
                                // QSaveFile writes to a temporary file and replaces the target
                                // only on commit, so the mail picture is never seen half written;
                                // MotionMail is posted only after commit.
                                QSaveFile out(file);
                                if (!file.isEmpty() && !picture.isNull()
                                    && out.open(QIODevice::WriteOnly)
                                    && picture.save(&out, "JPEG", kMailJpegQuality) && out.commit())
                                    sh->gate.Post(
                                        [](HttpWisViewer* self) { emit self->MotionMail(); });
                            }
                        }
                    }
                    // The picture for the window, at the size shown, when the last one was taken.
                    if (!sh->display)
                        return;
                    {
                        std::lock_guard lock(sh->mutex);
                        // The previous window picture has not been taken yet: this one is skipped,
                        // not queued.
                        if (sh->posted)
                            return;
                    }
                    // Converted outside the lock; only the hand-over is locked.
                    QImage img =
                        displayConverter.Convert(f, QSize(sh->targetWidth, sh->targetHeight));
                    if (img.isNull())
                        return;
                    std::lock_guard lock(sh->mutex);
                    sh->pending = std::move(img);
                    sh->pendingCaptureUs = captureUs;
                    sh->posted = true;
                    sh->gate.Post([](HttpWisViewer* self) { self->OnFrameReady(); });
                };
                // Runs until cancelled or until the read callback ends the body.
                decoder.Run([&] { return worker.IsCancelled(); });
                // Totals are added once per connection, after decoding ends.
                sh->damaged += decoder.Damaged();
                sh->sizeChanges += decoder.SizeChanges();
                if (got)
                    attempt = 0;
            }
            if (worker.IsCancelled())
                break;
            // No pictures come any more (or none came yet): said once, not at every attempt.
            if (!downReported) {
                downReported = true;
                // Stalled when the last read timed out; otherwise lost, refused or unreachable.
                post(stalled ? NotifyCode::StreamStalled : NotifyCode::ConnectionLost);
            }
            // Lost, refused or unreachable: try again while the viewer runs.
            if (!worker.Pause(BackoffMs(backoff, attempt++)))
                break;
        }
    });
}

// Incrementing the run first makes anything the old worker still posts ignored. The wait is
// bounded; clearing `pending` leaves an OnFrameReady already posted nothing to show.
void HttpWisViewer::stop()
{
    m_running = false;
    audioOff();
    ++m_shared->run;  // what the last run still posts is not the viewer's any more
    if (m_stream) {
        m_stream->Stop(kStopWaitMs);
        m_stream.reset();
    }
    std::lock_guard lock(m_shared->mutex);
    m_shared->pending = QImage();
    m_shared->posted = false;
}

// Converted under the lock because the worker unrefs and refills `latest` at each picture.
bool HttpWisViewer::saveSnapshot(const QString& file)
{
    QImage picture;
    {
        std::lock_guard lock(m_shared->mutex);
        if (!m_shared->latest || m_shared->latest->width <= 0)
            return false;
        FrameConverter convert;
        picture = convert.Convert(m_shared->latest, QSize());
    }
    // The file holds what its name says: JPEG for a ".jpg" or ".jpeg" name, else BMP.
    return WritePictureAs(file, picture, PictureFormatOf(file));
}

void HttpWisViewer::recordStart()
{
    m_shared->recorder.Start(m_recordPath, std::max<qint64>(m_splitBytes, kMinSplitBytes));
}

void HttpWisViewer::recordStop() { m_shared->recorder.Stop(); }

// Only while the stream runs, and only once; a second call before audioOff does nothing.
void HttpWisViewer::audioOn()
{
    if (!m_running || m_audioQueue)
        return;
    // Shared with the sound thread, which may outlive audioOff() (a read stuck
    // past the stop's bound); the player is deleted on the GUI thread.
    m_audio =
        std::shared_ptr<AudioPlayer>(new AudioPlayer, [](AudioPlayer* p) { p->deleteLater(); });
    AudioPlayer* current = m_audio.get();
    // `current` lets a late signal from an earlier player be ignored after sound was switched off
    // and on again.
    connect(current, &AudioPlayer::OutputChanged, this,
            [this, current](AudioPlayer::Output output) {
                if (m_audio.get() == current)
                    emit SoundOutput(static_cast<int>(output));
            });
    m_audio->Start();  // returns at once; the output's state follows
    const CameraEndpoint ep = StreamEndpoint();
    const int connectMs = m_connectTimeoutMs, stallMs = m_stallTimeoutMs;
    const std::vector<int> backoff = m_backoffMs;
    m_audioQueue = std::make_unique<WorkerQueue>(QStringLiteral("viewer sound"));
    m_audioQueue->Start();
    m_audioQueue->Post(
        [player = m_audio, ep, connectMs, stallMs, backoff](const WorkerQueue::Context& w) {
            HttpAuthenticator auth;
            size_t attempt = 0;
            while (!w.IsCancelled()) {
                HttpConnection conn;
                const HttpResponse r = conn.Open(ep, auth, "GET", "/api/audio", {}, {},
                                                 DeadlineIn(connectMs), &w.Cancel());
                // Without a multipart boundary the reply cannot be parsed and the worker retries
                // after the backoff.
                const QByteArray boundary = MultipartParser::BoundaryFrom(r.Header("content-type"));
                if (r.io == IoResult::Ok && r.Ok() && !boundary.isEmpty()) {
                    MultipartParser parser(boundary, 1024 * 1024);
                    parser.onPart = [&](MultipartPart&& part) {
                        // The backoff starts over once the player accepts a part.
                        if (player->Push(part.body, part.contentType, part.timestampUs))
                            attempt = 0;
                    };
                    QByteArray data;
                    for (;;) {
                        data.clear();
                        // Each read waits at most the stall time; any result other than Ok ends
                        // this connection.
                        if (conn.ReadBody(data, kReadChunk, DeadlineIn(stallMs), &w.Cancel())
                            != IoResult::Ok)
                            break;
                        parser.Feed(data);
                    }
                }
                if (w.IsCancelled() || !w.Pause(BackoffMs(backoff, attempt++)))
                    break;
            }
        });
}

// The queue stops first so its thread stops feeding the player; the player's last reference may
// belong to that thread, and it is deleted on the GUI thread via deleteLater.
void HttpWisViewer::audioOff()
{
    if (m_audioQueue) {
        m_audioQueue->Stop(kStopWaitMs);
        m_audioQueue.reset();
    }
    if (m_audio) {
        m_audio->Stop();
        m_audio.reset();
    }
}
