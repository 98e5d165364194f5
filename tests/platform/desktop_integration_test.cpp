/*
 * Tests DesktopIntegration, which is built on a data folder, a config folder and optionally a list
 * of system data folders. RegisterFileType writes a MIME package, a copy of the icon, an
 * application entry and a default in mimeapps.list, and keeps the other associations there. The
 * tests check that registering twice changes nothing and that an uncreatable data folder does not
 * stop the default. They also check that a copy running from a prefix the desktop reads leaves the
 * type to the system's files. Autostart and Exec quoting are tested on their own.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "platform/desktop_integration.h"
#include "test_support.h"

using namespace quillon;

TEST(DesktopIntegration, RegistersTheMeetingTypeAndKeepsOtherDefaults) {
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("data")),
                  config = dir.filePath(QStringLiteral("config"));
    // The list starts with another program's association and two defaults, one of them an old
    // entry for the meeting type, so the checks below can tell that only that default is replaced.
    test::writeFile(config + QStringLiteral("/mimeapps.list"),
                    "[Added Associations]\ntext/plain=gedit.desktop;\n[Default Applications]\n"
                    "text/html=firefox.desktop\napplication/x-quillon-meeting=old.desktop\n");
    const QString icon = dir.filePath(QStringLiteral("qlndoc.svg"));
    test::writeFile(icon, "<svg/>");

    DesktopIntegration d(data, config);
    d.setRefreshCaches(false);
    // The program path holds a space, which the Exec line checked below must quote.
    d.RegisterFileType(QStringLiteral("/opt/my apps/quillon"), icon);

    const QByteArray mime = test::readFile(d.mimePackageFile());
    EXPECT_TRUE(mime.contains("<glob pattern=\"*.qln\"/>"));
    EXPECT_TRUE(mime.contains("Orvalen QLN File"));
    EXPECT_EQ(test::readFile(d.iconFile()), QByteArray("<svg/>"));
    const QByteArray app = test::readFile(d.applicationFile());
    // The quoted path is followed by %f, the desktop-entry placeholder for one file.
    EXPECT_TRUE(app.contains("Exec=\"/opt/my apps/quillon\" %f\n")) << app.constData();
    EXPECT_TRUE(app.contains("MimeType=application/x-quillon-meeting;"));
    const QByteArray apps = test::readFile(d.mimeAppsFile());
    EXPECT_TRUE(apps.contains("text/plain=gedit.desktop;"));
    EXPECT_TRUE(apps.contains("text/html=firefox.desktop"));
    EXPECT_TRUE(apps.contains("application/x-quillon-meeting=org.orvalen.Quillon.desktop"));
    // The old default is dropped, not kept beside the new one.
    EXPECT_FALSE(apps.contains("old.desktop"));

    // Registering again changes nothing.
    d.RegisterFileType(QStringLiteral("/opt/my apps/quillon"), icon);
    // Compared byte for byte with the first result, so a second registration adds no duplicate
    // lines and moves none.
    EXPECT_EQ(test::readFile(d.mimeAppsFile()), apps);
}

TEST(DesktopIntegration, RegistrationSurvivesUnwritableFolders) {
    QTemporaryDir dir;
    // A plain file stands where the data folder should be, so nothing under it can be written; the
    // icon path does not exist either.
    test::writeFile(dir.filePath(QStringLiteral("data")), "a file where a folder should be");
    DesktopIntegration d(dir.filePath(QStringLiteral("data")), dir.filePath(QStringLiteral("config")));
    d.setRefreshCaches(false);
    d.RegisterFileType(QStringLiteral("/usr/bin/quillon"), QStringLiteral("/missing.svg"));
    EXPECT_FALSE(QFile::exists(d.applicationFile()));
    // The config side is still written: the meeting type gets a default line even though no
    // application entry exists.
    EXPECT_TRUE(test::readFile(d.mimeAppsFile()).contains("application/x-quillon-meeting="));
}

TEST(DesktopIntegration, AutostartEntryFollowsTheSwitch) {
    QTemporaryDir dir;
    DesktopIntegration d(dir.filePath(QStringLiteral("data")), dir.filePath(QStringLiteral("config")));
    // setAutoStart reports success both for writing the entry and for removing it. Removing an
    // entry that is already gone (the last call) succeeds too.
    EXPECT_TRUE(d.setAutoStart(true, QStringLiteral("/usr/bin/quillon")));
    EXPECT_TRUE(test::readFile(d.autostartFile()).contains("Exec=/usr/bin/quillon\n"));
    EXPECT_TRUE(d.setAutoStart(false, QStringLiteral("/usr/bin/quillon")));
    EXPECT_FALSE(QFile::exists(d.autostartFile()));
    EXPECT_TRUE(d.setAutoStart(false, QStringLiteral("/usr/bin/quillon")));
}

TEST(DesktopIntegration, ExecArgumentsAreQuoted) {
    // A path without special characters passes unchanged. The second path, with a space, a dollar
    // and a double quote, is wrapped in double quotes, with a backslash before the dollar and
    // before the inner quote.
    EXPECT_EQ(DesktopIntegration::quoteExecArgument(QStringLiteral("/usr/bin/q")),
              QStringLiteral("/usr/bin/q"));
    EXPECT_EQ(DesktopIntegration::quoteExecArgument(QStringLiteral("/a b/$x\"q")),
              QStringLiteral("\"/a b/\\$x\\\"q\""));
}

// An installed copy whose prefix the desktop reads leaves the type and the
// entry to the system's files; any other run writes the user's own.
TEST(DesktopIntegration, AnInstalledCopyLeavesTheDesktopFilesToTheSystem) {
    QTemporaryDir dir;
    // The prefix acts as an install: bin/quillon, plus the system application entry and MIME
    // package under the names registration uses.
    const QString prefix = dir.filePath(QStringLiteral("usr"));
    const QString installed = prefix + QStringLiteral("/bin/quillon");
    test::writeFile(installed, "");
    test::writeFile(prefix + QStringLiteral("/share/applications/org.orvalen.Quillon.desktop"),
                    "[Desktop Entry]\n");
    test::writeFile(prefix + QStringLiteral("/share/mime/packages/org.orvalen.Quillon.xml"), "<mime-info/>");
    // A second copy outside the prefix, standing for a build tree.
    const QString buildTree = dir.filePath(QStringLiteral("build/bin/quillon"));
    test::writeFile(buildTree, "");
    const QString icon = dir.filePath(QStringLiteral("qlndoc.svg"));
    test::writeFile(icon, "<svg/>");
    const QString data = dir.filePath(QStringLiteral("data")),
                  config = dir.filePath(QStringLiteral("config"));

    // systemWide is expected only when the program lies under the prefix and the prefix's share
    // folder is among the data dirs. The first case has the share folder listed but runs the
    // build-tree copy. The second runs the installed copy, but the desktop looks only in
    // /usr/share.
    const struct {
        const char* name;
        QString program;
        QStringList dataDirs;
        bool systemWide;
    } cases[] = {
        {"build tree, system copy installed",
         buildTree,
         {QStringLiteral("/nowhere"), prefix + "/share/"},
         false},
        {"installed where the desktop does not look", installed, {QStringLiteral("/usr/share")}, false},
        {"installed where the desktop looks",
         installed,
         {QStringLiteral("/nowhere"), prefix + "/share/"},
         true},
    };
    for (const auto& c : cases) {
        // Whatever an earlier run of another copy left.
        DesktopIntegration earlier(data, config);
        earlier.setRefreshCaches(false);
        // Each round starts with user files written for another program path, so the case shows
        // whether they are removed or rewritten.
        earlier.RegisterFileType(QStringLiteral("/old/build/bin/quillon"), icon);

        DesktopIntegration d(data, config, c.dataDirs);
        d.setRefreshCaches(false);
        EXPECT_EQ(d.systemWideFolder(c.program).isEmpty(), !c.systemWide) << c.name;
        d.RegisterFileType(c.program, icon);
        // The earlier run wrote all three files, so their absence in the system-wide case means
        // RegisterFileType removed the user's application entry, MIME package and icon.
        EXPECT_EQ(QFile::exists(d.applicationFile()), !c.systemWide) << c.name;
        EXPECT_EQ(QFile::exists(d.mimePackageFile()), !c.systemWide) << c.name;
        EXPECT_EQ(QFile::exists(d.iconFile()), !c.systemWide) << c.name;
        if (!c.systemWide) {
            // The entry names this round's program, not the path of the earlier run.
            EXPECT_TRUE(test::readFile(d.applicationFile()).contains("Exec=" + c.program.toUtf8() + " %f\n"))
                << c.name;
        }
        // The user's default for the meeting type is written in every case, system-wide or not.
        EXPECT_TRUE(test::readFile(d.mimeAppsFile())
                        .contains("application/x-quillon-meeting=org.orvalen.Quillon.desktop"))
            << c.name;
    }

    // A desktop entry of the user's own under that name stays.
    test::writeFile(dir.filePath(QStringLiteral("data/applications/org.orvalen.Quillon.desktop")),
                    "[Desktop Entry]\nExec=quillon --my-way %f\n");
    // The data dir is given without a trailing slash, and the installed copy is again system-wide.
    DesktopIntegration d(data, config, {prefix + QStringLiteral("/share")});
    d.setRefreshCaches(false);
    d.RegisterFileType(installed, icon);
    // The user's own entry, whose Exec differs from what registration writes, is neither removed
    // nor overwritten.
    EXPECT_TRUE(test::readFile(d.applicationFile()).contains("--my-way"));
}
