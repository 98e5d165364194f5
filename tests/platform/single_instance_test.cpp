#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <memory>
#include <optional>

#include "platform/single_instance.h"
#include "test_support.h"

using namespace quillon;

namespace {

const QString kKey = QStringLiteral("quillon-test");

QString probeProgram() {
    return QStringLiteral(QUILLON_BIN_DIR "/single_instance_probe");
}

// A start of the probe left running, read line by line; killed (and woken
// first, should a test have stopped it) when it goes out of scope.
class Probe {
public:
    explicit Probe(const QString& folder, const QStringList& arguments = {}, int busyMs = 0) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUILLON_PROBE_BUSY_MS"), QString::number(busyMs));
        m_process.setProcessEnvironment(env);
        m_process.start(probeProgram(), QStringList{folder, kKey, QStringLiteral("5000")} + arguments);
    }
    ~Probe() {
        if (m_process.state() == QProcess::NotRunning) return;
        ::kill(pid(), SIGCONT);
        m_process.kill();
        m_process.waitForFinished(10000);
    }

    qint64 pid() const { return m_process.processId(); }
    QProcess& process() { return m_process; }

    // The next line the probe prints, without its end; none when it ends
    // first or prints nothing for 15 s.
    std::optional<QByteArray> nextLine() {
        for (;;) {
            const qsizetype end = m_output.indexOf('\n');
            if (end >= 0) {
                const QByteArray line = m_output.left(end);
                m_output.remove(0, end + 1);
                return line;
            }
            if (!m_process.waitForReadyRead(15000)) return std::nullopt;
            m_output += m_process.readAllStandardOutput();
        }
    }
    bool becameFirst() { return nextLine() == QByteArray("first"); }
    // The next hand-off the probe reports.
    std::optional<QString> nextMessage() {
        const std::optional<QByteArray> line = nextLine();
        if (!line || !line->startsWith("message ")) return std::nullopt;
        return QString::fromUtf8(QByteArray::fromPercentEncoding(line->mid(8)));
    }

private:
    QProcess m_process;
    QByteArray m_output;
};

// True when the process has ended or ends within 30 s.
bool ended(QProcess& p) {
    return p.state() == QProcess::NotRunning || p.waitForFinished(30000);
}

struct Start {
    int exitCode = -1;
    QByteArray error;
};

// A later start with these arguments, run to its end.
Start startAgain(const QString& folder, const QStringList& arguments, int timeoutMs = 5000,
                 const QString& workingFolder = QString()) {
    QProcess p;
    if (!workingFolder.isEmpty()) p.setWorkingDirectory(workingFolder);
    p.start(probeProgram(), QStringList{folder, kKey, QString::number(timeoutMs)} + arguments);
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardError()};
}

QByteArray frame(const QByteArray& payload, quint32 length) {
    QByteArray bytes(4, '\0');
    qToBigEndian(length, bytes.data());
    return bytes + payload;
}

class SingleInstanceTest : public ::testing::Test {
protected:
    // The tests that listen in this process need its event loop's machinery.
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "platform_instance_tests";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    }

    QString folder() const { return m_dir.path(); }
    QString file(const QString& name) {
        const QString path = m_dir.filePath(name);
        test::writeFile(path, "QLN");
        return path;
    }

private:
    QTemporaryDir m_dir;
};

}  // namespace

TEST_F(SingleInstanceTest, HandOffTextIsTheJoinedPathOfAnExistingFileOrShow) {
    const QString meeting = file(QStringLiteral("board meeting  2024.qln"));
    const QString plain = file(QStringLiteral("plain.qln"));
    const QString folderPath = folder();
    struct Case {
        QStringList arguments;
        QString expected;
    };
    const Case cases[] = {
        {{}, QStringLiteral("show")},
        {{QStringLiteral("   ")}, QStringLiteral("show")},
        {{plain}, plain},
        {{QStringLiteral("  ") + plain + QStringLiteral("\t")}, plain},
        // Each blank between parameters counts once; blanks inside one stay.
        {{folderPath + QStringLiteral("/board"), QStringLiteral("meeting  2024.qln")}, meeting},
        {{folderPath + QStringLiteral("/board"), QStringLiteral("meeting"), QStringLiteral("2024.qln")},
         QStringLiteral("show")},
        {{folderPath}, QStringLiteral("show")},
        {{folderPath + QStringLiteral("/missing.qln")}, QStringLiteral("show")},
        {{QStringLiteral("show")}, QStringLiteral("show")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HandOffMessage(c.arguments), c.expected) << qPrintable(c.arguments.join(QLatin1Char('|')));

    // Relative to the folder of the start, absolute for the running instance.
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folderPath));
    EXPECT_EQ(HandOffMessage({QStringLiteral("plain.qln")}), plain);
    EXPECT_EQ(HandOffMessage({QStringLiteral("./plain.qln")}), plain);
    QDir::setCurrent(before);
}

TEST_F(SingleInstanceTest, LaterStartsHandTheirCommandLineOverAndEndWithZero) {
    const QString meeting = file(QStringLiteral("team meeting 3.qln"));
    file(QStringLiteral("notes.qln"));
    Probe first(folder());
    ASSERT_TRUE(first.becameFirst());

    struct Case {
        QStringList arguments;
        QString workingFolder;
        QString expected;
    };
    const Case cases[] = {
        {{}, QString(), QStringLiteral("show")},
        {{folder() + QStringLiteral("/team"), QStringLiteral("meeting"), QStringLiteral("3.qln")},
         QString(),
         meeting},
        {{QStringLiteral("notes.qln")}, folder(), folder() + QStringLiteral("/notes.qln")},
        {{folder() + QStringLiteral("/gone.qln")}, QString(), QStringLiteral("show")},
    };
    for (const Case& c : cases) {
        const Start second = startAgain(folder(), c.arguments, 5000, c.workingFolder);
        EXPECT_EQ(second.exitCode, 0) << second.error.constData();
        EXPECT_EQ(first.nextMessage(), c.expected);
    }
    EXPECT_EQ(first.process().state(), QProcess::Running);
}

TEST_F(SingleInstanceTest, TwoStartsAtOnceMakeOneFirstInstance) {
    const QString meeting = file(QStringLiteral("m.qln"));
    Probe a(folder());
    Probe b(folder(), {meeting});
    const bool aFirst = a.becameFirst();
    const bool bFirst = b.becameFirst();
    ASSERT_NE(aFirst, bFirst);

    // The other one handed its command line over and ended.
    Probe& first = aFirst ? a : b;
    Probe& second = aFirst ? b : a;
    ASSERT_TRUE(ended(second.process()));
    EXPECT_EQ(second.process().exitCode(), 0) << second.process().readAllStandardError().constData();
    EXPECT_EQ(first.nextMessage(), aFirst ? meeting : QStringLiteral("show"));
}

TEST_F(SingleInstanceTest, KilledFirstInstanceDoesNotBlockTheNextStart) {
    SingleInstance names(kKey, folder());
    {
        Probe crashed(folder());
        ASSERT_TRUE(crashed.becameFirst());
        ::kill(crashed.pid(), SIGKILL);
        ASSERT_TRUE(crashed.process().waitForFinished(10000));
    }
    ASSERT_TRUE(QFile::exists(names.lockPath()));
    ASSERT_TRUE(QFile::exists(names.socketPath()));

    Probe next(folder());
    ASSERT_TRUE(next.becameFirst());
    // And it listens on a socket of its own, not the dead one's.
    EXPECT_EQ(startAgain(folder(), {}).exitCode, 0);
    EXPECT_EQ(next.nextMessage(), QStringLiteral("show"));
}

// A stopped instance keeps its working files: it is not taken over, and the
// message is not left for it to act on when it is continued after this start
// told the user it failed.
TEST_F(SingleInstanceTest, StoppedFirstInstanceIsReportedNotTakenOver) {
    const QString meeting = file(QStringLiteral("m.qln"));
    Probe first(folder());
    ASSERT_TRUE(first.becameFirst());
    ASSERT_EQ(::kill(first.pid(), SIGSTOP), 0);

    const Start second = startAgain(folder(), {meeting}, 1000);
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_TRUE(second.error.contains("does not answer")) << second.error.constData();
    EXPECT_TRUE(second.error.contains(QByteArray::number(first.pid()))) << second.error.constData();

    ASSERT_EQ(::kill(first.pid(), SIGCONT), 0);
    EXPECT_EQ(startAgain(folder(), {}).exitCode, 0);
    EXPECT_EQ(first.nextMessage(), QStringLiteral("show"));
}

// Like a running program in the middle of a long save: the message waits in
// the connection and is read once the instance gets back to its event loop.
TEST_F(SingleInstanceTest, BusyFirstInstanceGetsTheMessageLater) {
    const QString meeting = file(QStringLiteral("m.qln"));
    Probe first(folder(), {}, 3000);
    ASSERT_TRUE(first.becameFirst());
    const Start second = startAgain(folder(), {meeting}, 300);
    EXPECT_EQ(second.exitCode, 0) << second.error.constData();
    EXPECT_EQ(first.nextMessage(), meeting);
}

TEST_F(SingleInstanceTest, MessagesArriveWholeUpToTheLimit) {
    Probe first(folder());
    ASSERT_TRUE(first.becameFirst());
    const QString longest(SingleInstance::kMaxMessageBytes, QLatin1Char('a'));
    struct Case {
        QString message;
        QString expected;
    };
    const Case cases[] = {
        {longest, longest},
        {longest + QLatin1Char('a'), QStringLiteral("show")},
        {QStringLiteral("/home/zoë/会议 \n%41.qln"), QStringLiteral("/home/zoë/会议 \n%41.qln")},
        {QString(), QStringLiteral("show")},
    };
    SingleInstance second(kKey, folder());
    for (const Case& c : cases) {
        EXPECT_EQ(second.handOff(c.message, 5000), SingleInstance::HandOff::Delivered);
        EXPECT_EQ(first.nextMessage(), c.expected);
    }
}

TEST_F(SingleInstanceTest, MalformedMessagesAreDroppedWithoutAnswer) {
    Probe first(folder());
    ASSERT_TRUE(first.becameFirst());
    const QString socketPath = SingleInstance(kKey, folder()).socketPath();

    // One client that never finishes must not hold the others up.
    QLocalSocket stuck;
    stuck.connectToServer(socketPath);
    ASSERT_TRUE(stuck.waitForConnected(5000));
    stuck.write(frame("/half", 100));
    stuck.waitForBytesWritten(5000);

    const QByteArray malformed[] = {
        frame(QByteArray(), 0x7fffffff),
        frame(QByteArray(SingleInstance::kMaxMessageBytes + 1, 'a'), SingleInstance::kMaxMessageBytes + 1),
        frame(QByteArray(), 0),
        frame("\xff\xfe/x.qln", 8),
        frame(QByteArray("/a\0b.qln", 8), 8),
    };
    for (const QByteArray& bytes : malformed) {
        QLocalSocket client;
        client.connectToServer(socketPath);
        ASSERT_TRUE(client.waitForConnected(5000));
        client.write(bytes);
        client.waitForBytesWritten(5000);
        if (client.state() == QLocalSocket::ConnectedState) {
            EXPECT_TRUE(client.waitForDisconnected(10000));
        }
        EXPECT_EQ(client.readAll(), QByteArray()) << bytes.left(16).toHex().constData();
    }

    // Still serving, and nothing of the above came through.
    EXPECT_EQ(startAgain(folder(), {}).exitCode, 0);
    EXPECT_EQ(first.nextMessage(), QStringLiteral("show"));
    EXPECT_EQ(first.process().state(), QProcess::Running);
}

TEST_F(SingleInstanceTest, OnlyAPrivateFolderIsUsed) {
    const QString open = folder() + QStringLiteral("/open");
    ASSERT_TRUE(QDir().mkdir(open));
    ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0777), 0);
    SingleInstance shared(kKey, open);
    EXPECT_EQ(shared.claim(QStringLiteral("show"), 1000), SingleInstance::Role::Unavailable);
    EXPECT_FALSE(shared.errorString().isEmpty());
    EXPECT_FALSE(QFile::exists(shared.lockPath()));

    // A missing one is made, for this user only.
    const QString fresh = folder() + QStringLiteral("/fresh");
    SingleInstance instance(kKey, fresh);
    EXPECT_EQ(instance.claim(QStringLiteral("show"), 1000), SingleInstance::Role::First);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(fresh).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(QFile::exists(instance.socketPath()));
}
