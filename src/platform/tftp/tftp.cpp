/*
 * Sends one local file by TFTP upload through libcurl on a worker thread and reports back to the
 * TFTP object on its own thread. setAction checks the host, the file and its size, opens the file
 * and starts a WorkerQueue that runs a single curl transfer. A shared Job carries the open file,
 * the size and the progress already reported between the two sides. Every report goes through
 * Job::Post, which checks under the job's mutex that the transfer was not dropped, both when
 * posting and again when the posted work runs. Abort marks the job aborted, clears its target and
 * lets go of the worker without waiting for it.
 */
#include "platform/tftp/tftp.h"

#include "platform/thread_post.h"
#include "platform/worker_queue.h"

#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QPointer>
#include <atomic>
#include <cstdio>
#include <curl/curl.h>
#include <mutex>

namespace {
constexpr int kDefaultPort = 69;
constexpr int kBlockSize = 512;
// Set by SetTftpPort; 0 means no override, so Port falls back to the environment and then to 69.
// Atomic, so reads in Port and writes in SetTftpPort need no lock.
std::atomic<int> gPortOverride{0};

// curl_global_init once for the program, before the first transfer.
void InitCurl()
{
    // call_once lets two transfers that start side by side run curl_global_init only once.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}
}  // namespace

// One transfer and what it reports. The GUI side may drop it (Abort,
// destruction) while its thread still runs; `target` is cleared then and
// nothing more is posted. The thread owns the job until it ends.
struct TFTP::Job : std::enable_shared_from_this<TFTP::Job> {
    std::mutex mutex;
    QPointer<TFTP> target;
    std::atomic<bool> aborted{false};
    FILE* file = nullptr;
    qint64 size = 0;
    // Starts at -1 so that the first positive count is posted; after that only larger counts are.
    qint64 lastReported = -1;
    // Touched only by the progress callback on the worker thread, so TransferStart is posted once
    // per job.
    bool started = false;

    // Runs f(target) on the GUI thread, unless the transfer was dropped by then.
    template <typename F> void Post(F f)
    {
        std::lock_guard lock(mutex);
        if (!target || aborted)
            return;
        // The posted work holds a shared_ptr to the job, so the job lives until the work runs even
        // after m_job is reset. The second check catches an Abort made between post and run, and f
        // runs after the lock is released, so a handler that calls Abort or starts a new send can
        // take the mutex again.
        PostTo(target.data(), [self = shared_from_this(), f] {
            TFTP* t = nullptr;
            {
                std::lock_guard lock(self->mutex);
                if (self->aborted || !self->target)
                    return;
                t = self->target.data();
            }
            f(t);
        });
    }
};

TFTP::TFTP(QObject* parent) : QObject(parent) {}

TFTP::~TFTP() { Abort(); }

int TFTP::Port()
{
    // Override first, then CAM_TFTP_PORT when it parses as 1 to 65535, else 69: CAM_TFTP_PORT=6969
    // gives 6969, and 70000 gives 69.
    if (const int p = gPortOverride.load(); p > 0)
        return p;
    bool ok = false;
    const int env = qEnvironmentVariableIntValue("CAM_TFTP_PORT", &ok);
    return ok && env > 0 && env <= 65535 ? env : kDefaultPort;
}

// Out-of-range values such as 0 or 70000 store 0, which hands the choice back to the environment
// or the default.
void TFTP::SetTftpPort(int port) { gPortOverride = port > 0 && port <= 65535 ? port : 0; }

// A job whose checks failed in setAction has no worker, so it is not busy although its error is
// still posted.
bool TFTP::busy() const { return m_job && m_worker; }

void TFTP::Abort()
{
    if (!m_job)
        return;
    {
        // Under the mutex, so a Post under way either finishes before the flag is set or sees it.
        std::lock_guard lock(m_job->mutex);
        m_job->aborted = true;
        m_job->target = nullptr;
    }
    // curl notices the cancel within its progress period (well under a
    // second); the GUI never waits for it: the lingering threads join it.
    if (m_worker) {
        m_worker->Stop(0);
        m_worker.reset();
    }
    // The worker's work and any queued posts hold their own shared_ptr, so the job lives on until
    // they end.
    m_job.reset();
}

void TFTP::setAction(int action)
{
    // Any other value leaves a running transfer alone.
    if (action != kActionSend)
        return;
    // A new send first drops the previous transfer, so its late events never mix with this one's.
    Abort();
    auto job = std::make_shared<Job>();
    job->target = this;
    m_job = job;

    const QString host = m_remoteHost.trimmed();
    const QFileInfo info(m_localFile);
    // Failed checks report through Post as well, so TransferError arrives queued on the GUI thread
    // after setAction has returned.
    const auto fail = [job](int code, const QString& text) {
        job->Post([code, text](TFTP* t) { emit t->TransferError(code, text); });
    };
    // Only an IPv4 literal passes; a host name does not parse as an address and fails here.
    if (QHostAddress(host).protocol() != QAbstractSocket::IPv4Protocol) {
        fail(-1, QStringLiteral("not an IPv4 address: %1").arg(host));
        return;
    }
    if (!info.isFile()) {
        fail(-1, QStringLiteral("no such file: %1").arg(m_localFile));
        return;
    }
    // kMaxFileBytes is 65535 * 512 - 1 = 33553919 bytes.
    if (info.size() > kMaxFileBytes) {
        fail(-1, QStringLiteral("the file is too large for TFTP"));
        return;
    }
    // Opened on the GUI thread and handed to curl's default reader; the worker closes it on every
    // path.
    job->file = std::fopen(QFile::encodeName(info.absoluteFilePath()).constData(), "rb");
    if (!job->file) {
        fail(-1, QStringLiteral("cannot read %1").arg(m_localFile));
        return;
    }
    job->size = info.size();
    const QByteArray url =
        QStringLiteral("tftp://%1:%2/%3").arg(host).arg(Port()).arg(RemoteFileName()).toUtf8();
    InitCurl();
    // A fresh worker for each transfer; Abort drops it rather than reusing it.
    m_worker = std::make_unique<WorkerQueue>(QStringLiteral("tftp"));
    m_worker->Start();
    m_worker->Post([job, url](const WorkerQueue::Context& context) {
        CURL* curl = curl_easy_init();
        CURLcode rc = CURLE_FAILED_INIT;
        char error[CURL_ERROR_SIZE] = {};
        if (curl) {
            curl_easy_setopt(curl, CURLOPT_URL, url.constData());
            curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
            curl_easy_setopt(curl, CURLOPT_READDATA, job->file);
            curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(job->size));
            // No option negotiation and 512-byte blocks keep to the plain protocol; NOSIGNAL keeps
            // curl from using signals on this thread.
            curl_easy_setopt(curl, CURLOPT_TFTP_NO_OPTIONS, 1L);
            curl_easy_setopt(curl, CURLOPT_TFTP_BLKSIZE, static_cast<long>(kBlockSize));
            curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
            curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
            // Progress must be on for curl to call the xferinfo callback, which is also how an
            // abort reaches curl.
            curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
            struct Progress {
                Job* job;
                const WorkerQueue::Context* context;
            } progress{job.get(), &context};
            curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &progress);
            curl_easy_setopt(
                curl, CURLOPT_XFERINFOFUNCTION,
                +[](void* data, curl_off_t, curl_off_t, curl_off_t, curl_off_t ulnow) -> int {
                    auto* p = static_cast<Progress*>(data);
                    Job* j = p->job;
                    // A nonzero return makes curl stop the transfer with an error.
                    if (j->aborted || p->context->IsCancelled())
                        return 1;
                    if (!j->started) {
                        j->started = true;
                        j->Post([](TFTP* t) { emit t->TransferStart(); });
                    }
                    // ulnow is clamped to the file size and only growth is posted: with a
                    // 1000-byte file, calls at 0, 512, 512 and 1000 post 512 and 1000.
                    const qint64 sent = std::min<qint64>(ulnow, j->size);
                    if (sent > j->lastReported && sent > 0) {
                        j->lastReported = sent;
                        j->Post([sent](TFTP* t) { emit t->Progress(sent); });
                    }
                    return 0;
                });
            rc = curl_easy_perform(curl);
            curl_easy_cleanup(curl);
        }
        std::fclose(job->file);
        job->file = nullptr;
        // An aborted transfer reports nothing, not even its curl error.
        if (job->aborted)
            return;
        if (rc == CURLE_OK) {
            // When the last callback came before the final bytes were counted, one more
            // Progress(size) is posted so the count ends at the full size before TransferComplete.
            if (job->lastReported < job->size)
                job->Post([size = job->size](TFTP* t) { emit t->Progress(size); });
            job->Post([](TFTP* t) { emit t->TransferComplete(); });
        } else {
            // curl's own message when it filled the buffer, else the generic text for the code.
            const QString text = QString::fromUtf8(error[0] ? error : curl_easy_strerror(rc));
            job->Post([code = static_cast<int>(rc), text](TFTP* t) {
                emit t->TransferError(code, text);
            });
        }
    });
}
