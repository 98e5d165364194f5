// The scheduling priority the program records at. A take raises it to the
// configured level and stopping lowers it again; each repaint during a take
// drops to normal for a moment.
//
// On Linux priorities belong to threads, and an unprivileged process may only
// raise its own as far as RLIMIT_NICE and RLIMIT_RTPRIO (or CAP_SYS_NICE)
// allow. The program's work happens on its main thread; libpulse's thread is
// scheduled by the sound server's rules, not ours. So the levels apply to one
// thread, the one that created the object:
//
//   Normal    SCHED_OTHER at the nice value the thread had at construction
//             (0 unless the user started the program under "nice").
//   High      SCHED_OTHER at nice -5 (or the starting value when that is
//             lower); needs RLIMIT_NICE >= 25 or CAP_SYS_NICE.
//   Realtime  SCHED_RR at real-time priority 1, the lowest, below the sound
//             server's threads; needs RLIMIT_RTPRIO >= 1 or CAP_SYS_NICE.
//             When refused, the High mapping is tried instead.
//
// SCHED_RESET_ON_FORK goes with every change, so that threads and processes
// started during a take begin at the normal policy. A refused change leaves
// the thread as it was and says nothing: the take goes on at whatever
// priority it has. Going back to Normal is always allowed.
#pragma once

#include <vector>

namespace quillon {

class ProcessPriority {
public:
    // In the order of the setting's values "NORMAL", "HIGH" and realtime.
    enum class Level { Normal, High, Realtime };

    virtual ~ProcessPriority() = default;
    // True when the level is in effect afterwards. False when the system
    // refused it; current() then tells what the thread runs at.
    virtual bool set(Level level) = 0;
    virtual Level current() const = 0;
};

class SystemProcessPriority : public ProcessPriority {
public:
    // Governs the calling thread from now on, whichever thread calls set().
    SystemProcessPriority();

    static constexpr int kHighNice = -5;
    static constexpr int kRealtimePriority = 1;

    bool set(Level level) override;
    Level current() const override { return m_current; }

private:
    bool setPolicy(int policy, int priority);
    bool setNice(int nice);

    int m_thread;
    int m_normalNice;
    Level m_current = Level::Normal;
};

// For tests: records every request and refuses the levels it is told to, with
// the same fallback from Realtime to High as the system one.
class FakeProcessPriority : public ProcessPriority {
public:
    void refuse(Level level, bool refused = true);

    bool set(Level level) override;
    Level current() const override { return m_current; }
    const std::vector<Level>& requests() const { return m_requests; }

private:
    std::vector<Level> m_requests;
    std::vector<Level> m_refused;
    Level m_current = Level::Normal;
};

}  // namespace quillon
