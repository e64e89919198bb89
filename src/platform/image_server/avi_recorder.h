// Recording of a camera's JPEG pictures into .AVI files.
//
// The pictures are stored as they came from the camera (motion JPEG, no
// re-encoding). The file's frame rate is the camera's own, measured from the
// pictures' timestamps; every picture is placed at its real time, and a gap in
// the stream is kept as a gap (empty frames) so the file plays for as long as
// the recording lasted.
//
// An AviRecorder writes on a thread of its own (a WorkerQueue):
// - Start() begins a recording in a folder, or, after a split, goes on in a
//   new file (in the folder named now). It returns at once.
// - Push() hands over every picture the camera sends, from any thread. It is
//   cheap and never blocks on the disk; pictures are dropped (and counted)
//   only if the disk falls several seconds behind.
// - Stop() ends the recording and returns at once: the writer writes what is
//   queued and the file's index on its own thread, then runs the stop's
//   `closed` callback (as it reports events). A Start() right after a Stop()
//   is taken after that close, in a new file. StopAndWait() also waits for
//   the close, with a bound (tests and tools; never the GUI thread).
// - A file is closed at the split size or time; the recorder then reports
//   the split and keeps the pictures that arrive until the next Start() (which
//   writes them first, so no picture is lost at a split) or Stop(). If no
//   Start() comes before those pictures reach the bound of what is kept
//   (1500 pictures or 64 MiB), it goes on by itself in a new file of the same
//   folder; the Start() that comes later counts from the file after it.
// - It never writes into the reserve of free space: when the next picture
//   would go below it, the file is closed and the recording ends with
//   RecordFailed. Write errors, a removed file or folder and a folder that
//   cannot be written end it the same way; nothing is thrown.
// - Every picture is handed to the operating system as soon as it is written,
//   so a file whose program was killed keeps every complete picture. Such a
//   file lacks its index; RepairUnfinishedAvis() rebuilds it (the recorder
//   does so for its folder before it opens its first file there, and the
//   engine for every storage when the program starts).
// - The recorder's end never waits either: its writer finishes the file and
//   then ends as a lingering thread (worker_queue.h), which the program's end
//   joins with its bound.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>

class WorkerQueue;

// Reads a JPEG's picture size from its frame header, without decoding.
bool JpegFrameSize(const QByteArray& jpeg, int& width, int& height);

// Space available to the user on the file system that holds `path`, in bytes;
// -1 when it cannot be told (the path does not exist, for instance).
qint64 SystemFreeSpace(const QString& path);
using FreeSpaceFn = std::function<qint64(const QString& path)>;

// True when `folder` exists and its file system has more than `reserveBytes` free.
bool StorageHasRoom(const QString& folder, qint64 reserveBytes, const FreeSpaceFn& freeSpace);

struct RecordSettings {
    QString folder;
    int splitMode = 0;                       // 0 by size, 1 by time
    qint64 splitBytes = 10LL * 1024 * 1024;  // size split; 0 = none
    qint64 splitMs = 10LL * 60 * 1000;       // time split, in camera time; 0 = none
    qint64 reserveBytes = 0;                 // free space never written into
};

class AviRecorder {
public:
    // Codes reported through the event callback (the image server's Notify numbers).
    static constexpr int kFailed = 11;
    static constexpr int kSplitSize = 12;
    static constexpr int kSplitTime = 14;
    // Not an event of the callback: the number under which the image server
    // reports that a stopped recording's file is complete (Notify 1010,
    // NotifyCode::RecordingClosed).
    static constexpr int kClosed = 1010;

    // `onEvent` runs on the recorder's thread, never after the recorder's end.
    // `freeSpace` defaults to SystemFreeSpace.
    explicit AviRecorder(std::function<void(int code)> onEvent, FreeSpaceFn freeSpace = {});
    ~AviRecorder();
    AviRecorder(const AviRecorder&) = delete;
    AviRecorder& operator=(const AviRecorder&) = delete;

    void Start(const RecordSettings& settings);
    // Ends the recording; returns at once. `closed` runs on the writer's
    // thread once the file is final (or the recording had failed), unless
    // the recorder is gone by then.
    void Stop(std::function<void()> closed = {});
    // Stop() and a wait of at most `timeoutMs` for the file to be final
    // (the disk might hang); false when it was not final by then.
    bool StopAndWait(int timeoutMs = 10000);
    // A picture and its time (microseconds on any steady clock: the camera's
    // capture time, or the time it was received).
    void Push(const QByteArray& jpeg, qint64 timeUs);

    // True from Start() until Stop() or a failure (also while waiting after a split).
    bool Active() const;

    struct Stats {
        quint64 framesWritten = 0;  // pictures in closed and open files
        // pictures left out: the disk fell behind, or they came faster than the file's rate
        quint64 framesDropped = 0;
        quint64 filesClosed = 0;
        qint64 bytesWritten = 0;
    };
    Stats GetStats() const;
    // Why the last recording failed ("" when it did not).
    QString LastError() const;
    // The file being written, "" when none.
    QString CurrentFile() const;

private:
    struct Impl;
    std::shared_ptr<Impl> d_;  // shared with the writer's jobs
    std::unique_ptr<WorkerQueue> queue_;
};

// True for an .AVI file whose writer never finished it (its program was killed).
bool IsUnfinishedAvi(const QString& path);
// Rewrites an unfinished file with every complete picture it holds, in place
// (through a temporary file and a rename). False, with a reason, when it cannot.
bool RepairAvi(const QString& path, QString* error = nullptr);
// Repairs every unfinished .AVI in `folder` that no recorder of this program
// is writing. Returns how many were repaired. Stops between files once `stop`
// (when given) is set.
int RepairUnfinishedAvis(const QString& folder, const std::atomic<bool>* stop = nullptr);
// The same in each storage folder and each folder right below it (the
// cameras' folders): what a killed program left is whole again at the next
// start, whether or not that camera records again.
int RepairUnfinishedRecordings(const QStringList& storages,
                               const std::atomic<bool>* stop = nullptr);
