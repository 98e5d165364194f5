// Hot keys without a display: registrations are recorded, combinations
// listed in `held` are refused as another program's, and press() plays the
// system's notification.
#pragma once

#include <QMap>
#include <QPair>
#include <QSet>

#include "platform/global_hot_keys.h"

namespace quillon::test {

class FakeGlobalHotKeys : public GlobalHotKeys {
public:
    bool possible() const override { return canTake; }
    bool registerKey(int id, int key, int modifiers) override {
        unregisterKey(id);
        if (!canTake || held.contains({key, modifiers})) return false;
        keys.insert(id, {key, modifiers});
        return true;
    }
    void unregisterKey(int id) override { keys.remove(id); }
    bool isRegistered(int id) const override { return keys.contains(id); }

    // A registered combination pressed; false when nothing holds it.
    bool press(int key, int modifiers, bool autoRepeat = false) {
        for (auto it = keys.cbegin(); it != keys.cend(); ++it) {
            if (it.value() == qMakePair(key, modifiers)) {
                emit activated(it.key(), autoRepeat);
                return true;
            }
        }
        return false;
    }

    bool canTake = true;
    QSet<QPair<int, int>> held;
    QMap<int, QPair<int, int>> keys;  // id: key, modifiers
};

}  // namespace quillon::test
