// Helpers of the skin tests: a QApplication for the whole run and small
// skin sets written into a folder.
#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>

#include "ui/skin_set.h"

namespace quillon::test {

// The .set values of a complete skin set, by key name as written ("TickerTapeS").
using SkinValues = std::map<QString, QString>;

// The value written for a key, in a pattern that differs for every key and
// between "L" and "S".
QString SkinValueFor(const SkinKeyInfo& info, bool large);
// What loading that value gives (the font size at 96 dpi).
SkinValue ExpectedSkinValue(const SkinKeyInfo& info, bool large);

// Normal pictures are red, active ones green, the rest blue.
inline const QColor kNormalColour{255, 0, 0};
inline const QColor kActiveColour{0, 255, 0};

// Writes skin set `name` under root with every key and bitmap: `edit` may
// change or erase values before they are written, the files named in leaveOut
// are not written, and with shout the bitmaps' names are in upper case.
void WriteSkin(const QString& root, const QString& name, const std::function<void(SkinValues&)>& edit = {},
               const QStringList& leaveOut = {}, bool shout = false);

// Writes a small picture of one colour (BMP unless the name says otherwise).
void WritePicture(const QString& path, QSize size, const QColor& colour);

}  // namespace quillon::test
