// One running program per user. The first start holds a lock file and listens
// on a local socket beside it; a later start hands its command line (a meeting
// file's path, or "show") to the first one over that socket and ends.
//
// The lock is a kernel file lock (flock) on "<key>.lock": the kernel drops it
// when its holder ends, however it ends, so a crashed instance never blocks the
// next start and a reused process id never fakes a live one. The lock file
// itself stays in place (removing it would let two starts lock two different
// files). The socket "<key>.socket" is removed and made anew by whoever holds
// the lock, so one left by a crash does not matter either.
//
// Protocol, one message per connection: the later start sends a 32-bit
// big-endian length and that many bytes of UTF-8; the first answers with one
// acknowledgement byte and hands the text to its owner. Anything else
// (oversize, empty, not UTF-8, NUL characters, never completed) is dropped
// without an answer. The text is data for the owner to check, nothing more.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

namespace quillon {

// The hand-off text of a start: the arguments joined with single blanks and
// trimmed, taken as one path (a path with blanks needs no quotes). It is used
// only when it names an existing file, and then made absolute, since the
// running instance works in a folder of its own; otherwise the text is "show".
QString HandOffMessage(const QStringList& arguments);

class SingleInstance : public QObject {
    Q_OBJECT
public:
    static inline const QString kShowMessage = QStringLiteral("show");
    // Larger hand-offs are refused; a path is never this long.
    static constexpr qsizetype kMaxMessageBytes = 64 * 1024;

    // What a start turned out to be.
    enum class Role {
        First,         // holds the lock and listens: messageReceived brings hand-offs
        HandedOff,     // a running instance took the message: end with code 0
        NotAnswering,  // a live instance holds the lock but is stopped or never listened
        Unavailable,   // the folder or the lock file can't be used (see errorString)
    };
    // How one attempt to hand a message over ended.
    enum class HandOff {
        Delivered,     // acknowledged, or left with a running instance busy elsewhere
        NotAnswering,  // the lock is held but the holder is stopped or never accepted
        NoInstance,    // nobody holds the lock any more: start() can take it
    };

    // key names the lock file and the socket; folder holds them. The defaults
    // are per user.
    explicit SingleInstance(QString key = defaultKey(), QString folder = defaultFolder(),
                            QObject* parent = nullptr);
    ~SingleInstance() override;

    // "quillon-<uid>".
    static QString defaultKey();
    // $XDG_RUNTIME_DIR; when that is unset, /tmp/quillon-<uid>, made private on start.
    static QString defaultFolder();

    // The whole decision of a start: become the first instance or hand message
    // over, trying for at most timeoutMs while a live holder does not answer.
    // An instance that holds the lock but is stopped is never taken over (it
    // owns working files); it gives NotAnswering.
    Role claim(const QString& message, int timeoutMs);

    // Tries to become the first instance: takes the lock and listens. False
    // when another process holds the lock, or when the folder or the lock file
    // can't be used (errorString then says why). Holding the lock is what
    // counts: when listening fails it is still true, with errorString set.
    // Connect to messageReceived before the event loop runs again.
    bool start();
    bool isFirst() const { return m_lockFd >= 0; }

    // Hands message over to the instance that holds the lock (a message that
    // is empty, oversize or holds a NUL is sent as "show"). Waits at most
    // timeoutMs for an acknowledgement. An instance that is busy (in a long
    // save, say) but not stopped gets the message queued in the connection
    // and reads it when it is free: Delivered.
    HandOff handOff(const QString& message, int timeoutMs);

    QString lockPath() const;
    QString socketPath() const;
    // Why the last start(), handOff() or claim() did not succeed.
    QString errorString() const { return m_error; }

signals:
    // One hand-off, delivered through the event loop of the instance's thread.
    void messageReceived(const QString& message);

private:
    enum class LockState { Taken, Held, Unusable };
    LockState takeLock();
    bool prepareFolder();
    bool lockIsHeld() const;
    bool holderIsStopped() const;
    void acceptConnections();
    void readFrom(QLocalSocket* socket, QByteArray& frame);

    QString m_key;
    QString m_folder;
    QString m_error;
    int m_lockFd = -1;
    QLocalServer* m_server = nullptr;
};

}  // namespace quillon
