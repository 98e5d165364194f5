// What every dialog of the program shares: the common button captions, which
// the language file's "Buttons" section replaces for dialogs created after
// it, and the keys that open the help page.
#pragma once

#include <QKeyEvent>
#include <QString>
#include <QStringList>

namespace quillon {

struct CommonCaptions {
    static constexpr int kMinimumLines = 8;

    QString browse = QStringLiteral("Browse");
    QString cancel = QStringLiteral("Cancel");
    QString close = QStringLiteral("Close");
    QString defaultText = QStringLiteral("Default");
    QString help = QStringLiteral("Help");
    QString ok = QStringLiteral("Ok");

    // The captions of a "Buttons" section (lines 1 and 5 are not used); the
    // English ones when it is shorter than its minimum.
    static CommonCaptions FromSection(const QStringList& lines) {
        CommonCaptions c;
        if (lines.size() < kMinimumLines) return c;
        c.browse = lines[0];
        c.cancel = lines[2];
        c.close = lines[3];
        c.defaultText = lines[4];
        c.help = lines[6];
        c.ok = lines[7];
        return c;
    }
};

// F1, F11 or Alt+H.
inline bool IsHelpKey(const QKeyEvent* event) {
    const int key = event->key();
    return key == Qt::Key_F1 || key == Qt::Key_F11 ||
           (key == Qt::Key_H && event->modifiers().testFlag(Qt::AltModifier));
}

}  // namespace quillon
