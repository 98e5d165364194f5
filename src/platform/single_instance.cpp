#include "platform/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>
#include <QtEndian>
#include <cerrno>
#include <cstring>
#include <memory>

namespace quillon {

namespace {

constexpr char kAcknowledgement = 0x06;
// A client that has not sent a whole message by then is dropped, so that a
// stuck one can't hold a connection for ever.
constexpr int kConnectionTimeoutMs = 5000;
// Connections served at once; only the user's own processes can connect.
constexpr int kMaxConnections = 8;
// Pause between two attempts while the holder is starting or stopped.
constexpr unsigned long kRetryMs = 50;

QByteArray encodeFrame(const QByteArray& payload) {
    QByteArray bytes(4, '\0');
    qToBigEndian<quint32>(quint32(payload.size()), bytes.data());
    return bytes + payload;
}

QString systemError(const QString& what, const QString& path) {
    return QStringLiteral("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(errno)));
}

}  // namespace

QString HandOffMessage(const QStringList& arguments) {
    const QString joined = arguments.join(QLatin1Char(' ')).trimmed();
    if (!joined.isEmpty()) {
        const QFileInfo info(joined);
        if (info.isFile()) return QDir::cleanPath(info.absoluteFilePath());
    }
    return SingleInstance::kShowMessage;
}

SingleInstance::SingleInstance(QString key, QString folder, QObject* parent)
    : QObject(parent), m_key(std::move(key)), m_folder(std::move(folder)) {}

SingleInstance::~SingleInstance() {
    // The socket goes first, while the lock still says it is ours to remove.
    if (m_server) m_server->close();
    if (m_lockFd >= 0) ::close(m_lockFd);
}

QString SingleInstance::defaultKey() {
    return QStringLiteral("quillon-%1").arg(::geteuid());
}

QString SingleInstance::defaultFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) return runtime;
    return QStringLiteral("/tmp/quillon-%1").arg(::geteuid());
}

QString SingleInstance::lockPath() const {
    return m_folder + QLatin1Char('/') + m_key + QStringLiteral(".lock");
}

QString SingleInstance::socketPath() const {
    return m_folder + QLatin1Char('/') + m_key + QStringLiteral(".socket");
}

bool SingleInstance::prepareFolder() {
    if (m_key.isEmpty() || m_key.contains(QLatin1Char('/')) || m_key.startsWith(QLatin1Char('.'))) {
        m_error = QStringLiteral("Unusable instance key \"%1\".").arg(m_key);
        return false;
    }
    const QByteArray path = QFile::encodeName(m_folder);
    if (path.isEmpty()) {
        m_error = QStringLiteral("No folder for the instance lock.");
        return false;
    }
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0) {
        if (errno != ENOENT || (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) ||
            ::lstat(path.constData(), &st) != 0) {
            m_error = systemError(QStringLiteral("Cannot make the folder"), m_folder);
            return false;
        }
    }
    // In a folder others can write to, they could plant or replace our files.
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        m_error = QStringLiteral("%1 is not a private folder of this user.").arg(m_folder);
        return false;
    }
    return true;
}

SingleInstance::LockState SingleInstance::takeLock() {
    const QByteArray path = QFile::encodeName(lockPath());
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        m_error = systemError(QStringLiteral("Cannot open"), lockPath());
        return LockState::Unusable;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool held = errno == EWOULDBLOCK;
        if (!held) m_error = systemError(QStringLiteral("Cannot lock"), lockPath());
        ::close(fd);
        return held ? LockState::Held : LockState::Unusable;
    }
    // The process id is only for the diagnosis of a later start.
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
    if (::ftruncate(fd, 0) == 0) {
        [[maybe_unused]] const ssize_t written = ::pwrite(fd, pid.constData(), size_t(pid.size()), 0);
    }
    m_lockFd = fd;
    return LockState::Taken;
}

bool SingleInstance::lockIsHeld() const {
    const int fd = ::open(QFile::encodeName(lockPath()).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

bool SingleInstance::holderIsStopped() const {
    QFile lock(lockPath());
    if (!lock.open(QIODevice::ReadOnly)) return false;
    bool ok = false;
    const qint64 pid = lock.readLine(32).trimmed().toLongLong(&ok);
    if (!ok || pid <= 0) return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return false;
    // "pid (name) state ...": the name may hold blanks and parentheses.
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0 || close + 2 >= line.size()) return false;
    const char state = line[close + 2];
    return state == 'T' || state == 't';
}

bool SingleInstance::start() {
    if (isFirst()) return true;
    m_error.clear();
    if (!prepareFolder()) return false;
    if (takeLock() != LockState::Taken) return false;

    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    // Whatever lies there was left by an instance that no longer holds the lock.
    QLocalServer::removeServer(socketPath());
    // Without a socket this is still the first instance; later starts then
    // find it not answering.
    if (!m_server->listen(socketPath())) m_error = m_server->errorString();
    return true;
}

void SingleInstance::acceptConnections() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        if (m_server->findChildren<QLocalSocket*>().size() > kMaxConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // What the socket buffers is taken into the frame at each readyRead
        // (a socket that keeps unread data would not report more); neither
        // holds more than one frame's worth.
        socket->setReadBufferSize(kMaxMessageBytes);
        auto frame = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, frame] { readFrom(socket, *frame); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(kConnectionTimeoutMs, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        readFrom(socket, *frame);
    }
}

void SingleInstance::readFrom(QLocalSocket* socket, QByteArray& frame) {
    if (socket->property("done").toBool()) return;
    frame += socket->read(4 + kMaxMessageBytes - frame.size());
    if (frame.size() < 4) return;
    const quint32 length = qFromBigEndian<quint32>(frame.constData());
    const auto drop = [socket] {
        socket->setProperty("done", true);
        socket->abort();
        socket->deleteLater();
    };
    if (length == 0 || length > quint32(kMaxMessageBytes)) return drop();
    if (frame.size() < 4 + qsizetype(length)) return;

    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(QByteArrayView(frame).sliced(4, length));
    if (decoder.hasError() || text.contains(QChar::Null)) return drop();

    socket->setProperty("done", true);
    // The answer leaves now, so the later start can end before the owner
    // acts (it may be busy for a while). A client that gave up meanwhile gets
    // none, but its message counts.
    if (socket->state() == QLocalSocket::ConnectedState) {
        socket->write(&kAcknowledgement, 1);
        socket->flush();
        socket->disconnectFromServer();
    }
    // Delivered from the event loop, not from inside this socket's signal,
    // as the owner may open a dialog.
    QMetaObject::invokeMethod(
        this, [this, text] { emit messageReceived(text); }, Qt::QueuedConnection);
}

SingleInstance::HandOff SingleInstance::handOff(const QString& message, int timeoutMs) {
    m_error.clear();
    QByteArray payload = message.toUtf8();
    if (payload.isEmpty() || payload.size() > kMaxMessageBytes || message.contains(QChar::Null))
        payload = kShowMessage.toUtf8();
    const QByteArray bytes = encodeFrame(payload);
    const QDeadlineTimer deadline(qMax(timeoutMs, 0));
    const auto remaining = [&deadline] { return int(qMax<qint64>(deadline.remainingTime(), 0)); };

    for (;;) {
        if (!lockIsHeld()) return HandOff::NoInstance;
        QLocalSocket socket;
        socket.connectToServer(socketPath());
        if (socket.waitForConnected(remaining())) {
            // A stopped instance would act on the message whenever it is
            // continued, long after this start reported failure: send nothing.
            while (holderIsStopped() && !deadline.hasExpired()) QThread::msleep(kRetryMs);
            if (holderIsStopped()) break;
            socket.write(bytes);
            while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(remaining())) {
            }
            while (socket.bytesAvailable() < 1 && socket.state() == QLocalSocket::ConnectedState &&
                   socket.waitForReadyRead(remaining())) {
            }
            if (socket.bytesAvailable() >= 1) {
                char answer = 0;
                if (socket.getChar(&answer) && answer == kAcknowledgement) return HandOff::Delivered;
            } else if (socket.state() == QLocalSocket::ConnectedState && deadline.hasExpired()) {
                // Accepted by the kernel and not yet read: the instance is busy
                // and reads the message when it gets back to its event loop.
                if (!holderIsStopped()) return HandOff::Delivered;
                break;
            }
            // Closed without an answer: the holder is ending or just ended.
        }
        if (deadline.hasExpired()) break;
        QThread::msleep(kRetryMs);
    }
    if (!lockIsHeld()) return HandOff::NoInstance;
    QFile lock(lockPath());
    const QByteArray pid = lock.open(QIODevice::ReadOnly) ? lock.readLine(32).trimmed() : QByteArray();
    m_error = QStringLiteral("Quillon is already running (process %1) but does not answer.")
                  .arg(pid.isEmpty() ? QStringLiteral("?") : QString::fromLatin1(pid));
    return HandOff::NotAnswering;
}

SingleInstance::Role SingleInstance::claim(const QString& message, int timeoutMs) {
    const QDeadlineTimer deadline(qMax(timeoutMs, 0));
    for (;;) {
        if (start()) return Role::First;
        if (!m_error.isEmpty()) return Role::Unavailable;
        switch (handOff(message, int(qMax<qint64>(deadline.remainingTime(), 0)))) {
            case HandOff::Delivered:
                return Role::HandedOff;
            case HandOff::NotAnswering:
                return Role::NotAnswering;
            case HandOff::NoInstance:
                break;  // the holder ended meanwhile: take its place
        }
        // A lock that is neither free to take nor held by anyone who can be
        // reached ends the start once its time is up, instead of looping.
        if (deadline.hasExpired()) {
            m_error = QStringLiteral("The instance lock %1 can't be taken.").arg(lockPath());
            return Role::NotAnswering;
        }
        QThread::msleep(kRetryMs);
    }
}

}  // namespace quillon
