// Desktop media control: the transport as an MPRIS 2 player on the session
// bus (org.mpris.MediaPlayer2.quillon at /org/mpris/MediaPlayer2). Media
// keys, headset buttons, the desktop's sound menu and phone remotes then
// drive the playback of the current section on any desktop.
//
// Every command goes through the transport's own handlers and their state
// checks, as if its button had been clicked; a command the button would
// refuse does nothing here either. A take is left alone: the desktop sends
// Pause and Stop to every player on its own (screen lock, calls, suspend),
// and that must not pause or end the recording of a meeting. So while a take
// runs the player reports "Stopped" (nothing plays back) and offers nothing.
//
// A track is a section: its display text is the title, the meeting's title
// the album, its number the track number; positions count from the start of
// the section.
#pragma once

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <QVariantMap>

namespace quillon {

class Controller;
class MprisPlayerAdaptor;

class MprisPlayer : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kServiceName = "org.mpris.MediaPlayer2.quillon";
    static constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";
    static constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";

    explicit MprisPlayer(Controller& controller, QObject* parent = nullptr);
    ~MprisPlayer() override;

    // Puts the player on the bus under kServiceName, or, when another program
    // holds that name, under kServiceName + ".instance" + the process id, as
    // MPRIS allows. Returns what went wrong, empty when the name was taken
    // without trouble; the program runs on without the player either way.
    QString registerOn(QDBusConnection bus);
    // The name the player holds on the bus; empty when it is not registered.
    QString serviceName() const { return m_service; }

    // --- org.mpris.MediaPlayer2.Player, as the adaptor hands it over
    QString playbackStatus() const;
    // Microseconds from the start of the current section.
    qint64 position() const;
    QVariantMap metadata() const;
    bool canPlay() const;
    bool canPause() const;
    bool canSeek() const;
    bool canGoNext() const;
    bool canGoPrevious() const;

    void play();
    void pause();
    void playPause();
    void stop();
    void next();
    void previous();
    // Relative, in microseconds; past the end acts as Next, before the start
    // goes to the start.
    void seek(qint64 offset);
    // Absolute, in microseconds, in the track named (a stale track is ignored).
    void setPosition(const QDBusObjectPath& track, qint64 position);
    // org.mpris.MediaPlayer2.Raise.
    void raise() { emit raiseRequested(); }

    // The track id of the current section, or MPRIS's NoTrack without one.
    QDBusObjectPath trackId() const;

signals:
    // The desktop asked to bring the window up.
    void raiseRequested();

private:
    struct Snapshot {
        QString status;
        QVariantMap metadata;
        bool canPlay = false, canPause = false, canSeek = false, canGoNext = false, canGoPrevious = false;
        qint64 position = 0;
    };
    Snapshot snapshot() const;
    // A change of the transport publishes what changed once the command that
    // made it is done (one PropertiesChanged for many view changes).
    void scheduleRefresh();
    void refresh();
    void emitSeeked();
    bool transportFree() const;
    // The current section's name text, read from what the ticker shows of it.
    QString sectionNameText() const;
    // Position units of the current section per second (0: unknown).
    double unitsPerSecond() const;
    qint64 toMicroseconds(qint64 units) const;

    Controller& m_controller;
    MprisPlayerAdaptor* m_player = nullptr;
    QDBusConnection m_bus{QString()};
    QString m_service;
    bool m_refreshPending = false;
    Snapshot m_published;
    // The name text last found for (meeting, section), kept while the ticker
    // shows something else.
    mutable int m_nameMeeting = -1, m_nameSection = -1;
    mutable QString m_nameText;
};

}  // namespace quillon
