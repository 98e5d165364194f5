/*
 * Loads a skin set, made of a `<name>.set` INI file and a `<name>` folder found under the skin
 * root without regard to case, into one typed value per key of the kKeys table. Load first maps
 * the folder's file names in lower case, then reads section [name] and parses each key's items by
 * its value kind. It checks that every picture the keys and button names bring in can be read, and
 * only then registers the skin's font files. The typed getters return a default value when a key
 * holds another kind. picture() prefers an @2x file on dense screens and caches through
 * QPixmapCache, and ChooseSkin and ChooseLogo pick the skin, logo and link to use.
 */
#include "ui/skin_set.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImageReader>
#include <QPixmapCache>
#include <QScreen>

#include "platform/program_folder.h"

namespace quillon {

namespace {

using K = SkinKey;
using V = SkinValueKind;

// Must list the keys in SkinKey order, because SkinKeyInfoOf indexes this array by the enum value;
// the static_assert below checks only the count. A true fourth field makes Load read the key with
// an L or S suffix. A non-null last field names a button whose `<name>M.bmp` must exist: "Rec" for
// Record needs RecM.bmp.
constexpr SkinKeyInfo kKeys[] = {
    {K::Nor, "Nor", V::Point, false, "nor"},
    {K::Vor, "Vor", V::Point, false, "vor"},
    {K::VolumeIndicatorPos, "VolumeIndicatorPos", V::Rect, false, nullptr},
    {K::VolumeIndicatorBGColor, "VolumeIndicatorBGColor", V::Colour, false, nullptr},
    {K::VolumeIndicatorFGColor, "VolumeIndicatorFGColor", V::Colour, false, nullptr},
    {K::Pause, "Pause", V::Point, false, "Pause"},
    {K::Play, "Play", V::Point, false, "Play"},
    {K::Record, "Record", V::Point, false, "Rec"},
    {K::Stop, "Stop", V::Point, false, "Stop"},
    {K::Settings, "Settings", V::Point, false, "More"},
    {K::FastRewind, "FastRewind", V::Point, false, "FastBackward"},
    {K::Rewind, "Rewind", V::Point, false, "Backward"},
    {K::Forward, "Forward", V::Point, false, "Forward"},
    {K::FastForward, "FastForward", V::Point, false, "FastForward"},
    {K::Off, "Off", V::Point, false, "Off"},
    {K::Off1, "Off1", V::Point, false, "Off1"},
    {K::TickerTape, "TickerTape", V::Rect, true, nullptr},
    {K::TickerTapeColor, "TickerTapeColor", V::Colour, false, nullptr},
    {K::TickerTapeTextColor1, "TickerTapeTextColor1", V::TextColour, false, nullptr},
    {K::TickerTapeTextColor2, "TickerTapeTextColor2", V::TextColour, false, nullptr},
    {K::TickerTapeTextColor3, "TickerTapeTextColor3", V::TextColour, false, nullptr},
    {K::TickerTapeTextColor4, "TickerTapeTextColor4", V::TextColour, false, nullptr},
    {K::TickerTapeFont, "TickerTapeFont", V::Font, false, nullptr},
    {K::MessageLabel, "MessageLabel", V::Rect, true, nullptr},
    {K::MessageLabelColor, "MessageLabelColor", V::Colour, false, nullptr},
    {K::MessageLabelFont, "MessageLabelFont", V::Font, false, nullptr},
    {K::CountLabel, "CountLabel", V::Rect, true, nullptr},
    {K::CountLabelColor, "CountLabelColor", V::Colour, false, nullptr},
    {K::CountLabelFont, "CountLabelFont", V::Font, false, nullptr},
    {K::UserBMP, "UserBMP", V::SwitchedRect, false, nullptr},
    {K::GraphicAnalyser, "GraphicAnalyser", V::SwitchedRect, true, nullptr},
    {K::GraphicAnalyserPlFGColor, "GraphicAnalyserPlFGColor", V::Colour, false, nullptr},
    {K::GraphicAnalyserRecFGColor, "GraphicAnalyserRecFGColor", V::Colour, false, nullptr},
    {K::GraphicAnalyserBGColor, "GraphicAnalyserBGColor", V::Colour, false, nullptr},
    {K::GraphicAnalyserLine, "GraphicAnalyserLine", V::SwitchedRect, true, nullptr},
    {K::VolPlusButton, "VolPlusButton", V::Point, false, "VolPlus"},
    {K::VolMinusButton, "VolMinusButton", V::Point, false, "VolMinus"},
    {K::Del, "Del", V::Point, false, "Del"},
    {K::File, "File", V::Point, false, "File"},
    {K::Edit, "Edit", V::Point, false, "Edit"},
    {K::Options, "Options", V::Point, false, "Options"},
    {K::Help, "Help", V::Point, false, "Help"},
    {K::Save, "Save", V::Point, false, "Save"},
    {K::Print, "Print", V::Point, false, "Print"},
    {K::Send, "Send", V::Point, false, "Send"},
    {K::Bold, "Bold", V::Point, false, "SBold"},
    {K::Italic, "Italic", V::Point, false, "SItalic"},
    {K::Underline, "Underline", V::Point, false, "SUnderline"},
    {K::Left, "Left", V::Point, false, "JLeft"},
    {K::Center, "Center", V::Point, false, "JCenter"},
    {K::Right, "Right", V::Point, false, "JRight"},
    {K::FontNameCombo, "FontNameCombo", V::Rect, false, nullptr},
    {K::FontSizeCombo, "FontSizeCombo", V::Rect, false, nullptr},
    {K::MeetingEdit, "MeetingEdit", V::Rect, false, nullptr},
    {K::DateEdit, "DateEdit", V::Rect, false, nullptr},
    {K::PlaceEdit, "PlaceEdit", V::Rect, false, nullptr},
    {K::PresentRTF, "PresentRTF", V::Rect, false, nullptr},
    {K::AgendaRTF, "AgendaRTF", V::Rect, false, nullptr},
    {K::ActionRTF, "ActionRTF", V::Rect, false, nullptr},
    {K::ClosureRTF, "ClosureRTF", V::Rect, false, nullptr},
};
static_assert(std::size(kKeys) == kSkinKeyCount);

// Each of these 30 names needs both an M.bmp and an A.bmp picture in the skin folder, so a skin
// lacking any of these 60 files fails to load.
constexpr const char* kButtonNames[] = {
    "Play",        "Pause",   "Rec",    "Stop",    "More",     "FastBackward", "Backward", "Forward",
    "FastForward", "Off",     "Off1",   "VolPlus", "VolMinus", "Del",          "File",     "Edit",
    "Options",     "Help",    "Save",   "Print",   "Send",     "SBold",        "SItalic",  "SUnderline",
    "JLeft",       "JCenter", "JRight", "nor",     "vor",      "InfoOK",
};

// ChooseSkin looks for this file before loading a candidate, so a set without it is passed over
// without a full load.
const QString kBackground = QStringLiteral("QLNA.bmp");
const QString kLogo = QStringLiteral("Logo.bmp");
const QString kOrvexLogo = QStringLiteral("Orvex");  // the setting "Logo" for the skin's own logo

// A .set file larger than this is not a skin set (it holds about sixty short lines).
constexpr qint64 kMaxSetFileBytes = 1 << 20;

// Splits a value into items: separated by commas or blanks, an item in double
// quotes may hold blanks and commas ("" is one quote), a comma at the very end
// adds an empty item.
QStringList SplitItems(const QString& value) {
    // Worked cases: `10, 20` gives "10" and "20"; `"Arial, Bold" 12` gives "Arial, Bold" and "12";
    // `a,,b` gives "a", "" and "b"; `a,` gives "a" and "". An empty or all-blank value gives no
    // items. Every character up to and including the space counts as a blank, and an unclosed
    // quote takes the rest of the value.
    QStringList items;
    const qsizetype n = value.size();
    qsizetype i = 0;
    auto blank = [&](qsizetype k) { return k < n && value[k].unicode() <= u' '; };
    while (blank(i)) ++i;
    while (i < n) {
        QString item;
        if (value[i] == u'"') {
            ++i;
            while (i < n) {
                if (value[i] == u'"') {
                    if (i + 1 < n && value[i + 1] == u'"') {
                        item += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += value[i++];
            }
        } else {
            const qsizetype start = i;
            while (i < n && value[i].unicode() > u' ' && value[i] != u',') ++i;
            item = value.mid(start, i - start);
        }
        items << item;
        while (blank(i)) ++i;
        if (i < n && value[i] == u',') {
            if (i + 1 == n) items << QString();
            do ++i;
            while (blank(i));
        }
    }
    return items;
}

// The keys of section `section` of an INI file (names in lower case; the
// first of repeated keys counts), or nothing when the file or section is
// missing.
std::optional<QHash<QString, QString>> ReadIniSection(const QString& path, const QString& section,
                                                      QString* why) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("cannot be read");
        return std::nullopt;
    }
    // Checked before readAll, so an oversized file is never loaded into memory.
    if (f.size() > kMaxSetFileBytes) {
        *why = QStringLiteral("too large for a skin set");
        return std::nullopt;
    }
    QString text = QString::fromUtf8(f.readAll());
    // A leading byte-order mark would otherwise stay on the first line, and a "[name]" header
    // there would not be seen.
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    QHash<QString, QString> keys;
    bool inSection = false;
    bool found = false;
    for (QStringView line : QStringView(text).split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u';')) continue;
        if (line.startsWith(u'[')) {
            const qsizetype close = line.indexOf(u']');
            const QStringView name = line.mid(1, close < 0 ? -1 : close - 1).trimmed();
            // Every header resets inSection, so keys of other sections are skipped. A section that
            // appears twice contributes from both parts, with the earlier value of a key winning.
            // A header with no "]" takes the rest of the line as its name.
            inSection = name.compare(section, Qt::CaseInsensitive) == 0;
            found = found || inSection;
            continue;
        }
        if (!inSection) continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0) continue;
        const QString key = line.left(eq).trimmed().toString().toLower();
        if (!keys.contains(key)) keys.insert(key, line.mid(eq + 1).trimmed().toString());
    }
    if (!found) {
        *why = QStringLiteral("has no section [%1]").arg(section);
        return std::nullopt;
    }
    return keys;
}

// A file or folder of `dir` named `name` without regard to case (an exact
// match first); empty when there is none.
QString FindIgnoringCase(const QDir& dir, const QString& name, QDir::Filters kind) {
    const QFileInfo exact(dir.filePath(name));
    // The exact name wins even when other case variants exist. Otherwise the first entry in name
    // order that matches without regard to case is returned. The result is the entry name, not a
    // path.
    if ((kind & QDir::Dirs) ? exact.isDir() : exact.isFile()) return name;
    const QStringList entries = dir.entryList(kind | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    for (const QString& e : entries)
        if (e.compare(name, Qt::CaseInsensitive) == 0) return e;
    return {};
}

bool IsHex(const QString& s) {
    for (QChar c : s)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))) return false;
    return !s.isEmpty();
}

// Only digits with one optional leading sign pass, so "", "-" and "1.5" fail. toInt in integer()
// then rejects values outside the int range.
bool IsDecimal(const QString& s) {
    const qsizetype start = (s.startsWith(u'-') || s.startsWith(u'+')) ? 1 : 0;
    if (s.size() == start) return false;
    for (qsizetype i = start; i < s.size(); ++i)
        if (s[i] < u'0' || s[i] > u'9') return false;
    return true;
}

// One value read from its items; `why` says what is wrong otherwise.
class ValueReader {
public:
    ValueReader(QStringList items, QString* why) : m_items(std::move(items)), m_why(why) {}

    bool need(int count, const char* what) {
        if (m_items.size() >= count) return true;
        *m_why = QStringLiteral("%1 items needed (%2), found %3")
                     .arg(count)
                     .arg(QLatin1String(what))
                     .arg(m_items.size());
        return false;
    }
    // Index i must be below the item count, so callers call need() first. With allowNegative
    // false, "-3" fails with: Height "-3" is not a number >= 0.
    std::optional<int> integer(int i, const char* what, bool allowNegative = true) {
        const QString& s = m_items[i];
        bool ok = IsDecimal(s);
        const int v = ok ? s.toInt(&ok) : 0;
        if (!ok || (!allowNegative && v < 0)) {
            *m_why = QStringLiteral("%1 \"%2\" is not a number%3")
                         .arg(QLatin1String(what), s, allowNegative ? QString() : QStringLiteral(" >= 0"));
            return std::nullopt;
        }
        return v;
    }
    // Items are read as Left, Top, Height, Width, while QRect takes width before height. So "10,
    // 20, 30, 40" gives a rect at (10, 20) that is 40 wide and 30 high. The chain stops at the
    // first bad item, so `why` names that item.
    std::optional<QRect> rect() {
        if (!need(4, "Left, Top, Height, Width")) return std::nullopt;
        const auto left = integer(0, "Left");
        const auto top = left ? integer(1, "Top") : std::nullopt;
        const auto height = top ? integer(2, "Height", false) : std::nullopt;
        const auto width = height ? integer(3, "Width", false) : std::nullopt;
        if (!width) return std::nullopt;
        return QRect(*left, *top, *width, *height);
    }
    const QString& item(int i) const { return m_items[i]; }

private:
    QStringList m_items;
    QString* m_why;
};

std::optional<SkinValue> ReadValue(SkinValueKind kind, const QString& raw, const SkinSet& skin,
                                   const SkinDensity& density, QString* why) {
    ValueReader r(SplitItems(raw), why);
    switch (kind) {
        case V::Point: {
            if (!r.need(2, "Left, Top")) return std::nullopt;
            const auto left = r.integer(0, "Left");
            const auto top = left ? r.integer(1, "Top") : std::nullopt;
            if (!top) return std::nullopt;
            return QPoint(*left, *top);
        }
        case V::Rect: {
            const auto rect = r.rect();
            if (!rect) return std::nullopt;
            return *rect;
        }
        case V::SwitchedRect: {
            if (!r.need(5, "Left, Top, Height, Width, on/off")) return std::nullopt;
            const auto rect = r.rect();
            if (!rect) return std::nullopt;
            const QString& sw = r.item(4);
            // The fifth item must be on or off in any case; anything else fails instead of
            // counting as off.
            const bool on = sw.compare(u"on", Qt::CaseInsensitive) == 0;
            if (!on && sw.compare(u"off", Qt::CaseInsensitive) != 0) {
                *why = QStringLiteral("\"%1\" is neither on nor off").arg(sw);
                return std::nullopt;
            }
            return SwitchedRect{*rect, on};
        }
        case V::Colour: {
            // Written red first, as on the web.
            if (!r.need(1, "RRGGBB")) return std::nullopt;
            const QString& s = r.item(0);
            if (s.size() != 6 || !IsHex(s)) {
                *why = QStringLiteral("\"%1\" is not a colour RRGGBB").arg(s);
                return std::nullopt;
            }
            // Two hex digits per channel: "FF8000" gives red 255, green 128, blue 0.
            return QColor::fromRgb(QStringView(s).mid(0, 2).toInt(nullptr, 16),
                                   QStringView(s).mid(2, 2).toInt(nullptr, 16),
                                   QStringView(s).mid(4, 2).toInt(nullptr, 16));
        }
        case V::TextColour: {
            // The ticker's own colour numbers are blue first: taken as written.
            if (!r.need(1, "colour value")) return std::nullopt;
            const QString& s = r.item(0);
            // An item with more than eight digits, or one that is not hex, becomes 0x1000000 so
            // that the range check below rejects it. Up to eight digits pass if the value fits in
            // 24 bits, so "00FF0000" is accepted while "1000000" is not.
            const quint32 v = (s.size() <= 8 && IsHex(s)) ? s.toUInt(nullptr, 16) : 0x1000000;
            if (v > 0xFFFFFF) {
                *why = QStringLiteral("\"%1\" is not a colour value BBGGRR").arg(s);
                return std::nullopt;
            }
            // Keeps the number as written and beside it a colour read with red in the low byte, so
            // "0000FF" gives red 255.
            return TextColour{v, QColor::fromRgb(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF)};
        }
        case V::Font: {
            if (!r.need(4, "Name, Size, Style, Font file")) return std::nullopt;
            SkinFont font;
            font.family = r.item(0);
            if (font.family.isEmpty()) {
                *why = QStringLiteral("the font name is empty");
                return std::nullopt;
            }
            const auto size = r.integer(1, "Size", false);
            if (!size) return std::nullopt;
            if (*size == 0 || *size > 1000) {
                *why = QStringLiteral("Size %1 is not a font size").arg(*size);
                return std::nullopt;
            }
            const int screenDpi = density.screenDpi > 0 ? density.screenDpi : 96;
            // Scales the written size by layoutDpi() over the screen's DPI, using integer division
            // with a floor of 1; a screen DPI of 0 or less counts as 96. If layoutDpi() gives 96
            // on a 120 DPI screen, size 10 becomes 960 / 120 = 8.
            font.pointSize = std::max(1, *size * density.layoutDpi() / screenDpi);
            font.bold = r.item(2).compare(u"Bold", Qt::CaseInsensitive) == 0;
            // A font file the skin lacks is passed over: the name may still be installed.
            if (r.item(3).compare(u"off", Qt::CaseInsensitive) != 0) font.fontFile = skin.file(r.item(3));
            return font;
        }
    }
    return std::nullopt;
}

// Loads a font file for this program only (once per file); its families.
QStringList LoadFontFile(const QString& path) {
    // Keyed by canonical path, which is empty for a missing file, so each font file is added to
    // the font database at most once. Later calls return the stored family list, and a failed add
    // is stored as an empty list and not retried.
    static QHash<QString, QStringList> loaded;
    const QString key = QFileInfo(path).canonicalFilePath();
    if (key.isEmpty()) return {};
    if (const auto it = loaded.constFind(key); it != loaded.constEnd()) return *it;
    // Without a QGuiApplication the font database is not used. Nothing is cached in that case, so
    // a later call under a GUI application still loads the file.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return {};
    const int id = QFontDatabase::addApplicationFont(key);
    const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    loaded.insert(key, families);
    return families;
}

// "PlayM.bmp" -> "PlayM@2x.bmp".
QString TwiceName(const QString& fileName) {
    // A name with no dot, or only a leading dot, gets "@2x" at the end: "Logo" gives "Logo@2x" and
    // ".bmp" gives ".bmp@2x".
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot <= 0) return fileName + QStringLiteral("@2x");
    return fileName.left(dot) + QStringLiteral("@2x") + fileName.mid(dot);
}

// Rejects empty names, names containing '/', and "." and "..", which would name the root or its
// parent instead of a skin.
bool IsSkinName(const QString& name) {
    return !name.isEmpty() && !name.contains(u'/') && name != u"." && name != u"..";
}

}  // namespace

QString SkinRoot() {
    return ProgramFolder() + QStringLiteral("Skin/");
}

SkinDensity SkinDensity::ForScreen(const QScreen* screen) {
    SkinDensity d;
    if (screen) d.screenDpi = qRound(screen->logicalDotsPerInchY());
    return d;
}

std::span<const SkinKeyInfo> SkinKeys() {
    return kKeys;
}

// Indexes kKeys directly by the enum value, which holds only while kKeys keeps SkinKey order.
const SkinKeyInfo& SkinKeyInfoOf(SkinKey key) {
    return kKeys[static_cast<int>(key)];
}

std::span<const char* const> SkinButtonNames() {
    return kButtonNames;
}

QFont SkinFont::font() const {
    QFont f(family);
    // A font file that names its family differently still serves the skin.
    if (!fileFamilies.isEmpty()) f.setFamilies(QStringList{family} + fileFamilies);
    f.setPointSize(pointSize);
    f.setBold(bold);
    return f;
}

// Stops at the first problem and puts its message in error, when one is given. The order is: name,
// .set file, folder, section, each key of kKeys with the pictures it brings in, the button
// pictures, then the background. A successful result holds a value for every key.
std::optional<SkinSet> SkinSet::Load(const QString& skinRoot, const QString& name, const SkinDensity& density,
                                     QString* error) {
    auto fail = [&](const QString& why) -> std::optional<SkinSet> {
        if (error) *error = why;
        return std::nullopt;
    };
    if (!IsSkinName(name)) return fail(QStringLiteral("\"%1\" is not a skin set name").arg(name));
    const QDir root(skinRoot);
    const QString setFile = FindIgnoringCase(root, name + QStringLiteral(".set"), QDir::Files);
    if (setFile.isEmpty()) return fail(QStringLiteral("%1.set: missing").arg(name));
    const QString folder = FindIgnoringCase(root, name, QDir::Dirs);
    if (folder.isEmpty()) return fail(QStringLiteral("%1/: missing").arg(name));

    SkinSet skin;
    skin.m_name = name;
    skin.m_folder = root.filePath(folder) + u'/';
    skin.m_density = density;
    // The folder's files are mapped by lower-case name before any value is read, because ReadValue
    // resolves font files and checkBitmap resolves pictures through skin.file(). Where names
    // differ only in case, the first in name order is kept.
    const QStringList files = QDir(skin.m_folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& f : files) {
        const QString lower = f.toLower();
        if (!skin.m_files.contains(lower)) skin.m_files.insert(lower, f);
    }

    QString why;
    const auto keys = ReadIniSection(root.filePath(setFile), name, &why);
    if (!keys) return fail(setFile + QStringLiteral(": ") + why);

    auto checkBitmap = [&](const QString& fileName) {
        const QString path = skin.file(fileName);
        if (path.isEmpty()) {
            why = fileName + QStringLiteral(": missing");
            return false;
        }
        QImageReader reader(path);
        if (!reader.canRead() || !reader.size().isValid()) {
            why = fileName + QStringLiteral(": not a picture");
            return false;
        }
        return true;
    };

    for (const SkinKeyInfo& info : kKeys) {
        QString keyName = QLatin1String(info.name);
        // A paired key is stored under one SkinKey but read as, for example, "TickerTapeL" when
        // density.large() is true and "TickerTapeS" otherwise.
        if (info.paired) keyName += density.large() ? u'L' : u'S';
        const auto raw = keys->constFind(keyName.toLower());
        if (raw == keys->constEnd()) return fail(keyName + QStringLiteral(": missing"));
        auto value = ReadValue(info.kind, *raw, skin, density, &why);
        // The message shows the key, the raw value and the reason, e.g. "Nor=10: 2 items needed
        // (Left, Top), found 1".
        if (!value) return fail(QStringLiteral("%1=%2: %3").arg(keyName, *raw, why));
        skin.m_values[static_cast<int>(info.key)] = std::move(*value);
        // The pictures the key brings in are the skin's too.
        if (info.button && !checkBitmap(QLatin1String(info.button) + QStringLiteral("M.bmp")))
            return fail(why);
        // Logo.bmp is required whenever UserBMP is read, whether its switch is on or off.
        if (info.key == SkinKey::UserBMP && !checkBitmap(kLogo)) return fail(why);
    }
    for (const char* button : kButtonNames) {
        for (const char* state : {"M.bmp", "A.bmp"}) {
            if (!checkBitmap(QLatin1String(button) + QLatin1String(state))) return fail(why);
        }
    }
    if (!checkBitmap(kBackground)) return fail(why);

    // Font files are added to the application only after every check has passed, so a skin that
    // fails never registers its fonts.
    for (SkinValue& v : skin.m_values) {
        if (auto* font = std::get_if<SkinFont>(&v); font && !font->fontFile.isEmpty())
            font->fileFamilies = LoadFontFile(font->fontFile);
    }
    return skin;
}

// Each getter returns a default-constructed value when the key holds another kind, so point() of a
// Rect key returns (0, 0).
QPoint SkinSet::point(SkinKey key) const {
    const auto* p = std::get_if<QPoint>(&value(key));
    return p ? *p : QPoint();
}

QRect SkinSet::rect(SkinKey key) const {
    if (const auto* r = std::get_if<QRect>(&value(key))) return *r;
    if (const auto* s = std::get_if<SwitchedRect>(&value(key))) return s->rect;
    return {};
}

SwitchedRect SkinSet::switchedRect(SkinKey key) const {
    const auto* s = std::get_if<SwitchedRect>(&value(key));
    return s ? *s : SwitchedRect{};
}

QColor SkinSet::colour(SkinKey key) const {
    const auto* c = std::get_if<QColor>(&value(key));
    return c ? *c : QColor();
}

TextColour SkinSet::textColour(SkinKey key) const {
    const auto* c = std::get_if<TextColour>(&value(key));
    return c ? *c : TextColour{};
}

SkinFont SkinSet::font(SkinKey key) const {
    const auto* f = std::get_if<SkinFont>(&value(key));
    return f ? *f : SkinFont{};
}

std::array<QString, 4> SkinSet::tickerPrefixes() const {
    return {textColour(SkinKey::TickerTapeTextColor1).prefix(),
            textColour(SkinKey::TickerTapeTextColor2).prefix(),
            textColour(SkinKey::TickerTapeTextColor3).prefix(),
            textColour(SkinKey::TickerTapeTextColor4).prefix()};
}

// Looks the name up in lower case among the files present at load time, so "playm.BMP" finds
// "PlayM.bmp". The result joins the folder with the stored spelling, and an unknown name gives an
// empty string.
QString SkinSet::file(const QString& fileName) const {
    const auto it = m_files.constFind(fileName.toLower());
    return it == m_files.constEnd() ? QString() : m_folder + *it;
}

QImage SkinSet::image(const QString& fileName) const {
    const QString path = file(fileName);
    return path.isEmpty() ? QImage() : QImage(path);
}

// On a screen with a ratio above 1, the @2x file is used only when it exists and is exactly twice
// the plain picture in both directions, e.g. 80 by 40 beside 40 by 20. It is then marked with
// ratio 2, so it lays out at the plain size; otherwise the plain file is used at ratio 1.
QPixmap SkinSet::picture(const QString& fileName, qreal devicePixelRatio) const {
    QString path = file(fileName);
    if (path.isEmpty()) return {};
    qreal ratio = 1.0;
    if (devicePixelRatio > 1.0) {
        const QString twice = file(TwiceName(fileName));
        if (!twice.isEmpty()) {
            const QSize plain = QImageReader(path).size();
            if (plain.isValid() && QImageReader(twice).size() == plain * 2) {
                path = twice;
                ratio = 2.0;
            }
        }
    }
    // Buttons swap pictures often; each file is read once (again when it changes).
    const QFileInfo info(path);
    const QString key = QStringLiteral("quillon-skin|%1|%2|%3")
                            .arg(path)
                            .arg(info.lastModified().toMSecsSinceEpoch())
                            .arg(info.size());
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap)) return pixmap;
    const QImage image(path);
    if (image.isNull()) return {};
    pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(ratio);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

// Tries the current skin first, then every .set file of the root in name order ignoring case,
// skipping the current name. The first set that loads is returned. Each failure is added to
// failures, and when none loads the choice has no skin.
SkinChoice ChooseSkin(const QString& skinRoot, const QString& currentName, const SkinDensity& density) {
    SkinChoice choice;
    QString error;
    if (!currentName.isEmpty()) {
        choice.skin = SkinSet::Load(skinRoot, currentName, density, &error);
        if (choice.skin) return choice;
        choice.failures << currentName + QStringLiteral(": ") + error;
    }
    const QDir root(skinRoot);
    const QStringList sets =
        root.entryList({QStringLiteral("*.set")}, QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase);
    for (const QString& set : sets) {
        const QString name = set.chopped(4);
        if (!currentName.isEmpty() && name.compare(currentName, Qt::CaseInsensitive) == 0) continue;
        const QString folder = FindIgnoringCase(root, name, QDir::Dirs);
        if (folder.isEmpty() ||
            FindIgnoringCase(QDir(root.filePath(folder)), kBackground, QDir::Files).isEmpty()) {
            choice.failures << name + QStringLiteral(": no ") + kBackground;
            continue;
        }
        choice.skin = SkinSet::Load(skinRoot, name, density, &error);
        if (choice.skin) return choice;
        choice.failures << name + QStringLiteral(": ") + error;
    }
    return choice;
}

// The picture starts as the skin's Logo.bmp, and an empty or kOrvexLogo setting keeps it, with the
// value set to kOrvexLogo. Any other setting is used as a file path only while UserBMP is switched
// on; a path that is not a file falls back to kOrvexLogo. With UserBMP off, the setting stays as
// the value but the skin picture is shown.
SkinLogo ChooseLogo(const SkinSet& skin, const QString& logoSetting, const QString& userUrl,
                    const QString& defaultUrl) {
    SkinLogo logo;
    logo.picture = skin.file(kLogo);
    logo.logoValue = logoSetting;
    if (logoSetting.isEmpty() || logoSetting == kOrvexLogo) {
        logo.logoValue = kOrvexLogo;
    } else if (skin.switchedRect(SkinKey::UserBMP).on) {
        if (QFileInfo(logoSetting).isFile())
            logo.picture = logoSetting;
        else
            logo.logoValue = kOrvexLogo;
    }
    // An empty user URL, or one equal to the default, links to the default with a fixed hint; any
    // other URL is both the link and the hint.
    if (userUrl.isEmpty() || userUrl == defaultUrl) {
        logo.link = defaultUrl;
        logo.hint = QStringLiteral("Orvalen");
    } else {
        logo.link = userUrl;
        logo.hint = userUrl;
    }
    return logo;
}

}  // namespace quillon
