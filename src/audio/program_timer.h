// The program's timers (the repeat of held buttons, the playback position,
// the ticker, the transcription pause, ...): real ones on QTimer, or ones
// that follow a simulated clock, so that tests drive the whole transport -
// devices and timers alike - by advancing one clock.
#pragma once

#include <QObject>
#include <memory>

namespace quillon {

class SimulatedClock;

class ProgramTimer : public QObject {
    Q_OBJECT
public:
    void setInterval(int ms) { m_interval = ms; }
    int interval() const { return m_interval; }
    void setSingleShot(bool singleShot) { m_singleShot = singleShot; }
    bool isSingleShot() const { return m_singleShot; }
    // Starts, or starts again from now, with the interval.
    virtual void start() = 0;
    void start(int ms) {
        m_interval = ms;
        start();
    }
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

signals:
    void timeout();

protected:
    int m_interval = 0;
    bool m_singleShot = false;
};

class TimerFactory {
public:
    virtual ~TimerFactory() = default;
    virtual std::unique_ptr<ProgramTimer> create() = 0;
    // A timer with its interval and kind set.
    std::unique_ptr<ProgramTimer> create(int ms, bool singleShot) {
        auto t = create();
        t->setInterval(ms);
        t->setSingleShot(singleShot);
        return t;
    }
};

// QTimer-based.
class RealTimerFactory : public TimerFactory {
public:
    std::unique_ptr<ProgramTimer> create() override;
};

// Timers that fire when the clock passes their time: a clock that jumps by
// several intervals fires a repeating timer once per interval passed.
class ClockTimerFactory : public TimerFactory {
public:
    explicit ClockTimerFactory(std::shared_ptr<SimulatedClock> clock) : m_clock(std::move(clock)) {}
    std::unique_ptr<ProgramTimer> create() override;

private:
    std::shared_ptr<SimulatedClock> m_clock;
};

}  // namespace quillon
