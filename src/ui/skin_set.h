// Skin sets: the look of the main window, read from `Skin/<name>.set` (one
// INI section named like the skin) and the bitmaps of `Skin/<name>/`.
//
// A value is a list of items separated by commas or blanks; an item holding
// blanks is written in double quotes ("MS Sans Serif"). Kinds of values:
//   point          Left, Top
//   rect           Left, Top, Height, Width
//   switched rect  Left, Top, Height, Width, on|off
//   colour         RRGGBB in hexadecimal
//   text colour    the ticker's colour value $00BBGGRR in hexadecimal, as written
//   font           Name, Size in points, Bold|other, font file in the skin folder or "off"
// Keys ending in "L"/"S" come in pairs: "L" at 120 dpi and above, "S" below.
// Section and key names and the bitmaps' file names are matched without regard
// to case ("DelM.bmp" is "delm.BMP").
//
// High-density screens: a bitmap may also come drawn at twice the size, named
// like the bitmap with "@2x" before its extension ("PlayM.bmp" and
// "PlayM@2x.bmp", any case). It is shown when the device pixel ratio is above 1
// and it is exactly twice the size of the plain bitmap, which stays required
// and decides the layout.
#pragma once

#include <QColor>
#include <QFont>
#include <QHash>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <span>
#include <variant>

class QScreen;

namespace quillon {

// The folder of the installed skin sets: "Skin/" in the program folder.
QString SkinRoot();

// Which keys of a pair apply and how fonts scale: the "S" layout is drawn for
// 96 dpi, the "L" layout for 120; a font's size is scaled by the layout's dpi
// over the screen's, so that text keeps its size against the pictures.
struct SkinDensity {
    int screenDpi = 96;  // the screen's logical dots per inch

    bool large() const { return screenDpi >= 120; }
    int layoutDpi() const { return large() ? 120 : 96; }
    static SkinDensity ForScreen(const QScreen* screen);
};

enum class SkinValueKind { Point, Rect, SwitchedRect, Colour, TextColour, Font };

// Every key of a skin set, in the order the main window applies them.
enum class SkinKey {
    Nor,
    Vor,
    VolumeIndicatorPos,
    VolumeIndicatorBGColor,
    VolumeIndicatorFGColor,
    Pause,
    Play,
    Record,
    Stop,
    Settings,
    FastRewind,
    Rewind,
    Forward,
    FastForward,
    Off,
    Off1,
    TickerTape,  // TickerTapeL / TickerTapeS
    TickerTapeColor,
    TickerTapeTextColor1,
    TickerTapeTextColor2,
    TickerTapeTextColor3,
    TickerTapeTextColor4,
    TickerTapeFont,
    MessageLabel,  // MessageLabelL / MessageLabelS
    MessageLabelColor,
    MessageLabelFont,
    CountLabel,  // CountLabelL / CountLabelS
    CountLabelColor,
    CountLabelFont,
    UserBMP,
    GraphicAnalyser,           // GraphicAnalyserL / GraphicAnalyserS
    GraphicAnalyserPlFGColor,  // also the fill of the analyser's base line
    GraphicAnalyserRecFGColor,
    GraphicAnalyserBGColor,
    GraphicAnalyserLine,  // GraphicAnalyserLineL / GraphicAnalyserLineS
    VolPlusButton,
    VolMinusButton,
    Del,
    File,
    Edit,
    Options,
    Help,
    Save,
    Print,
    Send,
    Bold,
    Italic,
    Underline,
    Left,
    Center,
    Right,
    FontNameCombo,
    FontSizeCombo,
    MeetingEdit,
    DateEdit,
    PlaceEdit,
    PresentRTF,
    AgendaRTF,
    ActionRTF,
    ClosureRTF,
};
inline constexpr int kSkinKeyCount = static_cast<int>(SkinKey::ClosureRTF) + 1;

struct SkinKeyInfo {
    SkinKey key;
    const char* name;  // without the "L"/"S" of a pair
    SkinValueKind kind;
    bool paired;
    const char* button;  // the image button's picture name ("Rec": RecM.bmp, RecA.bmp), or null
};

// The keys in order of application.
std::span<const SkinKeyInfo> SkinKeys();
const SkinKeyInfo& SkinKeyInfoOf(SkinKey key);

// The picture names of every image button: each has name + "M.bmp" (normal)
// and name + "A.bmp" (active). InfoOK is the start-up dialog's OK button.
std::span<const char* const> SkinButtonNames();

struct SwitchedRect {
    QRect rect;
    bool on = false;
    bool operator==(const SwitchedRect&) const = default;
};

struct TextColour {
    quint32 value = 0;  // $00BBGGRR
    QColor colour;
    // The ticker's colour prefix (mnameTextColor1..4): the value in decimal and "%".
    QString prefix() const { return QString::number(value) + QLatin1Char('%'); }
    bool operator==(const TextColour&) const = default;
};

struct SkinFont {
    QString family;
    int pointSize = 0;  // already scaled for the screen
    bool bold = false;
    QString fontFile;          // the font file in the skin folder, empty for "off" or a missing file
    QStringList fileFamilies;  // what that file brought into the program
    QFont font() const;
    bool operator==(const SkinFont&) const = default;
};

using SkinValue = std::variant<QPoint, QRect, SwitchedRect, QColor, TextColour, SkinFont>;

class SkinSet {
public:
    // Reads and checks the skin set `name` below skinRoot: every key, every
    // bitmap (both pictures of every button, the logo and the background).
    // On success the fonts it names are loaded for the program. On failure
    // *error says which key or file is at fault.
    static std::optional<SkinSet> Load(const QString& skinRoot, const QString& name,
                                       const SkinDensity& density, QString* error = nullptr);

    QString name() const { return m_name; }
    QString folder() const { return m_folder; }  // ends in "/"
    SkinDensity density() const { return m_density; }

    const SkinValue& value(SkinKey key) const { return m_values[static_cast<int>(key)]; }
    QPoint point(SkinKey key) const;
    QRect rect(SkinKey key) const;  // also the rect of a switched rect
    SwitchedRect switchedRect(SkinKey key) const;
    QColor colour(SkinKey key) const;
    TextColour textColour(SkinKey key) const;
    SkinFont font(SkinKey key) const;
    // mnameTextColor1..4: the prefixes of TickerTapeTextColor1..4.
    std::array<QString, 4> tickerPrefixes() const;

    // The path of a file of the skin folder, found without regard to case;
    // empty when there is none.
    QString file(const QString& fileName) const;
    // A picture of the skin folder; its 2x version when devicePixelRatio is
    // above 1 and the skin has a fitting one. Null when it cannot be read.
    QPixmap picture(const QString& fileName, qreal devicePixelRatio = 1.0) const;
    // The plain (1x) picture as an image.
    QImage image(const QString& fileName) const;

private:
    SkinSet() = default;

    QString m_name;
    QString m_folder;
    SkinDensity m_density;
    QHash<QString, QString> m_files;  // lower-case name -> name in the folder
    std::array<SkinValue, kSkinKeyCount> m_values;
};

// The skin the program starts with: `currentName` when it loads, otherwise the
// first other skin set of skinRoot (by name, without regard to case) whose
// folder has the background "QLNA.bmp" and which loads.
struct SkinChoice {
    std::optional<SkinSet> skin;  // none: no usable skin set
    QStringList failures;         // one line for every skin set that failed
    QString name() const { return skin ? skin->name() : QString(); }
};
SkinChoice ChooseSkin(const QString& skinRoot, const QString& currentName, const SkinDensity& density);

// The logo after the skin is applied, from the settings "Logo" and "UserURL".
struct SkinLogo {
    QString picture;    // the file shown
    QString logoValue;  // what the setting "Logo" becomes
    QString link;       // opened by a click
    QString hint;
};
SkinLogo ChooseLogo(const SkinSet& skin, const QString& logoSetting, const QString& userUrl,
                    const QString& defaultUrl);

}  // namespace quillon
