/*
 * Finds cameras on the local IPv4 network over UDP. The discovery settings are read from the
 * environment on first use and cached under a mutex; SetDiscoverySettings or
 * ResetDiscoverySettings replace that cache. A CameraSearch sends one search request to the
 * configured targets, or else to every running interface's broadcast address. It may repeat the
 * request once on a timer, reports each distinct answering camera through Found until its
 * listening window closes, and then emits Finished once. IdentifyCamera asks a single address and
 * blocks until that camera answers, the wait runs out or it is cancelled.
 */
#include "platform/image_server/camera_search.h"

#include "platform/image_server/udp_request.h"

#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QUdpSocket>
#include <QVariant>
#include <algorithm>
#include <mutex>

// ---------------------------------------------------------------- settings

namespace {

DiscoverySettings ProgramSettings()
{
    DiscoverySettings s;
    const QByteArray targets = qgetenv("CAM_DISCOVERY_TARGETS");
    for (const QByteArray& t : targets.split(',')) {
        const QHostAddress a(QString::fromLatin1(t.trimmed()));
        if (a.protocol() == QAbstractSocket::IPv4Protocol)
            s.targets.push_back(a);
    }
    bool ok = false;
    const int port = qEnvironmentVariableIntValue("CAM_DISCOVERY_PORT", &ok);
    if (ok && port > 0 && port <= 65535)
        s.port = static_cast<quint16>(port);
    return s;
}

// Guards every read and write of gSettings, so a caller on any thread sees a whole settings value.
std::mutex gSettingsMutex;
std::optional<DiscoverySettings> gSettings;

}  // namespace

// The settings are returned by value, so a later SetDiscoverySettings does not change a search
// that was already built from an earlier copy.
DiscoverySettings CurrentDiscoverySettings()
{
    const std::lock_guard<std::mutex> lock(gSettingsMutex);
    if (!gSettings)
        gSettings = ProgramSettings();
    return *gSettings;
}

void SetDiscoverySettings(const DiscoverySettings& settings)
{
    const std::lock_guard<std::mutex> lock(gSettingsMutex);
    gSettings = settings;
}

// The next CurrentDiscoverySettings reads the environment again and picks up variables that have
// changed since.
void ResetDiscoverySettings()
{
    const std::lock_guard<std::mutex> lock(gSettingsMutex);
    gSettings.reset();
}

// Lists, once each, the IPv4 broadcast address of every interface that is both up and running.
// Interfaces that share a broadcast address add it only once.
std::vector<QHostAddress> InterfaceBroadcastAddresses()
{
    std::vector<QHostAddress> out;
    for (const QNetworkInterface& ni : QNetworkInterface::allInterfaces()) {
        const auto flags = ni.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp)
            || !flags.testFlag(QNetworkInterface::IsRunning))
            continue;
        for (const QNetworkAddressEntry& entry : ni.addressEntries()) {
            if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            QHostAddress broadcast = entry.broadcast();
            if (broadcast.isNull()) {
                if (!flags.testFlag(QNetworkInterface::IsLoopBack))
                    continue;  // point-to-point links have no one to broadcast to
                const quint32 ip = entry.ip().toIPv4Address();
                const quint32 mask = entry.netmask().toIPv4Address();
                broadcast = QHostAddress(ip | ~mask);
            }
            if (std::find(out.begin(), out.end(), broadcast) == out.end())
                out.push_back(broadcast);
        }
    }
    return out;
}

// ---------------------------------------------------------------- search

CameraSearch::CameraSearch(DiscoverySettings settings, QString filter, QObject* parent)
    : QObject(parent), m_settings(std::move(settings)), m_filter(filter.trimmed())
{
    // Both timers fire at most once. m_resend drives the single repeat of the request and m_end
    // ends the listening.
    m_resend.setSingleShot(true);
    m_end.setSingleShot(true);
    // A coarse timer may end the listening up to 5 % early.
    m_end.setTimerType(Qt::PreciseTimer);
    connect(&m_resend, &QTimer::timeout, this, &CameraSearch::Send);
    connect(&m_end, &QTimer::timeout, this, &CameraSearch::Finish);
}

CameraSearch::~CameraSearch() = default;

// Call once, after connecting Found and Finished. A filter that is not an IPv4 address leaves no
// target, so the search finishes on the next event-loop pass with nothing found.
void CameraSearch::Start()
{
    // Each search gets a fresh id, and answers carrying another id are refused in
    // ParseDiscoveryReply.
    m_id = NewRequestId();
    if (!m_filter.isEmpty()) {
        const QHostAddress only(m_filter);
        if (only.protocol() == QAbstractSocket::IPv4Protocol)
            m_targets.push_back(only);
    } else {
        m_targets = m_settings.targets.empty() ? InterfaceBroadcastAddresses() : m_settings.targets;
    }
    m_socket = new QUdpSocket(this);
    if (m_targets.empty() || !m_socket->bind(QHostAddress(QHostAddress::AnyIPv4), 0)) {
        // Nothing to ask, or no socket: the search ends at once, empty.
        QTimer::singleShot(0, this, &CameraSearch::Finish);
        return;
    }
    // Gives the socket room for many answers arriving together before Read drains them.
    m_socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, QVariant(1 << 20));
    connect(m_socket, &QUdpSocket::readyRead, this, &CameraSearch::Read);
    Send();
    // The repeat is scheduled only inside the listening window. For example, resendMs 500 with
    // listenMs 3000 sends the request twice, while resendMs 3000 sends it only once.
    if (m_settings.resendMs > 0 && m_settings.resendMs < m_settings.listenMs)
        m_resend.start(m_settings.resendMs);
    // A negative listen time is treated as 0, which ends the search on the next event-loop pass.
    m_end.start(std::max(0, m_settings.listenMs));
}

// Does nothing after Finish, so a repeat timer that fires late sends nothing.
void CameraSearch::Send()
{
    if (!m_socket || m_finished)
        return;
    const QByteArray request = MakeSearchRequest(m_id, m_filter);
    for (const QHostAddress& target : m_targets)
        m_socket->writeDatagram(request, target, m_settings.port);  // a refused target is skipped
}

void CameraSearch::Read()
{
    while (m_socket && m_socket->hasPendingDatagrams()) {
        // Reads one byte more than the largest allowed datagram. An oversized datagram then keeps
        // a length above the limit and is refused, instead of being cut to a prefix that might
        // parse.
        const QNetworkDatagram d = m_socket->receiveDatagram(kMaxDiscoveryDatagram + 1);
        // Datagrams that are still queued after Finish are read and dropped.
        if (m_finished)
            continue;
        const auto cam = ParseDiscoveryReply(d.data(), m_id, d.senderAddress());
        if (!cam)
            continue;
        if (!m_filter.isEmpty() && cam->ip != m_filter)
            continue;  // only the camera asked for
        // Keys a camera by its address and MAC together. The answer to the repeated request is
        // then reported only once, and no more than kMaxCameras cameras are reported in all.
        const QString key = cam->ip + QLatin1Char(' ') + cam->mac;
        if (m_seen.contains(key) || m_seen.size() >= kMaxCameras)
            continue;
        m_seen.insert(key);
        emit Found(*cam);
    }
}

// Ending is idempotent, so the end timer and the empty-start path cannot emit Finished twice.
void CameraSearch::Finish()
{
    if (m_finished)
        return;
    m_finished = true;
    m_resend.stop();
    m_end.stop();
    if (m_socket)
        m_socket->close();
    emit Finished();
}

// ---------------------------------------------------------------- identify

std::optional<DiscoveredCamera>
IdentifyCamera(const QString& address, const DiscoverySettings& settings, const CancelToken* cancel)
{
    // Anything that is not an IPv4 address gives nullopt. Otherwise one filtered request goes
    // straight to that address, and only the first answer whose address equals it is kept, for up
    // to identifyMs.
    const QHostAddress target(address.trimmed());
    if (target.protocol() != QAbstractSocket::IPv4Protocol)
        return std::nullopt;
    const quint32 id = NewRequestId();
    UdpRequest request;
    request.datagram = MakeSearchRequest(id, target.toString());
    request.targets = {target};
    request.port = settings.port;
    request.waitMs = settings.identifyMs;
    request.maxReply = kMaxDiscoveryDatagram;
    std::optional<DiscoveredCamera> found;
    ExchangeUdpRequest(
        request,
        [&](QByteArrayView datagram, const QHostAddress& sender) {
            auto cam = ParseDiscoveryReply(datagram, id, sender);
            // An answer from any other camera is refused, and found stays empty.
            if (!cam || cam->ip != target.toString())
                return false;
            found = std::move(cam);
            return true;
        },
        cancel);
    return found;
}
