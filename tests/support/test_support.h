// Shared test helpers.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <map>
#include <optional>
#include <ostream>

// Readable failures: strings as text, byte arrays by size and first bytes.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QByteArray& b, std::ostream* os) {
    *os << b.size() << " bytes: " << b.left(16).toHex(' ').toStdString() << (b.size() > 16 ? " ..." : "");
}

namespace quillon::test {

// Reads a whole file; empty when it cannot be read.
QByteArray readFile(const QString& path);

// Writes a whole file, creating missing folders; fails the test when it cannot.
void writeFile(const QString& path, const QByteArray& bytes);

// Makes writes beyond `bytes` fail while it lives, as a full disk would (the
// signal the kernel sends for them is ignored meanwhile).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

// A program run by fork and exec, its output kept in files. QProcess starts
// children with vfork semantics (CLONE_VM), which ThreadSanitizer cannot
// follow; tests that run under it start their children with this instead.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool start(const QString& program, const QStringList& arguments);
    // Reaps the child when it has ended; does not wait.
    bool finished();
    // Waits until the child ends or timeoutMs have passed (then kills it).
    bool waitForFinished(int timeoutMs);
    // The exit code, or -1 when the child was killed by a signal.
    int exitCode() const { return m_exitCode; }
    // Sends a signal to the running child; false when it has ended.
    bool signal(int sig);
    QByteArray standardOutput() const;
    QByteArray standardError() const;

private:
    QTemporaryDir m_dir;
    int m_pid = -1;
    int m_exitCode = -1;
};

// What a run of qlntool (from this build) returned: its exit code (-1 when
// it crashed or did not end) and its output.
struct QlntoolRun {
    int code = -1;
    QByteArray out, err;
};
QlntoolRun RunQlntool(const QStringList& args,
                      const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
                      int timeoutMs = 120000);

// Every file of a folder (hidden ones too) with its bytes.
std::map<QString, QByteArray> FolderSnapshot(const QString& folder);

// A second user for the tests of what other users can do: "nobody", reached
// with setpriv. Only a test run as root can become another user.
struct SecondUser {
    uid_t uid = 0;
    gid_t gid = 0;
};
// The second user, or nullopt with the reason in *why.
std::optional<SecondUser> FindSecondUser(QString* why);
// Runs a command as the second user; its exit code (-1 when it did not end
// normally), its standard output in *out when given.
int RunAsSecondUser(const QStringList& command, QByteArray* out = nullptr);
// Lets other users pass through (not list) the folders from the test's root
// folder down to folder, as they can pass through a home folder: what keeps
// them out is then the program's own folder and file modes.
void LetOthersPass(const QString& folder);
// Mode bits (permissions, set-id and sticky) and owner of what lies at path,
// its last component not followed, as stat(2) reports them; mode -1 when
// nothing lies there.
struct StatResult {
    int mode = -1;
    uid_t uid = 0;
    bool link = false;
};
StatResult StatOf(const QString& path);

}  // namespace quillon::test
