/*
 * Publishes the controller's transport on the D-Bus session bus as an MPRIS media player, so that
 * media keys and desktop sound menus can read and drive playback. Two adaptors parented to
 * `MprisPlayer` forward D-Bus property reads and method calls to it. It computes every answer from
 * the controller's `Transport`, `Cassette` and `TransportView`, and runs commands through the same
 * button handlers the window uses. View changes and busy changes schedule one queued `refresh`,
 * which compares a fresh `Snapshot` with the last published one and sends `PropertiesChanged` and
 * `Seeked` only for what differs. Nothing is sent until `registerOn` has obtained a service name.
 */
#include "app/mpris_player.h"

#include <unistd.h>

#include <QDBusAbstractAdaptor>
#include <QDBusError>
#include <QDBusMessage>
#include <QStringList>
#include <cmath>

#include "app/controller.h"
#include "audio/navigation.h"
#include "audio/playback.h"
#include "document/section_table.h"
#include "platform/desktop_integration.h"

namespace quillon {

namespace {

// The MPRIS track id for "no current track". `trackId` returns it, and `metadata` stops after the
// track id when it sees it.
const QString kNoTrack = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");
const QString kStatusPlaying = QStringLiteral("Playing");
const QString kStatusPaused = QStringLiteral("Paused");
const QString kStatusStopped = QStringLiteral("Stopped");
// MPRIS positions and lengths are in microseconds. Cassette positions are converted through
// `unitsPerSecond`.
constexpr double kMicroseconds = 1e6;

// MPRIS wants the desktop file name without its suffix. `chop(8)` removes exactly the eight
// characters of ".desktop", so "a.desktop" becomes "a".
QString desktopEntry() {
    QString name = QString::fromLatin1(DesktopIntegration::kDesktopFile);
    if (name.endsWith(QLatin1String(".desktop"))) name.chop(8);
    return name;
}

}  // namespace

// org.mpris.MediaPlayer2: who the player is. Quit is not offered: ending the
// program asks about an unsaved meeting, which belongs in the window.
class MprisRootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ entry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ uriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ mimeTypes)
public:
    // Parented to the player, so the adaptor lives and dies with it. `registerOn` exports it
    // through `ExportAdaptors`.
    explicit MprisRootAdaptor(MprisPlayer* player) : QDBusAbstractAdaptor(player), m_player(player) {}

    bool canQuit() const { return false; }
    bool canRaise() const { return true; }
    bool hasTrackList() const { return false; }
    QString identity() const { return QStringLiteral("Quillon"); }
    QString entry() const { return desktopEntry(); }
    QStringList uriSchemes() const { return {}; }
    QStringList mimeTypes() const { return {}; }

public slots:
    void Raise() { m_player->raise(); }
    // Does nothing, which matches `CanQuit` being false.
    void Quit() {}

private:
    MprisPlayer* m_player;
};

// org.mpris.MediaPlayer2.Player: the transport. Speed stays the window's
// business (Rate is 1.0 only) and so does the volume, which is the mixer's.
class MprisPlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ rate WRITE setRate)
    Q_PROPERTY(double MinimumRate READ rate)
    Q_PROPERTY(double MaximumRate READ rate)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(bool CanGoNext READ canGoNext)
    Q_PROPERTY(bool CanGoPrevious READ canGoPrevious)
    Q_PROPERTY(bool CanPlay READ canPlay)
    Q_PROPERTY(bool CanPause READ canPause)
    Q_PROPERTY(bool CanSeek READ canSeek)
    Q_PROPERTY(bool CanControl READ canControl)
public:
    explicit MprisPlayerAdaptor(MprisPlayer* player) : QDBusAbstractAdaptor(player), m_player(player) {}

    QString playbackStatus() const { return m_player->playbackStatus(); }
    // `Rate`, `MinimumRate` and `MaximumRate` all read this, so clients see a range fixed at 1.0,
    // and writes to `Rate` are ignored.
    double rate() const { return 1.0; }
    void setRate(double) {}  // the only rate there is
    QVariantMap metadata() const { return m_player->metadata(); }
    // Read-only and constant; no client can change the volume through MPRIS.
    double volume() const { return 1.0; }
    qlonglong position() const { return m_player->position(); }
    bool canGoNext() const { return m_player->canGoNext(); }
    bool canGoPrevious() const { return m_player->canGoPrevious(); }
    bool canPlay() const { return m_player->canPlay(); }
    bool canPause() const { return m_player->canPause(); }
    bool canSeek() const { return m_player->canSeek(); }
    bool canControl() const { return true; }

public slots:
    void Next() { m_player->next(); }
    void Previous() { m_player->previous(); }
    void Pause() { m_player->pause(); }
    void PlayPause() { m_player->playPause(); }
    void Stop() { m_player->stop(); }
    void Play() { m_player->play(); }
    // `Offset` is relative and in microseconds; `MprisPlayer::seek` does the clamping.
    void Seek(qlonglong Offset) { m_player->seek(Offset); }
    void SetPosition(const QDBusObjectPath& TrackId, qlonglong Position) {
        m_player->setPosition(TrackId, Position);
    }
    // No scheme is supported: nothing from outside opens files here.
    void OpenUri(const QString&) {}

signals:
    // Emitted by `MprisPlayer` through its `m_player` pointer, from `emitSeeked` and `refresh`.
    void Seeked(qlonglong Position);

private:
    MprisPlayer* m_player;
};

// `m_player` is kept so `Seeked` can be emitted. The snapshot taken here is the baseline, so the
// first refresh reports only changes since construction.
MprisPlayer::MprisPlayer(Controller& controller, QObject* parent)
    : QObject(parent), m_controller(controller), m_player(new MprisPlayerAdaptor(this)) {
    new MprisRootAdaptor(this);
    connect(&m_controller.view(), &TransportView::changed, this, &MprisPlayer::scheduleRefresh);
    connect(&m_controller, &Controller::busyChanged, this, &MprisPlayer::scheduleRefresh);
    m_published = snapshot();
}

// `m_service` is non-empty only after a service name was obtained. On a full failure `registerOn`
// has already unregistered the object itself.
MprisPlayer::~MprisPlayer() {
    if (m_service.isEmpty()) return;
    m_bus.unregisterService(m_service);
    m_bus.unregisterObject(QString::fromLatin1(kObjectPath));
}

// Returns an empty string only on full success, and otherwise a text for the user. With the
// fallback name the player still works even though a text is returned. The object is registered
// before any service name is claimed.
QString MprisPlayer::registerOn(QDBusConnection bus) {
    if (!bus.isConnected())
        return QStringLiteral("no session bus (%1); media keys and the sound menu do not reach Quillon")
            .arg(bus.lastError().message());
    const QString path = QString::fromLatin1(kObjectPath);
    if (!bus.registerObject(path, this, QDBusConnection::ExportAdaptors))
        return QStringLiteral("%1 is already in use on the session bus").arg(path);
    m_bus = bus;
    const QString name = QString::fromLatin1(kServiceName);
    if (bus.registerService(name)) {
        m_service = name;
        // The snapshot is taken again so the first refresh compares against the state at the
        // moment of publishing.
        m_published = snapshot();
        return {};
    }
    // Another player holds the name (a second Quillon beside this one).
    const QString instance = name + QStringLiteral(".instance%1").arg(getpid());
    if (bus.registerService(instance)) {
        m_service = instance;
        m_published = snapshot();
        return QStringLiteral("%1 is taken on the session bus; the player is %2").arg(name, instance);
    }
    // On total failure the object is withdrawn and `m_service` stays empty, so `refresh` and
    // `emitSeeked` send nothing.
    bus.unregisterObject(path);
    m_bus = QDBusConnection(QString());
    return QStringLiteral("%1 cannot be registered on the session bus (%2)")
        .arg(name, bus.lastError().message());
}

// ---------------------------------------------------------------------------
// State

bool MprisPlayer::transportFree() const {
    // Every capability flag requires this: no take running and the transport not busy.
    Transport& t = m_controller.transport();
    return !t.Recording && !t.Busy();
}

QString MprisPlayer::playbackStatus() const {
    Transport& t = m_controller.transport();
    // Recording, not playing and a pending stop all count as Stopped before pause is considered.
    if (t.Recording || !t.Playing || t.StopRequested) return kStatusStopped;
    // The automatic pause of transcription is part of playing, as the tray shows.
    if (t.PlaybackPaused && !t.TranscriptionPausing) return kStatusPaused;
    return kStatusPlaying;
}

// Units are cassette byte positions. An uncompressed cassette gives its bytes per second, and a
// Vorbis one gives its raw-byte rate. Zero means "unknown": `toMicroseconds` then yields 0 and
// `canSeek` is false.
double MprisPlayer::unitsPerSecond() const {
    Transport& t = m_controller.transport();
    Cassette& c = t.cassette();
    if (!c.isVorbis()) return c.OneSecondBytes();
    // Measuring a compressed section reopens the cassette, which would move a
    // running playback or take, or meet a conversion at work on it: then the
    // rate stays unknown until the transport is idle.
    if (c.VorbisRateStale && (t.Playing || t.Recording || t.Busy())) return 0;
    return c.VorbisOneSecondRawBytes();
}

qint64 MprisPlayer::toMicroseconds(qint64 units) const {
    const double perSecond = unitsPerSecond();
    if (perSecond <= 0) return 0;
    // For example, 44100 units at 88200 per second gives llround(500000.0), that is 500000 µs.
    return std::llround(double(units) * kMicroseconds / perSecond);
}

qint64 MprisPlayer::position() const {
    const Cassette& c = m_controller.document().cassette;
    // The position counts from the section start and is clamped to the section. A negative length
    // counts as 0. With start 1000, end 5000 and current 6000 the result is 4000 units.
    const qint64 length = std::max<qint64>(c.MessageEnd() - c.MessageStart(), 0);
    return toMicroseconds(std::clamp<qint64>(c.CurrentPos() - c.MessageStart(), 0, length));
}

QDBusObjectPath MprisPlayer::trackId() const {
    const Cassette& c = m_controller.document().cassette;
    // No sections, or a section number below 1, means no track. A negative meeting serial is shown
    // as 0.
    if (c.SectionCount <= 0 || c.MessageNumber() < 1) return QDBusObjectPath(kNoTrack);
    // A track of another meeting never passes for this one's.
    return QDBusObjectPath(QStringLiteral("/org/orvalen/Quillon/meeting%1/section%2")
                               .arg(std::max(m_controller.document().meetingSerial(), 0))
                               .arg(c.MessageNumber()));
}

QString MprisPlayer::sectionNameText() const {
    MeetingDocument& doc = m_controller.document();
    Cassette& c = doc.cassette;
    const int n = c.MessageNumber();
    // The name is cached in mutable members, keyed by meeting serial and section number, and
    // either change empties the cache.
    if (m_nameMeeting != doc.meetingSerial() || m_nameSection != n) m_nameText.clear();
    m_nameMeeting = doc.meetingSerial();
    m_nameSection = n;
    // The ticker carries the name text behind its section prefix; reading it
    // there needs no file, which a running playback must not have moved.
    const QString prefix = doc.TickerFileName() + doc.state.mnameTextColor3 +
                           m_controller.messages().text(47, QString::number(n)) + QLatin1Char('|');
    Transport& t = m_controller.transport();
    // The window's ticker is tried first, then the navigator's section ticker. Either counts only
    // if it begins with the exact prefix built above.
    for (const QString& shown : {m_controller.view().ticker(), t.navigator().SectionTickerText}) {
        if (shown.startsWith(prefix)) {
            m_nameText = shown.mid(prefix.size());
            return m_nameText;
        }
    }
    // The file is read only when nothing was cached and the transport is idle. If `Sleep()`
    // reported true before the read, the stream is closed again afterwards.
    if (m_nameText.isEmpty() && !t.Playing && !t.Recording && !t.Busy()) {
        const bool asleep = c.Sleep();
        m_nameText = c.ReadSectionName(n);
        if (asleep) c.closeStream();
    }
    return m_nameText;
}

QVariantMap MprisPlayer::metadata() const {
    QVariantMap m;
    const QDBusObjectPath track = trackId();
    m.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(track));
    if (track.path() == kNoTrack) return m;
    MeetingDocument& doc = m_controller.document();
    const Cassette& c = doc.cassette;
    const int n = c.MessageNumber();
    // The length goes through `toMicroseconds`, so it is 0 while the rate is unknown.
    m.insert(QStringLiteral("mpris:length"), toMicroseconds(c.MessageEnd() - c.MessageStart()));
    const QString title = DisplayTextOf(sectionNameText()).trimmed();
    // When the name is empty after `DisplayTextOf` and trimming, the numbered section label is the
    // title.
    m.insert(QStringLiteral("xesam:title"),
             title.isEmpty() ? m_controller.messages().text(47, QString::number(n)) : title);
    const QString meeting = doc.minutes.meeting.trimmed();
    // The album appears only for a non-blank meeting name.
    if (!meeting.isEmpty()) m.insert(QStringLiteral("xesam:album"), meeting);
    m.insert(QStringLiteral("xesam:trackNumber"), n);
    return m;
}

bool MprisPlayer::canPlay() const {
    Transport& t = m_controller.transport();
    if (!transportFree() || t.cassette().SectionCount <= 0) return false;
    // While playing, Play stays available unless a stop is pending; `play()` then acts only when
    // the speed is not normal. When stopped, it follows the Play button's status.
    if (t.Playing) return !t.StopRequested;
    return m_controller.view().status(TransportButton::Play) == ButtonStatus::UnpressedOK;
}

bool MprisPlayer::canPause() const {
    Transport& t = m_controller.transport();
    return transportFree() && t.Playing && !t.StopRequested &&
           m_controller.view().status(TransportButton::Pause) == ButtonStatus::UnpressedOK;
}

bool MprisPlayer::canSeek() const {
    Transport& t = m_controller.transport();
    // Needs the positioner and a known rate, since `seek` and `setPosition` multiply by
    // `unitsPerSecond`.
    return transportFree() && !t.StopRequested && t.cassette().SectionCount > 0 &&
           t.navigator().positionerAvailable() && unitsPerSecond() > 0;
}

bool MprisPlayer::canGoNext() const {
    // What a click on the next-section button does while stopped; while
    // playing that button is Fast Play, which is no track change.
    Transport& t = m_controller.transport();
    const TransportView& v = m_controller.view();
    // Both the Fast and the NextSection buttons must be unpressed and usable.
    return transportFree() && !t.Playing && !t.PlaybackPaused && !t.RecordingPaused &&
           v.status(TransportButton::Fast) == ButtonStatus::UnpressedOK &&
           v.status(TransportButton::NextSection) == ButtonStatus::UnpressedOK;
}

bool MprisPlayer::canGoPrevious() const {
    Transport& t = m_controller.transport();
    const TransportView& v = m_controller.view();
    // Mirrors `canGoNext`, with the Slow and PreviousSection buttons.
    return transportFree() && !t.Playing && !t.PlaybackPaused && !t.RecordingPaused &&
           v.status(TransportButton::Slow) == ButtonStatus::UnpressedOK &&
           v.status(TransportButton::PreviousSection) == ButtonStatus::UnpressedOK;
}

// ---------------------------------------------------------------------------
// Commands

void MprisPlayer::play() {
    Transport& t = m_controller.transport();
    // The play button does nothing during a take.
    if (t.Recording) return;
    // Already playing at normal speed: the button would pause, Play must not.
    if (playbackStatus() == kStatusPlaying && t.PlaybackRate == t.cassette().SampleRate) return;
    // Mouse-down then click, the same sequence the window's button gets.
    t.playButtonMouseDown(false);
    t.playButtonClick();
}

void MprisPlayer::pause() {
    // Only a Playing status pauses; Paused and Stopped ignore the call.
    if (playbackStatus() != kStatusPlaying) return;
    m_controller.transport().pauseButtonClick();
}

void MprisPlayer::playPause() {
    if (playbackStatus() == kStatusPlaying)
        pause();
    else
        play();
}

void MprisPlayer::stop() {
    Transport& t = m_controller.transport();
    // Ignored during a take or when nothing is playing.
    if (t.Recording || !t.Playing) return;
    t.stopButtonClick();
}

void MprisPlayer::next() {
    if (canGoNext()) m_controller.transport().navigator().NextSection();
}

void MprisPlayer::previous() {
    if (canGoPrevious()) m_controller.transport().navigator().PreviousSection();
}

void MprisPlayer::seek(qint64 offset) {
    if (!canSeek()) return;
    Transport& t = m_controller.transport();
    // While playing, the player position is synced first so `position()` matches what is heard.
    if (t.Playing) t.player().syncPosition();
    const Cassette& c = t.cassette();
    // Below zero clamps to the section start: at 2 s, an offset of −5 s gives 0. Past the end it
    // hands over to `next()`, which moves only when `canGoNext` allows.
    const qint64 target = std::max<qint64>(position() + offset, 0);
    if (target > toMicroseconds(c.MessageEnd() - c.MessageStart())) {
        next();
        return;
    }
    // Microseconds are converted back to units: 500000 µs at 88200 per second gives 44100.
    t.navigator().setPositionerProgress(std::llround(double(target) * unitsPerSecond() / kMicroseconds));
    emitSeeked();
}

void MprisPlayer::setPosition(const QDBusObjectPath& track, qint64 position) {
    // A stale track id is ignored, as is an out-of-range position, rather than clamped.
    if (track.path() != trackId().path() || !canSeek()) return;
    const Cassette& c = m_controller.document().cassette;
    if (position < 0 || position > toMicroseconds(c.MessageEnd() - c.MessageStart())) return;
    m_controller.transport().navigator().setPositionerProgress(
        std::llround(double(position) * unitsPerSecond() / kMicroseconds));
    emitSeeked();
}

// ---------------------------------------------------------------------------
// Change signals

MprisPlayer::Snapshot MprisPlayer::snapshot() const {
    // The snapshot holds every published value that `refresh` compares.
    Snapshot s;
    s.status = playbackStatus();
    s.metadata = metadata();
    s.canPlay = canPlay();
    s.canPause = canPause();
    s.canSeek = canSeek();
    s.canGoNext = canGoNext();
    s.canGoPrevious = canGoPrevious();
    s.position = position();
    return s;
}

void MprisPlayer::scheduleRefresh() {
    // Several change signals before the event loop runs produce one refresh. `refresh` clears the
    // flag first.
    if (m_refreshPending) return;
    m_refreshPending = true;
    QMetaObject::invokeMethod(this, &MprisPlayer::refresh, Qt::QueuedConnection);
}

void MprisPlayer::emitSeeked() {
    // The published position is updated so the next refresh does not report the same move again as
    // a jump.
    m_published.position = position();
    if (!m_service.isEmpty()) emit m_player->Seeked(m_published.position);
}

void MprisPlayer::refresh() {
    m_refreshPending = false;
    // `m_published` is updated even without a service, so the comparison always starts from the
    // latest state.
    const Snapshot now = snapshot();
    QVariantMap changed;
    if (now.status != m_published.status) changed.insert(QStringLiteral("PlaybackStatus"), now.status);
    if (now.metadata != m_published.metadata) changed.insert(QStringLiteral("Metadata"), now.metadata);
    // Member pointers let each flag be compared and named the same way.
    const std::pair<const char*, bool Snapshot::*> flags[] = {
        {"CanPlay", &Snapshot::canPlay},
        {"CanPause", &Snapshot::canPause},
        {"CanSeek", &Snapshot::canSeek},
        {"CanGoNext", &Snapshot::canGoNext},
        {"CanGoPrevious", &Snapshot::canGoPrevious},
    };
    for (const auto& [name, flag] : flags)
        if (now.*flag != m_published.*flag) changed.insert(QString::fromLatin1(name), now.*flag);

    // Clients move the position on by themselves while playing and hold it
    // otherwise; a jump the window made (rewind, wheel, positioner) is told
    // as a seek. A new track or status makes clients read the position again.
    const bool sameTrack = now.metadata.value(QStringLiteral("mpris:trackid")) ==
                           m_published.metadata.value(QStringLiteral("mpris:trackid"));
    const bool wasPlaying = m_published.status == kStatusPlaying;
    const qint64 moved = now.position - m_published.position;
    // While playing, a move of 0 to 3 s forward counts as progress. A backward move, or one of 4 s
    // forward, is a jump. When not playing, any move is a jump. A track or status change is never
    // reported as a seek.
    const bool jumped = sameTrack && now.status == m_published.status &&
                        (wasPlaying ? moved < 0 || moved > 3 * qint64(kMicroseconds) : moved != 0);
    m_published = now;
    if (m_service.isEmpty()) return;
    if (!changed.isEmpty()) {
        QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kObjectPath),
                                                         QStringLiteral("org.freedesktop.DBus.Properties"),
                                                         QStringLiteral("PropertiesChanged"));
        // The `PropertiesChanged` arguments are the interface name, the changed map and an empty
        // list of invalidated properties.
        signal << QString::fromLatin1(kPlayerInterface) << changed << QStringList();
        m_bus.send(signal);
    }
    if (jumped) emit m_player->Seeked(now.position);
}

}  // namespace quillon

#include "mpris_player.moc"
