// The transcription settings dialog's commands (`TranscriptionSettings1Click`).
#include <algorithm>
#include <cmath>

#include "app/controller.h"
#include "audio/transcription.h"

namespace quillon {

namespace {

using Values = Prompts::TranscriptionValues;

// Keeps the dialog's values in range: length and pause are held to 1..99, and rewind is rounded to
// one decimal and held to 0..9.9. For example, rewind 2.46 becomes 24.6, rounds to 25 and ends as
// 2.5; length 0 becomes 1.
Values clamped(Values v) {
    v.length = std::clamp(v.length, 1, 99);
    v.pause = std::clamp(v.pause, 1, 99);
    v.rewind = std::clamp(std::round(v.rewind * 10) / 10, 0.0, 9.9);
    return v;
}

// Test and Stop of the open dialog, on the transport.
class TranscriptionTest : public Prompts::TranscriptionSession {
public:
    // Holds the transport by reference and the values the dialog opens with, which values() hands
    // back unchanged.
    TranscriptionTest(Transport& t, const Values& start) : m_t(t), m_start(start) {}

    Values values() const override { return m_start; }

    // The clamped values go into the transport's settings before anything else, so a test plays
    // with what is shown. While playing, Test acts as Stop and returns false; otherwise it returns
    // whether playback actually began.
    bool test(const Values& values) override {
        const Values v = clamped(values);
        m_t.settings.transcriptionLength = v.length;
        m_t.settings.transcriptionPause = v.pause;
        m_t.settings.transcriptionRewind = v.rewind;
        if (m_t.Playing) {
            stop();
            return false;
        }
        m_t.playButtonClick();
        return m_t.Playing;
    }

    // Stops only a running playback, so it can be called whether or not a test is playing.
    void stop() override {
        if (m_t.Playing) m_t.stopButtonClick();
    }

private:
    Transport& m_t;
    Values m_start;
};

}  // namespace

void Controller::openTranscriptionSettings() {
    SettingsController& settings = m_core->settings();
    settings.SaveSettings();
    ProgramSettings& v = settings.values();
    Transport& t = *m_transport;

    TranscriptionTest session(t, Values{t.settings.transcriptionLength, t.settings.transcriptionPause,
                                        t.settings.transcriptionRewind});
    // The mode is on while the dialog is open, so that Test plays in it.
    const bool remembered = t.Transcription;
    t.transcriber().SetTranscription(true);
    // Tells the dialog when a test playback ends. The lambda holds the local session by reference,
    // so the link must be cut before the session goes out of scope.
    const QMetaObject::Connection ended = connect(&t, &Transport::transportStopped, this, [&session] {
        if (session.stopped) session.stopped();
    });
    const std::optional<Values> answer = m_options.prompts->transcriptionSettings(session);
    // Cut before the mode is restored and the test stopped, so that stop reaches no closed dialog.
    disconnect(ended);
    t.transcriber().SetTranscription(remembered);
    session.stop();

    // Empty after Cancel, which leaves the settings and the store untouched.
    if (answer) {
        const Values chosen = clamped(*answer);
        v.transcriptionLength = chosen.length;
        v.transcriptionPause = chosen.pause;
        v.transcriptionRewind = chosen.rewind;
        SettingsStore& store = *m_options.store;
        store.WriteSetting(QStringLiteral("TranscriptionLength"), QString::number(chosen.length));
        store.WriteSetting(QStringLiteral("TranscriptionPause"), QString::number(chosen.pause));
        // Rewind is written in tenths as a whole number, so 2.5 is stored as 25.
        store.WriteSetting(QStringLiteral("TranscriptionRewind"),
                           QString::number(std::lround(chosen.rewind * 10)));
    }
    // After Cancel the values a test tried go back to those saved above.
    t.settings.transcriptionLength = v.transcriptionLength;
    t.settings.transcriptionPause = v.transcriptionPause;
    t.settings.transcriptionRewind = v.transcriptionRewind;
}

}  // namespace quillon
