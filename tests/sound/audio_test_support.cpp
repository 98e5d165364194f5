/*
 * Test helpers for the sound tests: a QCoreApplication created on demand, ways to drive its event
 * queue (posted events only, or a real loop with a timeout), and synthesis and analysis of sine
 * tones in 8-bit unsigned or 16-bit little-endian PCM. analyzeTone first mixes the capture to
 * mono, then finds the tone from 5 ms RMS windows measured against 30% of the loudest window and
 * measures the longest quiet stretch inside it. It then counts rising zero crossings inside the
 * tone to get the frequency and, using that frequency, tracks the phase window by window against a
 * fitted line. Each stage uses the bounds or frequency of the one before and returns early,
 * leaving the later fields at zero, when it has too little to work on.
 */
#include "audio_test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace quillon::test {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

// Averages the channels of each frame into one float in about −1..1: 8-bit samples are unsigned
// around 128 and scaled by 128, any other width is read as signed 16-bit little-endian scaled by
// 32768; a trailing partial frame is dropped by the integer division.
std::vector<float> toMono(const QByteArray& pcm, const WaveFormat& f) {
    const int align = f.blockAlign();
    const qsizetype frames = pcm.size() / align;
    std::vector<float> out(frames);
    const char* p = pcm.constData();
    for (qsizetype i = 0; i < frames; ++i, p += align) {
        float sum = 0;
        for (int c = 0; c < f.channels; ++c) {
            if (f.bitsPerSample == 8)
                sum += (static_cast<quint8>(p[c]) - 128) / 128.0f;
            else
                sum += qFromLittleEndian<qint16>(p + 2 * c) / 32768.0f;
        }
        // Dividing by the channel count keeps the level: two identical channels at 0.5 still give
        // 0.5.
        out[i] = sum / f.channels;
    }
    return out;
}

}  // namespace

void ensureApp() {
    // Returning early keeps a second application from being created when another helper or test
    // already made one.
    if (QCoreApplication::instance()) return;
    // argc and argv are static because QCoreApplication keeps referring to them for as long as it
    // lives.
    static int argc = 1;
    static char name[] = "quillon-test";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
}

void deliverPosted() {
    // Handlers post more while they run; a few rounds settle any chain the
    // tests build.
    for (int round = 0; round < 64; ++round) QCoreApplication::sendPostedEvents();
}

bool runUntil(const std::function<bool()>& done, int timeoutMs) {
    // An already satisfied condition returns at once without running a loop.
    if (done()) return true;
    // A real event loop that sleeps between events, checked every 5 ms.
    QElapsedTimer elapsed;
    elapsed.start();
    QEventLoop loop;
    QTimer check;
    check.setInterval(5);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        // The loop checks the condition and the clock only on each 5 ms tick, so the timeout is
        // honoured to within about one tick.
        if (done() || elapsed.elapsed() >= timeoutMs) loop.quit();
    });
    check.start();
    loop.exec();
    // The condition is read once more after the loop, so a timeout returns false unless done()
    // turned true at the very end.
    return done();
}

// Blocks for ms while still delivering events, so timers and queued notifications run meanwhile.
void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

QByteArray makeTone(const WaveFormat& f, double hz, double seconds, double amplitude) {
    // The frame count is rounded to the nearest whole frame: 1.0 s at 11025 Hz gives 11025 frames
    // and a buffer of 11025 × blockAlign bytes.
    const qint64 frames = std::llround(seconds * f.sampleRate);
    QByteArray out(frames * f.blockAlign(), Qt::Uninitialized);
    char* p = out.data();
    for (qint64 i = 0; i < frames; ++i) {
        // fmod keeps the sine's argument within one period, so long tones do not lose precision;
        // every channel of a frame gets the same value.
        const double v = amplitude * std::sin(kTwoPi * std::fmod(double(i) * hz / f.sampleRate, 1.0));
        for (int c = 0; c < f.channels; ++c) {
            // 8-bit values are offset by 128 and clamped to 0..255, so amplitude 0.5 spans
            // 64..192; 16-bit values are clamped to 32767 so a full-scale peak cannot wrap to
            // negative.
            if (f.bitsPerSample == 8)
                *p++ = static_cast<char>(std::clamp(std::lround(v * 128 + 128), 0L, 255L));
            else {
                qToLittleEndian<qint16>(
                    static_cast<qint16>(std::clamp(std::lround(v * 32768), -32768L, 32767L)), p);
                p += 2;
            }
        }
    }
    return out;
}

ToneReport analyzeTone(const QByteArray& pcm, const WaveFormat& format, double expectedHz) {
    ToneReport r;
    const std::vector<float> x = toMono(pcm, format);
    const double rate = format.sampleRate;
    // At 44100 Hz a window is lround(220.5) = 221 samples; at any rate it is at least 8 samples.
    const qsizetype w = std::max<qsizetype>(8, std::lround(rate * 0.005));  // 5 ms windows
    const qsizetype windows = static_cast<qsizetype>(x.size()) / w;
    if (windows < 4) return r;
    std::vector<double> rms(windows);
    for (qsizetype k = 0; k < windows; ++k) {
        double sum = 0;
        for (qsizetype i = k * w; i < (k + 1) * w; ++i) sum += double(x[i]) * x[i];
        rms[k] = std::sqrt(sum / w);
    }
    const double peak = *std::max_element(rms.begin(), rms.end());
    // A loudest window below 0.02 RMS counts as no tone, and found stays false.
    if (peak < 0.02) return r;
    const double threshold = 0.3 * peak;
    qsizetype first = 0, last = windows - 1;
    while (rms[first] < threshold) ++first;
    while (rms[last] < threshold) --last;
    r.found = true;
    // Start and length are whole windows, so both are accurate to about one window (5 ms).
    r.startSeconds = double(first * w) / rate;
    r.seconds = double((last + 1 - first) * w) / rate;
    qsizetype run = 0, longest = 0;
    for (qsizetype k = first; k <= last; ++k) {
        // run counts consecutive quiet windows between the first and last loud ones; the longest
        // such run becomes the gap.
        run = rms[k] < threshold ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    r.longestGapMs = double(longest * w) * 1000.0 / rate;

    // Frequency from rising zero crossings, away from the tone's edges.
    const qsizetype edge = std::lround(rate * 0.03);
    // 30 ms is trimmed from each end of the tone, and at least 50 ms must remain, otherwise hz and
    // phaseJump stay 0.
    const qsizetype from = first * w + edge, to = (last + 1) * w - edge;
    if (to - from < std::lround(rate * 0.05)) return r;
    const double hysteresis = 0.2 * peak;
    bool armed = false;
    double firstCross = -1, lastCross = -1;
    qint64 crossings = 0;
    for (qsizetype i = from + 1; i < to; ++i) {
        // A crossing only counts after the signal has dipped below −20% of the peak RMS since the
        // last one, so noise around zero is not counted twice.
        if (x[i] < -hysteresis) armed = true;
        if (armed && x[i - 1] < 0 && x[i] >= 0) {
            // The crossing is placed between the two samples by straight-line interpolation: −0.1
            // then 0.3 puts it a quarter of the way past sample i − 1.
            const double t = double(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
            if (firstCross < 0) firstCross = t;
            lastCross = t;
            ++crossings;
            armed = false;
        }
    }
    if (crossings < 3) return r;
    // Crossings − 1 whole periods lie between the first and last crossing: 11 crossings 441
    // samples apart at 44100 Hz give 10 × 44100 / 441 = 1000 Hz.
    r.hz = double(crossings - 1) * rate / (lastCross - firstCross);

    // Phase in windows of whole periods, against a straight line.
    const double hz = r.hz > 0 ? r.hz : expectedHz;
    const double omega = kTwoPi * hz / rate;
    // Each phase window holds a whole number of periods, about 10 ms: at 1000 Hz and 44100 Hz that
    // is 10 periods, or 441 samples.
    const qsizetype periods = std::max<qsizetype>(1, std::lround(0.01 * hz));
    const qsizetype span = std::max<qsizetype>(4, std::lround(periods * rate / hz));
    std::vector<double> phase;
    for (qsizetype s = from; s + span <= to; s += span) {
        double i = 0, q = 0;
        for (qsizetype n = s; n < s + span; ++n) {
            i += x[n] * std::cos(omega * double(n));
            q += x[n] * std::sin(omega * double(n));
        }
        // The phase is that of the window relative to cos(omega·n); the loops below unwrap it so
        // each value stays within π of the one before.
        double p = std::atan2(-q, i);
        if (!phase.empty()) {
            while (p - phase.back() > std::numbers::pi) p -= kTwoPi;
            while (p - phase.back() < -std::numbers::pi) p += kTwoPi;
        }
        phase.push_back(p);
    }
    const auto n = static_cast<double>(phase.size());
    // Fewer than three phase windows leave phaseJump at 0.
    if (n < 3) return r;
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (size_t k = 0; k < phase.size(); ++k) {
        sx += double(k), sy += phase[k], sxx += double(k) * double(k), sxy += double(k) * phase[k];
    }
    // A least-squares line through phase against window index absorbs a small steady frequency
    // error as slope, so only a step shows as a large residual.
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    const double intercept = (sy - slope * sx) / n;
    for (size_t k = 0; k < phase.size(); ++k)
        r.phaseJump = std::max(r.phaseJump, std::abs(phase[k] - (intercept + slope * double(k))));
    return r;
}

}  // namespace quillon::test
