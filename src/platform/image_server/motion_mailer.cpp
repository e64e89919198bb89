/*
 * Mails a motion picture over SMTP with libcurl without blocking the caller. OnMotion and SendNow
 * lock the shared Impl, check whether a mail may start, and let Impl::Queue record the start and
 * post a Job to the worker queue. That Job carries its own copy of the settings. On the worker
 * thread, Send saves or reads the picture, builds the envelope, headers and MIME parts with the
 * mail:: helpers, runs libcurl and maps any failure through FailureCode. The code then goes back
 * through ToOwner, which updates busy and calls onResult. Impl is held through a shared_ptr by the
 * mailer and by each posted job.
 */
#include "platform/image_server/motion_mailer.h"

#include "platform/image_server/camera_codes.h"
#include "platform/worker_queue.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>

#include <mutex>

#include <curl/curl.h>

// Ties each result code of the class to its NotifyCode value, so a change on either side stops the
// build.
static_assert(MotionMailer::kSent == static_cast<int>(NotifyCode::MailSent)
              && MotionMailer::kFailed == static_cast<int>(NotifyCode::MailFailed)
              && MotionMailer::kUnreachable == static_cast<int>(NotifyCode::MailServerUnreachable)
              && MotionMailer::kCertificateUntrusted
                     == static_cast<int>(NotifyCode::MailCertificateUntrusted)
              && MotionMailer::kNoAnswer == static_cast<int>(NotifyCode::MailNoAnswer)
              && MotionMailer::kRecipientRefused
                     == static_cast<int>(NotifyCode::MailRecipientRefused)
              && MotionMailer::kLoginRefused == static_cast<int>(NotifyCode::MailLoginRefused)
              && MotionMailer::kLoginNeedsTls == static_cast<int>(NotifyCode::MailLoginNeedsTls));

namespace mail {

// Splits on "," or ";", drops empty parts and keeps only what lies between the last "<" and a
// later ">". Example: " <a b@x> , c@y" gives "a b@x", which is dropped for its blank, and "c@y",
// so the result is just c@y.
QStringList Addresses(const QString& list)
{
    QStringList out;
    static const QRegularExpression separators(QStringLiteral("[,;]"));
    for (QString part : list.split(separators, Qt::SkipEmptyParts)) {
        part = part.trimmed();
        const qsizetype open = part.lastIndexOf(QLatin1Char('<'));
        const qsizetype close = part.lastIndexOf(QLatin1Char('>'));
        if (open >= 0 && close > open)
            part = part.mid(open + 1, close - open - 1).trimmed();
        // An address never holds blanks, control characters or angle brackets.
        bool clean = !part.isEmpty();
        for (QChar c : part)
            if (c.isSpace() || c.unicode() < 0x20 || c == QLatin1Char('<') || c == QLatin1Char('>'))
                clean = false;
        if (clean)
            out << part;
    }
    return out;
}

QString ServerUrl(const QString& server)
{
    const QString s = server.trimmed();
    if (s.isEmpty())
        return {};
    if (s.startsWith(QStringLiteral("smtp://"), Qt::CaseInsensitive)
        || s.startsWith(QStringLiteral("smtps://"), Qt::CaseInsensitive))
        return s;
    for (QChar c : s)
        if (c.isSpace() || c == QLatin1Char('/') || c == QLatin1Char('@') || c.unicode() < 0x20)
            return {};
    // A port is given when the text ends in :digits (after a bracketed IPv6 address, if any).
    static const QRegularExpression withPort(
        QStringLiteral("^(\\[[^\\]]+\\]|[^:\\[\\]]+):(\\d{1,5})$"));
    if (withPort.match(s).hasMatch())
        return QStringLiteral("smtp://") + s;
    if (s.count(QLatin1Char(':')) > 1 && !s.startsWith(QLatin1Char('[')))
        return QStringLiteral("smtp://[") + s + QStringLiteral("]:25");  // a bare IPv6 address
    return QStringLiteral("smtp://") + s + QStringLiteral(":25");
}

// Dropping every character below 0x20 removes CR and LF, so a setting cannot end its header line
// and start another. Pure ASCII goes out as it is; otherwise the whole text becomes a single
// base64 encoded word.
QByteArray HeaderText(const QString& text)
{
    QString clean;
    for (QChar c : text)
        if (c.unicode() >= 0x20 && c.unicode() != 0x7F)
            clean += c;
    clean = clean.trimmed();
    bool ascii = true;
    for (QChar c : clean)
        ascii &= c.unicode() < 0x80;
    if (ascii)
        return clean.toLatin1();
    return "=?UTF-8?B?" + clean.toUtf8().toBase64() + "?=";
}

// Checks libcurl's code first, then the SMTP reply, then the command named in curl's text. Because
// the log-in replies are checked before RCPT, a 530 to RCPT counts as kLoginRefused. A 550 whose
// message names RCPT gives kRecipientRefused, and a 550 without it gives kFailed.
int FailureCode(int curlCode, long response, bool connected, const QByteArray& curlMessage)
{
    switch (curlCode) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
        return MotionMailer::kUnreachable;
    case CURLE_PEER_FAILED_VERIFICATION:
        return MotionMailer::kCertificateUntrusted;
    case CURLE_LOGIN_DENIED:
        return MotionMailer::kLoginRefused;
    case CURLE_USE_SSL_FAILED:
        // Encryption is required only for a log-in: the server offers no
        // STARTTLS (or refused it), and the log-in was not sent.
        return MotionMailer::kLoginNeedsTls;
    case CURLE_OPERATION_TIMEDOUT:
        // No connection within the time is a server that cannot be reached;
        // a connection without the answers is one that does not answer.
        return connected ? MotionMailer::kNoAnswer : MotionMailer::kUnreachable;
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
        return MotionMailer::kNoAnswer;
    default:
        break;
    }
    // 530: log in first; 534, 535, 538: the log-in (or its mechanism) is refused.
    if (response == 530 || response == 534 || response == 535 || response == 538)
        return MotionMailer::kLoginRefused;
    // The server's "no" to RCPT TO (curl names the command it refused).
    if (curlMessage.contains("RCPT") && response >= 500 && response < 600)
        return MotionMailer::kRecipientRefused;
    return MotionMailer::kFailed;
}

}  // namespace mail

namespace {

// The once flag makes curl_global_init run a single time, however many mailers are built and on
// whichever threads.
void GlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The settings are copied when the job is queued, so a SetSettings call afterwards does not change
// a mail already waiting. When writeFirst is false, jpeg is used only if the file yields nothing.
struct Job {
    MailSettings settings;
    QString pictureFile;
    QByteArray jpeg;  // the picture to write first (motion), or the fallback (send now)
    bool writeFirst = false;
};

// The C locale keeps the day and month names in English whatever the system language. An offset of
// -19800 s gives 5 hours and 1800/60 = 30 minutes, so "-0530"; an offset of +7200 gives "+0200".
QByteArray RfcDate(const QDateTime& t)
{
    return QLocale::c().toString(t, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss ")).toLatin1()
           + (t.offsetFromUtc() >= 0 ? "+" : "-")
           + QByteArray::number(std::abs(t.offsetFromUtc()) / 3600).rightJustified(2, '0')
           + QByteArray::number(std::abs(t.offsetFromUtc()) % 3600 / 60).rightJustified(2, '0');
}

}  // namespace

// What the mailer and its jobs share; the jobs own it with the mailer, since
// a mail stuck past the stop's bound ends after the mailer.
struct MotionMailer::Impl {
    // Called on the owner's thread with the result code.
    std::function<void(int)> onResult;
    mutable std::mutex mutex;  // guards the fields below
    bool busy = false;         // a mail waits or is on its way
    MailSettings settings;
    int intervalS = 5;
    // Stays false until the first mail, so the first motion skips the interval check.
    bool mailedBefore = false;
    qint64 lastStartMs = 0;
    // Counts mails queued, not mails sent.
    int started = 0;
    // Each finished mail overwrites this. A failed picture write leaves its text here even when
    // the mail itself was sent.
    QString lastError;

    static int Send(const Job& job, QString& error, const CancelToken& cancel);
    // Runs with impl->mutex held.
    static void Queue(const std::shared_ptr<Impl>& impl, WorkerQueue& queue, Job job, qint64 nowMs);
    // Any nonzero return makes libcurl abort the transfer, so a cancel ends curl_easy_perform on
    // its next progress call.
    static int Progress(void* cancel, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        return static_cast<const CancelToken*>(cancel)->IsCancelled() ? 1 : 0;
    }
};

// d_ is built before queue_, and onResult is set before the queue starts, so no job can run
// without Impl.
MotionMailer::MotionMailer(std::function<void(int)> onResult)
    : d_(std::make_shared<Impl>()), queue_(std::make_unique<WorkerQueue>(QStringLiteral("mailer")))
{
    GlobalInit();
    d_->onResult = std::move(onResult);
    queue_->Start();
}

// Each posted job holds its own shared_ptr to Impl, so a job still running after this keeps Impl
// alive.
MotionMailer::~MotionMailer() { queue_->Stop(0); }

void MotionMailer::SetSettings(const MailSettings& settings)
{
    std::lock_guard lock(d_->mutex);
    d_->settings = settings;
}

void MotionMailer::SetIntervalSeconds(int seconds)
{
    std::lock_guard lock(d_->mutex);
    // A negative value becomes 0, which means no wait between motion mails.
    d_->intervalS = std::max(0, seconds);
}

void MotionMailer::Impl::Queue(const std::shared_ptr<Impl>& impl, WorkerQueue& queue, Job job,
                               qint64 nowMs)
{
    impl->mailedBefore = true;
    impl->lastStartMs = nowMs;
    ++impl->started;
    impl->busy = true;
    // The job is moved into the closure, and the queue is captured as a raw pointer, which the
    // closure uses only inside ToOwner.
    queue.Post([impl, queue = &queue, job = std::move(job)](const WorkerQueue::Context& context) {
        QString error;
        int code = kFailed;
        try {
            code = Impl::Send(job, error, context.Cancel());
        } catch (const std::exception& e) {
            error = QString::fromLocal8Bit(e.what());
        }
        // A cancelled job updates neither lastError nor the callback.
        if (context.IsCancelled())
            return;  // the mailer is gone: nobody to tell
        {
            std::lock_guard lock(impl->mutex);
            impl->lastError = error;
        }
        context.ToOwner([&] {
            // The queue is the mailer's while the way to the owner is open.
            {
                std::lock_guard lock(impl->mutex);
                // busy stays true while other jobs are waiting, for example a SendNow queued
                // behind this one, so OnMotion keeps refusing until the queue drains.
                impl->busy = queue->Waiting() > 0;
            }
            if (impl->onResult)
                impl->onResult(code);
        });
    });
}

// With intervalS 5 and a last start at 10000, motion at 14999 is refused (4999 < 5000), while
// motion at 15000 is queued. If nowMs lies before lastStartMs, the interval check is skipped and
// the mail may start.
bool MotionMailer::OnMotion(const QByteArray& jpeg, const QString& pictureFile, qint64 nowMs)
{
    std::lock_guard lock(d_->mutex);
    if (d_->busy || jpeg.isEmpty())
        return false;
    if (d_->mailedBefore && nowMs >= d_->lastStartMs
        && nowMs - d_->lastStartMs < qint64(d_->intervalS) * 1000)
        return false;
    Impl::Queue(d_, *queue_, Job{d_->settings, pictureFile, jpeg, true}, nowMs);
    return true;
}

// Ignores busy and the interval, but drops the request once two or more jobs are waiting. It still
// sets lastStartMs, which delays the next motion mail.
void MotionMailer::SendNow(const QString& pictureFile, const QByteArray& fallbackJpeg, qint64 nowMs)
{
    std::lock_guard lock(d_->mutex);
    if (queue_->Waiting() >= 2)
        return;  // enough mails waiting already
    Impl::Queue(d_, *queue_, Job{d_->settings, pictureFile, fallbackJpeg, false}, nowMs);
}

bool MotionMailer::Busy() const
{
    std::lock_guard lock(d_->mutex);
    return d_->busy;
}

QString MotionMailer::LastError() const
{
    std::lock_guard lock(d_->mutex);
    return d_->lastError;
}

int MotionMailer::MailsStarted() const
{
    std::lock_guard lock(d_->mutex);
    return d_->started;
}

// Sends in three stages: it first secures the picture bytes, then refuses with kFailed before any
// network work when the picture, server or recipient is missing, and only then builds and performs
// the libcurl transfer.
int MotionMailer::Impl::Send(const Job& job, QString& error, const CancelToken& cancel)
{
    // The picture: written for the program (which may show or delete it), then attached.
    QByteArray picture;
    if (job.writeFirst) {
        picture = job.jpeg;
    } else {
        // Reads at most 64 MiB. A missing, unreadable or empty file falls back to job.jpeg, which
        // is then saved into that file.
        QFile f(job.pictureFile);
        if (!job.pictureFile.isEmpty() && f.open(QIODevice::ReadOnly))
            picture = f.read(64LL * 1024 * 1024);
        if (picture.isEmpty()) {
            picture = job.jpeg;
            if (!picture.isEmpty() && !job.pictureFile.isEmpty()) {
                QSaveFile out(job.pictureFile);
                if (!out.open(QIODevice::WriteOnly) || out.write(picture) != picture.size()
                    || !out.commit())
                    error = QStringLiteral("cannot write the picture %1").arg(job.pictureFile);
            }
        }
    }
    if (job.writeFirst && !job.pictureFile.isEmpty()) {
        // QSaveFile writes to a temporary file and replaces the target only on commit, so a reader
        // never sees half a picture.
        QSaveFile out(job.pictureFile);
        if (!out.open(QIODevice::WriteOnly) || out.write(picture) != picture.size()
            || !out.commit()) {
            error = QStringLiteral("cannot write the picture %1").arg(job.pictureFile);
            // The mail still goes out: the picture is in memory.
        }
    }
    if (picture.isEmpty()) {
        error = QStringLiteral("no picture to send");
        return kFailed;
    }

    const MailSettings& s = job.settings;
    const QString url = mail::ServerUrl(s.server);
    const QStringList to = mail::Addresses(s.to);
    const QStringList from = mail::Addresses(s.from);
    // These checks come after the picture step, so the picture is saved even when the settings are
    // incomplete.
    if (url.isEmpty()) {
        error = QStringLiteral("no usable mail server is set");
        return kFailed;
    }
    if (to.isEmpty()) {
        error = QStringLiteral("no recipient is set");
        return kFailed;
    }

    CURL* curl = curl_easy_init();
    if (!curl) {
        error = QStringLiteral("the mail library cannot start");
        return kFailed;
    }
    curl_slist* recipients = nullptr;
    curl_slist* headers = nullptr;
    curl_mime* mime = nullptr;
    char curlError[CURL_ERROR_SIZE] = {};

    const QByteArray urlBytes = url.toUtf8();
    // An empty or unusable From setting gives "<>", the empty reverse-path.
    const QByteArray fromEnvelope =
        "<" + (from.isEmpty() ? QByteArray() : from.first().toUtf8()) + ">";
    for (const QString& r : to)
        recipients = curl_slist_append(recipients, ("<" + r.toUtf8() + ">").constData());
    const QDateTime now = QDateTime::currentDateTime();
    // A random 64-bit hex number plus the time in milliseconds keeps the IDs of two mails in the
    // same millisecond apart.
    const QByteArray messageId =
        "<" + QByteArray::number(QRandomGenerator::global()->generate64(), 16) + "."
        + QByteArray::number(now.toMSecsSinceEpoch()) + "@camclient>";
    headers = curl_slist_append(headers, ("Date: " + RfcDate(now)).constData());
    // The headers carry the setting text as entered, names included, while the envelope uses only
    // the parsed addresses.
    headers = curl_slist_append(headers, ("From: " + mail::HeaderText(s.from)).constData());
    headers = curl_slist_append(headers, ("To: " + mail::HeaderText(s.to)).constData());
    headers = curl_slist_append(headers, ("Subject: " + mail::HeaderText(s.subject)).constData());
    headers = curl_slist_append(headers, ("Message-ID: " + messageId).constData());

    mime = curl_mime_init(curl);
    curl_mimepart* text = curl_mime_addpart(mime);
    const QByteArray body = "Motion was detected at "
                            + now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1()
                            + ".\r\nThe camera's picture is attached.\r\n";
    curl_mime_data(text, body.constData(), static_cast<size_t>(body.size()));
    curl_mime_type(text, "text/plain; charset=utf-8");
    curl_mimepart* image = curl_mime_addpart(mime);
    curl_mime_data(image, picture.constData(), static_cast<size_t>(picture.size()));
    curl_mime_type(image, "image/jpeg");
    QString name = QFileInfo(job.pictureFile).fileName();
    if (name.isEmpty())
        name = QStringLiteral("motion.jpg");
    // The file name passes through HeaderText, so a non-ASCII name goes out as an encoded word.
    curl_mime_filename(image, mail::HeaderText(name).constData());
    curl_mime_encoder(image, "base64");

    const QByteArray user = s.userName.toUtf8();
    const QByteArray password = s.password.toUtf8();
    const QByteArray caFile = QFile::encodeName(s.caFile);
    curl_easy_setopt(curl, CURLOPT_URL, urlBytes.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, fromEnvelope.constData());
    // The recipient and header lists and the MIME structure are freed only after curl_easy_perform
    // and the info reads below.
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_MIMEPOST, mime);
    // A password never goes out in clear: with a log-in the connection must
    // be encrypted, without one it is when the server offers it.
    curl_easy_setopt(curl, CURLOPT_USE_SSL,
                     static_cast<long>(user.isEmpty() ? CURLUSESSL_TRY : CURLUSESSL_ALL));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.constData());
    if (!user.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
    }
    // Stops libcurl from using signals for its timeouts, since the transfer runs on a worker
    // thread.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(s.connectTimeoutMs));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(s.timeoutMs));
    // "*" makes libcurl ignore any proxy settings from the environment.
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    // The progress callback runs only with NOPROGRESS off; without it a cancel could not stop a
    // transfer.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Impl::Progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<CancelToken*>(&cancel));
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, curlError);

    const CURLcode rc = curl_easy_perform(curl);
    curl_off_t connectUs = 0;
    // A connect time above zero shows that a connection was made, which separates kNoAnswer from
    // kUnreachable on a timeout.
    curl_easy_getinfo(curl, CURLINFO_CONNECT_TIME_T, &connectUs);
    long response = 0;
    // This stays 0 when the server never replied.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response);

    curl_mime_free(mime);
    curl_slist_free_all(headers);
    curl_slist_free_all(recipients);
    curl_easy_cleanup(curl);

    if (rc == CURLE_OK)
        return kSent;
    // curl's error buffer holds the more detailed text when it is set. The error then reads, for
    // example, "Login denied (535)".
    const QByteArray said =
        curlError[0] ? QByteArray(curlError) : QByteArray(curl_easy_strerror(rc));
    error = QStringLiteral("%1 (%2)").arg(QString::fromUtf8(said)).arg(response);
    return mail::FailureCode(rc, response, connectUs > 0, said);
}
