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
    test::writeFile(config + QStringLiteral("/mimeapps.list"),
                    "[Added Associations]\ntext/plain=gedit.desktop;\n[Default Applications]\n"
                    "text/html=firefox.desktop\napplication/x-quillon-meeting=old.desktop\n");
    const QString icon = dir.filePath(QStringLiteral("qlndoc.svg"));
    test::writeFile(icon, "<svg/>");

    DesktopIntegration d(data, config);
    d.setRefreshCaches(false);
    d.RegisterFileType(QStringLiteral("/opt/my apps/quillon"), icon);

    const QByteArray mime = test::readFile(d.mimePackageFile());
    EXPECT_TRUE(mime.contains("<glob pattern=\"*.qln\"/>"));
    EXPECT_TRUE(mime.contains("Orvalen QLN File"));
    EXPECT_EQ(test::readFile(d.iconFile()), QByteArray("<svg/>"));
    const QByteArray app = test::readFile(d.applicationFile());
    EXPECT_TRUE(app.contains("Exec=\"/opt/my apps/quillon\" %f\n")) << app.constData();
    EXPECT_TRUE(app.contains("MimeType=application/x-quillon-meeting;"));
    const QByteArray apps = test::readFile(d.mimeAppsFile());
    EXPECT_TRUE(apps.contains("text/plain=gedit.desktop;"));
    EXPECT_TRUE(apps.contains("text/html=firefox.desktop"));
    EXPECT_TRUE(apps.contains("application/x-quillon-meeting=org.orvalen.Quillon.desktop"));
    EXPECT_FALSE(apps.contains("old.desktop"));

    // Registering again changes nothing.
    d.RegisterFileType(QStringLiteral("/opt/my apps/quillon"), icon);
    EXPECT_EQ(test::readFile(d.mimeAppsFile()), apps);
}

TEST(DesktopIntegration, RegistrationSurvivesUnwritableFolders) {
    QTemporaryDir dir;
    test::writeFile(dir.filePath(QStringLiteral("data")), "a file where a folder should be");
    DesktopIntegration d(dir.filePath(QStringLiteral("data")), dir.filePath(QStringLiteral("config")));
    d.setRefreshCaches(false);
    d.RegisterFileType(QStringLiteral("/usr/bin/quillon"), QStringLiteral("/missing.svg"));
    EXPECT_FALSE(QFile::exists(d.applicationFile()));
    EXPECT_TRUE(test::readFile(d.mimeAppsFile()).contains("application/x-quillon-meeting="));
}

TEST(DesktopIntegration, AutostartEntryFollowsTheSwitch) {
    QTemporaryDir dir;
    DesktopIntegration d(dir.filePath(QStringLiteral("data")), dir.filePath(QStringLiteral("config")));
    EXPECT_TRUE(d.setAutoStart(true, QStringLiteral("/usr/bin/quillon")));
    EXPECT_TRUE(test::readFile(d.autostartFile()).contains("Exec=/usr/bin/quillon\n"));
    EXPECT_TRUE(d.setAutoStart(false, QStringLiteral("/usr/bin/quillon")));
    EXPECT_FALSE(QFile::exists(d.autostartFile()));
    EXPECT_TRUE(d.setAutoStart(false, QStringLiteral("/usr/bin/quillon")));
}

TEST(DesktopIntegration, ExecArgumentsAreQuoted) {
    EXPECT_EQ(DesktopIntegration::quoteExecArgument(QStringLiteral("/usr/bin/q")),
              QStringLiteral("/usr/bin/q"));
    EXPECT_EQ(DesktopIntegration::quoteExecArgument(QStringLiteral("/a b/$x\"q")),
              QStringLiteral("\"/a b/\\$x\\\"q\""));
}
