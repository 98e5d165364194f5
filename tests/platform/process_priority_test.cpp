#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <thread>

#include "platform/process_priority.h"

using namespace quillon;
using Level = ProcessPriority::Level;

namespace {

struct Scheduling {
    int policy = -1;
    int nice = 0;
};

Scheduling schedulingOf(pid_t thread) {
    Scheduling s;
    s.policy = ::sched_getscheduler(thread) & ~SCHED_RESET_ON_FORK;
    errno = 0;
    s.nice = ::getpriority(PRIO_PROCESS, id_t(thread));
    return s;
}

// Whether the thread runs at the level the object reports.
::testing::AssertionResult matches(const SystemProcessPriority& priority, int normalNice) {
    const Scheduling s = schedulingOf(::gettid());
    const Level level = priority.current();
    const bool ok =
        level == Level::Realtime
            ? s.policy == SCHED_RR
            : s.policy == SCHED_OTHER &&
                  s.nice == (level == Level::High ? std::min(normalNice, SystemProcessPriority::kHighNice)
                                                  : normalNice);
    if (ok) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "level " << int(level) << ", policy " << s.policy << ", nice " << s.nice;
}

// Runs in a child process without the right to raise its priority (and, with
// niceLimit, allowed down to that nice value only); any complaint goes to
// stderr, which the caller expects empty, as set() itself must keep it. It
// ends with _exit: no exit handlers (a leak checker's among them) run in a
// process that gave up its rights.
void checkUnprivileged(rlim_t niceLimit, Level expectedAfterRealtime) {
    const rlimit nice{niceLimit, niceLimit}, rtprio{0, 0};
    if (::setrlimit(RLIMIT_NICE, &nice) != 0 || ::setrlimit(RLIMIT_RTPRIO, &rtprio) != 0 ||
        (::geteuid() == 0 && ::setuid(65534) != 0)) {
        std::fputs("cannot drop the privileges\n", stderr);
        ::_exit(2);
    }
    SystemProcessPriority priority;
    const int normalNice = schedulingOf(::gettid()).nice;
    const bool highGranted = expectedAfterRealtime == Level::High;
    if (priority.set(Level::High) != highGranted || !matches(priority, normalNice)) {
        std::fputs("High\n", stderr);
        ::_exit(1);
    }
    if (priority.set(Level::Realtime) || priority.current() != expectedAfterRealtime ||
        !matches(priority, normalNice)) {
        std::fputs("Realtime\n", stderr);
        ::_exit(1);
    }
    if (!priority.set(Level::Normal) || !matches(priority, normalNice)) {
        std::fputs("Normal\n", stderr);
        ::_exit(1);
    }
    ::_exit(0);
}

}  // namespace

TEST(ProcessPriority, FakeRecordsRequestsAndFallsBackLikeTheSystem) {
    FakeProcessPriority fake;
    fake.refuse(Level::Realtime);
    EXPECT_FALSE(fake.set(Level::Realtime));
    EXPECT_EQ(fake.current(), Level::High);
    fake.refuse(Level::High);
    EXPECT_TRUE(fake.set(Level::Normal));
    EXPECT_FALSE(fake.set(Level::Realtime));
    EXPECT_EQ(fake.current(), Level::Normal);
    fake.refuse(Level::Realtime, false);
    EXPECT_TRUE(fake.set(Level::Realtime));
    EXPECT_EQ(fake.requests(),
              (std::vector{Level::Realtime, Level::Normal, Level::Realtime, Level::Realtime}));
}

// With whatever rights the test runs: each request either takes effect or
// leaves a consistent state, and Normal always brings the thread back.
TEST(ProcessPriority, EveryChangeIsUndoneByNormal) {
    const int normalNice = schedulingOf(::gettid()).nice;
    SystemProcessPriority priority;
    const Level sequence[] = {Level::High,     Level::Normal, Level::Realtime, Level::Normal, Level::High,
                              Level::Realtime, Level::High,   Level::Realtime, Level::Normal};
    for (const Level level : sequence) {
        const bool granted = priority.set(level);
        if (level == Level::Normal) {
            EXPECT_TRUE(granted);
        }
        if (granted) {
            EXPECT_EQ(priority.current(), level);
        }
        EXPECT_TRUE(matches(priority, normalNice)) << "after asking for " << int(level);

        if (granted && level == Level::Realtime) {
            // Threads started during a take begin at the normal policy.
            int childPolicy = -1;
            std::thread([&childPolicy] { childPolicy = schedulingOf(::gettid()).policy; }).join();
            EXPECT_EQ(childPolicy, SCHED_OTHER);
        }
    }
    const Scheduling s = schedulingOf(::gettid());
    EXPECT_EQ(s.policy, SCHED_OTHER);
    EXPECT_EQ(s.nice, normalNice);
}

TEST(ProcessPriority, RefusalsAreSilentAndLeaveNormal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(checkUnprivileged(0, Level::Normal), ::testing::ExitedWithCode(0), "^$");
}
