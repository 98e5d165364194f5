/*
 * Writes whole skin sets for the skin tests and gives the values a loader should read back from
 * them. Each key's value is derived from the key's index through RectFor, ColourFor and
 * TextValueFor, so SkinValueFor (the text written) and ExpectedSkinValue (the parsed result) agree
 * key by key and differ between keys. WriteSkin gathers the texts of the keys from SkinKeys, lets
 * the caller's edit change them, writes the .set file and then the bitmaps of each button. A
 * global test environment creates a QApplication before the tests run.
 */
#include "ui_test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>

#include "test_support.h"

namespace quillon::test {

namespace {

// The widgets need a QApplication; the test main has set the offscreen platform by now.
class ApplicationEnvironment : public testing::Environment {
public:
    // argc and argv are static because QApplication keeps referring to them while it lives; an
    // application already made elsewhere is left as it is.
    void SetUp() override {
        static int argc = 1;
        static char name[] = "quillon_ui_tests";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QApplication(argc, argv);
    }
};
// Registering during static initialisation adds the environment before the tests run; gtest owns
// the object from then on.
[[maybe_unused]] testing::Environment* const kEnvironment =
    testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

int IndexOf(const SkinKeyInfo& info) {
    return static_cast<int>(info.key);
}

// For i = 5 the small rect is left 5, top 6, width 8, height 7, which SkinValueFor writes as "5, 6
// 7,8"; the large one starts at left 505.
QRect RectFor(int i, bool large) {
    return QRect(i + (large ? 500 : 0), i + 1, i + 3, i + 2);  // written Left, Top, Height, Width
}

QColor ColourFor(int i) {
    return QColor(i * 3, 255 - i, i);
}

// Packs i, 2i and 3i into the low three bytes: i = 5 gives 0x0F0A05.
quint32 TextValueFor(int i) {
    return quint32(i) | quint32(i * 2) << 8 | quint32(i * 3) << 16;
}

}  // namespace

QString SkinValueFor(const SkinKeyInfo& info, bool large) {
    const int i = IndexOf(info);
    const QRect r = RectFor(i, large);
    const QString rect =
        QStringLiteral("%1, %2 %3,%4").arg(r.left()).arg(r.top()).arg(r.height()).arg(r.width());
    // For i = 5: a Point is "5,11", a Colour "0FFA05", a TextColour "f0a05", a Font "\"Test Face
    // 5\",8,Normal,off"; odd indexes get ",off" and Normal, even ones ",ON" and Bold.
    switch (info.kind) {
        case SkinValueKind::Point:
            return QStringLiteral("%1,%2").arg(i).arg(2 * i + 1);
        case SkinValueKind::Rect:
            return rect;
        case SkinValueKind::SwitchedRect:
            return rect + (i % 2 ? QStringLiteral(",off") : QStringLiteral(",ON"));
        case SkinValueKind::Colour:
            return ColourFor(i).name().mid(1).toUpper();
        case SkinValueKind::TextColour:
            return QString::number(TextValueFor(i), 16);
        case SkinValueKind::Font:
            return QStringLiteral("\"Test Face %1\",%2,%3,off")
                .arg(i)
                .arg(8 + i % 5)
                .arg(i % 2 ? QStringLiteral("Normal") : QStringLiteral("Bold"));
    }
    return {};
}

SkinValue ExpectedSkinValue(const SkinKeyInfo& info, bool large) {
    const int i = IndexOf(info);
    // Only paired keys have a large variant; unpaired ones are written from the small pattern, so
    // the expectation uses it too.
    large = large && info.paired;
    switch (info.kind) {
        case SkinValueKind::Point:
            return QPoint(i, 2 * i + 1);
        case SkinValueKind::Rect:
            return RectFor(i, large);
        case SkinValueKind::SwitchedRect:
            return SwitchedRect{RectFor(i, large), i % 2 == 0};
        case SkinValueKind::Colour:
            return ColourFor(i);
        case SkinValueKind::TextColour: {
            const quint32 v = TextValueFor(i);
            // The raw value is kept along with a colour whose red is the low byte: i = 5 gives
            // QColor(5, 10, 15).
            return TextColour{v, QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF)};
        }
        case SkinValueKind::Font: {
            SkinFont f;
            f.family = QStringLiteral("Test Face %1").arg(i);
            f.pointSize = 8 + i % 5;
            f.bold = i % 2 == 0;
            return f;
        }
    }
    return {};
}

void WritePicture(const QString& path, QSize size, const QColor& colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    // Any name not ending in ".png", in any case, is saved as BMP.
    const bool bmp = !path.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive);
    // A failed save ends only this helper; the caller goes on with the test marked failed.
    ASSERT_TRUE(image.save(path, bmp ? "BMP" : "PNG")) << path.toStdString();
}

void WriteSkin(const QString& root, const QString& name, const std::function<void(SkinValues&)>& edit,
               const QStringList& leaveOut, bool shout) {
    SkinValues values;
    for (const SkinKeyInfo& info : SkinKeys()) {
        const QString key = QLatin1String(info.name);
        // A paired key is written twice, "L" from the large pattern and "S" from the small one.
        if (info.paired) {
            values[key + u'L'] = SkinValueFor(info, true);
            values[key + u'S'] = SkinValueFor(info, false);
        } else {
            values[key] = SkinValueFor(info, false);
        }
    }
    // The edit runs once all keys have values, so it can overwrite or erase any of them.
    if (edit) edit(values);
    // CRLF lines under one section named after the set; the map writes the keys sorted by name.
    QByteArray set = "; written by the skin tests\r\n[" + name.toUtf8() + "]\r\n";
    for (const auto& [key, value] : values) set += key.toUtf8() + '=' + value.toUtf8() + "\r\n";
    writeFile(root + u'/' + name + QStringLiteral(".set"), set);

    const QString folder = root + u'/' + name + u'/';
    ASSERT_TRUE(QDir().mkpath(folder));
    auto write = [&](const QString& file, const QColor& colour) {
        if (leaveOut.contains(file)) return;
        // leaveOut is matched against the mixed-case name; shout upper-cases the whole name,
        // extension included.
        WritePicture(folder + (shout ? file.toUpper() : file), QSize(4, 4), colour);
    };
    // Each button gets an "M" picture in the normal colour and an "A" picture in the active one.
    for (const char* button : SkinButtonNames()) {
        write(QLatin1String(button) + QStringLiteral("M.bmp"), kNormalColour);
        write(QLatin1String(button) + QStringLiteral("A.bmp"), kActiveColour);
    }
    write(QStringLiteral("Logo.bmp"), Qt::blue);
    write(QStringLiteral("QLNA.bmp"), Qt::blue);
}

}  // namespace quillon::test
