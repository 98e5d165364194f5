/*
 * Implements both timer kinds. One wraps a precise QTimer and forwards its timeout. The other
 * records a due time on a SimulatedClock and fires from the clock's advanced signal. Both read the
 * interval and single-shot flag only in start(), so later changes to them apply at the next start.
 */
#include "audio/program_timer.h"

#include <QPointer>
#include <QTimer>

#include "sound/simulated_wave_device.h"

namespace quillon {

namespace {

class RealTimer : public ProgramTimer {
public:
    RealTimer() {
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, &ProgramTimer::timeout);
    }
    void start() override {
        // The base class only stores the flag, so it is applied to the QTimer here, at each start.
        m_timer.setSingleShot(m_singleShot);
        m_timer.start(m_interval);
    }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};

class ClockTimer : public ProgramTimer {
public:
    explicit ClockTimer(std::shared_ptr<SimulatedClock> clock) : m_clock(std::move(clock)) {
        connect(m_clock.get(), &SimulatedClock::advanced, this, &ClockTimer::check);
    }
    void start() override {
        m_active = true;
        // A negative interval counts as 0, so the timer is due at once and fires on the next clock
        // advance.
        m_dueUs = m_clock->nowUs() + qint64(std::max(m_interval, 0)) * 1000;
    }
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }

private:
    void check() {
        // A handler may stop, restart or delete the timer: look again after each.
        QPointer<ClockTimer> self(this);
        // Example: started at 0 with 50 ms, the clock jumps to 120 ms; the timer fires with due 50
        // then due 100, and stops looping at due 150.
        while (self && m_active && m_clock->nowUs() >= m_dueUs) {
            if (m_singleShot) {
                // A single shot is made inactive before it fires, so a handler that starts it
                // again leaves it active with a fresh due time.
                m_active = false;
            } else {
                // At least 1 ms per round, so a zero interval cannot loop without end on one
                // advance.
                m_dueUs += qint64(std::max(m_interval, 1)) * 1000;
            }
            emit timeout();
        }
    }

    std::shared_ptr<SimulatedClock> m_clock;
    qint64 m_dueUs = 0;
    bool m_active = false;
};

}  // namespace

std::unique_ptr<ProgramTimer> RealTimerFactory::create() {
    return std::make_unique<RealTimer>();
}

std::unique_ptr<ProgramTimer> ClockTimerFactory::create() {
    return std::make_unique<ClockTimer>(m_clock);
}

}  // namespace quillon
