// The data files skinmaker draws into the build's program folder: the two
// skin sets, the tray and document icons, the editor's picture and limit.wav;
// and the shipped skins as the program's own loader reads them.

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPolygonF>
#include <QProcess>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <vector>

#include "sound/wav_file.h"
#include "test_support.h"
#include "ui/skin_set.h"

using namespace quillon;

namespace {

// Loading a skin loads its fonts and pictures: that needs the GUI library
// (the test main has chosen the offscreen platform by now).
class GuiEnvironment : public testing::Environment {
public:
    // Creates the application only if none exists yet. argc and argv are static because
    // QGuiApplication keeps referring to them for its whole life.
    void SetUp() override {
        static int argc = 1;
        static char name[] = "skinmaker_tests";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
    }
};
// Registered during static initialisation, so SetUp runs before the first test; gtest takes
// ownership of the environment. The variable exists only for this side effect.
[[maybe_unused]] testing::Environment* const kEnvironment =
    testing::AddGlobalTestEnvironment(new GuiEnvironment);

// The build data folder with a trailing slash, so file names can be appended directly.
const QString kData = QStringLiteral(QUILLON_BUILD_DATA_DIR "/");
const QStringList kSkins = {QStringLiteral("Default"), QStringLiteral("Slate")};

// Button base names; every skin must hold each one with an M suffix and with an A suffix.
const char* const kButtons[] = {"Play",     "Pause",   "Rec",         "Stop",  "More",    "FastBackward",
                                "Backward", "Forward", "FastForward", "Off",   "Off1",    "VolPlus",
                                "VolMinus", "Del",     "File",        "Edit",  "Options", "Help",
                                "Save",     "Print",   "Send",        "SBold", "SItalic", "SUnderline",
                                "JLeft",    "JCenter", "JRight",      "nor",   "vor",     "InfoOK"};

// The window outline every skin's background is cut along.
QPolygonF windowOutline(int scale) {
    // Corner points of the 640-by-460 window in 1x pixels, stepping round the rounded corners and
    // ending where they start. Each point is multiplied by scale for the 2x pictures.
    static const int points[][2] = {
        {9, 0},     {9, 1},     {6, 1},     {6, 2},     {4, 2},     {4, 3},     {3, 3},     {3, 4},
        {2, 4},     {2, 6},     {1, 6},     {1, 9},     {0, 9},     {0, 451},   {1, 451},   {1, 454},
        {2, 454},   {2, 456},   {3, 456},   {3, 457},   {4, 457},   {4, 458},   {6, 458},   {6, 459},
        {9, 459},   {9, 460},   {631, 460}, {631, 459}, {634, 459}, {634, 458}, {636, 458}, {636, 457},
        {637, 457}, {637, 456}, {638, 456}, {638, 454}, {639, 454}, {639, 451}, {640, 451}, {640, 8},
        {639, 8},   {638, 6},   {638, 6},   {638, 4},   {637, 4},   {637, 3},   {636, 3},   {636, 2},
        {634, 2},   {634, 1},   {631, 1},   {631, 0},   {9, 0}};
    QPolygonF polygon;
    for (const auto& p : points) polygon << QPointF(p[0] * scale, p[1] * scale);
    return polygon;
}

// Comma text: items separated by commas or blanks; a quoted item keeps its blanks.
QStringList commaText(const QString& value) {
    QStringList items;
    // A quoted item captures its contents, which may be empty, in group 1; otherwise group 2 takes
    // a run of characters that are neither commas nor whitespace. For "DejaVu Sans",10 this yields
    // DejaVu Sans and 10.
    static const QRegularExpression item(QStringLiteral(R"re("([^"]*)"|([^,\s]+))re"));
    // capturedStart(1) is -1 only when the quoted branch did not match, so an empty quoted item
    // still yields an empty item.
    for (const QRegularExpressionMatch& m : item.globalMatch(value))
        items << (m.capturedStart(1) >= 0 ? m.captured(1) : m.captured(2));
    return items;
}

// The keys of a .set file in file order, with their values.
QList<std::pair<QString, QString>> readSet(const QString& skin) {
    QList<std::pair<QString, QString>> keys;
    // The first line must be the section header naming the skin. Later lines with no '=', or
    // starting with '=', are skipped, and a value is everything after the first '='.
    const QList<QByteArray> lines = test::readFile(kData + "Skin/" + skin + ".set").split('\n');
    EXPECT_EQ(lines.value(0), "[" + skin.toLatin1() + "]");
    // Keys keep file order so that the test can compare them with its table.
    for (const QByteArray& line : lines.mid(1)) {
        const int eq = line.indexOf('=');
        if (eq > 0) keys.append({QString::fromLatin1(line.left(eq)), QString::fromLatin1(line.mid(eq + 1))});
    }
    return keys;
}

QStringList filesUnder(const QString& root) {
    QStringList files;
    // Takes only files, recursing into subfolders; the paths are made relative to root and sorted
    // so that two trees compare as lists.
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) files << QDir(root).relativeFilePath(it.next());
    files.sort();
    return files;
}

}  // namespace

TEST(SkinData, EverySkinHasEveryPictureAtOneAndTwiceTheSize) {
    for (const QString& skin : kSkins) {
        // QLNA is the background, checked below against the window outline. Every name must exist
        // at 1x and as @2x at exactly double the size.
        QStringList names = {QStringLiteral("QLNA"), QStringLiteral("Logo")};
        for (const char* b : kButtons) names << QString::fromLatin1(b) + 'M' << QString::fromLatin1(b) + 'A';
        for (const QString& name : names) {
            SCOPED_TRACE((skin + '/' + name).toStdString());
            const QImage one(kData + "Skin/" + skin + '/' + name + ".bmp");
            const QImage two(kData + "Skin/" + skin + '/' + name + "@2x.bmp");
            // The ASSERT ends the whole test at the first missing picture.
            ASSERT_FALSE(one.isNull());
            ASSERT_FALSE(two.isNull());
            EXPECT_EQ(two.size(), one.size() * 2);
        }
    }
}

TEST(SkinData, SetFilesHoldEveryKeyInOrderWithItsItems) {
    // The kind decides how many comma-text items a value has, through items indexed by the enum:
    // Point 2, Rect 4, Switched 5, Colour and TextColour 1, Font 4.
    enum Kind { Point, Rect, Switched, Colour, TextColour, Font };
    const struct {
        const char* key;
        Kind kind;
    } table[] = {{"Nor", Point},
                 {"Vor", Point},
                 {"VolumeIndicatorPos", Rect},
                 {"VolumeIndicatorBGColor", Colour},
                 {"VolumeIndicatorFGColor", Colour},
                 {"Pause", Point},
                 {"Play", Point},
                 {"Record", Point},
                 {"Stop", Point},
                 {"Settings", Point},
                 {"FastRewind", Point},
                 {"Rewind", Point},
                 {"Forward", Point},
                 {"FastForward", Point},
                 {"Off", Point},
                 {"Off1", Point},
                 {"TickerTapeL", Rect},
                 {"TickerTapeS", Rect},
                 {"TickerTapeColor", Colour},
                 {"TickerTapeTextColor1", TextColour},
                 {"TickerTapeTextColor2", TextColour},
                 {"TickerTapeTextColor3", TextColour},
                 {"TickerTapeTextColor4", TextColour},
                 {"TickerTapeFont", Font},
                 {"MessageLabelL", Rect},
                 {"MessageLabelS", Rect},
                 {"MessageLabelColor", Colour},
                 {"MessageLabelFont", Font},
                 {"CountLabelL", Rect},
                 {"CountLabelS", Rect},
                 {"CountLabelColor", Colour},
                 {"CountLabelFont", Font},
                 {"UserBMP", Switched},
                 {"GraphicAnalyserL", Switched},
                 {"GraphicAnalyserS", Switched},
                 {"GraphicAnalyserPlFGColor", Colour},
                 {"GraphicAnalyserRecFGColor", Colour},
                 {"GraphicAnalyserBGColor", Colour},
                 {"GraphicAnalyserLineL", Switched},
                 {"GraphicAnalyserLineS", Switched},
                 {"VolPlusButton", Point},
                 {"VolMinusButton", Point},
                 {"Del", Point},
                 {"File", Point},
                 {"Edit", Point},
                 {"Options", Point},
                 {"Help", Point},
                 {"Save", Point},
                 {"Print", Point},
                 {"Send", Point},
                 {"Bold", Point},
                 {"Italic", Point},
                 {"Underline", Point},
                 {"Left", Point},
                 {"Center", Point},
                 {"Right", Point},
                 {"FontNameCombo", Rect},
                 {"FontSizeCombo", Rect},
                 {"MeetingEdit", Rect},
                 {"DateEdit", Rect},
                 {"PlaceEdit", Rect},
                 {"PresentRTF", Rect},
                 {"AgendaRTF", Rect},
                 {"ActionRTF", Rect},
                 {"ClosureRTF", Rect}};
    const int items[] = {2, 4, 5, 1, 1, 4};
    const QRegularExpression number(QStringLiteral("^[0-9]+$"));
    const QRegularExpression hex(QStringLiteral("^[0-9A-F]{6}$"));
    for (const QString& skin : kSkins) {
        const auto keys = readSet(skin);
        QStringList expected;
        for (const auto& row : table) expected << QString::fromLatin1(row.key);
        QStringList found;
        for (const auto& k : keys) found << k.first;
        // The key names must equal the table's names in count and order, which lets the loop below
        // index table and keys in step.
        ASSERT_EQ(found, expected) << skin.toStdString();

        for (qsizetype i = 0; i < keys.size(); ++i) {
            const QStringList v = commaText(keys[i].second);
            const Kind kind = table[i].kind;
            SCOPED_TRACE((skin + ' ' + keys[i].first + '=' + keys[i].second).toStdString());
            ASSERT_EQ(v.size(), items[kind]);
            if (kind == Colour || kind == TextColour) {
                // A colour is exactly six uppercase hex digits.
                EXPECT_TRUE(hex.match(v[0]).hasMatch());
            }
            if (kind == Point || kind == Rect || kind == Switched) {
                // Points have two unsigned whole-number items; rectangles and switched rectangles
                // have four.
                for (int j = 0; j < (kind == Point ? 2 : 4); ++j) EXPECT_TRUE(number.match(v[j]).hasMatch());
            }
            if (kind == Switched) {
                // A switched rectangle's fifth item is the literal on or off.
                EXPECT_TRUE(v[4] == "on" || v[4] == "off");
            }
            if (kind == Font) {
                // A font names a DejaVu Sans face, has a numeric second item, and has off as its
                // fourth item.
                EXPECT_TRUE(v[0].startsWith(QStringLiteral("DejaVu Sans")));
                EXPECT_TRUE(number.match(v[1]).hasMatch());
                EXPECT_EQ(v[3], "off");
            }
            // The background does not grow at 120 dpi: the 120-dpi rectangle
            // stands where the 96-dpi one (the next key) does.
            if (keys[i].first.endsWith('L') && i + 1 < keys.size() &&
                keys[i + 1].first == keys[i].first.chopped(1) + 'S') {
                // So TickerTapeL must hold the same items as TickerTapeS, and the same goes for
                // each other L key directly followed by its S twin.
                EXPECT_EQ(v, commaText(keys[i + 1].second));
            }
        }
    }
    // The ticker's text colours are written blue first: #F2C94C becomes 4CC9F2.
    const auto keys = readSet(QStringLiteral("Default"));
    // Looks the key up by name rather than by its place in the file.
    const auto colour2 = std::find_if(keys.begin(), keys.end(),
                                      [](const auto& k) { return k.first == "TickerTapeTextColor2"; });
    ASSERT_NE(colour2, keys.end());
    EXPECT_EQ(colour2->second, QStringLiteral("4CC9F2"));
}

TEST(SkinData, ShippedSkinsLoadAndSlateStandsInForABrokenDefault) {
    // Each shipped skin must load at both 96 and 120 dpi; a failure prints the loader's error
    // text.
    for (const QString& skin : kSkins) {
        for (const int dpi : {96, 120}) {
            QString error;
            EXPECT_TRUE(SkinSet::Load(kData + "Skin", skin, SkinDensity{dpi}, &error))
                << skin.toStdString() << " at " << dpi << " dpi: " << error.toStdString();
        }
    }
    QTemporaryDir root;
    // Copies every skin file except Default's normal Play picture into a fresh folder, which
    // leaves Default incomplete.
    for (const QString& f : filesUnder(kData + "Skin")) {
        if (f != QStringLiteral("Default/PlayM.bmp"))
            test::writeFile(root.filePath(f), test::readFile(kData + "Skin/" + f));
    }
    // Asked for Default, ChooseSkin falls back to Slate and reports exactly one failure, the one
    // for Default.
    const SkinChoice choice = ChooseSkin(root.path(), QStringLiteral("Default"), SkinDensity{96});
    EXPECT_EQ(choice.name(), QStringLiteral("Slate"));
    EXPECT_EQ(choice.failures.size(), 1) << choice.failures.join('\n').toStdString();
}

TEST(SkinData, BackgroundIsCutAlongTheWindowOutline) {
    for (const QString& skin : kSkins) {
        for (const int scale : {1, 2}) {
            const QString name = scale == 1 ? QStringLiteral("QLNA.bmp") : QStringLiteral("QLNA@2x.bmp");
            // Converted to RGB32 so that pixel() values compare as plain colours.
            const QImage img =
                QImage(kData + "Skin/" + skin + '/' + name).convertToFormat(QImage::Format_RGB32);
            ASSERT_EQ(img.size(), QSize(640, 460) * scale) << skin.toStdString();
            // The bottom-left pixel gives the transparent colour, and that pixel lies outside the
            // outline.
            const QRgb transparent = img.pixel(0, img.height() - 1);
            const QPolygonF outline = windowOutline(scale);
            int wrong = 0;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x) {
                    // Sampling at the pixel centre keeps points on the outline's integer edges
                    // from being ambiguous. A pixel counts as wrong when it is inside and
                    // transparent, or outside and not transparent.
                    const bool inside = outline.containsPoint(QPointF(x + 0.5, y + 0.5), Qt::WindingFill);
                    wrong += inside == (img.pixel(x, y) == transparent);
                }
            EXPECT_EQ(wrong, 0) << skin.toStdString() << " at " << scale << "x";
        }
    }
}

TEST(SkinData, IconsHoldTheirSizes) {
    // Tray icons come in 16, 22 and 32 pixels; the document icon comes in 16, 32, 48 and 64.
    const QList<int> tray = {16, 22, 32};
    const struct {
        const char* file;
        QList<int> sizes;
    } icons[] = {{"idle1.ico", tray},  {"idle4.ico", tray}, {"play.ico", tray},
                 {"idle5.ico", tray},  {"pause.ico", tray}, {"idle7.ico", tray},
                 {"record.ico", tray}, {"idle8.ico", tray}, {"qlndoc.ico", {16, 32, 48, 64}}};
    for (const auto& icon : icons) {
        QImageReader reader(kData + icon.file);
        QList<int> sizes;
        // Every image in each file is read, and each must be square with an alpha channel.
        for (int i = 0; i < reader.imageCount(); ++i) {
            ASSERT_TRUE(reader.jumpToImage(i));
            const QImage img = reader.read();
            ASSERT_FALSE(img.isNull()) << icon.file;
            EXPECT_EQ(img.width(), img.height());
            EXPECT_TRUE(img.hasAlphaChannel());
            sizes << img.width();
        }
        // Sorting makes the order of images in the file irrelevant.
        std::sort(sizes.begin(), sizes.end());
        EXPECT_EQ(sizes, icon.sizes) << icon.file;
    }
    // The inactive pictures are the active ones, greyer.
    QImage active(kData + "record.ico");
    QImage inactive(kData + "idle8.ico");
    const QPoint middle(active.width() / 2, active.height() / 2);
    EXPECT_LT(inactive.pixelColor(middle).hsvSaturation(), active.pixelColor(middle).hsvSaturation() * 0.7);
}

// The icon theme's pictures: every fixed size, and a scalable one that draws
// the same picture.
TEST(SkinData, ThemeIconsAtEverySizeAndAScalableOne) {
    for (const char* icon : {"apps/org.orvalen.Quillon", "mimetypes/application-x-quillon-meeting"}) {
        // At each size the PNG must be square, see-through at its top-left corner and opaque at
        // its centre.
        for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
            const QImage img(kData +
                             QStringLiteral("icons/hicolor/%1x%1/%2.png").arg(size).arg(QLatin1String(icon)));
            ASSERT_EQ(img.size(), QSize(size, size)) << icon << " " << size;
            EXPECT_TRUE(img.hasAlphaChannel()) << icon << " " << size;
            EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0) << icon << " " << size << ": a corner is see-through";
            EXPECT_EQ(qAlpha(img.pixel(size / 2, size / 2)), 255) << icon << " " << size;
        }
        QSvgRenderer svg(kData + QStringLiteral("icons/hicolor/scalable/%1.svg").arg(QLatin1String(icon)));
        ASSERT_TRUE(svg.isValid()) << icon;
        // The SVG is drawn on a transparent 128-by-128 image so that it can be compared with the
        // 128-pixel PNG.
        QImage drawn(128, 128, QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        {
            QPainter p(&drawn);
            svg.render(&p);
        }
        const QImage png(kData + QStringLiteral("icons/hicolor/128x128/%1.png").arg(QLatin1String(icon)));
        // Sums the absolute differences of all four channels over every pixel. Divided by 128 ×
        // 128 × 4, this gives the mean per channel, which must stay under 4 out of 255.
        double difference = 0;
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x) {
                const QColor a = QColor::fromRgba(drawn.pixel(x, y)), b = QColor::fromRgba(png.pixel(x, y));
                difference += std::abs(a.alpha() - b.alpha()) + std::abs(a.red() - b.red()) +
                              std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
            }
        EXPECT_LT(difference / (128 * 128 * 4), 4.0) << icon << ": the SVG draws another picture";
    }
    // The program folder's copies are the scalable ones.
    EXPECT_EQ(test::readFile(kData + "icons/qlndoc.svg"),
              test::readFile(kData + "icons/hicolor/scalable/mimetypes/application-x-quillon-meeting.svg"));
    EXPECT_EQ(test::readFile(kData + "icons/quillon.svg"),
              test::readFile(kData + "icons/hicolor/scalable/apps/org.orvalen.Quillon.svg"));
}

TEST(SkinData, LimitSoundIsAShortPcmWave) {
    WavReader wav;
    QString error;
    // The sound must be mono and last frames / sampleRate seconds, from 0.3 to 0.5.
    ASSERT_TRUE(wav.open(kData + "limit.wav", &error)) << error.toStdString();
    EXPECT_EQ(wav.format().channels, 1);
    const double seconds = double(wav.frames()) / wav.format().sampleRate;
    EXPECT_GE(seconds, 0.3);
    EXPECT_LE(seconds, 0.5);
    // Audible: the peak reaches a quarter of full scale.
    const QByteArray audio = wav.readAll();
    // 16-bit samples are signed little-endian and scaled by 32768; other samples are read as 8-bit
    // unsigned, centred on 128. The loop stops before a 16-bit sample would run past the end. A
    // 16-bit sample of 8192 gives exactly 0.25, which does not pass.
    const bool wide = wav.format().bitsPerSample == 16;
    double peak = 0;
    for (int i = 0; i + (wide ? 1 : 0) < audio.size(); i += wide ? 2 : 1) {
        const double v = wide ? qFromLittleEndian<qint16>(audio.constData() + i) / 32768.0
                              : (uchar(audio[i]) - 128) / 128.0;
        peak = std::max(peak, std::abs(v));
    }
    EXPECT_GT(peak, 0.25);
}

TEST(SkinData, EditorPictureIsAnUncompressed32BitTga) {
    const QByteArray tga = test::readFile(kData + "Skin/Default/Editor.tga");
    // The fixed TGA header is 18 bytes, with width and height as little-endian 16-bit values at
    // offsets 12 and 14.
    ASSERT_GE(tga.size(), 18);
    EXPECT_EQ(tga.left(3), QByteArray("\0\0\2", 3));  // no ID, no colour map, true colour
    const int width = qFromLittleEndian<quint16>(tga.constData() + 12);
    const int height = qFromLittleEndian<quint16>(tga.constData() + 14);
    EXPECT_EQ(width, 474);
    EXPECT_EQ(height, 180);
    // Byte 16 is bits per pixel; byte 17, the image descriptor, gives 8 alpha bits and a
    // bottom-left origin.
    EXPECT_EQ(tga[16], 32);
    EXPECT_EQ(tga[17], 8);
    // The file holds only the header and the pixels: for 474 by 180 that is 18 + 341280 = 341298
    // bytes.
    ASSERT_EQ(tga.size(), 18 + width * height * 4);
    // The helper flips y because rows are stored bottom-up, and it takes byte 3 of each BGRA
    // pixel.
    const auto alpha = [&](int x, int y) {  // rows bottom-up, BGRA
        return uchar(tga[18 + ((height - 1 - y) * width + x) * 4 + 3]);
    };
    EXPECT_EQ(alpha(0, 0), 0);  // rounded corners: see-through
    EXPECT_EQ(alpha(width - 1, height - 1), 0);
    EXPECT_EQ(alpha(width / 2, height / 2), 255);
}

TEST(SkinData, GeneratorWritesTheSameBytesEveryRun) {
    QTemporaryDir first;
    QTemporaryDir second;
    for (const QTemporaryDir* dir : {&first, &second}) {
        QProcess p;
        // Runs the generator twice, each time into its own temporary folder that is removed
        // afterwards. Each run may take up to 120000 ms, and a failed run prints its error output.
        p.start(QStringLiteral(QUILLON_BIN_DIR "/skinmaker"), {dir->path()});
        ASSERT_TRUE(p.waitForFinished(120000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    }
    const QStringList files = filesUnder(first.path());
    // Both runs must produce the same file list, with the background picture among them; then
    // every file is compared byte for byte.
    ASSERT_EQ(files, filesUnder(second.path()));
    EXPECT_TRUE(files.contains(QStringLiteral("Skin/Default/QLNA.bmp")));
    for (const QString& f : files) {
        const QByteArray bytes = test::readFile(first.filePath(f));
        EXPECT_EQ(bytes, test::readFile(second.filePath(f))) << f.toStdString();
        // The build's program folder holds the same.
        EXPECT_EQ(bytes, test::readFile(kData + f)) << f.toStdString();
    }
}
