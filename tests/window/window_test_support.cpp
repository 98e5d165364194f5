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

#include "platform/code_page.h"
#include "platform/language_file.h"

namespace quillon::test {

namespace {

// The stand-in notification area, for the whole run.
ChildProcess* g_watcher = nullptr;

// The same name serves both as the bus service and as the interface whose properties are read.
const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");

// Calls Properties.Get on the watcher object and unwraps the variant. With no reply or an error
// reply, the argument list is empty, so the result is an invalid QVariant; RegisteredTrayItems
// then gets an empty list.
QVariant watcherProperty(const char* name) {
    QDBusMessage call = QDBusMessage::createMethodCall(kWatcher, QStringLiteral("/StatusNotifierWatcher"),
                                                       QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Get"));
    call << kWatcher << QLatin1String(name);
    // Plain Block is enough here because the watcher is a separate process and needs nothing from
    // this event loop.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
    return reply.arguments().value(0).value<QDBusVariant>().variant();
}

}  // namespace

void RequireDisplay() {
    // Later calls find the application already made and only check that it runs on xcb; an
    // application made earlier on another platform fails here.
    if (QCoreApplication::instance()) {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        return;
    }
    // An ASSERT in a void function returns from it at once, so nothing after a failed check runs.
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY"))
        << "these tests need an X display: run them under scripts/with-x11";
    // The notification area comes before the program asks for it.
    g_watcher = new ChildProcess;
    ASSERT_TRUE(g_watcher->start(QStringLiteral(QUILLON_BIN_DIR "/sni_watcher"), {}));
    // The test main chose the offscreen platform for everything else.
    qputenv("QT_QPA_PLATFORM", "xcb");
    // Static because QApplication keeps references to argc and argv, so they must outlive it.
    static int argc = 1;
    static char name[] = "window_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    // Tests open and close windows freely without the application quitting.
    QApplication::setQuitOnLastWindowClosed(false);

    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected()) << "no session bus: run the tests under scripts/with-x11";
    QElapsedTimer waited;
    waited.start();
    // Polls every 20 ms for up to 10 s, and stops early with the watcher's stderr if its process
    // has already exited.
    while (!bus.interface()->isServiceRegistered(kWatcher)) {
        ASSERT_LT(waited.elapsed(), 10000) << "the stand-in notification area did not start";
        ASSERT_FALSE(g_watcher->finished()) << g_watcher->standardError().toStdString();
        QThread::msleep(20);
    }
}

QStringList RegisteredTrayItems() {
    return watcherProperty("RegisteredStatusNotifierItems").toStringList();
}

// Example: "svc/a/b" gives service "svc" and path "/a/b", and "svc" alone gives path
// "/StatusNotifierItem".
TrayItemState ReadTrayItem(const QString& item) {
    // "service/path" or "service" (with the usual path).
    const qsizetype slash = item.indexOf(QLatin1Char('/'));
    const QString service = slash < 0 ? item : item.left(slash);
    const QString path = slash < 0 ? QStringLiteral("/StatusNotifierItem") : item.mid(slash);
    // BlockWithGui keeps this process's events flowing while it waits; plain Block would stall the
    // item and the call would run into its 5 s timeout.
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
    // The tooltip's pixmaps are consumed and discarded so the stream reaches the title.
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
        // Keeps the widest valid entry. The null starting icon has width 0, so the first entry
        // with positive width wins, and an entry whose data is not w*h*4 bytes (22×22 needs 1936)
        // is skipped.
        if (w <= state.icon.width() || data.size() != qsizetype(w) * h * 4) continue;
        QImage image(w, h, QImage::Format_ARGB32);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const auto* p = reinterpret_cast<const uchar*>(data.constData()) + (qsizetype(y) * w + x) * 4;
                // Bytes come in network order A, R, G, B, so p[0] is alpha and goes last to qRgba.
                image.setPixel(x, y, qRgba(p[1], p[2], p[3], p[0]));
            }
        }
        state.icon = image;
    }
    pixmaps.endArray();
    return state;
}

// Encodes each section body, puts "About" first and the rest in the map's name order, then writes
// the hexadecimal index ahead of the bodies.
QByteArray MakeLanguageFile(const LanguageSections& sections) {
    QList<QPair<QString, QByteArray>> bodies;
    auto add = [&](const QString& name, const QStringList& lines) {
        // Every line, the last included, ends in CR LF; an empty list gives a body of just "\r\n".
        const QString text = lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
        const QByteArray narrow = encodeWindows1252(text);
        // The round trip shows whether Windows-1252 holds the text exactly; if not, the body falls
        // back to UTF-16.
        if (decodeWindows1252(narrow) == text) {
            bodies.append({name, narrow});
            return;
        }
        // Each UTF-16 unit is written low byte first after the FF FE mark, so a surrogate pair
        // becomes two units.
        QByteArray wide("\xFF\xFE");
        for (const QChar c : text) {
            wide.append(char(c.unicode() & 0xFF));
            wide.append(char(c.unicode() >> 8));
        }
        bodies.append({name, wide});
    };
    if (sections.count(QStringLiteral("About")))
        add(QStringLiteral("About"), sections.at(QStringLiteral("About")));
    for (const auto& [name, lines] : sections)
        if (name != QLatin1String("About")) add(name, lines);

    // "name=XXXXXXXX,XXXXXXXX\r\n" per section.
    qint64 length = 0;
    // Each entry is the name plus 20 bytes: "=", 8 hex digits, ",", 8 hex digits and CR LF.
    for (const auto& [name, body] : bodies) length += name.toLatin1().size() + 20;
    // When the index plus a 2-byte blank line fits in the standard length, it is padded to that
    // length. Otherwise the index is exactly its entries, with no blank line.
    if (length + 2 <= LanguageFile::kStandardIndexLength) length = LanguageFile::kStandardIndexLength;
    QByteArray index;
    // Offsets count from the file's start, so the first section begins right after the index and
    // each entry's end is the next one's start.
    qint64 at = length;
    for (const auto& [name, body] : bodies) {
        // Example: a section starting at 4096 is written as "00001000"; QByteArray::number gives
        // lowercase hex digits.
        index += name.toLatin1() + '=' + QByteArray::number(at, 16).rightJustified(8, '0') + ',' +
                 QByteArray::number(at + body.size(), 16).rightJustified(8, '0') + "\r\n";
        at += body.size();
    }
    // The blank line that ends a padded index.
    if (index.size() < length) index += QByteArray(length - index.size() - 2, ' ') + "\r\n";
    QByteArray out = index;
    for (const auto& [name, body] : bodies) out += body;
    return out;
}

void WriteLanguageFile(const QString& path, const LanguageSections& sections) {
    writeFile(path, MakeLanguageFile(sections));
}

LanguageSections EnglishSections() {
    LanguageFile file;
    // EXPECT lets the test go on after a failed read, with whatever index the file then reports.
    EXPECT_TRUE(file.ReadLanguageIndex(QStringLiteral(QUILLON_BUILD_DATA_DIR "/eng.qll")));
    LanguageSections sections;
    // Sections are keyed by name, so a name listed twice keeps only its last read.
    for (const LanguageIndexEntry& e : file.index()) sections[e.name] = file.ReadSection(e.name);
    return sections;
}

QString Marked(const QString& english) {
    // Wraps the text in the guillemets U+00AB and U+00BB.
    return QStringLiteral("\u00AB") + english + QStringLiteral("\u00BB");
}

LanguageSections MarkedSections() {
    LanguageSections sections = EnglishSections();
    for (auto& [name, lines] : sections)
        for (QString& line : lines) line = Marked(line);
    return sections;
}

QImage GrabScreen() {
    // Window 0 grabs the whole screen, and the conversion to RGB32 drops alpha so that screenshots
    // share one format.
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

QImage GrabWindow(const QWidget& window) {
    // frameGeometry includes the window manager's frame and is in screen coordinates, matching the
    // full-screen grab.
    return GrabScreen().copy(window.frameGeometry());
}

void SaveArtifact(const QImage& image, const QString& name) {
    // The environment variable wins; the build folder is only the fallback.
    QString folder = qEnvironmentVariable("QUILLON_ARTIFACTS");
    if (folder.isEmpty()) folder = QStringLiteral(QUILLON_BIN_DIR "/../test-artifacts");
    ASSERT_TRUE(QDir().mkpath(folder));
    // QImage::save picks the image format from the name's extension.
    ASSERT_TRUE(image.save(QDir(folder).filePath(name))) << name.toStdString();
}

}  // namespace quillon::test
