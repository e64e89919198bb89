/*
 * Drives one HTTP camera: it builds the endpoint from the configured address, proxy and log-in,
 * and runs the picture stream in a StreamSession. The session's pictures go to the display surface
 * and to CameraMedia for recording, motion and mail. Requests that return a result are coroutines
 * whose blocking work goes through Ask, which yields nullopt if the object was destroyed
 * meanwhile; fire-and-forget requests go through a lazily made RequestQueue and report by signal.
 * Each stream session gets a new id and each search a new generation, so reports from a replaced
 * one are dropped. Media threads reach the object only through NotifyGate, which the destructor
 * closes first.
 */
#include "platform/image_server/http_image_server.h"

#include "platform/audio/audio_player.h"
#include "platform/image_server/alarm_output.h"
#include "platform/image_server/camera_codes.h"
#include "platform/image_server/camera_media.h"
#include "platform/image_server/camera_replies.h"
#include "platform/image_server/camera_search.h"
#include "platform/image_server/http_client.h"
#include "platform/image_server/jpeg_codec.h"
#include "platform/image_server/multipart_parser.h"
#include "platform/image_server/network_setup.h"
#include "platform/image_server/picture_file.h"
#include "platform/image_server/request_queue.h"
#include "platform/image_server/stream_session.h"
#include "platform/image_server/video_surface.h"
#include "platform/thread_post.h"
#include "platform/ui_services.h"
#include "platform/video_viewer/viewer_auth.h"

#include <QDir>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTimer>
#include <QUrlQuery>

#include <mutex>

std::unique_ptr<ImageServer> CreateImageServer(QObject* parent)
{
    return std::make_unique<HttpImageServer>(parent);
}

namespace {
// Stream mode of a protocol-4 camera whose stream carries its sound.
constexpr int kStreamWithSound = 3;
// A stop waits this long for the stream thread to end (it normally takes
// microseconds), then leaves it to finish on its own: stop() returns well
// within 100 ms even on a busy machine.
constexpr int kStopWaitMs = 40;
// These are the kind and pending limit that ptControl passes to the queue. The kind must differ
// from the alarm requests' kind, which the static_assert checks.
constexpr int kPtKind = 1;
constexpr int kPtMaxPending = 4;
static_assert(kPtKind != kAlarmRequestKind);

// Builds the body for POST /api/image, for example
// "resolution=2&compression=1&framerate=15&brightness=64&contrast=64&hue=64&lightfreq=0". Every
// value is a number, so nothing needs escaping.
QByteArray ImageForm(const ImageConfig& c)
{
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("resolution"), QString::number(c.resolution));
    q.addQueryItem(QStringLiteral("compression"), QString::number(c.compression));
    q.addQueryItem(QStringLiteral("framerate"), QString::number(c.frameRate));
    q.addQueryItem(QStringLiteral("brightness"), QString::number(c.brightness));
    q.addQueryItem(QStringLiteral("contrast"), QString::number(c.contrast));
    q.addQueryItem(QStringLiteral("hue"), QString::number(c.hue));
    q.addQueryItem(QStringLiteral("lightfreq"), QString::number(c.lightFrequency));
    return q.query(QUrl::FullyEncoded).toUtf8();
}

}  // namespace

// Lets the recording, motion and mail threads post Notify codes to the GUI
// thread only while the image server exists.
struct HttpImageServer::NotifyGate {
    // Held by the destructor while clearing target, so a Post either sees the live object or sees
    // null and posts nothing.
    std::mutex mutex;
    HttpImageServer* target = nullptr;

    // The target is copied into the posted call while the mutex is held. A Post after the
    // destructor has cleared target does nothing.
    void Post(NotifyCode code)
    {
        std::lock_guard lock(mutex);
        if (target)
            PostTo(target, [t = target, code] { t->MediaReport(code); });
    }
};

void HttpImageServer::MediaReport(NotifyCode code)
{
    // A motion report also switches the alarm output when the alarm-out flag is set, and does so
    // before Notify is emitted.
    if (code == NotifyCode::Motion && (alarmFlags_ & kAlarmOut) != 0)
        SwitchAlarmOut();
    emit Notify(code);
}

void HttpImageServer::SwitchAlarmOut() { QueueAlarmSwitch(Queue(), Endpoint(), queueAuth_); }

// The gate is shared, so CameraMedia's callback keeps it alive even after this object is gone.
// target is set before media_ exists, so no early report is lost.
HttpImageServer::HttpImageServer(QObject* parent)
    : ImageServer(parent), gate_(std::make_shared<NotifyGate>())
{
    gate_->target = this;
    media_ = std::make_shared<CameraMedia>([gate = gate_](NotifyCode code) { gate->Post(code); });
}

HttpImageServer::~HttpImageServer()
{
    {
        // The gate is closed first, so no media thread can post to this object while the rest of
        // it is being torn down.
        std::lock_guard lock(gate_->mutex);
        gate_->target = nullptr;
    }
    media_->RecordStop();
    queue_.reset();
    EndSession(kStopWaitMs);
}

template <class Work> auto HttpImageServer::Ask(Work work) -> Task<std::optional<decltype(work())>>
{
    // Checked after the await: if the object was destroyed while the work ran, the task yields
    // nullopt and touches no member.
    const QPointer<HttpImageServer> self(this);
    auto result = co_await OnWorkerValue(std::move(work));
    if (!self)
        co_return std::nullopt;
    co_return std::move(result);
}

Task<std::optional<HttpResponse>> HttpImageServer::SyncRequest(CameraEndpoint ep, QByteArray method,
                                                               QByteArray path, QByteArray body,
                                                               QByteArray contentType, int maxBody)
{
    // The authenticator is copied into the work and taken back afterwards. State it gained during
    // the request therefore carries over to the next sync request. The result is nullopt only when
    // the object has gone.
    auto work = [ep, auth = syncAuth_, method, path, body, contentType, maxBody]() mutable {
        HttpResponse r = HttpRequest(ep, auth, method, path, requestTimeoutMs(), nullptr, body,
                                     contentType, maxBody);
        return std::make_pair(std::move(r), std::move(auth));
    };
    auto answer = co_await Ask(std::move(work));
    if (!answer)
        co_return std::nullopt;
    syncAuth_ = std::move(answer->second);
    co_return std::move(answer->first);
}

RequestQueue& HttpImageServer::Queue()
{
    // Made on first use. The destructor resets it before ending the stream.
    if (!queue_)
        queue_ = std::make_unique<RequestQueue>(this);
    return *queue_;
}

void HttpImageServer::PostNotify(NotifyCode code)
{
    PostTo(this, [this, code] { emit Notify(code); });
}

CameraEndpoint HttpImageServer::Endpoint() const
{
    CameraEndpoint ep;
    ep.host = ip_.trimmed();
    ep.port = port_;
    ep.user = user_;
    ep.password = password_;
    // Whether to use the proxy depends on the trimmed host together with the proxy settings and
    // the bypass settings.
    ep.useProxy =
        ShouldUseProxy(ep.host, enableProxy_, proxyAddress_, proxyPort_, bypassProxy_, local_);
    ep.proxyHost = proxyAddress_.trimmed();
    ep.proxyPort = proxyPort_;
    // A protocol-3 camera with any credential set gets the viewer log-in pair in place of the
    // plain user name and password.
    if (protocol_ == kProtocolViewer && !(user_.isEmpty() && password_.isEmpty()))
        ApplyViewerLogIn(ep, QString());
    return ep;
}

HttpImageServer::Identity HttpImageServer::IdentityFrom(const Record& r, const QString& address,
                                                        ReplyRefusal* why)
{
    // Read as a discovery answer is: an identity without a valid MAC address
    // or protocol identifies no camera.
    const std::optional<DiscoveredCamera> camera = CameraFromRecord(r, address, why);
    return camera ? IdentityFrom(*camera) : Identity{};
}

HttpImageServer::Identity HttpImageServer::IdentityFrom(const DiscoveredCamera& c)
{
    Identity id;
    id.name = c.name;
    id.model = c.model;
    id.mac = c.mac;
    id.ip = c.ip;
    id.location = c.location;
    id.mask = c.mask;
    id.gateway = c.gateway;
    id.fw = c.fw;
    id.hw = c.hw;
    id.rom = c.rom;
    id.protocol = c.protocol;
    id.capability = c.capability;
    id.webPort = c.webPort;
    id.port = c.port;
    id.valid = true;
    return id;
}

CameraEndpoint HttpImageServer::ControlEndpoint() const
{
    CameraEndpoint ep = Endpoint();
    if (identity_.valid && identity_.port > 0 && identity_.port <= 65535 && identity_.ip == ep.host)
        ep.port = identity_.port;
    return ep;
}

// ---------------- display ----------------

void HttpImageServer::setDisplay(VideoSurface* surface)
{
    // The need signal is reconnected only when the surface changes, so setting the same surface
    // again does not connect it twice.
    if (surface_ != surface) {
        if (surface_)
            disconnect(surface_, &VideoSurface::pictureNeedChanged, this, nullptr);
        if (surface)
            connect(surface, &VideoSurface::pictureNeedChanged, this,
                    &HttpImageServer::PushDisplayNeed);
    }
    surface_ = surface;
    UpdateWantPictures();
}
VideoSurface* HttpImageServer::display() const { return surface_.data(); }
void HttpImageServer::setDisplayWidth(int v)
{
    displayWidth_ = v;
    PushGeometry();
}
void HttpImageServer::setDisplayHeight(int v)
{
    displayHeight_ = v;
    PushGeometry();
}
void HttpImageServer::setRotateAngle(int v)
{
    rotateAngle_ = v;
    PushGeometry();
}
void HttpImageServer::setDisplayEnabled(bool v)
{
    displayEnabled_ = v;
    PushGeometry();
    UpdateWantPictures();
}
void HttpImageServer::setFrameDelay(int v)
{
    // A negative delay becomes 0. A running session takes the new value at once; otherwise the
    // next StartSession uses it.
    frameDelay_ = std::max(0, v);
    if (session_)
        session_->frameDelayMs = frameDelay_;
}

void HttpImageServer::PushGeometry()
{
    // Hints are passed only to an enabled display, and negative sizes become 0.
    if (surface_ && displayEnabled_)
        surface_->setGeometryHints(QSize(std::max(0, displayWidth_), std::max(0, displayHeight_)),
                                   rotateAngle_);
}

void HttpImageServer::UpdateWantPictures()
{
    if (!session_)
        return;
    // The session prepares pictures only when there is a surface to show them and the display is
    // enabled. After that, the surface's current need is sent.
    session_->wantPictures = displayEnabled_ && !surface_.isNull();
    PushDisplayNeed();
}

void HttpImageServer::PushDisplayNeed()
{
    if (!session_)
        return;
    // Without a surface, a default DisplayNeed is sent.
    DisplayNeed need;
    if (surface_) {
        const VideoSurface::PictureNeed n = surface_->pictureNeed();
        need = DisplayNeed{n.size, n.angle, n.dpr};
    }
    session_->SetDisplayNeed(need);
}

// These read the session's atomic counters and give 0 when no session exists.
int HttpImageServer::sourceWidth() const { return session_ ? session_->sourceWidth.load() : 0; }
int HttpImageServer::sourceHeight() const { return session_ ? session_->sourceHeight.load() : 0; }
int HttpImageServer::frameRate() const { return session_ ? session_->frameRate.load() : 0; }
quint64 HttpImageServer::framesReceived() const
{
    return session_ ? session_->framesReceived.load() : 0;
}
quint64 HttpImageServer::framesDecoded() const
{
    return session_ ? session_->framesDecoded.load() : 0;
}
quint64 HttpImageServer::partsDamaged() const
{
    return session_ ? session_->partsDamaged.load() : 0;
}

void HttpImageServer::setStreamTimeouts(int connectMs, int stallMs, std::vector<int> backoffMs)
{
    // Takes effect at the next StartSession; a running session keeps its own copy.
    connectTimeoutMs_ = connectMs;
    stallTimeoutMs_ = stallMs;
    backoffMs_ = std::move(backoffMs);
}

void HttpImageServer::OnFrameReady()
{
    if (!session_)
        return;
    DecodedFrame f;
    // False when no prepared frame is waiting.
    if (!session_->TakeFrame(f))
        return;
    // The surface may have gone away since the frame was decoded.
    if (!surface_ || !displayEnabled_)
        return;
    surface_->presentPrepared(f.image, f.turnedBy, f.source,
                              QSize(std::max(0, displayWidth_), std::max(0, displayHeight_)),
                              rotateAngle_, f.timestampUs);
}

// ---------------- stream ----------------

void HttpImageServer::StartSession()
{
    StreamOptions o;
    o.endpoint = Endpoint();
    o.connectTimeoutMs = connectTimeoutMs_;
    o.stallTimeoutMs = stallTimeoutMs_;
    o.backoffMs = backoffMs_;
    o.retryForMs = retryForMs_;
    // Each session gets the next id. Its callbacks compare against sessionId_, so a session that
    // has been replaced cannot report, present frames or end the current session.
    const quint64 id = ++sessionId_;
    StreamSession::Callbacks callbacks;
    callbacks.status = [this, id](NotifyCode code) {
        if (id == sessionId_ && session_)
            emit Notify(code);  // reports of a replaced session are dropped
    };
    callbacks.frameReady = [this, id] {
        if (id == sessionId_)
            OnFrameReady();
    };
    callbacks.ended = [this, id] {
        if (id == sessionId_)
            OnSessionEnded();
    };
    // Protocol 4 in stream mode 3: the stream also carries the camera's sound.
    sessionAudio_ = protocol_ == kProtocolWebStream && streamMode_ == kStreamWithSound;
    // The player is kept across restarts while sound stays on, and it is released through
    // deleteLater rather than being deleted at once.
    if (sessionAudio_) {
        o.path += "?audio=1";
        if (!audio_) {
            audio_ = std::shared_ptr<AudioPlayer>(new AudioPlayer,
                                                  [](AudioPlayer* p) { p->deleteLater(); });
            AudioPlayer* player = audio_.get();
            connect(player, &AudioPlayer::OutputChanged, this,
                    [this, player](AudioPlayer::Output output) {
                        // Output changes are forwarded only while this player is still the current
                        // one.
                        if (audio_.get() == player)
                            emit SoundOutput(static_cast<int>(output));
                    });
        }
        audio_->Start();  // returns at once; the output's state follows
    } else {
        audio_.reset();
    }
    session_ = std::make_shared<StreamSession>(std::move(o), this, std::move(callbacks));
    if (sessionAudio_)
        session_->onAudio = [player = audio_](const MultipartPart& part) {
            player->Push(part.body, part.contentType, part.timestampUs);
        };
    // A weak reference, so the session does not keep CameraMedia alive. Once CameraMedia is gone,
    // pictures are dropped and the motion picture width reads 0.
    session_->onPicture =
        [media = std::weak_ptr<CameraMedia>(media_)](const QByteArray& jpeg, qint64 cameraUs,
                                                     qint64 receivedUs, const QImage* decoded) {
            if (const auto m = media.lock())
                m->OnPicture(jpeg, cameraUs, receivedUs, decoded);
        };
    session_->motionPictureWidth = [media = std::weak_ptr<CameraMedia>(media_)] {
        const auto m = media.lock();
        return m ? m->MotionPictureWidth() : 0;
    };
    // Media, frame delay and picture need are all set before Start, so the first frames already
    // use them.
    media_->OnStreamStart();
    session_->frameDelayMs = frameDelay_;
    UpdateWantPictures();
    session_->Start();
}

void HttpImageServer::OnSessionEnded()
{
    if (!session_)
        return;
    // The session ended on its own, so the object stops counting as running. EndSession, by
    // contrast, leaves running_ as it is.
    session_->Stop(kStopWaitMs);
    session_.reset();
    running_ = false;
}

void HttpImageServer::EndSession(int waitMs)
{
    if (!session_)
        return;
    session_->Stop(waitMs);
    session_.reset();
}

void HttpImageServer::start()
{
    // Any previous session is ended first. In mode 0 on a protocol-4 camera, the object counts as
    // running with no stream.
    EndSession(kStopWaitMs);
    running_ = true;
    if (protocol_ == kProtocolWebStream && streamMode_ == 0)
        return;  // started without a stream; ApplyStreamMode brings it
    StartSession();
}

void HttpImageServer::stop()
{
    EndSession(kStopWaitMs);
    audio_.reset();
    running_ = false;
}

bool HttpImageServer::isRunning() const { return running_; }

void HttpImageServer::applyStreamMode()
{
    if (!running_)
        return;
    // For example, a protocol-4 camera going from mode 3 to mode 1 finds withSound false against
    // sessionAudio_ true and restarts without sound. A change between two modes with the same
    // sound setting leaves a running session alone.
    const bool withSound = protocol_ == kProtocolWebStream && streamMode_ == kStreamWithSound;
    if (streamMode_ == 0) {
        EndSession(kStopWaitMs);  // the stream stops; the object still counts as running
        audio_.reset();
    } else if (!session_ || withSound != sessionAudio_) {
        EndSession(kStopWaitMs);  // sound switched on or off: the stream starts again
        StartSession();
    }
}

// Reports 1 while the queue has requests pending, and 0 otherwise.
int HttpImageServer::isBusy() const { return queue_ && queue_->Pending() > 0 ? 1 : 0; }

// ---------------- recording, motion, mail ----------------

void HttpImageServer::recordStart()
{
    // Sizes are read in MiB and times in minutes, and negative values become 0. For example,
    // splitFileSize_ 100 gives 104857600 bytes and splitFileTime_ 10 gives 600000 ms. Any split
    // mode other than 1 becomes 0.
    constexpr qint64 kMiB = 1024 * 1024;
    RecordSettings s;
    s.folder = recordPath_;
    s.splitMode = splitFileMode_ == 1 ? 1 : 0;
    s.splitBytes = std::max(0, splitFileSize_) * kMiB;
    s.splitMs = std::max(0, splitFileTime_) * 60LL * 1000;
    s.reserveBytes = std::max(0, reserveSpace_) * kMiB;
    media_->RecordStart(s);
}

void HttpImageServer::recordStop() { media_->RecordStop(); }

bool HttpImageServer::storageReady() const
{
    // The value is widened before multiplying, so a large reserve cannot overflow int.
    return media_->StorageReady(recordPath_,
                                static_cast<qint64>(std::max(0, reserveSpace_)) * 1024 * 1024);
}

void HttpImageServer::setFreeSpaceFunction(FreeSpaceFn fn)
{
    media_->SetFreeSpaceFunction(std::move(fn));
}

void HttpImageServer::setAlarmFlags(int v)
{
    // Each of these setters keeps its value here and passes it to CameraMedia at once.
    alarmFlags_ = v;
    media_->SetAlarmFlags(v);
}

void HttpImageServer::setSensitivity(int v)
{
    sensitivity_ = v;
    media_->SetSensitivity(v);
}

void HttpImageServer::setSnapshotFile(const QString& v)
{
    snapshotFile_ = v;
    media_->SetSnapshotFile(v);
}

void HttpImageServer::setMailServer(const QString& server, const QString& to, const QString& from,
                                    const QString& subject)
{
    mailServer_ = server;
    mailTo_ = to;
    mailFrom_ = from;
    mailSubject_ = subject;
    PushMailSettings();
}

void HttpImageServer::setMailIntervalTime(int v)
{
    mailInterval_ = v;
    media_->SetMailIntervalSeconds(v);
}

void HttpImageServer::setMailUserName(const QString& v)
{
    mailUser_ = v;
    PushMailSettings();
}

void HttpImageServer::setMailPassword(const QString& v)
{
    mailPassword_ = v;
    PushMailSettings();
}

void HttpImageServer::PushMailSettings()
{
    // The whole mail set is sent again whenever any part of it changes.
    MailSettings m;
    m.server = mailServer_;
    m.to = mailTo_;
    m.from = mailFrom_;
    m.subject = mailSubject_;
    m.userName = mailUser_;
    m.password = mailPassword_;
    media_->SetMailSettings(m);
}

void HttpImageServer::sendMail()
{
    // Passes the latest stream picture, or an empty array when there is no session.
    media_->SendMail(session_ ? session_->LatestJpeg() : QByteArray());
}

// ---------------- identity and requests ----------------

void HttpImageServer::selectServer(int index)
{
    // -1 selects the camera last identified, and an index inside hits_ selects a search hit. Any
    // other index leaves identity_ as it was.
    if (index == -1)
        identity_ = identified_;
    else if (index >= 0 && index < static_cast<int>(hits_.size()))
        identity_ = hits_[static_cast<size_t>(index)];
}

Task<int> HttpImageServer::checkIP(int mode, bool)
{
    // The camera is asked over HTTP on the port given; a camera that does not
    // answer there is asked by its address through discovery, which also
    // finds it when no port (or the wrong one) was given.
    const CameraEndpoint ep = Endpoint();
    // Discovery settings are read here and captured, so the queued job does not read them itself.
    const DiscoverySettings discovery = CurrentDiscoverySettings();
    // Mode 1 queues the work and returns kTrue at once, with the real answer sent through
    // EndCheckIP. Any other mode waits for the result.
    if (mode == 1) {
        auto auth = queueAuth_;
        Queue().Push(
            [this, ep, auth, discovery](const CancelToken& cancel) -> std::function<void()> {
                const HttpResponse r =
                    HttpRequest(ep, *auth, "GET", "/api/identity", requestTimeoutMs(), &cancel);
                ReplyRefusal refused = ReplyRefusal::None;
                Identity id = r.io == IoResult::Ok && r.Ok()
                                  ? IdentityFrom(ParseRecord(r.body), ep.host, &refused)
                                  : Identity{};
                bool ok = id.valid;
                // Discovery is tried only when HTTP gave no valid identity and the job was not
                // cancelled.
                if (!ok && !cancel.IsCancelled()) {
                    if (const auto found = IdentifyCamera(ep.host, discovery, &cancel)) {
                        id = IdentityFrom(*found);
                        ok = true;
                    }
                }
                return [this, ok, id, refused] {
                    // identifyRefusal_ keeps why the HTTP answer was refused, but only when
                    // discovery also failed. A port from the camera is adopted only when it lies
                    // in 1..65535.
                    identifyRefusal_ = ok ? ReplyRefusal::None : refused;
                    if (ok) {
                        identified_ = id;
                        identity_ = id;
                        if (id.port > 0 && id.port <= 65535)
                            port_ = id.port;
                    }
                    emit EndCheckIP(ok ? kTrue : 0);
                };
            });
        co_return kTrue;
    }
    identifyRefusal_ = ReplyRefusal::None;
    const auto r = co_await SyncRequest(ep, "GET", "/api/identity");
    if (!r)
        co_return 0;
    ReplyRefusal refused = ReplyRefusal::None;
    const Identity answered = r->io == IoResult::Ok && r->Ok()
                                  ? IdentityFrom(ParseRecord(r->body), ep.host, &refused)
                                  : Identity{};
    if (answered.valid) {
        identified_ = answered;
    } else {
        auto identify = [host = ep.host, discovery] {
            return IdentifyCamera(host, discovery, nullptr);
        };
        const auto found = co_await Ask(std::move(identify));
        // !found means the object went away while discovery ran; !*found means no camera answered.
        if (!found || !*found) {
            identifyRefusal_ = refused;
            co_return 0;
        }
        identified_ = IdentityFrom(**found);
    }
    identity_ = identified_;
    if (identified_.port > 0 && identified_.port <= 65535)
        port_ = identified_.port;
    co_return kTrue;
}

Task<int> HttpImageServer::loginTest(int)
{
    const auto r = co_await SyncRequest(ControlEndpoint(), "GET", "/api/login");
    co_return r && r->io == IoResult::Ok && r->Ok() ? kTrue : 0;
}

Task<QString> HttpImageServer::getConfigItem(int item)
{
    static const std::pair<int, const char*> keys[] = {{kConfigAdminId, "admin_id"},
                                                       {kConfigAdminPassword, "admin_password"},
                                                       {kConfigSubnetMask, "mask"},
                                                       {kConfigGateway, "gateway"}};
    // An item not in the table gives an empty text without asking the camera.
    const char* key = nullptr;
    for (const auto& k : keys)
        if (k.first == item)
            key = k.second;
    if (!key)
        co_return QString();
    const auto r = co_await SyncRequest(ControlEndpoint(), "GET", "/api/config");
    if (!r || r->io != IoResult::Ok || !r->Ok())
        co_return QString();
    const QString value = ParseRecord(r->body).value(QString::fromLatin1(key));
    // A mask or gateway the camera gives must be an address.
    if ((item == kConfigSubnetMask || item == kConfigGateway) && !IsDottedIPv4(value.trimmed()))
        co_return QString();
    co_return value;
}

void HttpImageServer::getConfig(bool)
{
    const CameraEndpoint ep = ControlEndpoint();
    auto auth = queueAuth_;
    Queue().Push([this, ep, auth](const CancelToken& cancel) -> std::function<void()> {
        const HttpResponse r =
            HttpRequest(ep, *auth, "GET", "/api/config", requestTimeoutMs(), &cancel);
        int status = 0;
        // Success gives kTrue, a 401 answer gives 1, and anything else gives 0.
        if (r.io == IoResult::Ok && r.Ok())
            status = kTrue;
        else if (r.io == IoResult::Ok && r.status == 401)
            status = 1;
        return [this, status] { emit EndGetConfig(status); };
    });
}

Task<int> HttpImageServer::getImageCaps(ImageConfig& config)
{
    CameraEndpoint ep = Endpoint();
    // The request is anonymous: the credentials are cleared and a fresh authenticator is used, so
    // syncAuth_ is neither used nor changed.
    ep.user.clear();
    ep.password.clear();
    auto work = [ep] {
        HttpAuthenticator anonymous;
        return HttpRequest(ep, anonymous, "GET", "/api/image", requestTimeoutMs());
    };
    const auto r = co_await Ask(std::move(work));
    if (!r || r->io != IoResult::Ok || !r->Ok())
        co_return 0;
    // The caller keeps `config` until the task ends.
    co_return ImageConfigFromRecord(ParseRecord(r->body), config) ? kTrue : 0;
}

Task<int> HttpImageServer::getImageConfig(ImageConfig& config, int)
{
    const auto r = co_await SyncRequest(Endpoint(), "GET", "/api/image");
    if (!r || r->io != IoResult::Ok || !r->Ok())
        co_return 0;
    // Read into a local copy, so `config` changes only when every setting was present and numeric.
    ImageConfig c;
    if (!ImageConfigFromRecord(ParseRecord(r->body), c))
        co_return 0;
    config = c;  // the caller keeps `config` until the task ends
    // The signal is queued, so it arrives after this coroutine has set `config` and returned.
    QMetaObject::invokeMethod(
        this, [this, c] { emit EndGetImageConfig(c.resolution, c.compression, c.frameRate); },
        Qt::QueuedConnection);
    co_return kTrue;
}

Task<int> HttpImageServer::setImageConfig(ImageConfig config)
{
    const auto r = co_await SyncRequest(Endpoint(), "POST", "/api/image", ImageForm(config),
                                        "application/x-www-form-urlencoded");
    co_return r && r->io == IoResult::Ok && r->Ok() ? kTrue : 0;
}

Task<bool> HttpImageServer::saveSnapshot(QString file, int)
{
    QByteArray jpeg = session_ ? session_->LatestJpeg() : QByteArray();
    // Without a stream picture, a snapshot of up to 16 MiB is fetched instead. It is refused
    // unless it looks like a JPEG.
    if (jpeg.isEmpty()) {
        const auto r =
            co_await SyncRequest(Endpoint(), "GET", "/api/snapshot.jpg", {}, {}, 16 * 1024 * 1024);
        if (!r || r->io != IoResult::Ok || !r->Ok() || !LooksLikeJpeg(r->body))
            co_return false;
        jpeg = r->body;
    }
    // The file holds what its name says: BMP for a ".bmp" name, else the JPEG.
    co_return WriteJpegPictureAs(file, jpeg, PictureFormatOf(file));
}

void HttpImageServer::ptControl(int code)
{
    const CameraEndpoint ep = Endpoint();
    auto auth = queueAuth_;
    Queue().Push(
        [this, ep, auth, code](const CancelToken& cancel) -> std::function<void()> {
            const HttpResponse r =
                HttpRequest(ep, *auth, "GET", "/api/ptz?code=" + QByteArray::number(code),
                            requestTimeoutMs(), &cancel);
            // Success reports nothing; any failure emits PanTiltFailed.
            if (r.io == IoResult::Ok && r.Ok())
                return {};
            return [this] { emit Notify(NotifyCode::PanTiltFailed); };
        },
        kPtKind, kPtMaxPending);
}

Task<void> HttpImageServer::probeInit()
{
    // Both parameters are reset first, so any failure leaves them at 0.
    viewerParam1_ = 0;
    viewerParam2_ = 0;
    if (protocol_ != kProtocolViewer)
        co_return;
    // The viewer's parameters, which the caller reads when this has ended:
    // the stream's port and a ticket for the viewer's log-in.
    auto work = [ep = ViewerEndpoint(QString())] {
        HttpAuthenticator auth;
        return HttpRequest(ep, auth, "GET", "/api/viewer", requestTimeoutMs());
    };
    const auto v = co_await Ask(std::move(work));
    if (!v || v->io != IoResult::Ok || !v->Ok())
        co_return;
    const Record rec = ParseRecord(v->body);
    const int port = RecordInt(rec, QStringLiteral("stream_port"), 0);
    const int ticket = RecordInt(rec, QStringLiteral("ticket"), 0);
    // A port outside 1..65535 becomes 0, and a negative ticket becomes 0.
    viewerParam1_ = port > 0 && port <= 65535 ? port : 0;
    viewerParam2_ = std::max(0, ticket);
}

Task<void> HttpImageServer::probeStart(int)
{
    const auto r = co_await SyncRequest(ControlEndpoint(), "GET", "/api/identity");
    // Nothing changes when the object went away. A failed answer clears the identity, and a
    // refused record gives an invalid one.
    if (!r)
        co_return;
    if (r->io == IoResult::Ok && r->Ok())
        identity_ = IdentityFrom(ParseRecord(r->body), ip_.trimmed());
    else
        identity_ = Identity{};
}

CameraEndpoint HttpImageServer::ViewerEndpoint(const QString& logInText) const
{
    CameraEndpoint ep = ControlEndpoint();
    ApplyViewerLogIn(ep, logInText);
    return ep;
}

void HttpImageServer::ApplyViewerLogIn(CameraEndpoint& ep, const QString& logInText) const
{
    // A protocol-3 log-in: the authentication string of the user name and
    // password (unless the user name already is one) and a log-in text.
    static const QRegularExpression authString(QStringLiteral("^[0-9a-f]{64}$"));
    static const QRegularExpression digits(QStringLiteral("^[0-9]{4,16}$"));
    // A user_ that already is 64 lowercase hex digits is used as it stands. Otherwise the
    // authentication string is built from the user name and password.
    const bool given = authString.match(user_).hasMatch();
    ep.user = given ? user_ : ViewerAuthString(user_, password_);
    if (!logInText.isEmpty()) {
        ep.password = logInText;
    } else if (given && digits.match(password_).hasMatch()) {
        ep.password = password_;
    } else {
        if (logInText_.isEmpty())
            logInText_ = QString::number(QRandomGenerator::global()->bounded(1000, 99999999));
        ep.password = logInText_;
    }
}

Task<void> HttpImageServer::openAudio(QString nonce)
{
    // Protocol 3: the camera opens its sound channel for this log-in text,
    // which the viewer then uses to fetch the sound.
    if (protocol_ != kProtocolViewer)
        co_return;
    static const QRegularExpression digits(QStringLiteral("^[0-9]{4,16}$"));
    // Only a text of 4 to 16 digits is sent; any other text returns without asking the camera.
    if (!digits.match(nonce).hasMatch())
        co_return;
    auto work = [ep = ViewerEndpoint(nonce)] {
        HttpAuthenticator auth;
        return HttpRequest(ep, auth, "GET", "/api/audio/open", requestTimeoutMs()).io;
    };
    // The camera's answer is not examined.
    co_await Ask(std::move(work));
}

// ---------------- discovery and network set-up ----------------

void HttpImageServer::searchServer(int mode, const QString& filter)
{
    // Mode 2 adds a pass to the list; any other mode starts a new one. An
    // entry joins the list when its Notify is delivered, so the numbers the
    // caller counts and the entries always agree.
    if (mode != 2)
        hits_.clear();
    // Each search gets a new generation. Queued hits and ends that carry an older one are dropped.
    const quint64 generation = ++searchGeneration_;
    if (CameraSearch* replaced = search_.data()) {
        // A search still running is replaced; it ends all the same.
        replaced->disconnect(this);
        replaced->deleteLater();
        QMetaObject::invokeMethod(
            this, [this] { emit EndSearch(); }, Qt::QueuedConnection);
    }
    auto* search = new CameraSearch(CurrentDiscoverySettings(), filter, this);
    search_ = search;
    connect(search, &CameraSearch::Found, this, [this, generation](const DiscoveredCamera& camera) {
        const Identity hit = IdentityFrom(camera);
        // The hit joins the list in the same queued call that emits its Notify, so the count and
        // the list move together.
        QMetaObject::invokeMethod(
            this,
            [this, generation, hit] {
                if (generation != searchGeneration_)
                    return;  // a later search took over
                hits_.push_back(hit);
                emit Notify(NotifyCode::SearchHit);
            },
            Qt::QueuedConnection);
    });
    connect(search, &CameraSearch::Finished, this, [this, search, generation] {
        QMetaObject::invokeMethod(
            this,
            [this, search, generation] {
                if (generation != searchGeneration_)
                    return;  // replaced: its end was sent then
                // Only the current search clears search_ and is deleted here.
                search_ = nullptr;
                search->deleteLater();
                emit EndSearch();
            },
            Qt::QueuedConnection);
    });
    search->Start();
}

Task<int> HttpImageServer::probeAddress(QString address, int port)
{
    auto work = [address, port] {
        TcpStream s;
        // Succeeds only if a TCP connection opens within the request timeout.
        return s.Connect(address, port, DeadlineIn(requestTimeoutMs()), nullptr) == IoResult::Ok;
    };
    const auto connected = co_await Ask(std::move(work));
    // 0 both when the object went away and when the connection failed.
    co_return connected&&* connected ? kTrue : 0;
}

// ---------------- network set-up and administrator ----------------

NetRequest HttpImageServer::NetRequestFor(NetOp op) const
{
    NetRequest r;
    r.op = op;
    // Only the MAC is trimmed; the user name and password go as they are.
    r.mac = mac_.trimmed();
    r.user = user_;
    r.password = password_;
    return r;
}

Task<std::optional<NetReply>> HttpImageServer::SyncNetRequest(NetRequest request)
{
    // Settings are read on the caller's thread and captured by the work.
    auto work = [request, discovery = CurrentDiscoverySettings()] {
        return ExchangeNetRequest(request, discovery);
    };
    const auto reply = co_await Ask(std::move(work));
    // Flattens the two optionals, so an object that went away and a missing reply both give
    // nullopt.
    co_return reply ? *reply : std::nullopt;
}

Task<int> HttpImageServer::adminState()
{
    const auto reply = co_await SyncNetRequest(NetRequestFor(NetOp::Admin));
    if (!reply || reply->result != NetResult::Ok)
        co_return 0;
    co_return reply->adminSet ? kAdminSet : kAdminNone;
}

Task<int> HttpImageServer::checkAdmin(QString id, QString password)
{
    NetRequest r = NetRequestFor(NetOp::Check);
    r.user = id;
    r.password = password;
    const auto reply = co_await SyncNetRequest(r);
    if (!reply)
        co_return 0;
    // Ok gives kAdminAccepted and Denied gives kAdminNeeded. Invalid, like no reply at all, gives
    // 0.
    switch (reply->result) {
    case NetResult::Ok:
        co_return kAdminAccepted;
    case NetResult::Denied:
        co_return kAdminNeeded;
    case NetResult::Invalid:
        break;
    }
    co_return 0;
}

Task<int> HttpImageServer::setNetwork(QString address, QString mask, QString gateway)
{
    NetRequest r = NetRequestFor(NetOp::Set);
    r.ip = address.trimmed();
    r.mask = mask.trimmed();
    r.gateway = gateway.trimmed();
    const auto reply = co_await SyncNetRequest(r);
    co_return reply && reply->result == NetResult::Ok ? kTrue : 0;
}

Task<void> HttpImageServer::applyNetwork() { co_await SyncNetRequest(NetRequestFor(NetOp::Apply)); }

Task<int> HttpImageServer::setNetworkEx(QString address, QString mask, QString gateway, int mode)
{
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("ip"), address.trimmed());
    q.addQueryItem(QStringLiteral("mask"), mask.trimmed());
    q.addQueryItem(QStringLiteral("gateway"), gateway.trimmed());
    // DHCP is asked for only in mode 2.
    q.addQueryItem(QStringLiteral("dhcp"), mode == 2 ? QStringLiteral("1") : QStringLiteral("0"));
    const auto r = co_await SyncRequest(ControlEndpoint(), "POST", "/api/network",
                                        q.query(QUrl::FullyEncoded).toUtf8(),
                                        "application/x-www-form-urlencoded");
    co_return r && r->io == IoResult::Ok && r->Ok() ? kTrue : 0;
}

Task<int> HttpImageServer::getConfigWord(int index)
{
    if (index != kNetworkFlagsWord)
        co_return 0;
    const auto r = co_await SyncRequest(ControlEndpoint(), "GET", "/api/config");
    if (!r)
        co_return 0;
    // Only the low 16 bits are kept, so flags 65537 become 1. A refused answer returns the last
    // word known.
    if (r->io == IoResult::Ok && r->Ok())
        configWord_ = RecordInt(ParseRecord(r->body), QStringLiteral("flags"), 0) & 0xFFFF;
    co_return configWord_;
}

void HttpImageServer::setConfigWord(int index, int value)
{
    // The word is kept locally only; saveConfig sends it to the camera.
    if (index == kNetworkFlagsWord)
        configWord_ = value & 0xFFFF;
}

Task<int> HttpImageServer::saveConfig(int, int)
{
    const QByteArray form = "flags=" + QByteArray::number(configWord_);
    const auto r = co_await SyncRequest(ControlEndpoint(), "POST", "/api/config", form,
                                        "application/x-www-form-urlencoded");
    co_return r && r->io == IoResult::Ok && r->Ok() ? kTrue : 0;
}

int HttpImageServer::loginContext()
{
    // One context per object: a fresh log-in text for the next log-in.
    loginContextText_ = MakeLoginText();
    return kLoginContext;
}

QString HttpImageServer::getLoginContextText(int context)
{
    return context == kLoginContext ? loginContextText_ : QString();
}

void HttpImageServer::useLoginContext(int, const QString& text) { loginText_ = text; }

Task<int> HttpImageServer::login(QString user, QString password)
{
    // A protocol-3 camera takes the authentication string of the pair and
    // the log-in text of the context in use (docs/camera-protocol.md, 2.2).
    user_ = ViewerAuthString(user, password);
    password_ = loginText_;
    authText_.clear();
    syncAuth_ = HttpAuthenticator();
    co_return co_await loginTest(0);
}

Task<QString> HttpImageServer::getAdminAccount(int which)
{
    co_return co_await getConfigItem(which == 0 ? kConfigAdminId : kConfigAdminPassword);
}

QString HttpImageServer::MakeLoginText()
{
    // Four draws of [0, 10000], joined and cut to 16 digits: the form the
    // camera accepts (docs/camera-protocol.md, 2.2).
    QString text;
    // bounded(10001) gives 0..10000, so each draw adds 1 to 5 digits. Four draws give 4 to 20
    // digits: "10000" four times gives 20 and is cut to 16, while four zeros give "0000".
    for (int i = 0; i < 4; ++i)
        text += QString::number(QRandomGenerator::global()->bounded(10001));
    return text.left(16);
}
