/*
 * Keeps one shared connection to the sound server per process and moves libpulse events onto the
 * Qt main thread. acquire() reuses the held connection while its context is ready; otherwise
 * connect() starts the threaded main loop and blocks until the context is ready or fails.
 * Callbacks on the libpulse thread only call signal() to wake a waiter, or post() to record event
 * bits per link under m_postMutex. post() writes the eventfd, the QSocketNotifier then runs
 * dispatch() on the main thread, and dispatch() hands each link its gathered bits, with link 0
 * delivering kConnectionLost to every link. The waiting helpers expect the lock to be held.
 */
#include "sound/pulse_connection.h"

#include <pulse/context.h>
#include <pulse/mainloop-api.h>
#include <pulse/operation.h>
#include <pulse/proplist.h>
#include <pulse/subscribe.h>
#include <pulse/thread-mainloop.h>
#include <pulse/timeval.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QThread>

namespace quillon {

namespace {

// Never destroyed with the other statics: the application object's post
// routine lets go of it while Qt is still there.
std::shared_ptr<PulseConnection>& current() {
    // The heap-allocated holder is never deleted, so no static destructor touches the connection
    // at exit.
    static auto* holder = new std::shared_ptr<PulseConnection>;
    return *holder;
}

bool onMainThread() {
    // Also false before the application object exists.
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

}  // namespace

// ---------------------------------------------------------------------------

PulseConnection::Lock::Lock(const PulseConnection& c) : m_mainloop(c.m_mainloop) {
    pa_threaded_mainloop_lock(m_mainloop);
}

PulseConnection::Lock::~Lock() {
    pa_threaded_mainloop_unlock(m_mainloop);
}

// ---------------------------------------------------------------------------

std::shared_ptr<PulseConnection> PulseConnection::acquire() {
    Q_ASSERT_X(onMainThread(), "PulseConnection", "the sound server is reached from the main thread only");
    std::shared_ptr<PulseConnection>& c = current();
    if (c) {
        // isReady() reads the context state, which needs the main loop's lock.
        Lock lock(*c);
        if (c->isReady()) return c;
    }
    // The server dropped the last connection; whoever still holds it sees
    // their streams failed and lets go of it.
    c.reset();
    // The constructor is private, so std::make_shared cannot reach it and the pointer is wrapped
    // directly.
    std::shared_ptr<PulseConnection> fresh(new PulseConnection);
    // On failure fresh is destroyed at once; the destructor checks each member, so a partly built
    // connection is torn down.
    if (!fresh->connect()) return nullptr;
    // The post routine is registered once per process, on the first successful connect.
    static const bool routine = [] {
        qAddPostRoutine(&PulseConnection::releaseAtExit);
        return true;
    }();
    Q_UNUSED(routine);
    // Stored only after success, so a failed attempt leaves no connection held.
    c = fresh;
    return fresh;
}

void PulseConnection::releaseAtExit() {
    current().reset();
}

bool PulseConnection::connect() {
    // Non-blocking, so the read in dispatch() cannot block even if the counter is already 0.
    m_eventFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_eventFd < 0) return false;
    // Parented to the application object, so it lives on the main thread; the QPointer member
    // turns null if Qt deletes it first.
    m_notifier = new QSocketNotifier(m_eventFd, QSocketNotifier::Read, QCoreApplication::instance());
    // The notifier is also the context object, so the slot disappears with it.
    QObject::connect(m_notifier, &QSocketNotifier::activated, m_notifier, [this] { dispatch(); });

    m_mainloop = pa_threaded_mainloop_new();
    if (!m_mainloop) return false;
    pa_threaded_mainloop_set_name(m_mainloop, "quillon-sound");
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, kPulseApplicationName);
    pa_proplist_sets(props, PA_PROP_APPLICATION_ID, kPulseApplicationId);
    pa_proplist_sets(props, PA_PROP_APPLICATION_ICON_NAME, kPulseApplicationId);
    m_context =
        pa_context_new_with_proplist(pa_threaded_mainloop_get_api(m_mainloop), kPulseApplicationName, props);
    pa_proplist_free(props);
    if (!m_context) return false;
    // Set before the loop starts, so every state change from the first one wakes the waiter below.
    pa_context_set_state_callback(m_context, &PulseConnection::onContextState, this);
    if (pa_threaded_mainloop_start(m_mainloop) < 0) return false;

    // Taken after the loop thread is running; waitUntil() relies on this lock being held.
    Lock lock(*this);
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0) return false;
    pa_context_state_t state = PA_CONTEXT_UNCONNECTED;
    waitUntil([&] {
        state = pa_context_get_state(m_context);
        // Ends on ready or on any failed or terminated state; after a timeout the state is not
        // ready, so the result is false too.
        return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    });
    return state == PA_CONTEXT_READY;
}

PulseConnection::~PulseConnection() {
    // Deleted first, so no dispatch() can run on this object during teardown.
    delete m_notifier.data();
    if (m_mainloop) {
        {
            Lock lock(*this);
            if (m_context) {
                // Callbacks are cleared before disconnecting, so none reaches this object while it
                // is being destroyed.
                pa_context_set_state_callback(m_context, nullptr, nullptr);
                pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
                pa_context_disconnect(m_context);
                pa_context_unref(m_context);
            }
        }
        // Runs after the lock scope has ended; the libpulse thread is stopped before the loop is
        // freed.
        pa_threaded_mainloop_stop(m_mainloop);
        pa_threaded_mainloop_free(m_mainloop);
    }
    if (m_eventFd >= 0) ::close(m_eventFd);
}

bool PulseConnection::isReady() const {
    return m_context && pa_context_get_state(m_context) == PA_CONTEXT_READY;
}

void PulseConnection::onContextState(pa_context* context, void* self) {
    auto* c = static_cast<PulseConnection*>(self);
    // Every state change wakes connect()'s waiter, which then rereads the state.
    c->signal();
    const pa_context_state_t state = pa_context_get_state(context);
    // Link 0 stands for all links; dispatch() turns it into kConnectionLost for each.
    if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) c->post(0, kConnectionLost);
}

// ---------------------------------------------------------------------------
// Waiting for the server

namespace {

struct Deadline {
    pa_threaded_mainloop* mainloop;
    bool passed = false;
};

void deadlinePassed(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata) {
    auto* d = static_cast<Deadline*>(userdata);
    // Runs on the libpulse thread with the lock held, so the waiter's loop reads passed
    // consistently; the Deadline lives on the waiter's stack and the timer is freed before it
    // returns.
    d->passed = true;
    pa_threaded_mainloop_signal(d->mainloop, 0);
}

}  // namespace

bool PulseConnection::waitUntil(const std::function<bool()>& done, int timeoutMs) const {
    // Already done: no timer is created.
    if (done()) return true;
    Deadline deadline{m_mainloop};
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(m_mainloop);
    struct timeval when;
    // Example: the default 5000 ms becomes 5,000,000 µs from now.
    pa_timeval_add(pa_gettimeofday(&when), pa_usec_t(timeoutMs) * 1000);
    pa_time_event* timer = api->time_new(api, &when, &deadlinePassed, &deadline);
    bool ok = false;
    while (!(ok = done()) && !deadline.passed) pa_threaded_mainloop_wait(m_mainloop);
    api->time_free(timer);
    return ok;
}

bool PulseConnection::wait(pa_operation* operation, int timeoutMs) const {
    if (!operation) return false;
    // The result of waitUntil() is not used; the operation's state is read again afterwards.
    waitUntil([operation] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; }, timeoutMs);
    const bool done = pa_operation_get_state(operation) == PA_OPERATION_DONE;
    // A cancelled operation never calls back into the waiter's stack.
    if (!done) pa_operation_cancel(operation);
    pa_operation_unref(operation);
    return done;
}

void PulseConnection::signal() const {
    pa_threaded_mainloop_signal(m_mainloop, 0);
}

void PulseConnection::onStreamSuccess(pa_stream*, int success, void* answer) {
    auto* a = static_cast<Answer*>(answer);
    // Answer lives on the waiter's stack; the callback stores the result and wakes it.
    a->success = success;
    a->connection->signal();
}

void PulseConnection::onContextSuccess(pa_context*, int success, void* answer) {
    auto* a = static_cast<Answer*>(answer);
    a->success = success;
    a->connection->signal();
}

// ---------------------------------------------------------------------------
// Events to the main thread

quint64 PulseConnection::addLink(Handler handler) {
    // Ids start at 1; 0 is kept for the connection-lost post.
    const quint64 id = m_nextLink++;
    m_links.emplace(id, std::move(handler));
    return id;
}

void PulseConnection::removeLink(quint64 link) {
    m_links.erase(link);
    std::lock_guard guard(m_postMutex);
    // Removing the link from the subscribers under the mutex stops onSubscription() posting to it;
    // bits already queued are skipped in dispatch() because the lookup fails.
    std::erase(m_subscribers, link);
}

void PulseConnection::post(quint64 link, int bits) {
    bool wake = false;
    {
        std::lock_guard guard(m_postMutex);
        int& pending = m_pending[link];
        // All requested bits already pending: nothing changes and nobody is woken.
        if ((pending & bits) == bits) return;
        if (pending == 0) {
            // Only a post into an empty queue writes the eventfd; later posts ride along until
            // dispatch() empties the queue.
            wake = m_pendingOrder.empty();
            m_pendingOrder.push_back(link);
        }
        pending |= bits;
    }
    if (wake) {
        const quint64 one = 1;
        // The counter cannot overflow here: the main thread reads it back to 0.
        [[maybe_unused]] const ssize_t n = ::write(m_eventFd, &one, sizeof one);
    }
}

void PulseConnection::dispatch() {
    // A handler may let go of the last device holding this connection.
    const std::shared_ptr<PulseConnection> self = shared_from_this();
    quint64 counter = 0;
    // Reading resets the eventfd counter to 0, which is what keeps post()'s writes from
    // overflowing it.
    [[maybe_unused]] const ssize_t n = ::read(m_eventFd, &counter, sizeof counter);
    std::vector<std::pair<quint64, int>> batch;
    {
        std::lock_guard guard(m_postMutex);
        batch.reserve(m_pendingOrder.size());
        // A snapshot, in first-posted order; posts made while handlers run go to the next wakeup.
        for (quint64 link : m_pendingOrder) batch.emplace_back(link, m_pending[link]);
        m_pendingOrder.clear();
        m_pending.clear();
    }
    for (const auto& [link, bits] : batch) {
        if (link == 0) {
            std::vector<quint64> everyone;
            // Ids are copied first and each is looked up again, since a handler may remove links,
            // its own or others'.
            for (const auto& entry : m_links) everyone.push_back(entry.first);
            for (quint64 id : everyone) {
                auto it = m_links.find(id);
                if (it == m_links.end()) continue;
                const Handler handler = it->second;
                handler(kConnectionLost);
            }
            continue;
        }
        auto it = m_links.find(link);
        if (it == m_links.end()) continue;   // closed since
        const Handler handler = it->second;  // a copy: the handler may remove its link
        handler(bits);
    }
}

// ---------------------------------------------------------------------------
// Changes of volumes and devices

void PulseConnection::onSubscription(pa_context*, int, quint32, void* self) {
    auto* c = static_cast<PulseConnection*>(self);
    std::vector<quint64> subscribers;
    {
        std::lock_guard guard(c->m_postMutex);
        subscribers = c->m_subscribers;
    }
    // post() is called after the guard is released, because post() locks the same non-recursive
    // mutex.
    for (quint64 link : subscribers) c->post(link, kChanged);
}

bool PulseConnection::subscribe(quint64 link) {
    {
        std::lock_guard guard(m_postMutex);
        m_subscribers.push_back(link);
    }
    // The callback and the server subscription are set up once; later links only join the list.
    if (m_subscribed) return true;
    Lock lock(*this);
    pa_context_set_subscribe_callback(
        m_context,
        [](pa_context* c, pa_subscription_event_type_t type, uint32_t index, void* self) {
            onSubscription(c, static_cast<int>(type), index, self);
        },
        this);
    Answer answer{this};
    const auto mask =
        static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE |
                                            PA_SUBSCRIPTION_MASK_SINK_INPUT | PA_SUBSCRIPTION_MASK_SERVER);
    // On failure m_subscribed stays false, so a later subscribe() tries the server again; the link
    // stays in the list either way.
    m_subscribed = wait(pa_context_subscribe(m_context, mask, &PulseConnection::onContextSuccess, &answer)) &&
                   answer.success;
    return m_subscribed;
}

}  // namespace quillon
