/*
 * Tests the skin loader and the two choices built on it. WriteSkin writes a complete skin set and
 * its bitmaps under a temporary root, single values or files are then changed or left out, and
 * SkinSet::Load reads the folder for a given screen density. Loaded values are compared with
 * ExpectedSkinValue, and Describe turns a mismatch into readable text. ChooseSkin is checked for
 * falling back past broken skins and recording each failure, and ChooseLogo for how the logo
 * setting, the link and the skin's switch combine.
 */
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QFontDatabase>
#include <QTemporaryDir>

#include "test_support.h"
#include "ui/skin_set.h"
#include "ui_test_support.h"

using namespace quillon;
using namespace quillon::test;

namespace {

// The skin folder name shared by the tests that need only one skin.
const QString kSkin = QStringLiteral("Test");

// std::visit calls the lambda with whichever alternative the value holds, and each if constexpr
// branch is compiled only for its own type, so every instantiation returns exactly one
// description.
std::string Describe(const SkinValue& v) {
    return std::visit(
        [](const auto& x) -> std::string {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, QPoint>)
                return QStringLiteral("point %1,%2").arg(x.x()).arg(x.y()).toStdString();
            if constexpr (std::is_same_v<T, QRect>)
                return QStringLiteral("rect %1,%2 %3x%4")
                    .arg(x.x())
                    .arg(x.y())
                    .arg(x.width())
                    .arg(x.height())
                    .toStdString();
            if constexpr (std::is_same_v<T, SwitchedRect>)
                return QStringLiteral("switched rect %1,%2 %3x%4 %5")
                    .arg(x.rect.x())
                    .arg(x.rect.y())
                    .arg(x.rect.width())
                    .arg(x.rect.height())
                    .arg(x.on)
                    .toStdString();
            // A plain colour is shown by its #rrggbb name.
            if constexpr (std::is_same_v<T, QColor>) return "colour " + x.name().toStdString();
            // A ticker colour is shown by its prefix text, which is what the ticker test compares.
            if constexpr (std::is_same_v<T, TextColour>) return "text colour " + x.prefix().toStdString();
            if constexpr (std::is_same_v<T, SkinFont>)
                return QStringLiteral("font %1 %2 %3")
                    .arg(x.family)
                    .arg(x.pointSize)
                    .arg(x.bold)
                    .toStdString();
        },
        v);
}

// A font file of the system to ship in a test skin.
QString AnySystemFontFile() {
    // Searches both folders and their subfolders and returns the first .ttf or .otf file found, or
    // an empty string when there is none; the font file test fails early on empty.
    for (const QString& dir :
         {QStringLiteral("/usr/share/fonts"), QStringLiteral("/usr/local/share/fonts")}) {
        QDirIterator it(dir, {QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files,
                        QDirIterator::Subdirectories);
        if (it.hasNext()) return it.next();
    }
    return {};
}

}  // namespace

TEST(SkinSet, LoadsEveryKeyAsWrittenWithTheLKeysFrom120Dpi) {
    QTemporaryDir root;
    WriteSkin(root.path(), kSkin);
    for (const int dpi : {96, 119, 120, 144}) {
        SCOPED_TRACE(dpi);
        // The L keys apply from 120 dpi up, so 119 still reads the S keys.
        const bool large = dpi >= 120;
        QString error;
        const auto skin = SkinSet::Load(root.path(), kSkin, SkinDensity{dpi}, &error);
        ASSERT_TRUE(skin) << error.toStdString();
        for (const SkinKeyInfo& info : SkinKeys()) {
            SkinValue expected = ExpectedSkinValue(info, large);
            if (auto* f = std::get_if<SkinFont>(&expected))
                f->pointSize = f->pointSize * (large ? 120 : 96) / dpi;
            EXPECT_TRUE(skin->value(info.key) == expected)
                << info.name << ": " << Describe(skin->value(info.key)) << ", expected "
                << Describe(expected);
        }
    }
}

// Plain colours need exactly six digits read red first, while ticker text colours are numbers of
// one to eight digits stored with red in their low byte.
TEST(SkinSet, ColoursAreWrittenRedFirstAndTickerColoursAsTheirValue) {
    QTemporaryDir root;
    WriteSkin(root.path(), kSkin, [](SkinValues& v) {
        v[QStringLiteral("TickerTapeColor")] = QStringLiteral("FF0000");
        v[QStringLiteral("MessageLabelColor")] = QStringLiteral("12abEF");
        v[QStringLiteral("TickerTapeTextColor1")] = QStringLiteral("FF0000");
        v[QStringLiteral("TickerTapeTextColor2")] = QStringLiteral("00FF00");
        v[QStringLiteral("TickerTapeTextColor3")] = QStringLiteral("ff");
        v[QStringLiteral("TickerTapeTextColor4")] = QStringLiteral("0000ffff");
    });
    const auto skin = SkinSet::Load(root.path(), kSkin, SkinDensity{});
    ASSERT_TRUE(skin);
    EXPECT_EQ(skin->colour(SkinKey::TickerTapeColor), QColor(255, 0, 0));
    EXPECT_EQ(skin->colour(SkinKey::MessageLabelColor), QColor(0x12, 0xAB, 0xEF));
    // FF0000 as a ticker value has its set bits in the high byte, so it shows as blue.
    EXPECT_EQ(skin->textColour(SkinKey::TickerTapeTextColor1).colour, QColor(0, 0, 255));
    // Each prefix is the value in decimal followed by %: FF0000 is 16711680, 00FF00 is 65280, ff
    // is 255 and 0000ffff is 65535.
    EXPECT_EQ(skin->tickerPrefixes(),
              (std::array<QString, 4>{QStringLiteral("16711680%"), QStringLiteral("65280%"),
                                      QStringLiteral("255%"), QStringLiteral("65535%")}));
}

TEST(SkinSet, FontsKeepQuotedNamesAndScaleTheirSizeToTheLayout) {
    QTemporaryDir root;
    WriteSkin(root.path(), kSkin, [](SkinValues& v) {
        // A quoted family may contain blanks, the items are trimmed, bold is matched without
        // regard to case, and off means no font file.
        v[QStringLiteral("TickerTapeFont")] = QStringLiteral("\"MS Sans Serif\", 10 ,bold, off");
        v[QStringLiteral("CountLabelFont")] = QStringLiteral("Mono,10,Regular,\"no such file.ttf\"");
    });
    // {screen dpi, expected size}: the "S" layout is drawn for 96 dpi, the "L" one for 120.
    for (const auto& [dpi, size] : {std::pair{96, 10}, {110, 8}, {120, 10}, {144, 8}, {72, 13}}) {
        SCOPED_TRACE(dpi);
        const auto skin = SkinSet::Load(root.path(), kSkin, SkinDensity{dpi});
        ASSERT_TRUE(skin);
        const SkinFont ticker = skin->font(SkinKey::TickerTapeFont);
        EXPECT_EQ(ticker.family, QStringLiteral("MS Sans Serif"));
        EXPECT_EQ(ticker.pointSize, size);
        EXPECT_TRUE(ticker.bold);
        EXPECT_TRUE(ticker.fontFile.isEmpty());
        const SkinFont count = skin->font(SkinKey::CountLabelFont);
        EXPECT_FALSE(count.bold);
        EXPECT_TRUE(count.fontFile.isEmpty());  // a missing font file is passed over
        // font() carries the same scaled size as the pointSize field.
        EXPECT_EQ(count.font().pointSize(), size);
    }
}

TEST(SkinSet, FontFileOfTheSkinIsLoadedForTheProgram) {
    const QString system = AnySystemFontFile();
    ASSERT_FALSE(system.isEmpty()) << "the tests need one TrueType or OpenType font under /usr/share/fonts";
    QTemporaryDir root;
    WriteSkin(root.path(), kSkin, [](SkinValues& v) {
        v[QStringLiteral("MessageLabelFont")] = QStringLiteral("\"Skin Face\",9,Bold,skinface.ttf");
    });
    // The set names skinface.ttf while the file is written as SkinFace.TTF, so the match must
    // ignore case.
    ASSERT_TRUE(QFile::copy(system, root.filePath(kSkin + QStringLiteral("/SkinFace.TTF"))));
    const auto skin = SkinSet::Load(root.path(), kSkin, SkinDensity{});
    ASSERT_TRUE(skin);
    const SkinFont font = skin->font(SkinKey::MessageLabelFont);
    EXPECT_EQ(font.fontFile, root.filePath(kSkin + QStringLiteral("/SkinFace.TTF")));
    ASSERT_FALSE(font.fileFamilies.isEmpty());
    // Loading registers the file's families with the font database.
    EXPECT_TRUE(QFontDatabase::families().contains(font.fileFamilies.first()));
    // The family named in the set comes first, followed by the families read from the file.
    EXPECT_EQ(font.font().families(), QStringList{QStringLiteral("Skin Face")} + font.fileFamilies);
}

TEST(SkinSet, BitmapsAndFoldersAreFoundWhateverTheirCase) {
    QTemporaryDir root;
    WriteSkin(root.path(), QStringLiteral("Shout"), {}, {}, true);
    // The skin asked for by another case of its name still loads.
    QString error;
    // Asking for SHOUT still finds the folder named Shout.
    const auto skin = SkinSet::Load(root.path(), QStringLiteral("SHOUT"), SkinDensity{}, &error);
    ASSERT_TRUE(skin) << error.toStdString();
    // Lookups ignore case and return the path as it exists on disk; a name that matches no file
    // gives an empty string.
    EXPECT_EQ(skin->file(QStringLiteral("PauseM.bmp")), root.filePath(QStringLiteral("Shout/PAUSEM.BMP")));
    EXPECT_EQ(skin->picture(QStringLiteral("pausea.Bmp")).toImage().pixelColor(0, 0), kActiveColour);
    EXPECT_TRUE(skin->file(QStringLiteral("Nothing.bmp")).isEmpty());
}

TEST(SkinSet, TwiceSizedPictureIsTakenAboveOnePixelRatio) {
    QTemporaryDir root;
    WriteSkin(root.path(), kSkin);
    const QString folder = root.filePath(kSkin) + u'/';
    // 8x8 is twice the 4x4 normal picture, so it is used above ratio 1, 1.25 included.
    WritePicture(folder + QStringLiteral("playm@2X.bmp"), QSize(8, 8), Qt::blue);
    // 6x6 is not twice 4x4, so it is passed over and the normal picture stays.
    WritePicture(folder + QStringLiteral("StopM@2x.bmp"), QSize(6, 6), Qt::blue);  // not twice 4x4
    const auto skin = SkinSet::Load(root.path(), kSkin, SkinDensity{});
    ASSERT_TRUE(skin);
    // {file, device pixel ratio, colour shown, ratio of the picture}
    const std::tuple<const char*, qreal, QColor, qreal> cases[] = {
        {"PlayM.bmp", 1.0, kNormalColour, 1.0},     {"PlayM.bmp", 2.0, QColor(Qt::blue), 2.0},
        {"PlayM.bmp", 1.25, QColor(Qt::blue), 2.0}, {"StopM.bmp", 2.0, kNormalColour, 1.0},
        {"PauseM.bmp", 2.0, kNormalColour, 1.0},
    };
    for (const auto& [file, dpr, colour, ratio] : cases) {
        SCOPED_TRACE(std::string(file) + " at " + std::to_string(dpr));
        const QPixmap pm = skin->picture(QLatin1String(file), dpr);
        EXPECT_EQ(pm.toImage().pixelColor(0, 0), colour);
        EXPECT_EQ(pm.devicePixelRatio(), ratio);
        // Whichever file is used, the pixmap keeps the 4x4 size of the normal picture in
        // device-independent pixels.
        EXPECT_EQ(pm.deviceIndependentSize().toSize(), QSize(4, 4));
    }
}

// A skin set with one defect: the start-up choice passes it over, and over
// another with the same defect, and takes the next in name order.
TEST(ChooseSkin, DefectiveSkinFallsBackToTheNextInNameOrder) {
    // edit changes values in the set, leaveOut names files that are not written, and reported is
    // the key or file the first failure must mention.
    struct Defect {
        const char* what;
        std::function<void(SkinValues&)> edit;
        QStringList leaveOut;
        const char* reported;  // in the failure line
    };
    // Both helpers copy the literal pointers into the returned lambdas, which are called later by
    // WriteSkin.
    auto set = [](const char* key, const char* value) {
        return [=](SkinValues& v) { v[QLatin1String(key)] = QLatin1String(value); };
    };
    auto drop = [](const char* key) { return [=](SkinValues& v) { v.erase(QLatin1String(key)); }; };
    const Defect defects[] = {
        {"point with one item", set("Nor", "5"), {}, "Nor"},
        {"rect with three items", set("FontNameCombo", "1,2,3"), {}, "FontNameCombo"},
        {"switched rect without its switch", set("UserBMP", "1,2,3,4"), {}, "UserBMP"},
        {"switch that is neither on nor off", set("UserBMP", "1,2,3,4,yes"), {}, "UserBMP"},
        {"missing key", drop("Send"), {}, "Send"},
        {"missing key of the density", drop("TickerTapeS"), {}, "TickerTapeS"},
        {"malformed number", set("Play", "1,2x"), {}, "Play"},
        {"negative width", set("MeetingEdit", "1,2,3,-4"), {}, "MeetingEdit"},
        {"malformed colour", set("TickerTapeColor", "FF00GG"), {}, "TickerTapeColor"},
        {"colour of three digits", set("CountLabelColor", "F00"), {}, "CountLabelColor"},
        {"ticker colour beyond $FFFFFF", set("TickerTapeTextColor2", "1000000"), {}, "TickerTapeTextColor2"},
        {"unquoted font name with blanks",
         set("TickerTapeFont", "MS Sans Serif,8,Bold,off"),
         {},
         "TickerTapeFont"},
        {"font with three items", set("CountLabelFont", "Arial,8,Bold"), {}, "CountLabelFont"},
        {"missing normal picture", {}, {QStringLiteral("PlayM.bmp")}, "PlayM.bmp"},
        {"missing active picture", {}, {QStringLiteral("JRightA.bmp")}, "JRightA.bmp"},
        {"missing start-up dialog picture", {}, {QStringLiteral("InfoOKA.bmp")}, "InfoOKA.bmp"},
        {"missing logo", {}, {QStringLiteral("Logo.bmp")}, "Logo.bmp"},
    };
    for (const Defect& d : defects) {
        SCOPED_TRACE(d.what);
        QTemporaryDir root;
        WriteSkin(root.path(), QStringLiteral("Current"), d.edit, d.leaveOut);
        WriteSkin(root.path(), QStringLiteral("Able"), d.edit, d.leaveOut);
        WriteSkin(root.path(), QStringLiteral("beta"));
        WriteSkin(root.path(), QStringLiteral("Zeta"));
        // The current skin is tried first, then the others in a name order that ignores case: Able
        // fails and beta loads, so Zeta is never tried. A case-sensitive order would reach Zeta
        // before beta.
        const SkinChoice choice = ChooseSkin(root.path(), QStringLiteral("Current"), SkinDensity{});
        EXPECT_EQ(choice.name(), QStringLiteral("beta"));
        ASSERT_EQ(choice.failures.size(), 2) << choice.failures.join(u'\n').toStdString();
        EXPECT_TRUE(choice.failures[0].startsWith(QStringLiteral("Current: ")));
        EXPECT_TRUE(choice.failures[0].contains(QLatin1String(d.reported)))
            << choice.failures[0].toStdString();
        EXPECT_TRUE(choice.failures[1].startsWith(QStringLiteral("Able: ")));
    }
}

TEST(ChooseSkin, SkinFolderWithoutBackgroundIsPassedOver) {
    QTemporaryDir root;
    // Able lacks the background picture QLNA.bmp.
    WriteSkin(root.path(), QStringLiteral("Able"), {}, {QStringLiteral("QLNA.bmp")});
    WriteSkin(root.path(), QStringLiteral("Baker"));
    const SkinChoice choice = ChooseSkin(root.path(), QStringLiteral("Gone"), SkinDensity{});
    EXPECT_EQ(choice.name(), QStringLiteral("Baker"));
    // The missing current skin Gone also counts as a failure, so there are two: Gone's, then
    // Able's.
    EXPECT_EQ(choice.failures.size(), 2);
    EXPECT_TRUE(choice.failures[1].contains(QStringLiteral("QLNA.bmp")));
}

TEST(ChooseSkin, NoUsableSkinIsReported) {
    QTemporaryDir root;
    // A point with one item makes Broken fail.
    WriteSkin(root.path(), QStringLiteral("Broken"), [](SkinValues& v) { v[QStringLiteral("Vor")] = "7"; });
    // The set file holds unreadable bytes, and its folder has a background under a lowercase name,
    // so only the content of the set can stop it.
    writeFile(root.filePath(QStringLiteral("Garbage.set")), QByteArray("\x00\xff[Garbage\n=\n[\n\x01", 14));
    QDir().mkpath(root.filePath(QStringLiteral("Garbage")));
    QFile::copy(root.filePath(QStringLiteral("Broken/QLNA.bmp")),
                root.filePath(QStringLiteral("Garbage/qlna.bmp")));
    // An empty set file with a background picture beside it.
    writeFile(root.filePath(QStringLiteral("Empty.set")), {});
    QDir().mkpath(root.filePath(QStringLiteral("Empty")));
    QFile::copy(root.filePath(QStringLiteral("Broken/QLNA.bmp")),
                root.filePath(QStringLiteral("Empty/QLNA.bmp")));

    // {skin root, current skin}
    const std::pair<QString, QString> cases[] = {
        {root.path(), QStringLiteral("Broken")},
        {root.path(), QString()},
        {root.path(), QStringLiteral("../Broken")},
        {root.filePath(QStringLiteral("none")), QStringLiteral("Default")},
    };
    // An empty name, a name that climbs out of the root and a root that does not exist each end
    // with no skin and an empty name.
    for (const auto& [skinRoot, current] : cases) {
        SCOPED_TRACE(current.toStdString());
        const SkinChoice choice = ChooseSkin(skinRoot, current, SkinDensity{});
        EXPECT_FALSE(choice.skin);
        EXPECT_TRUE(choice.name().isEmpty());
    }
    // With Broken as the current skin, the failures are Broken, Empty and Garbage.
    EXPECT_EQ(ChooseSkin(root.path(), QStringLiteral("Broken"), SkinDensity{}).failures.size(), 3);
}

TEST(ChooseLogo, SettingsDecideLogoAndLink) {
    QTemporaryDir root;
    WriteSkin(root.path(), QStringLiteral("Allows"),
              [](SkinValues& v) { v[QStringLiteral("UserBMP")] = "1,2,3,4,on"; });
    WriteSkin(root.path(), QStringLiteral("Forbids"),
              [](SkinValues& v) { v[QStringLiteral("UserBMP")] = "1,2,3,4,off"; });
    const QString own = root.filePath(QStringLiteral("mine.bmp"));
    WritePicture(own, QSize(4, 4), Qt::white);
    const QString gone = root.filePath(QStringLiteral("gone.bmp"));
    const QString home = QStringLiteral("https://www.orvalen.com/quillon/");
    const QString mine = QStringLiteral("https://example.org/");
    const QString skinLogo = QStringLiteral("Logo.bmp");

    struct Case {
        const char* skin;
        QString logo, url;
        QString picture, value, link, hint;
    };
    // Each case gives the skin, the logo and link settings, then the expected picture, stored logo
    // value, link and hint. An empty logo falls back to the skin's Logo.bmp and the built-in logo
    // value. An own file that exists is used and keeps the user's link as the hint. A missing file
    // resets the value but keeps the link. When the skin's switch is off, the skin's picture is
    // shown while the own file stays the value.
    const Case cases[] = {
        {"Allows", QString(), QString(), skinLogo, QStringLiteral("Orvex"), home, QStringLiteral("Orvalen")},
        {"Allows", QStringLiteral("Orvex"), home, skinLogo, QStringLiteral("Orvex"), home,
         QStringLiteral("Orvalen")},
        {"Allows", own, mine, own, own, mine, mine},
        {"Allows", gone, mine, skinLogo, QStringLiteral("Orvex"), mine, mine},
        {"Forbids", own, QString(), skinLogo, own, home, QStringLiteral("Orvalen")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.skin) + " " + c.logo.toStdString());
        const auto skin = SkinSet::Load(root.path(), QLatin1String(c.skin), SkinDensity{});
        ASSERT_TRUE(skin);
        const SkinLogo logo = ChooseLogo(*skin, c.logo, c.url, home);
        // skinLogo is only a marker here; the expected path is looked up through the skin so its
        // case matches the disk.
        EXPECT_EQ(logo.picture, c.picture == skinLogo ? skin->file(skinLogo) : c.picture);
        EXPECT_EQ(logo.logoValue, c.value);
        EXPECT_EQ(logo.link, c.link);
        EXPECT_EQ(logo.hint, c.hint);
    }
}
