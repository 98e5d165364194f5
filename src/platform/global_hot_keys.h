// System-wide hot keys: key combinations the program receives while another
// program has the focus. On X11 they are passive key grabs on the root
// window through a connection of their own; Wayland desktops do not let a
// program take keys from others, so there they are not possible at all.
#pragma once

#include <QObject>
#include <QString>
#include <memory>

namespace quillon {

class GlobalHotKeys : public QObject {
    Q_OBJECT
public:
    // Modifier flags of a combination. Keypad: the key of the numeric pad
    // (Qt::Key_0 ... Qt::Key_9), which only works with Num Lock on.
    enum Modifier { Ctrl = 1, Alt = 2, Shift = 4, Keypad = 8 };

    using QObject::QObject;
    ~GlobalHotKeys() override = default;

    // Whether this session lets a program take keys at all.
    virtual bool possible() const = 0;
    // Takes key (a Qt::Key) with the modifier flags under id (replacing what
    // id held). False when the combination could not be taken, for example
    // because another program holds it.
    virtual bool registerKey(int id, int key, int modifiers) = 0;
    virtual void unregisterKey(int id) = 0;
    virtual bool isRegistered(int id) const = 0;

    // "Ctrl+Alt+Enter", "Ctrl+Shift+Num 4".
    static QString combinationText(int key, int modifiers);

signals:
    // A registered combination was pressed (on the main thread).
    void activated(int id, bool autoRepeat);
};

// The hot keys of this session: the X11 ones when the program runs on an X
// display, otherwise an instance that says they are not possible.
std::unique_ptr<GlobalHotKeys> CreateGlobalHotKeys(QObject* parent = nullptr);

// The X11 ones on the display named (empty: DISPLAY); not possible when it
// cannot be reached.
std::unique_ptr<GlobalHotKeys> CreateX11HotKeys(const QByteArray& display = {}, QObject* parent = nullptr);

}  // namespace quillon
