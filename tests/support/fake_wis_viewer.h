// A scriptable video viewer for tests: logs every member call as
// (Dispid, name, arguments), answers state() from a stop countdown, throws on
// chosen members, and raises its events when the test asks.
#pragma once

#include "platform/image_server/video_surface.h"
#include "platform/video_viewer/wis_viewer.h"
#include "support/dispid_printers.h"
#include "support/fake_call_log.h"
#include "support/stop_countdown.h"

#include <QMetaEnum>
#include <QPointer>
#include <QVariant>
#include <set>
#include <stdexcept>
#include <vector>

using WisViewerCall = FakeCall<WisViewer::Dispid>;

// Test double for WisViewer: each override records its call, and setters hand Put the Dispid
// together with the public field that keeps the value, so a test can check both the order of calls
// and what was last set.
class FakeWisViewer : public WisViewer,
                      public StopCountdown,
                      public FakeCallLog<WisViewer::Dispid> {
    Q_OBJECT
public:
    explicit FakeWisViewer(QObject* parent = nullptr)
        : WisViewer(parent), FakeCallLog("viewer member", Dispid::State)
    {
    }

    // ---------------- knobs ----------------
    // stopLatencyPolls (StopCountdown): state() reads that still report
    // running after stop(); -1 = never stops.
    // throwOn (FakeCallLog): members that throw std::runtime_error when called.
    int nativeWidth = 0, nativeHeight = 0;
    // saveSnapshot returns this after logging, so a test can make a snapshot fail by setting it to
    // false.
    bool saveSnapshotResult = true;

    // ---------------- what was put ----------------
    QString address, authText, param1, param2, recordPath, mailPicture, userName, password;
    // QPointer turns null when the surface is destroyed, so a test can check the handed-over
    // surface without reading a dangling pointer.
    QPointer<VideoSurface> window;
    QPointer<VideoSurface> attached;
    int attachedWidth = 0, attachedHeight = 0;
    int splitFileSize = 0, alarmFlagsValue = 0, sensitivity = 0;
    // Each pair of on/off members sets or clears these flags, so only the last call counts;
    // calling audioOn twice still leaves audio true.
    bool audio = false, recording = false;

    // calls and the log queries: FakeCallLog.

    void EmitNotify(NotifyCode code) { emit Notify(code); }
    // These let a test raise the viewer's events at a point of its choosing, as if the viewer
    // itself had raised them.
    void EmitRecordSplit() { emit RecordSplit(); }
    void EmitMotion() { emit Motion(); }
    void EmitMotionMail() { emit MotionMail(); }

    // ---------------- members ----------------
    void connectTo(const QString& a) override { Put(Dispid::Connect, address, a); }
    void setAuthText(const QString& t) override { Put(Dispid::SetAuthText, authText, t); }
    void setViewerParam1(const QString& v) override { Put(Dispid::SetViewerParam1, param1, v); }
    void setViewerParam2(const QString& v) override { Put(Dispid::SetViewerParam2, param2, v); }
    void start() override
    {
        Log(Dispid::Start, {});
        // Start puts the countdown back to running; stop only begins it, so state() keeps
        // reporting running for as many reads as the countdown allows.
        StartRunning();
    }
    void stop() override
    {
        Log(Dispid::Stop, {});
        BeginStop();
    }
    int state() const override
    {
        Read(Dispid::State);
        // While running this is kStateRunning | 1; once the countdown has run out, it is 1.
        return PollRunning() ? kStateRunning | 1 : 1;  // other bits carry no meaning here
    }

    void setWindow(VideoSurface* s) override
    {
        // Wrapped as QObject* so that a QVariant in the log can hold the surface pointer.
        Log(Dispid::SetWindow, {QVariant::fromValue<QObject*>(s)});
        window = s;
    }
    void attachWindow(VideoSurface* s, int w, int h) override
    {
        Log(Dispid::AttachWindow, {QVariant::fromValue<QObject*>(s), w, h});
        // The comma operator stores all three values in one statement.
        attached = s, attachedWidth = w, attachedHeight = h;
    }
    // Returns the nativeWidth knob, 0 unless the test sets it, with the read logged.
    int sourceWidth() const override { return Get(Dispid::SourceWidth, nativeWidth); }
    int sourceHeight() const override { return Get(Dispid::SourceHeight, nativeHeight); }
    void zoomStep(const QString& key, int value) override { Log(Dispid::ZoomStep, {key, value}); }
    bool saveSnapshot(const QString& file) override
    {
        Log(Dispid::SaveSnapshot, {file});
        return saveSnapshotResult;
    }

    void audioOn() override
    {
        Log(Dispid::AudioOn, {});
        audio = true;
    }
    void audioOff() override
    {
        Log(Dispid::AudioOff, {});
        audio = false;
    }

    void setSplitFileSize(int mb) override { Put(Dispid::SplitFileSize, splitFileSize, mb); }
    void setRecordPath(const QString& f) override { Put(Dispid::SetRecordPath, recordPath, f); }
    void recordStart() override
    {
        Log(Dispid::RecordStart, {});
        recording = true;
    }
    void recordStop() override
    {
        Log(Dispid::RecordStop, {});
        recording = false;
    }

    void setAlarmFlags(int f) override { Put(Dispid::AlarmFlags, alarmFlagsValue, f); }
    // Returns what setAlarmFlags stored, so a set followed by a get round-trips the same value.
    int alarmFlags() const override { return Get(Dispid::AlarmFlags, alarmFlagsValue); }
    void setSensitivity(int v) override { Put(Dispid::Sensitivity, sensitivity, v); }
    void setMailPictureFile(const QString& p) override
    {
        Put(Dispid::MailPictureFile, mailPicture, p);
    }

    void setUserName(const QString& n) override { Put(Dispid::UserName, userName, n); }
    void setPassword(const QString& p) override { Put(Dispid::Password, password, p); }
    QString authString() const override
    {
        Read(Dispid::AuthString);
        // An empty user name gives an empty string whatever the password is; user "admin" with an
        // empty password gives "admin:".
        return userName.isEmpty() ? QString() : userName + QLatin1Char(':') + password;
    }
};
