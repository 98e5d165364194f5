// The transport of the main window: recording, playback, navigation and
// transcription of the open meeting. It holds the transport's state under
// the names the rest of the program knows (Playing, Recording, CurrentPos,
// ...), owns the sound devices and the transport's timers, and publishes
// what the window shows through a TransportView. Each part of the work
// lives in its own class and file: Recorder (recording.cpp) with the voice
// gate (voice_gate.cpp), Player (playback.cpp), Navigator (navigation.cpp)
// and Transcriber (transcription.cpp); the Transport routes between them.
//
// Everything runs on the main thread: the devices report through queued
// notifications, the timers fire in the event loop.
#pragma once

#include <QDateTime>
#include <QObject>
#include <functional>
#include <memory>

#include "audio/program_timer.h"
#include "audio/transport_view.h"
#include "document/meeting_document.h"
#include "platform/messenger.h"
#include "platform/process_priority.h"
#include "sound/wave_device.h"

namespace quillon {

class Recorder;
class Player;
class Navigator;
class Transcriber;
class TakeJournal;

// The largest working cassette, in MiB.
inline constexpr qint64 kCassetteLimitMiB = 2000;

// The settings the transport follows; the program copies them in after
// loading and after the settings dialog.
struct TransportSettings {
    bool autoRewindOnStop = true;      // AutoRewindOnStop
    int instantRewindInterval = 3;     // InstantRewindInterval, tenths of a second
    int micSense = 1;                  // MicSense, 0..20
    int mouseWheelStep = 10;           // MouseWheelStep, percent of the section
    int transcriptionLength = 5;       // seconds
    int transcriptionPause = 12;       // seconds
    double transcriptionRewind = 1.0;  // seconds
    ProcessPriority::Level priorityClass = ProcessPriority::Level::Realtime;
    // Slow and fast play keep the pitch (time-stretched) instead of
    // changing it as a tape machine does.
    bool keepPitch = false;
};

// What the transport needs from around it.
struct TransportServices {
    TimerFactory* timers = nullptr;
    std::function<std::unique_ptr<WaveIn>()> createWaveIn;
    std::function<std::unique_ptr<WaveOut>()> createWaveOut;
    ProcessPriority* priority = nullptr;                 // none: the priority is left alone
    std::function<QDateTime()> now;                      // local time for section names
    std::function<void(const QString& file)> playSound;  // "limit.wav"
    QString programFolder;                               // ends in "/"
    qint64 cassetteLimitBytes = kCassetteLimitMiB * 1048576;
    std::function<ProgressSink*()>
        progress;  // the progress window of an insert's merge (none: the document's)
};

class Transport : public QObject {
    Q_OBJECT
public:
    Transport(MeetingDocument& document, const Messenger& messenger, TransportView& view,
              TransportServices services);
    ~Transport() override;

    // --- the state of the main window's transport
    bool Playing = false;
    bool PlaybackPaused = false;
    bool StopRequested = false;
    bool Recording = false;
    bool RecordingPaused = false;
    bool InsertRecording = false;
    bool LoopMessage = false;
    bool VoiceOperated = false;
    bool Transcription = false;
    bool TranscriptionPausing = false;
    int PlaybackRate = 44100;
    TransportSettings settings;

    // --- the meeting
    MeetingDocument& document() { return m_document; }
    Cassette& cassette() { return m_document.cassette; }
    DocumentState& state() { return m_document.state; }
    bool Busy() const { return m_document.state.Busy; }
    bool CassTypeIsVorbis() const { return m_document.cassette.isVorbis(); }
    const Messenger& messenger() const { return m_messenger; }
    const MessageTable& messages() const { return m_messenger.messages; }
    TransportView& view() { return m_view; }
    TransportServices& services() { return m_services; }

    Recorder& recorder() { return *m_recorder; }
    Player& player() { return *m_player; }
    Navigator& navigator() { return *m_navigator; }
    Transcriber& transcriber() { return *m_transcriber; }

    // --- commands of the buttons, menus and keys
    void recButtonMouseDown(bool ctrl);
    void recButtonClick();
    void Record1Click();
    void playButtonMouseDown(bool ctrl);
    void playButtonClick();
    void Play1Click();
    void pauseButtonClick();
    void stopButtonClick();
    // Stops playback if it runs, then ends a take.
    void StopTransport();
    void setVoiceOperated(bool on);

    // --- shared by the parts
    // Sets the button states of the three transport situations.
    void setIdleButtons();
    void setPlayingButtons();
    void setRecordingButtons();
    // Previous and next section usable as the section count allows.
    void updateSectionButtons();
    enum class TrayLook { Idle, Playing, Paused, Recording };
    void setTrayLook(TrayLook look);
    // Menu items of a meeting with sections, enabled or not.
    void enableSectionMenus(bool on);
    // The section label as number "/" count.
    void showSectionLabel();
    // Closes the cassette stream between operations (Sleep).
    void sleep();

    // A file the user must see; the window shows it, tests read it.
    void message(const QString& caption, const QString& text, MsgIcon icon = MsgIcon::Error);

signals:
    // Asks the program to open the section list (Go To Section).
    void goToSectionRequested();
    // The settings of the transport changed at the user's request (the mode
    // buttons): the program writes them.
    void settingChanged(const QString& name, const QString& value);
    // A take ended or was refused, a playback ended: the program refreshes
    // what depends on it (the transcription settings test, the menus).
    void transportStopped();
    // Inserting during playback: the playback ended where the insert goes.
    void recordingStarted();

private:
    MeetingDocument& m_document;
    Messenger m_messenger;
    TransportView& m_view;
    TransportServices m_services;
    std::unique_ptr<Recorder> m_recorder;
    std::unique_ptr<Player> m_player;
    std::unique_ptr<Navigator> m_navigator;
    std::unique_ptr<Transcriber> m_transcriber;
    // The tray menu's "Start Recording" and "Play Section" act a second later.
    std::unique_ptr<ProgramTimer> m_timer4;
    int m_timer4Tag = 0;
};

}  // namespace quillon
