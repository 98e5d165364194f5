/*
 * Helpers for tests that run programs and inspect files. ChildProcess forks and execs a program,
 * sends its output to files in its own temporary folder, and polls with waitpid until the child
 * ends. RunQlntool runs the built qlntool through QProcess instead. When the tests run as root,
 * RunAsSecondUser starts a ChildProcess under setpriv as "nobody", and LetOthersPass opens the
 * folders from QUILLON_TEST_ROOT down so that user can reach a test's files. The other helpers
 * read and write whole files, snapshot a folder, report lstat modes, and cap the file size with
 * RLIMIT_FSIZE until destruction.
 */
#include "test_support.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <QElapsedTimer>
#include <csignal>
#include <thread>
#include <vector>

namespace quillon::test {

std::optional<SecondUser> FindSecondUser(QString* why) {
    // Stores the reason only when a place for it is given, so RunAsSecondUser can pass nullptr and
    // still get nullopt.
    auto no = [&](const char* reason) -> std::optional<SecondUser> {
        if (why) *why = QString::fromUtf8(reason);
        return std::nullopt;
    };
    if (::geteuid() != 0) return no("the tests do not run as root: they cannot act as a second user");
    const passwd* pw = ::getpwnam("nobody");
    if (!pw || pw->pw_uid == 0) return no("there is no user \"nobody\" to act as a second user");
    if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        return no("setpriv is not installed: no command runs as a second user");
    return SecondUser{pw->pw_uid, pw->pw_gid};
}

int RunAsSecondUser(const QStringList& command, QByteArray* out) {
    const std::optional<SecondUser> user = FindSecondUser(nullptr);
    if (!user) return -1;
    ChildProcess p;
    // Sets both real and effective ids and drops root's supplementary groups, so only the second
    // user's own rights apply; "--" keeps command words that start with '-' away from setpriv's
    // options.
    const QStringList args =
        QStringList{QStringLiteral("--reuid=%1").arg(user->uid), QStringLiteral("--regid=%1").arg(user->gid),
                    QStringLiteral("--clear-groups"), QStringLiteral("--")} +
        command;
    // A child that cannot start, or runs past 60 s and is killed by waitForFinished, counts as -1.
    if (!p.start(QStringLiteral("setpriv"), args) || !p.waitForFinished(60000)) return -1;
    if (out) *out = p.standardOutput();
    return p.exitCode();
}

void LetOthersPass(const QString& folder) {
    const QString root = QDir::cleanPath(qEnvironmentVariable("QUILLON_TEST_ROOT"));
    QString f = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    ASSERT_FALSE(root.isEmpty());
    ASSERT_TRUE(f == root || f.startsWith(root + QLatin1Char('/'))) << qPrintable(f);
    // Climbs from the folder up to the root, adding only the others-execute bit. For root
    // /tmp/q-ab and folder /tmp/q-ab/test-3/tmp, it opens tmp, then test-3, then q-ab. The earlier
    // prefix check makes sure the loop reaches root.
    for (;; f = QFileInfo(f).path()) {
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(f).constData(), &st), 0) << qPrintable(f);
        ASSERT_EQ(::chmod(QFile::encodeName(f).constData(), (st.st_mode & 07777) | S_IXOTH), 0);
        if (f == root) break;
    }
}

StatResult StatOf(const QString& path) {
    struct stat st {};
    StatResult r;
    // When nothing lies at the path, mode stays -1.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return r;
    r.mode = int(st.st_mode & 07777);
    r.uid = st.st_uid;
    r.link = S_ISLNK(st.st_mode);
    return r;
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << qPrintable(path);
    ASSERT_EQ(f.write(bytes), bytes.size());
}

FileSizeLimit::FileSizeLimit(rlim_t bytes) {
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the test
    // process.
    m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &m_old);
    rlimit l = m_old;
    l.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &l);
}

FileSizeLimit::~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &m_old);
    std::signal(SIGXFSZ, m_oldHandler);
}

ChildProcess::~ChildProcess() {
    // Kills and reaps a child that is still running, so no process outlives the test.
    if (m_pid > 0 && !finished()) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
}

bool ChildProcess::start(const QString& program, const QStringList& arguments) {
    // Everything the child needs is made before the fork: after it, only
    // async-signal-safe calls until exec.
    const QByteArray path = QFile::encodeName(program);
    std::vector<QByteArray> args{path};
    for (const QString& a : arguments) args.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    // argv points into the buffers of args, so args must live until execvp.
    for (QByteArray& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const QByteArray out = QFile::encodeName(m_dir.filePath(QStringLiteral("stdout")));
    const QByteArray err = QFile::encodeName(m_dir.filePath(QStringLiteral("stderr")));
    // O_CLOEXEC closes these descriptors in the program; only their dup2 copies on 1 and 2 stay
    // open.
    const int outFd = ::open(out.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int errFd = ::open(err.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (outFd < 0 || errFd < 0) return false;
    m_pid = ::fork();
    // If exec fails, the child ends with 127, which exitCode then reports.
    if (m_pid == 0) {
        ::dup2(outFd, 1);
        ::dup2(errFd, 2);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(outFd);
    ::close(errFd);
    return m_pid > 0;
}

bool ChildProcess::finished() {
    if (m_pid <= 0) return true;
    int status = 0;
    // While the child runs, WNOHANG returns 0. After reaping, m_pid becomes -1 so later calls, and
    // the destructor, leave the process alone.
    if (::waitpid(m_pid, &status, WNOHANG) != m_pid) return false;
    m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    m_pid = -1;
    return true;
}

bool ChildProcess::waitForFinished(int timeoutMs) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!finished()) {
        if (elapsed.elapsed() > timeoutMs) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
            m_pid = -1;
            return false;
        }
        // Polls every 2 ms until the child ends or the timeout passes.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

bool ChildProcess::signal(int sig) {
    return m_pid > 0 && ::kill(m_pid, sig) == 0;
}

QByteArray ChildProcess::standardOutput() const {
    return readFile(m_dir.filePath(QStringLiteral("stdout")));
}

QByteArray ChildProcess::standardError() const {
    return readFile(m_dir.filePath(QStringLiteral("stderr")));
}

QlntoolRun RunQlntool(const QStringList& args, const QProcessEnvironment& env, int timeoutMs) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(QUILLON_BIN_DIR "/qlntool"), args);
    p.waitForFinished(timeoutMs);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

std::map<QString, QByteArray> FolderSnapshot(const QString& folder) {
    std::map<QString, QByteArray> files;
    // Ensures exactly one slash before each name; only files are read, and subfolders are not.
    const QString base = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    for (const QString& name : QDir(base).entryList(QDir::Files | QDir::Hidden | QDir::System))
        files[name] = readFile(base + name);
    return files;
}

}  // namespace quillon::test
