/*
 * Takes keyboard combinations for the whole X session by grabbing keys on the root window over an
 * xcb connection, and reports presses as activated(id, autoRepeat). CreateGlobalHotKeys returns
 * NoHotKeys, which refuses everything, on Wayland or without DISPLAY, and an X11HotKeys otherwise.
 * X11HotKeys reads the keyboard and modifier mappings once when it connects, turns a Qt key into a
 * keysym and then a keycode, and grabs it once for each combination of lock keys. Grabs are kept
 * per id in m_grabs, and a QSocketNotifier on the connection's socket drives readEvents, which
 * matches presses against them.
 */
#include "platform/global_hot_keys.h"

#include <xcb/xcb.h>

#include <QMap>
#include <QSocketNotifier>
#include <QVector>
#include <algorithm>
#include <cstdlib>
#include <vector>

namespace quillon {

namespace {

// Key symbols (X11 keysymdef.h) of the keys the program takes.
constexpr xcb_keysym_t kReturn = 0xff0d, kEscape = 0xff1b, kInsert = 0xff63, kBackSpace = 0xff08,
                       kLeft = 0xff51, kUp = 0xff52, kRight = 0xff53, kDown = 0xff54, kDelete = 0xffff,
                       kKeypad0 = 0xffb0, kF1 = 0xffbe, kNumLock = 0xff7f, kCapsLock = 0xffe5,
                       kScrollLock = 0xff14, kAltL = 0xffe9, kAltR = 0xffea;

// Maps a Qt key to the keysym the server lists for it; 0 means no mapping, which keycodeOf turns
// into a failed registration. Digits, letters and F-keys are consecutive runs: Key_F5 gives kF1 +
// 4, and keypad digit 3 gives kKeypad0 + 3. Letters map to the lowercase keysyms, which are the
// unshifted ones.
xcb_keysym_t keysymOf(int key, bool keypad) {
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return (keypad ? kKeypad0 : xcb_keysym_t('0')) + xcb_keysym_t(key - Qt::Key_0);
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return xcb_keysym_t('a' + (key - Qt::Key_A));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return kF1 + xcb_keysym_t(key - Qt::Key_F1);
    switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return kReturn;
        case Qt::Key_Escape:
            return kEscape;
        case Qt::Key_Insert:
            return kInsert;
        case Qt::Key_Backspace:
            return kBackSpace;
        case Qt::Key_Left:
            return kLeft;
        case Qt::Key_Up:
            return kUp;
        case Qt::Key_Right:
            return kRight;
        case Qt::Key_Down:
            return kDown;
        case Qt::Key_Delete:
            return kDelete;
        case Qt::Key_Space:
            return 0x20;
        default:
            return 0;
    }
}

QString keyName(int key, bool keypad) {
    // Keypad digits read as "Num 5"; keys with no name here fall back to the Qt code in hex.
    if (keypad && key >= Qt::Key_0 && key <= Qt::Key_9) return QStringLiteral("Num %1").arg(key - Qt::Key_0);
    switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return QStringLiteral("Enter");
        case Qt::Key_Escape:
            return QStringLiteral("Esc");
        case Qt::Key_Backspace:
            return QStringLiteral("Backspace");
        case Qt::Key_Insert:
            return QStringLiteral("Insert");
        case Qt::Key_Delete:
            return QStringLiteral("Delete");
        case Qt::Key_Up:
            return QStringLiteral("Up");
        case Qt::Key_Down:
            return QStringLiteral("Down");
        case Qt::Key_Left:
            return QStringLiteral("Left");
        case Qt::Key_Right:
            return QStringLiteral("Right");
        case Qt::Key_Space:
            return QStringLiteral("Space");
        default:
            break;
    }
    if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z))
        return QString(QChar(key));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return QStringLiteral("F%1").arg(key - Qt::Key_F1 + 1);
    return QStringLiteral("0x%1").arg(key, 0, 16);
}

// A session where nothing can be taken.
class NoHotKeys : public GlobalHotKeys {
public:
    using GlobalHotKeys::GlobalHotKeys;
    // Every call fails and nothing is kept, so possible() tells the caller that no global keys can
    // be offered.
    bool possible() const override { return false; }
    bool registerKey(int, int, int) override { return false; }
    void unregisterKey(int) override {}
    bool isRegistered(int) const override { return false; }
};

class X11HotKeys : public GlobalHotKeys {
public:
    X11HotKeys(const QByteArray& display, QObject* parent) : GlobalHotKeys(parent) {
        int screenNumber = 0;
        // An empty display leaves xcb to use DISPLAY; screenNumber comes back as the screen that
        // display names.
        m_connection = xcb_connect(display.isEmpty() ? nullptr : display.constData(), &screenNumber);
        // Each early return leaves m_ok false, so possible() is false and every registerKey fails;
        // the destructor still closes the connection.
        if (!m_connection || xcb_connection_has_error(m_connection)) return;
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
        // Steps the roots iterator to the chosen screen; running out means there is no root window
        // to grab on.
        for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
        if (!it.rem) return;
        m_root = it.data->root;
        // Must come before any registerKey, which needs the keysym table and the lock masks.
        readKeyboard();
        m_notifier = new QSocketNotifier(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &X11HotKeys::readEvents);
        m_ok = true;
    }

    ~X11HotKeys() override {
        if (!m_connection) return;
        // Grabs exist only when construction succeeded; the flush sends the ungrabs before the
        // connection closes.
        if (m_ok) {
            for (auto it = m_grabs.cbegin(); it != m_grabs.cend(); ++it) ungrab(it.value());
            xcb_flush(m_connection);
        }
        xcb_disconnect(m_connection);
    }

    bool possible() const override { return m_ok; }

    bool registerKey(int id, int key, int modifiers) override {
        // Dropping the id first makes a second registration replace the first, and leaves the id
        // free when the new one fails.
        unregisterKey(id);
        if (!m_ok) return false;
        const xcb_keycode_t code = keycodeOf(keysymOf(key, modifiers & Keypad));
        if (code == 0) return false;
        Grab grab;
        grab.keycode = code;
        grab.modifiers = modifierMask(modifiers);
        // The combination must work whatever lock keys are on; a numeric-pad
        // key gives its digit only with Num Lock.
        const bool needsNumLock = (modifiers & Keypad) && m_numLock;
        // One modifier variant is built for each of the 8 subsets of the three lock masks.
        // Duplicates are dropped, since a lock the keyboard lacks has mask 0: with Caps on Lock,
        // Num on Mod2 and no Scroll Lock, 4 variants remain, and a keypad key keeps only the 2
        // that include Mod2.
        const uint16_t locks[] = {m_capsLock, m_numLock, m_scrollLock};
        std::vector<uint16_t> variants;
        for (int set = 0; set < 8; ++set) {
            uint16_t mask = 0;
            for (int bit = 0; bit < 3; ++bit)
                if (set & (1 << bit)) mask |= locks[bit];
            if (needsNumLock && !(mask & m_numLock)) continue;
            if (std::find(variants.begin(), variants.end(), mask) == variants.end()) variants.push_back(mask);
        }
        std::vector<xcb_void_cookie_t> cookies;
        // All grabs are sent first and checked afterwards; a check returns an error when the
        // server refused that variant, as it does for a combination another client holds.
        for (uint16_t lock : variants)
            cookies.push_back(xcb_grab_key_checked(m_connection, 1, m_root, uint16_t(grab.modifiers | lock),
                                                   code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        bool refused = false;
        for (std::size_t i = 0; i < cookies.size(); ++i) {
            if (xcb_generic_error_t* error = xcb_request_check(m_connection, cookies[i])) {
                refused = true;
                std::free(error);
            } else {
                // Only accepted variants are recorded, so ungrab releases exactly what was taken.
                grab.locks.push_back(variants[i]);
            }
        }
        if (refused) {
            // Half a combination is no use: what was taken goes back.
            ungrab(grab);
            xcb_flush(m_connection);
            scheduleRead();
            return false;
        }
        m_grabs.insert(id, grab);
        scheduleRead();
        return true;
    }

    void unregisterKey(int id) override {
        const auto it = m_grabs.find(id);
        if (it == m_grabs.end()) return;
        ungrab(it.value());
        m_grabs.erase(it);
        xcb_flush(m_connection);
    }

    bool isRegistered(int id) const override { return m_grabs.contains(id); }

private:
    // One registration: the keycode, its Ctrl, Shift and Alt bits, and each lock-key variant the
    // server accepted.
    struct Grab {
        xcb_keycode_t keycode = 0;
        uint16_t modifiers = 0;
        std::vector<uint16_t> locks;
    };

    // The keysym table holds keysyms_per_keycode entries for each keycode, starting at
    // min_keycode. The modifier map lists up to keycodes_per_modifier keycodes for each of the 8
    // modifier bits; a lock key's mask is the bit whose keycodes carry its keysym.
    void readKeyboard() {
        const xcb_setup_t* setup = xcb_get_setup(m_connection);
        m_minKeycode = setup->min_keycode;
        const int count = setup->max_keycode - setup->min_keycode + 1;
        xcb_get_keyboard_mapping_reply_t* mapping = xcb_get_keyboard_mapping_reply(
            m_connection, xcb_get_keyboard_mapping(m_connection, setup->min_keycode, uint8_t(count)),
            nullptr);
        if (mapping) {
            m_perKeycode = mapping->keysyms_per_keycode;
            const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping);
            m_keysyms.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(mapping));
            std::free(mapping);
        }
        // Which modifier bits the lock keys and Alt set on this keyboard.
        xcb_get_modifier_mapping_reply_t* mods =
            xcb_get_modifier_mapping_reply(m_connection, xcb_get_modifier_mapping(m_connection), nullptr);
        if (mods) {
            const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mods);
            const int per = mods->keycodes_per_modifier;
            for (int m = 0; m < 8; ++m) {
                for (int k = 0; k < per; ++k) {
                    const xcb_keycode_t code = codes[m * per + k];
                    if (code == 0) continue;
                    const uint16_t mask = uint16_t(1u << m);
                    if (keycodeHas(code, kNumLock)) m_numLock = mask;
                    if (keycodeHas(code, kCapsLock)) m_capsLock = mask;
                    if (keycodeHas(code, kScrollLock)) m_scrollLock = mask;
                    if (keycodeHas(code, kAltL) || keycodeHas(code, kAltR)) m_alt = mask;
                }
            }
            std::free(mods);
        }
        // Caps Lock falls back to the core Lock bit when no key in the map carries it; Alt keeps
        // its Mod1 default in the same case.
        if (!m_capsLock) m_capsLock = XCB_MOD_MASK_LOCK;
    }

    bool keycodeHas(xcb_keycode_t code, xcb_keysym_t sym) const {
        if (m_perKeycode == 0 || code < m_minKeycode) return false;
        // With 4 keysyms per keycode and a minimum keycode of 8, the row of keycode 10 starts at
        // index 8.
        const std::size_t first = std::size_t(code - m_minKeycode) * m_perKeycode;
        for (std::size_t i = 0; i < m_perKeycode && first + i < m_keysyms.size(); ++i)
            if (m_keysyms[first + i] == sym) return true;
        return false;
    }

    xcb_keycode_t keycodeOf(xcb_keysym_t sym) const {
        if (sym == 0 || m_perKeycode == 0) return 0;
        // The key that gives the symbol without Shift first, then any.
        for (int column = 0; column < int(m_perKeycode); ++column)
            for (std::size_t i = std::size_t(column); i < m_keysyms.size(); i += m_perKeycode)
                if (m_keysyms[i] == sym) return xcb_keycode_t(m_minKeycode + i / m_perKeycode);
        return 0;
    }

    uint16_t modifierMask(int modifiers) const {
        uint16_t mask = 0;
        if (modifiers & Ctrl) mask |= XCB_MOD_MASK_CONTROL;
        if (modifiers & Shift) mask |= XCB_MOD_MASK_SHIFT;
        // Alt uses the bit found in the modifier map, which need not be Mod1.
        if (modifiers & Alt) mask |= m_alt;
        return mask;
    }

    void ungrab(const Grab& grab) {
        for (uint16_t lock : grab.locks)
            xcb_ungrab_key(m_connection, grab.keycode, m_root, uint16_t(grab.modifiers | lock));
    }

    // Checking a grab reads the connection; events read with it wait in
    // xcb's queue, where the socket notifier does not see them.
    void scheduleRead() { QMetaObject::invokeMethod(this, &X11HotKeys::readEvents, Qt::QueuedConnection); }

    void readEvents() {
        // No event can arrive once the connection has failed, so the notifier is switched off.
        if (xcb_connection_has_error(m_connection)) {
            m_notifier->setEnabled(false);
            return;
        }
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
            // The top bit marks events sent by another client; masking it lets those match as
            // well.
            const uint8_t type = event->response_type & 0x7f;
            if (type == XCB_KEY_PRESS) {
                keyPressed(reinterpret_cast<xcb_key_press_event_t*>(event));
            } else if (type == XCB_KEY_RELEASE) {
                const auto* release = reinterpret_cast<xcb_key_release_event_t*>(event);
                // A release is only remembered, for the repeat check of the next press.
                m_releasedKey = release->detail;
                m_releaseTime = release->time;
            }
            std::free(event);
        }
    }

    void keyPressed(const xcb_key_press_event_t* press) {
        // The server repeats a held key as release and press at one time.
        const bool autoRepeat = press->detail == m_releasedKey && press->time == m_releaseTime;
        // Cleared so that a later press is never compared with an old release.
        m_releasedKey = 0;
        // Lock bits are dropped from the state so a press matches however the lock keys stand,
        // which is what the grab variants allow.
        const uint16_t state = press->state & uint16_t(XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT | m_alt);
        // Ids are gathered before any signal so that handlers which register or unregister keys do
        // not change m_grabs during the loop; every id with this keycode and these modifiers
        // fires.
        QVector<int> ids;
        for (auto it = m_grabs.cbegin(); it != m_grabs.cend(); ++it)
            if (it->keycode == press->detail && it->modifiers == state) ids.append(it.key());
        for (int id : ids) emit activated(id, autoRepeat);
    }

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
    QSocketNotifier* m_notifier = nullptr;
    bool m_ok = false;
    xcb_keycode_t m_minKeycode = 8;
    std::size_t m_perKeycode = 0;
    std::vector<xcb_keysym_t> m_keysyms;
    // Modifier bits found by readKeyboard; a lock key absent from the modifier map keeps 0.
    uint16_t m_numLock = 0, m_capsLock = 0, m_scrollLock = 0, m_alt = XCB_MOD_MASK_1;
    QMap<int, Grab> m_grabs;
    // Keycode and time of the last release, used to spot auto-repeat.
    xcb_keycode_t m_releasedKey = 0;
    xcb_timestamp_t m_releaseTime = 0;
};

bool WaylandSession() {
    // QT_QPA_PLATFORM decides when it starts with wayland or xcb, and xcb without DISPLAY counts
    // as Wayland; otherwise WAYLAND_DISPLAY or XDG_SESSION_TYPE decide.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.startsWith("wayland")) return true;
    if (platform.startsWith("xcb")) return qEnvironmentVariableIsEmpty("DISPLAY");
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || qgetenv("XDG_SESSION_TYPE") == "wayland";
}

}  // namespace

QString GlobalHotKeys::combinationText(int key, int modifiers) {
    // The order is Ctrl, Alt, Shift: Ctrl and Shift with Key_S give "Ctrl+Shift+S", and keypad 5
    // with Alt gives "Alt+Num 5".
    QString text;
    if (modifiers & Ctrl) text += QStringLiteral("Ctrl+");
    if (modifiers & Alt) text += QStringLiteral("Alt+");
    if (modifiers & Shift) text += QStringLiteral("Shift+");
    return text + keyName(key, modifiers & Keypad);
}

std::unique_ptr<GlobalHotKeys> CreateX11HotKeys(const QByteArray& display, QObject* parent) {
    // The object returned may be unable to take keys; possible() tells.
    return std::make_unique<X11HotKeys>(display, parent);
}

std::unique_ptr<GlobalHotKeys> CreateGlobalHotKeys(QObject* parent) {
    // Programs on Wayland (and X programs beside them on Xwayland) cannot take
    // keys while another program has the focus.
    if (WaylandSession() || qEnvironmentVariableIsEmpty("DISPLAY"))
        return std::make_unique<NoHotKeys>(parent);
    return CreateX11HotKeys({}, parent);
}

}  // namespace quillon
