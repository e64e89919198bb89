/*
 * CameraMedia links one stream's pictures to an AviRecorder, a MotionDetector and a MotionMailer,
 * and turns their int event numbers into NotifyCode values passed to `notify`. OnPicture runs on a
 * stream thread: it counts the picture and pushes it to the recorder. Only when an alarm bit is
 * set does it feed the detector, under a try-lock. On a report it raises Motion and, with the mail
 * bit, hands the picture and snapshot path to the mailer. Free space is asked through a shared
 * FreeSpaceSource, whose function can be swapped under its mutex while the recorder's writer still
 * holds it.
 */
#include "platform/image_server/camera_media.h"

#include <chrono>

namespace {
// Milliseconds on the steady clock, the time base handed to the mailer; changes of the wall clock
// do not move it.
qint64 SteadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

// The constructor casts the recorder's numbers straight to NotifyCode, so the build fails here if
// the two lists ever disagree.
static_assert(AviRecorder::kFailed == static_cast<int>(NotifyCode::RecordFailed)
              && AviRecorder::kSplitSize == static_cast<int>(NotifyCode::RecordSplitSize)
              && AviRecorder::kSplitTime == static_cast<int>(NotifyCode::RecordSplitTime));

// The recorder and the mailer report the image server's Notify numbers
// (avi_recorder.h, motion_mailer.h); here they become codes.
CameraMedia::CameraMedia(std::function<void(NotifyCode)> notify, FreeSpaceFn freeSpace)
    : notify_(std::move(notify)), freeSpace_(std::make_shared<FreeSpaceSource>()),
      recorder_([this](int code) { notify_(static_cast<NotifyCode>(code)); },
                [source = freeSpace_](const QString& path) { return (*source)(path); }),
      mailer_([this](int code) { notify_(static_cast<NotifyCode>(code)); })
{
    // An empty `freeSpace` falls back to SystemFreeSpace, the same rule SetFreeSpaceFunction
    // keeps.
    freeSpace_->fn = freeSpace ? std::move(freeSpace) : FreeSpaceFn(&SystemFreeSpace);
}

CameraMedia::~CameraMedia() = default;

void CameraMedia::OnPicture(const QByteArray& jpeg, qint64 cameraTimeUs, qint64 receivedUs,
                            const QImage* decoded)
{
    ++pictures_;
    pictureBytes_ += static_cast<quint64>(jpeg.size());
    // Every picture is recorded, motion or not; a camera time of 0 means none was given, so a
    // picture received at 5,000,000 us is placed at 5 s.
    recorder_.Push(jpeg, cameraTimeUs > 0 ? cameraTimeUs : receivedUs);

    // Read once so the watch test and the mail test below see the same flags even if the GUI
    // thread changes them meanwhile.
    const int flags = alarmFlags_;
    if ((flags & kAlarmWatch) == 0)
        return;
    // A stream that is winding down may still hand a picture over while the
    // next one runs; one of them is enough for motion.
    std::unique_lock lock(motionMutex_, std::try_to_lock);
    // Another stream thread holds the detector: this picture is skipped for motion only, it was
    // already recorded.
    if (!lock.owns_lock())
        return;
    // Applied at every picture, so a sensitivity set on the GUI thread takes effect with the next
    // one.
    detector_.SetSensitivity(sensitivity_);
    const qint64 timeMs = receivedUs / 1000;
    GreyBlocks grey;
    bool report = false;
    // The display picture is used only when wide enough and grey.Set accepts it; otherwise a small
    // grey picture is decoded here, and a failed decode skips motion for this picture.
    if (decoded && decoded->width() >= kMotionPictureWidth
        && grey.Set(*decoded, kMotionPictureWidth)) {
        report = detector_.FeedBlocks(grey, timeMs);
    } else {
        int w = 0, h = 0;
        if (!decoder_.Decode(jpeg, kMotionPictureWidth, luma_, w, h))
            return;
        report = detector_.FeedLuma(luma_.data(), w, h, w, timeMs);
    }
    if (!report)
        return;
    ++motionReports_;
    notify_(NotifyCode::Motion);
    if (flags & kAlarmMail) {
        QString file;
        {
            std::lock_guard s(snapshotMutex_);
            // Copied under its lock so SetSnapshotFile on the GUI thread cannot change the path
            // while it is read.
            file = snapshotFile_;
        }
        mailer_.OnMotion(jpeg, file, SteadyMs());
    }
}

void CameraMedia::OnStreamStart()
{
    // Blocks, unlike OnPicture, so a feed still running finishes before the detector is reset.
    std::lock_guard lock(motionMutex_);
    detector_.Reset();
}

void CameraMedia::RecordStart(const RecordSettings& settings) { recorder_.Start(settings); }

void CameraMedia::RecordStop()
{
    static_assert(AviRecorder::kClosed == static_cast<int>(NotifyCode::RecordingClosed));
    // The callback runs on the writer's thread; `notify_` must post it onward.
    recorder_.Stop([this] { notify_(NotifyCode::RecordingClosed); });
}

bool CameraMedia::Recording() const { return recorder_.Active(); }

bool CameraMedia::StorageReady(const QString& folder, qint64 reserveBytes) const
{
    // Goes through FreeSpace so a function set by SetFreeSpaceFunction also rules this check.
    return StorageHasRoom(folder, reserveBytes,
                          [this](const QString& path) { return FreeSpace(path); });
}

void CameraMedia::SetFreeSpaceFunction(FreeSpaceFn fn)
{
    std::lock_guard lock(freeSpace_->mutex);
    freeSpace_->fn = fn ? std::move(fn) : FreeSpaceFn(&SystemFreeSpace);
}

qint64 CameraMedia::FreeSpace(const QString& path) const { return (*freeSpace_)(path); }

qint64 CameraMedia::FreeSpaceSource::operator()(const QString& path)
{
    FreeSpaceFn f;
    {
        std::lock_guard lock(mutex);
        // Copied under the lock and called outside it, so a slow free-space query never holds up
        // SetFreeSpaceFunction.
        f = fn;
    }
    return f(path);
}

void CameraMedia::SetSnapshotFile(const QString& path)
{
    std::lock_guard lock(snapshotMutex_);
    snapshotFile_ = path;
}

void CameraMedia::SendMail(const QByteArray& latestJpeg)
{
    QString file;
    {
        std::lock_guard lock(snapshotMutex_);
        file = snapshotFile_;
    }
    mailer_.SendNow(file, latestJpeg, SteadyMs());
}
