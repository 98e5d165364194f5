// Entry point of every test executable: the test environment, then GoogleTest.
// Set here rather than as CTest properties, which cannot carry a list of
// variables through test discovery.
//
// Every test gets temporary, cache, config and data folders of its own
// (TMPDIR, XDG_CACHE_HOME, XDG_CONFIG_HOME, XDG_DATA_HOME), made afresh
// before it starts and removed after it: no test sees the working files,
// settings or caches of the machine or of another test, and what the
// program finds by default (the system mode's working folder, the folder an
// earlier version used, its settings) lies inside them.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QString>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

const char* const kFolders[] = {"TMPDIR", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"};

// Removes a tree, first giving the user back the rights a test took away.
void RemoveTree(const std::filesystem::path& root) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(root, ec))) return;
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root, ec);
}

// One folder per run of the executable under the TMPDIR it was started
// with, and one per test inside it.
class PrivateFolders : public testing::EmptyTestEventListener {
public:
    PrivateFolders() {
        const QByteArray outer = qgetenv("TMPDIR").isEmpty() ? QByteArray("/tmp") : qgetenv("TMPDIR");
        QByteArray pattern = outer + "/quillon-test-XXXXXX";
        if (::mkdtemp(pattern.data())) m_root = pattern;
        setFolders(m_root + "/process");
        qputenv("QUILLON_TEST_ROOT", m_root);
    }
    ~PrivateFolders() override {
        if (!m_root.isEmpty()) RemoveTree(m_root.constData());
    }

    void OnTestStart(const testing::TestInfo&) override {
        setFolders(m_root + "/test-" + QByteArray::number(++m_count));
    }
    void OnTestEnd(const testing::TestInfo&) override {
        RemoveTree((m_root + "/test-" + QByteArray::number(m_count)).constData());
        setFolders(m_root + "/process");
    }

private:
    void setFolders(const QByteArray& base) {
        if (m_root.isEmpty()) return;
        for (const char* name : kFolders) {
            const QByteArray folder = base + '/' + QByteArray(name).toLower();
            QDir().mkpath(QString::fromLocal8Bit(folder));
            qputenv(name, folder);
        }
    }

    QByteArray m_root;
    int m_count = 0;
};

}  // namespace

int main(int argc, char** argv) {
    // No display, and the simulated sound devices; tests of the real devices
    // switch back themselves.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QUILLON_AUDIO", "simulated");
    testing::InitGoogleTest(&argc, argv);
    // Listing the tests (CTest's discovery) needs no folders.
    if (testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    auto* folders = new PrivateFolders;  // owned by GoogleTest from here on
    testing::UnitTest::GetInstance()->listeners().Append(folders);
    const int result = RUN_ALL_TESTS();
    // Removes the folders before the end of the process.
    delete testing::UnitTest::GetInstance()->listeners().Release(folders);
    return result;
}
