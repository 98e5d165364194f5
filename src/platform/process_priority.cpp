#include "platform/process_priority.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>

namespace quillon {

namespace {

int niceOf(int thread) {
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, id_t(thread));
    return errno == 0 ? nice : 0;
}

}  // namespace

SystemProcessPriority::SystemProcessPriority() : m_thread(::gettid()), m_normalNice(niceOf(m_thread)) {}

bool SystemProcessPriority::setPolicy(int policy, int priority) {
    sched_param param{};
    param.sched_priority = priority;
    // An unprivileged thread may set SCHED_RESET_ON_FORK but never clear it,
    // so it goes with every call, back to normal included.
    return ::sched_setscheduler(m_thread, policy | SCHED_RESET_ON_FORK, &param) == 0;
}

bool SystemProcessPriority::setNice(int nice) {
    return ::setpriority(PRIO_PROCESS, id_t(m_thread), nice) == 0;
}

bool SystemProcessPriority::set(Level level) {
    switch (level) {
        case Level::Normal: {
            const bool policy = setPolicy(SCHED_OTHER, 0);
            const bool nice = setNice(m_normalNice);
            if (policy && nice) m_current = Level::Normal;
            return policy && nice;
        }
        case Level::Realtime:
            if (setPolicy(SCHED_RR, kRealtimePriority)) {
                m_current = Level::Realtime;
                return true;
            }
            set(Level::High);
            return false;
        case Level::High:
            // The nice value first: when it is refused, a real-time thread
            // stays real-time rather than dropping below what it had.
            if (!setNice(std::min(m_normalNice, kHighNice)) || !setPolicy(SCHED_OTHER, 0)) return false;
            m_current = Level::High;
            return true;
    }
    return false;
}

void FakeProcessPriority::refuse(Level level, bool refused) {
    std::erase(m_refused, level);
    if (refused) m_refused.push_back(level);
}

bool FakeProcessPriority::set(Level level) {
    m_requests.push_back(level);
    const auto allowed = [this](Level l) {
        return std::find(m_refused.begin(), m_refused.end(), l) == m_refused.end();
    };
    if (allowed(level)) {
        m_current = level;
        return true;
    }
    if (level == Level::Realtime && allowed(Level::High)) m_current = Level::High;
    return false;
}

}  // namespace quillon
