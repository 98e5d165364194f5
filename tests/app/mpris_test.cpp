// The desktop media control: the controller on the simulated devices with a
// meeting of two sections, its MPRIS player on a D-Bus daemon of the test's
// own, driven by gdbus as desktops drive players. gdbus runs as a separate
// process while the test's event loop serves the bus; the manual clock only
// moves between the calls.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>

#include "app/mpris_player.h"
#include "audio_test_support.h"
#include "controller_fixture.h"
#include "document/section_table.h"

namespace quillon::test {
namespace {

// What the test hears on the bus from the player.
class BusListener : public QObject {
    Q_OBJECT
public:
    std::vector<QVariantMap> changes;  // PropertiesChanged of the player interface
    std::vector<qint64> seeks;         // Seeked

public slots:
    // Only changes to the player interface are kept; changes the root interface signals are
    // dropped, and the list of invalidated properties is ignored.
    void propertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList&) {
        if (interface != QLatin1String(MprisPlayer::kPlayerInterface)) return;
        // A copy, since the incoming map is const and its nested values are replaced below.
        QVariantMap plain = changed;
        // Nested dictionaries arrive still marshalled.
        for (auto it = plain.begin(); it != plain.end(); ++it)
            if (it->canConvert<QDBusArgument>()) *it = qdbus_cast<QVariantMap>(it->value<QDBusArgument>());
        // The list grows for the whole test and is never cleared, so the tests read it in signal
        // order, first to last.
        changes.push_back(plain);
    }
    // Each Seeked position in microseconds, in the order heard; the seek test compares its size
    // before and after every call.
    void seeked(qlonglong position) { seeks.push_back(position); }
};

// Runs each test against a D-Bus daemon it starts itself, with two named connections to it:
// "mpris-player" carries the player and "mpris-watch" carries the listener, so the listener's
// match rules and the ping in heardAll go over a connection other than the player's.
class MprisTest : public ControllerFixture {
protected:
    void SetUp() override {
        ControllerFixture::SetUp();
        // A daemon of our own: the player never shows up on the desktop's bus.
        daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                     QStringLiteral("--print-address=1")});
        ASSERT_TRUE(daemon.waitForStarted(5000)) << "dbus-daemon is installed by scripts/install-deps";
        while (!daemon.canReadLine()) ASSERT_TRUE(daemon.waitForReadyRead(5000));
        // With --print-address=1 the daemon writes its address to standard output, and only the
        // first line is read; every later connection and each gdbus call use this address.
        address = QString::fromUtf8(daemon.readLine()).trimmed();
        ASSERT_FALSE(address.isEmpty());
        // Both connections are named so that meetingOnTheBus, heardAll and TearDown can look them
        // up again by name.
        QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("mpris-player"));
        ASSERT_TRUE(bus.isConnected()) << qPrintable(bus.lastError().message());
        QDBusConnection watch = QDBusConnection::connectToBus(address, QStringLiteral("mpris-watch"));
        ASSERT_TRUE(watch.isConnected());
    }

    // The player goes first, while the connection it registered on is still open; the daemon is
    // killed only after both connections and the fixture are gone, and waitForFinished waits for
    // the process to end.
    void TearDown() override {
        player.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("mpris-player"));
        QDBusConnection::disconnectFromBus(QStringLiteral("mpris-watch"));
        ControllerFixture::TearDown();
        daemon.kill();
        daemon.waitForFinished(5000);
    }

    // A meeting "Board meeting" of two takes (2 s and 1.5 s), at rest in
    // section 1, with its player on the bus and the test listening.
    void meetingOnTheBus() {
        audio.input = QStringLiteral("tone:440");
        // 8-bit mono at 44,100 Hz makes a frame one byte, so bytes per second is 44,100; the Next
        // test divides by that number directly.
        newMeeting(44100, 1, 8);
        record(2000);
        // The clock moves a minute between the two takes; the Next test asserts that the two
        // section titles differ.
        now = now.addSecs(60);
        record(1500);
        ASSERT_EQ(cassette().SectionCount, 2);
        transport().navigator().SelectSection(1);
        cassette().closeStream();
        advance(Navigator::kTimer3Ms);
        // The meeting's name is set before the player exists and is checked later as xesam:album.
        controller->document().minutes.meeting = QStringLiteral("Board meeting");
        player = std::make_unique<MprisPlayer>(*controller);
        // An empty string means the registration worked; the last test shows the messages returned
        // when it does not.
        ASSERT_EQ(player->registerOn(QDBusConnection(QStringLiteral("mpris-player"))), QString());
        QDBusConnection watch(QStringLiteral("mpris-watch"));
        const QString service = QString::fromLatin1(MprisPlayer::kServiceName),
                      path = QString::fromLatin1(MprisPlayer::kObjectPath);
        ASSERT_TRUE(watch.connect(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                  QStringLiteral("PropertiesChanged"), &listener,
                                  SLOT(propertiesChanged(QString, QVariantMap, QStringList))));
        ASSERT_TRUE(watch.connect(service, path, QString::fromLatin1(MprisPlayer::kPlayerInterface),
                                  QStringLiteral("Seeked"), &listener, SLOT(seeked(qlonglong))));
        // A round trip: the daemon has the listener's match rules before any call.
        ASSERT_TRUE(watch.interface()->isServiceRegistered(service).value());
    }

    // gdbus call of a method on the player, as a desktop makes it; its output.
    QString call(const QString& method, const QStringList& arguments = {}) {
        // Each call is a new gdbus process whose session bus address points at the test's daemon,
        // so --session reaches this daemon and never the desktop's bus.
        QProcess gdbus;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        gdbus.setProcessEnvironment(env);
        gdbus.start(
            QStringLiteral("gdbus"),
            QStringList{QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                        QString::fromLatin1(MprisPlayer::kServiceName), QStringLiteral("--object-path"),
                        QString::fromLatin1(MprisPlayer::kObjectPath), QStringLiteral("--method"), method} +
                arguments);
        // runUntil keeps the test's event loop running while gdbus waits, so the player's
        // connection can answer it; the header notes that this loop is what serves the bus.
        EXPECT_TRUE(runUntil([&] { return gdbus.state() == QProcess::NotRunning; }, 20000))
            << qPrintable(method);
        EXPECT_EQ(gdbus.exitCode(), 0)
            << qPrintable(method) << ": " << gdbus.readAllStandardError().toStdString();
        // The order matters: the call's posted effects are delivered first, then heardAll waits
        // for every signal sent before returning, so the checks after a call see the player's
        // state and its signals together.
        deliverPosted();
        heardAll();
        return QString::fromUtf8(gdbus.readAllStandardOutput()).trimmed();
    }
    // Whatever the player has signalled so far has reached the listener. The
    // bus keeps one sender's messages in order, so the answer to a ping of
    // the player's connection comes back after every signal it sent before;
    // the signals then wait as posted events.
    void heardAll() {
        // The ping goes to the unique name of the player's connection, so its reply can only
        // arrive after that connection's earlier signals.
        const QDBusMessage ping = QDBusMessage::createMethodCall(
            QDBusConnection(QStringLiteral("mpris-player")).baseService(), QStringLiteral("/"),
            QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
        const QDBusMessage pong =
            QDBusConnection(QStringLiteral("mpris-watch")).call(ping, QDBus::Block, 20000);
        EXPECT_EQ(pong.type(), QDBusMessage::ReplyMessage) << qPrintable(pong.errorMessage());
        deliverPosted();
    }
    QString playerCall(const QString& method, const QStringList& arguments = {}) {
        return call(QStringLiteral("org.mpris.MediaPlayer2.Player.") + method, arguments);
    }
    // A property as gdbus prints it: "(<'Playing'>,)" gives "'Playing'".
    QString property(const QString& name, const QString& interface = MprisPlayer::kPlayerInterface) {
        // The regular expression strips gdbus's one-element tuple wrapper; if the output does not
        // match, the expectation fails and the empty first capture is returned.
        const QString out = call(QStringLiteral("org.freedesktop.DBus.Properties.Get"), {interface, name});
        const auto m = QRegularExpression(QStringLiteral(R"(^\(<(.*)>,\)$)")).match(out);
        EXPECT_TRUE(m.hasMatch()) << qPrintable(out);
        return m.captured(1);
    }
    QString status() { return property(QStringLiteral("PlaybackStatus")); }
    // gdbus prints a 64-bit integer with its type in front, as "int64 1500000", and mid(6) skips
    // the "int64 " prefix.
    qint64 positionUs() {
        const QString p = property(QStringLiteral("Position"));
        EXPECT_TRUE(p.startsWith(QLatin1String("int64 "))) << qPrintable(p);
        return p.mid(6).toLongLong();
    }
    // Microseconds where the cassette position stands in the section.
    qint64 cassetteUs() {
        // The byte offset times 1,000,000 divided by bytes per second, truncated; at 44,100 bytes
        // per second an offset of 55,125 bytes gives exactly 1,250,000 µs.
        return (cassette().CurrentPos() - cassette().MessageStart()) * 1000000 / cassette().OneSecondBytes();
    }
    QString trackId() const { return player->trackId().path(); }
    // The track's object path in single quotes, the form the argument takes in gdbus's argument
    // text.
    QString trackArgument() const { return QStringLiteral("'%1'").arg(trackId()); }

    QProcess daemon;
    QString address;
    BusListener listener;
    // Created by meetingOnTheBus, and released first in TearDown.
    std::unique_ptr<MprisPlayer> player;
};

TEST_F(MprisTest, PlayPauseAndStopDriveThePlaybackAndStatusAndPositionFollow) {
    meetingOnTheBus();
    // At rest in section 1, the player reports Stopped at position 0.
    EXPECT_EQ(status(), QStringLiteral("'Stopped'"));
    EXPECT_EQ(positionUs(), 0);

    playerCall(QStringLiteral("Play"));
    ASSERT_TRUE(transport().Playing);
    advance(1000);
    EXPECT_EQ(status(), QStringLiteral("'Playing'"));
    const qint64 playing = positionUs();
    EXPECT_NEAR(playing, 1000000, 100000);
    // PlaybackStatus and Position come from the same cassette position, so they agree to within 1
    // µs of truncation.
    EXPECT_NEAR(playing, cassetteUs(), 1);
    // The first change the listener hears is the switch to Playing.
    EXPECT_EQ(listener.changes.front().value(QStringLiteral("PlaybackStatus")), QStringLiteral("Playing"));

    // Play while playing changes nothing (the button would pause).
    playerCall(QStringLiteral("Play"));
    EXPECT_FALSE(transport().PlaybackPaused);

    struct Step {
        const char* method;
        const char* status;
        bool paused;
    };
    // Pause twice checks that Pause repeats harmlessly; PlayPause toggles and Play resumes, each
    // followed by 300 ms so the position either holds or moves on.
    for (const Step& step : {Step{"Pause", "'Paused'", true}, Step{"Pause", "'Paused'", true},
                             Step{"PlayPause", "'Playing'", false}, Step{"PlayPause", "'Paused'", true},
                             Step{"Play", "'Playing'", false}}) {
        SCOPED_TRACE(step.method);
        playerCall(QString::fromLatin1(step.method));
        EXPECT_TRUE(transport().Playing);
        EXPECT_EQ(transport().PlaybackPaused, step.paused);
        EXPECT_EQ(status(), QString::fromLatin1(step.status));
        const qint64 before = positionUs();
        advance(300);
        if (step.paused)
            EXPECT_EQ(positionUs(), before) << "a paused playback holds its place";
        else
            EXPECT_GT(positionUs(), before);
    }

    // The status reads Stopped as soon as the call returns; the 100 ms that follow let the
    // transport finish stopping.
    playerCall(QStringLiteral("Stop"));
    EXPECT_EQ(status(), QStringLiteral("'Stopped'"));
    advance(100);
    EXPECT_FALSE(transport().Playing);
    // AutoRewindOnStop: back at the section's start.
    EXPECT_EQ(positionUs(), 0);
    // Playing, then two Pauses and two Plays that change nothing, send no status signal, so the
    // seven status-changing calls give six entries.
    QStringList statuses;
    for (const QVariantMap& change : listener.changes)
        if (change.contains(QStringLiteral("PlaybackStatus")))
            statuses << change.value(QStringLiteral("PlaybackStatus")).toString();
    EXPECT_EQ(statuses.join(QLatin1Char(' ')),
              QStringLiteral("Playing Paused Playing Paused Playing Stopped"));
    // Position is only read with Get and is never sent in PropertiesChanged.
    for (const QVariantMap& change : listener.changes)
        EXPECT_FALSE(change.contains(QStringLiteral("Position"))) << "Position is never signalled";
}

TEST_F(MprisTest, NextAndPreviousChangeTheSectionAndSignalTheMetadata) {
    meetingOnTheBus();
    const QString firstTitle = DisplayTextOf(cassette().ReadSectionName(1));
    const QString secondTitle = DisplayTextOf(cassette().ReadSectionName(2));
    // The stream opened by reading the section names is closed before the calls that follow.
    cassette().closeStream();
    ASSERT_NE(firstTitle, secondTitle);
    const QString metadata = property(QStringLiteral("Metadata"));
    EXPECT_TRUE(metadata.contains(QStringLiteral("'xesam:trackNumber': <1>"))) << qPrintable(metadata);
    EXPECT_TRUE(metadata.contains(QStringLiteral("'xesam:title': <'%1'>").arg(firstTitle)))
        << qPrintable(metadata);
    EXPECT_TRUE(metadata.contains(QStringLiteral("'xesam:album': <'Board meeting'>")))
        << qPrintable(metadata);
    EXPECT_TRUE(metadata.contains(QStringLiteral("'mpris:trackid': <objectpath '%1'>").arg(trackId())))
        << qPrintable(metadata);
    // In section 1 of 2 there is a next section but no previous one.
    EXPECT_EQ(property(QStringLiteral("CanGoNext")), QStringLiteral("true"));
    EXPECT_EQ(property(QStringLiteral("CanGoPrevious")), QStringLiteral("false"));
    const QString firstTrack = trackId();

    playerCall(QStringLiteral("Next"));
    EXPECT_EQ(cassette().MessageNumber(), 2);
    ASSERT_FALSE(listener.changes.empty());
    // The changes are merged in order, so a later value of a key replaces an earlier one and the
    // last Metadata wins.
    QVariantMap changed;
    for (const QVariantMap& c : listener.changes) changed.insert(c);
    const QVariantMap signalled = changed.value(QStringLiteral("Metadata")).toMap();
    EXPECT_EQ(signalled.value(QStringLiteral("xesam:trackNumber")).toInt(), 2);
    EXPECT_EQ(signalled.value(QStringLiteral("xesam:title")).toString(), secondTitle);
    EXPECT_EQ(signalled.value(QStringLiteral("xesam:album")).toString(), QStringLiteral("Board meeting"));
    // The length of section 2 in µs; its 1.5 s take of about 66,150 bytes gives about 1,500,000.
    EXPECT_EQ(signalled.value(QStringLiteral("mpris:length")).toLongLong(),
              (cassette().MessageEnd() - cassette().MessageStart()) * 1000000 / 44100);
    EXPECT_EQ(signalled.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path(), trackId());
    EXPECT_NE(trackId(), firstTrack);
    EXPECT_EQ(changed.value(QStringLiteral("CanGoNext")), false);
    EXPECT_EQ(changed.value(QStringLiteral("CanGoPrevious")), true);

    // At the last section Next does nothing, as the button cannot be used.
    playerCall(QStringLiteral("Next"));
    EXPECT_EQ(cassette().MessageNumber(), 2);
    playerCall(QStringLiteral("Previous"));
    EXPECT_EQ(cassette().MessageNumber(), 1);
    EXPECT_TRUE(property(QStringLiteral("Metadata")).contains(QStringLiteral("'xesam:trackNumber': <1>")));

    // While playing the section buttons are slow and fast play: no track change.
    playerCall(QStringLiteral("Play"));
    ASSERT_TRUE(transport().Playing);
    // While playing, Next is not offered.
    EXPECT_EQ(property(QStringLiteral("CanGoNext")), QStringLiteral("false"));
    playerCall(QStringLiteral("Next"));
    EXPECT_EQ(cassette().MessageNumber(), 1);
    // The rate is still the normal one, so Next did not start fast play either.
    EXPECT_EQ(transport().PlaybackRate, 44100);
}

TEST_F(MprisTest, DuringATakeTheCommandsChangeNothing) {
    meetingOnTheBus();
    transport().recButtonClick();
    ASSERT_TRUE(transport().Recording);
    advance(300);
    EXPECT_EQ(status(), QStringLiteral("'Stopped'"));
    // During a take every capability reads false.
    for (const char* flag : {"CanPlay", "CanPause", "CanSeek", "CanGoNext", "CanGoPrevious"})
        EXPECT_EQ(property(QString::fromLatin1(flag)), QStringLiteral("false")) << flag;
    for (const char* method : {"Play", "PlayPause", "Pause", "Stop", "Next", "Previous"}) {
        SCOPED_TRACE(method);
        playerCall(QString::fromLatin1(method));
        // The 100 ms after each call would let any effect of the call show on the transport.
        advance(100);
        EXPECT_TRUE(transport().Recording);
        EXPECT_FALSE(transport().RecordingPaused);
        EXPECT_FALSE(transport().Playing);
    }
    // SetPosition during a take leaves the recording running.
    playerCall(QStringLiteral("SetPosition"), {trackArgument(), QStringLiteral("int64 500000")});
    EXPECT_TRUE(transport().Recording);
    transport().stopButtonClick();
    deliverPosted();
    // Two sections plus the one take: the commands did not cut the take into parts.
    EXPECT_EQ(cassette().SectionCount, 3) << "the take was stored whole";
}

TEST_F(MprisTest, SetPositionAndSeekMoveThePosition) {
    meetingOnTheBus();
    EXPECT_EQ(property(QStringLiteral("CanSeek")), QStringLiteral("true"));
    struct Move {
        const char* method;
        QString argument;
        qint64 expected;  // microseconds
    };
    const QString track = trackArgument();
    // The moves add up: 1.5 s, minus 0.5 s gives 1.0 s, plus 0.25 s gives 1.25 s, and minus 9 s is
    // held at 0; each lands on a whole byte at 44,100 bytes per second, so the positions compare
    // exactly.
    const Move moves[] = {
        {"SetPosition", QStringLiteral("int64 1500000"), 1500000},
        {"Seek", QStringLiteral("int64 -500000"), 1000000},
        {"Seek", QStringLiteral("int64 250000"), 1250000},
        {"Seek", QStringLiteral("int64 -9000000"), 0},  // not before the start
    };
    for (const Move& move : moves) {
        SCOPED_TRACE(move.method);
        const std::size_t seeks = listener.seeks.size();
        QStringList arguments{move.argument};
        // SetPosition takes the track's object path before the position, while Seek takes only the
        // offset.
        if (QLatin1String(move.method) == QLatin1String("SetPosition")) arguments.prepend(track);
        playerCall(QString::fromLatin1(move.method), arguments);
        EXPECT_EQ(cassetteUs(), move.expected);
        EXPECT_EQ(positionUs(), move.expected);
        // Each move sends exactly one Seeked signal, carrying the new position.
        ASSERT_EQ(listener.seeks.size(), seeks + 1);
        EXPECT_EQ(listener.seeks.back(), move.expected);
    }
    // A stale track and a place outside the section are ignored.
    playerCall(QStringLiteral("SetPosition"),
               {QStringLiteral("'/org/orvalen/Quillon/meeting0/section9'"), QStringLiteral("int64 700000")});
    // 9 s lies past the end of the 2 s section, so the position stays at the 0 left by the last
    // move.
    playerCall(QStringLiteral("SetPosition"), {track, QStringLiteral("int64 9000000")});
    EXPECT_EQ(positionUs(), 0);

    // During playback the jump plays on from the new place.
    playerCall(QStringLiteral("Play"));
    advance(200);
    const qint64 before = positionUs();
    playerCall(QStringLiteral("Seek"), {QStringLiteral("int64 1000000")});
    // The playing position is allowed to be off by up to 60,000 µs from the one read before the
    // call plus 1 s.
    EXPECT_NEAR(listener.seeks.back(), before + 1000000, 60000);
    advance(200);
    EXPECT_TRUE(transport().Playing);
    EXPECT_GT(positionUs(), listener.seeks.back());
    EXPECT_EQ(status(), QStringLiteral("'Playing'"));

    // Stopped, Seek past the end acts as Next.
    playerCall(QStringLiteral("Stop"));
    advance(100);
    // 10 s past the 2 s section while stopped moves on to section 2.
    playerCall(QStringLiteral("Seek"), {QStringLiteral("int64 10000000")});
    EXPECT_EQ(cassette().MessageNumber(), 2);
}

TEST_F(MprisTest, TheRootInterfaceNamesTheProgramAndRaisesTheWindow) {
    meetingOnTheBus();
    const QString rootInterface = QStringLiteral("org.mpris.MediaPlayer2");
    EXPECT_EQ(property(QStringLiteral("Identity"), rootInterface), QStringLiteral("'Quillon'"));
    EXPECT_EQ(property(QStringLiteral("DesktopEntry"), rootInterface),
              QStringLiteral("'org.orvalen.Quillon'"));
    EXPECT_EQ(property(QStringLiteral("CanQuit"), rootInterface), QStringLiteral("false"));
    EXPECT_EQ(property(QStringLiteral("CanRaise"), rootInterface), QStringLiteral("true"));
    EXPECT_EQ(property(QStringLiteral("HasTrackList"), rootInterface), QStringLiteral("false"));
    EXPECT_EQ(property(QStringLiteral("Rate")), QStringLiteral("1.0"));
    // Counts each raiseRequested signal the Raise call causes.
    QSignalSpy raised(player.get(), &MprisPlayer::raiseRequested);
    call(rootInterface + QStringLiteral(".Raise"));
    EXPECT_EQ(raised.count(), 1);
    call(rootInterface + QStringLiteral(".Quit"));
    // After Quit the controller still exists.
    EXPECT_TRUE(controller) << "Quit is not offered";
}

TEST_F(MprisTest, ATakenNameOrNoBusIsReportedAndTheProgramGoesOn) {
    meetingOnTheBus();
    {
        // A second player on another connection finds the name taken, is told so, and registers
        // under a name ending in an instance suffix, while the first player keeps the plain name.
        MprisPlayer other(*controller);
        const QString taken =
            other.registerOn(QDBusConnection::connectToBus(address, QStringLiteral("mpris-second")));
        EXPECT_TRUE(taken.contains(QStringLiteral("is taken"))) << qPrintable(taken);
        EXPECT_TRUE(other.serviceName().startsWith(QLatin1String(MprisPlayer::kServiceName) +
                                                   QStringLiteral(".instance")));
        EXPECT_EQ(player->serviceName(), QLatin1String(MprisPlayer::kServiceName));

        MprisPlayer none(*controller);
        // An address with no daemon behind it gives a "no session bus" message and leaves the
        // service name empty.
        const QString noBus = none.registerOn(QDBusConnection::connectToBus(
            QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("mpris-none")));
        EXPECT_TRUE(noBus.startsWith(QLatin1String("no session bus"))) << qPrintable(noBus);
        EXPECT_TRUE(none.serviceName().isEmpty());
    }
    // The players in the block are destroyed at its closing brace, before their connections are
    // closed here.
    QDBusConnection::disconnectFromBus(QStringLiteral("mpris-none"));
    QDBusConnection::disconnectFromBus(QStringLiteral("mpris-second"));
}

}  // namespace
}  // namespace quillon::test

#include "mpris_test.moc"
