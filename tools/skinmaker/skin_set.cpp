// The .set file of a skin: where the main window's controls go, their colours
// and fonts. Values are comma text; rectangles are Left, Top, Height, Width.
// The "S" keys hold the layout at 96 dpi, the "L" keys the one at 120 dpi.
// The background picture, which decides the window's size, is the same at
// both, so the controls stand in the same places; only the fonts grow (and
// Qt's own scaling, where the desktop asks for it, enlarges everything alike).

#include <QStringList>

#include "data_files.h"

namespace skinmaker {

namespace {

QString point(const QString& setKey) {
    for (const Button& b : Buttons())
        if (b.setKey == setKey) return QStringLiteral("%1,%2").arg(b.rect.x()).arg(b.rect.y());
    qFatal("skinmaker: no button for the key %s", qPrintable(setKey));
}

QString rect(const QRect& r) {
    return QStringList{QString::number(r.x()), QString::number(r.y()), QString::number(r.height()),
                       QString::number(r.width())}
        .join(',');
}

QString switched(const QRect& r, bool on) {
    return rect(r) + (on ? QStringLiteral(",on") : QStringLiteral(",off"));
}

QString hex(int a, int b, int c) {
    return QStringLiteral("%1%2%3")
        .arg(a, 2, 16, QLatin1Char('0'))
        .arg(b, 2, 16, QLatin1Char('0'))
        .arg(c, 2, 16, QLatin1Char('0'))
        .toUpper();
}

// A colour item is written red first; the ticker's text colours are the
// colour value itself, blue first.
QString colour(const QColor& c) {
    return hex(c.red(), c.green(), c.blue());
}
QString textColour(const QColor& c) {
    return hex(c.blue(), c.green(), c.red());
}

// Name (quoted: it holds blanks), size in points, style, font file.
QString font(const char* family, int points, bool bold) {
    return QStringLiteral("\"%1\",%2,%3,off")
        .arg(QLatin1String(family))
        .arg(points)
        .arg(bold ? QStringLiteral("Bold") : QStringLiteral("Normal"));
}

}  // namespace

QByteArray SkinSetText(const SkinStyle& st) {
    using namespace layout;
    QList<std::pair<QString, QString>> keys;
    const auto add = [&keys](const char* key, const QString& value) {
        keys.append({QString::fromLatin1(key), value});
    };
    const auto pair = [&add](const char* stem, const QString& value) {
        add((QByteArray(stem) + 'L').constData(), value);
        add((QByteArray(stem) + 'S').constData(), value);
    };
    add("Nor", point("Nor"));
    add("Vor", point("Vor"));
    add("VolumeIndicatorPos", rect(kVolumeGauge));
    add("VolumeIndicatorBGColor", colour(st.lcdBack));
    add("VolumeIndicatorFGColor", colour(st.lcdText));
    for (const char* key : {"Pause", "Play", "Record", "Stop", "Settings", "FastRewind", "Rewind", "Forward",
                            "FastForward", "Off", "Off1"})
        add(key, point(key));
    pair("TickerTape", rect(kTicker));
    add("TickerTapeColor", colour(st.lcdBack));
    add("TickerTapeTextColor1", textColour(st.tickerText[0]));
    add("TickerTapeTextColor2", textColour(st.tickerText[1]));
    add("TickerTapeTextColor3", textColour(st.tickerText[2]));
    add("TickerTapeTextColor4", textColour(st.tickerText[3]));
    add("TickerTapeFont", font("DejaVu Sans", 9, true));
    pair("MessageLabel", rect(kSectionLabel));
    add("MessageLabelColor", colour(st.lcdText));
    add("MessageLabelFont", font("DejaVu Sans Mono", 11, true));
    pair("CountLabel", rect(kCount));
    add("CountLabelColor", colour(st.lcdText));
    add("CountLabelFont", font("DejaVu Sans Mono", 18, true));
    add("UserBMP", switched(kLogo, true));
    pair("GraphicAnalyser", switched(kTrace, true));
    add("GraphicAnalyserPlFGColor", colour(st.tracePlay));
    add("GraphicAnalyserRecFGColor", colour(st.traceRecord));
    add("GraphicAnalyserBGColor", colour(st.lcdBack));
    // The trace draws its own middle line while idle; the base line stays hidden.
    pair("GraphicAnalyserLine", switched(kTraceLine, false));
    for (const char* key :
         {"VolPlusButton", "VolMinusButton", "Del", "File", "Edit", "Options", "Help", "Save", "Print",
          "Send", "Bold", "Italic", "Underline", "Left", "Center", "Right"})
        add(key, point(key));
    add("FontNameCombo", rect(kFontName));
    add("FontSizeCombo", rect(kFontSize));
    add("MeetingEdit", rect(kMeetingEdit));
    add("DateEdit", rect(kDateEdit));
    add("PlaceEdit", rect(kPlaceEdit));
    add("PresentRTF", rect(kPresent));
    add("AgendaRTF", rect(kAgenda));
    add("ActionRTF", rect(kAction));
    add("ClosureRTF", rect(kClosure));

    QByteArray text = "[" + st.name.toLatin1() + "]\n";
    for (const auto& [key, value] : keys) text += key.toLatin1() + '=' + value.toLatin1() + '\n';
    return text;
}

}  // namespace skinmaker
