// The process's connection to the sound server (PulseAudio, or PipeWire's
// PulseAudio service) through libpulse's threaded main loop.
//
// libpulse runs a thread of its own. Every call into libpulse happens with
// the main loop's lock held, and libpulse's callbacks run on its thread with
// that lock held. The callbacks never touch program state: they raise event
// bits on a link, and the main thread, woken through an eventfd that a
// QSocketNotifier watches, hands the bits to the link's handler. A link that
// was removed (its device closed) receives nothing more, even if its events
// were already on their way.
#pragma once

#include <QPointer>
#include <QSocketNotifier>
#include <QString>
#include <QtGlobal>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

struct pa_context;
struct pa_operation;
struct pa_stream;
struct pa_proplist;
struct pa_threaded_mainloop;

namespace quillon {

// Names the program gives itself towards the sound server; the mixer finds
// the program's own playback streams by the id.
inline constexpr char kPulseApplicationName[] = "Quillon";
inline constexpr char kPulseApplicationId[] = "org.orvalen.Quillon";

class PulseConnection : public std::enable_shared_from_this<PulseConnection> {
public:
    ~PulseConnection();
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    // The connection, made first when there is none or the server dropped
    // the last one. Null when no server answers. Main thread only.
    static std::shared_ptr<PulseConnection> acquire();

    pa_threaded_mainloop* mainloop() const { return m_mainloop; }
    pa_context* context() const { return m_context; }
    // Still connected (lock held).
    bool isReady() const;

    // Holds the main loop's lock for a scope.
    class Lock {
    public:
        explicit Lock(const PulseConnection& c);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        pa_threaded_mainloop* m_mainloop;
    };

    // With the lock held: waits until done() or timeoutMs have passed. The
    // libpulse callbacks that change what done() looks at call signal().
    bool waitUntil(const std::function<bool()>& done, int timeoutMs = kTimeoutMs) const;
    // With the lock held: waits for an operation, cancels it when it takes
    // longer than timeoutMs, and unrefs it. False when it did not complete.
    bool wait(pa_operation* operation, int timeoutMs = kTimeoutMs) const;
    // From a libpulse callback: wakes the waiters.
    void signal() const;

    // Userdata of the success callbacks below: whom to wake, and the answer.
    struct Answer {
        const PulseConnection* connection;
        int success = 0;
    };
    static void onStreamSuccess(pa_stream* stream, int success, void* answer);
    static void onContextSuccess(pa_context* context, int success, void* answer);

    // Links: a handler on the main thread that receives event bits raised
    // on the libpulse thread.
    using Handler = std::function<void(int bits)>;
    quint64 addLink(Handler handler);
    void removeLink(quint64 link);
    // Any thread: raises bits on link; a bit already pending is not raised again.
    void post(quint64 link, int bits);

    // The level (0..65535) new playback streams of the program start at;
    // -1 leaves it to the server. Main thread; kept by the mixer.
    int waveVolume() const { return m_waveVolume; }
    void setWaveVolume(int level) { m_waveVolume = level; }

    // Raises kChanged on link whenever a sink, source, sink input or the
    // server's defaults change (main thread, until the link is removed).
    bool subscribe(quint64 link);

    // Event bits of the devices and the mixer.
    static constexpr int kData = 1;            // audio can be read or written
    static constexpr int kFailed = 2;          // the stream failed
    static constexpr int kChanged = 4;         // a volume or a device changed
    static constexpr int kConnectionLost = 8;  // the server went away; every link hears it

    // The sound server's answers are slow only when something is wrong.
    static constexpr int kTimeoutMs = 5000;

private:
    PulseConnection() = default;
    bool connect();
    void dispatch();
    // The holder of the process's connection lets go of it before the
    // application object goes away.
    static void releaseAtExit();
    static void onContextState(pa_context* context, void* self);
    static void onSubscription(pa_context* context, int type, quint32 index, void* self);

    pa_threaded_mainloop* m_mainloop = nullptr;
    pa_context* m_context = nullptr;
    int m_eventFd = -1;
    QPointer<QSocketNotifier> m_notifier;  // main thread; a child of the application object

    std::unordered_map<quint64, Handler> m_links;  // main thread only
    quint64 m_nextLink = 1;
    int m_waveVolume = -1;

    std::mutex m_postMutex;  // guards the two below, written by the libpulse thread
    std::unordered_map<quint64, int> m_pending;
    std::vector<quint64> m_pendingOrder;
    std::vector<quint64> m_subscribers;
    bool m_subscribed = false;  // main thread
};

}  // namespace quillon
