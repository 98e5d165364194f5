#include "window_test_support.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QScreen>
#include <QThread>
#include <QWidget>

namespace quillon::test {

namespace {

// The stand-in notification area, for the whole run.
ChildProcess* g_watcher = nullptr;

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");

QVariant watcherProperty(const char* name) {
    QDBusMessage call = QDBusMessage::createMethodCall(kWatcher, QStringLiteral("/StatusNotifierWatcher"),
                                                       QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Get"));
    call << kWatcher << QLatin1String(name);
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
    return reply.arguments().value(0).value<QDBusVariant>().variant();
}

}  // namespace

void RequireDisplay() {
    if (QCoreApplication::instance()) {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        return;
    }
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY"))
        << "these tests need an X display: run them under scripts/with-x11";
    // The notification area comes before the program asks for it.
    g_watcher = new ChildProcess;
    ASSERT_TRUE(g_watcher->start(QStringLiteral(QUILLON_BIN_DIR "/sni_watcher"), {}));
    // The test main chose the offscreen platform for everything else.
    qputenv("QT_QPA_PLATFORM", "xcb");
    static int argc = 1;
    static char name[] = "window_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected()) << "no session bus: run the tests under scripts/with-x11";
    QElapsedTimer waited;
    waited.start();
    while (!bus.interface()->isServiceRegistered(kWatcher)) {
        ASSERT_LT(waited.elapsed(), 10000) << "the stand-in notification area did not start";
        ASSERT_FALSE(g_watcher->finished()) << g_watcher->standardError().toStdString();
        QThread::msleep(20);
    }
}

QStringList RegisteredTrayItems() {
    return watcherProperty("RegisteredStatusNotifierItems").toStringList();
}

TrayItemState ReadTrayItem(const QString& item) {
    // "service/path" or "service" (with the usual path).
    const qsizetype slash = item.indexOf(QLatin1Char('/'));
    const QString service = slash < 0 ? item : item.left(slash);
    const QString path = slash < 0 ? QStringLiteral("/StatusNotifierItem") : item.mid(slash);
    auto get = [&](const char* property) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            service, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        call << QStringLiteral("org.kde.StatusNotifierItem") << QLatin1String(property);
        // The item answers from this process's own event loop.
        const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::BlockWithGui, 5000);
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    };
    TrayItemState state;
    state.title = get("Title").toString();
    // ToolTip: (icon name, icon pixmaps, title, text).
    const QDBusArgument tip = get("ToolTip").value<QDBusArgument>();
    tip.beginStructure();
    QString iconName, text;
    tip >> iconName;
    tip.beginArray();
    while (!tip.atEnd()) {
        int w = 0, h = 0;
        QByteArray data;
        tip.beginStructure();
        tip >> w >> h >> data;
        tip.endStructure();
    }
    tip.endArray();
    tip >> state.toolTip >> text;
    tip.endStructure();
    // IconPixmap: (width, height, ARGB32 in network byte order) for every size.
    const QDBusArgument pixmaps = get("IconPixmap").value<QDBusArgument>();
    pixmaps.beginArray();
    while (!pixmaps.atEnd()) {
        int w = 0, h = 0;
        QByteArray data;
        pixmaps.beginStructure();
        pixmaps >> w >> h >> data;
        pixmaps.endStructure();
        if (w <= state.icon.width() || data.size() != qsizetype(w) * h * 4) continue;
        QImage image(w, h, QImage::Format_ARGB32);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const auto* p = reinterpret_cast<const uchar*>(data.constData()) + (qsizetype(y) * w + x) * 4;
                image.setPixel(x, y, qRgba(p[1], p[2], p[3], p[0]));
            }
        }
        state.icon = image;
    }
    pixmaps.endArray();
    return state;
}

QImage GrabScreen() {
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

QImage GrabWindow(const QWidget& window) {
    return GrabScreen().copy(window.frameGeometry());
}

void SaveArtifact(const QImage& image, const QString& name) {
    QString folder = qEnvironmentVariable("QUILLON_ARTIFACTS");
    if (folder.isEmpty()) folder = QStringLiteral(QUILLON_BIN_DIR "/../test-artifacts");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(image.save(QDir(folder).filePath(name))) << name.toStdString();
}

}  // namespace quillon::test
