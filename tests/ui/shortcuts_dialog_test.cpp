// The keyboard shortcut dialog, offscreen: its language section, the
// settings written as the user changes them, and the desktops where
// programs cannot take keys.
#include "ui/shortcuts_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QTabWidget>
#include <QTest>

#include "../app/fake_global_hot_keys.h"

namespace quillon::test {
namespace {

// Collects what the dialog hands its host: shift-state changes and group switches in call order,
// and the refused keys the host reports back.
struct Recorded {
    std::vector<std::pair<int, int>> shifts;
    std::vector<std::pair<int, bool>> switches;
    QStringList refused;
};

// The callbacks capture r by reference, so r must outlive each dialog built with this host.
// refused reads r.refused at every call, so a test can change the answer between actions.
ShortcutsDialogHost hostFor(Recorded& r) {
    ShortcutsDialogHost h;
    h.setShiftState = [&r](int g, int s) { r.shifts.emplace_back(g, s); };
    h.setGroupOn = [&r](int g, bool on) { r.switches.emplace_back(g, on); };
    h.refused = [&r] { return r.refused; };
    return h;
}

TEST(ShortcutsDialogTest, TheLanguageSectionAppliesOnlyWhenComplete) {
    QStringList section;
    // Exactly kMinimumLines lines; the short run drops the last one to show that a section one
    // line short is ignored whole.
    for (int i = 0; i < ShortcutsDialog::kMinimumLines; ++i) section << QStringLiteral("L%1").arg(i);
    Recorded r;
    for (const bool complete : {true, false}) {
        SCOPED_TRACE(complete ? "complete" : "short");
        const QStringList lines = complete ? section : section.mid(0, ShortcutsDialog::kMinimumLines - 1);
        ShortcutsDialog d(lines, {}, hostFor(r));
        EXPECT_EQ(d.windowTitle(),
                  complete ? QStringLiteral("L0") : QStringLiteral("Available Keyboard Shortcuts"));
        EXPECT_EQ(d.pages()->tabText(4),
                  complete ? QStringLiteral("L5") : QStringLiteral("Off-Focus Extended"));
        EXPECT_EQ(d.shiftStateBox(1)->itemText(2),
                  complete ? QStringLiteral("L62") : QStringLiteral("Ctrl+Alt+Shift"));
        EXPECT_EQ(d.enableBox(1)->text(), complete
                                              ? QStringLiteral("L88")
                                              : QStringLiteral("Enable Off-Focus Mode Extended Shortcuts"));
    }
}

TEST(ShortcutsDialogTest, ChangesAreHandedOnAtOnceAndRefusedKeysNamed) {
    FakeGlobalHotKeys keys;
    Recorded r;
    ShortcutsDialog d({}, {}, hostFor(r));
    // The first group's shift index is out of range on purpose.
    const int shift[2] = {-1, 2};
    const bool on[2] = {false, true};
    d.setState(shift, on, &keys);
    EXPECT_EQ(d.shiftStateBox(0)->currentIndex(), 0) << "a negative index becomes 0";
    EXPECT_EQ(d.shiftStateBox(1)->currentIndex(), 2);
    EXPECT_TRUE(d.enableBox(1)->isChecked());
    EXPECT_TRUE(r.shifts.empty()) << "filling writes nothing";
    EXPECT_TRUE(d.waylandNote()->isHidden());

    // The refused keys are set before the change because the dialog asks the host after handing
    // the change on. Clearing them before the next change shows that the label hides again.
    r.refused = {QStringLiteral("Ctrl+Shift+P")};
    d.shiftStateBox(0)->setCurrentIndex(1);
    EXPECT_EQ(r.shifts, (std::vector<std::pair<int, int>>{{0, 1}}));
    EXPECT_FALSE(d.refusedLabel()->isHidden());
    EXPECT_TRUE(d.refusedLabel()->text().contains(QStringLiteral("Ctrl+Shift+P")));
    r.refused.clear();
    d.enableBox(0)->click();
    EXPECT_EQ(r.switches, (std::vector<std::pair<int, bool>>{{0, true}}));
    EXPECT_TRUE(d.refusedLabel()->isHidden());
}

TEST(ShortcutsDialogTest, OwnEnterAndEscHotKeysWhileShown) {
    FakeGlobalHotKeys keys;
    Recorded r;
    // Each key is taken as a global hot key while the dialog shows. Pressing it through the fake
    // closes the dialog, Return accepting and Escape rejecting, and closing releases the keys.
    for (const int key : {int(Qt::Key_Return), int(Qt::Key_Escape)}) {
        ShortcutsDialog d({}, {}, hostFor(r));
        const int shift[2] = {0, 0};
        const bool on[2] = {false, false};
        d.setState(shift, on, &keys);
        d.show();
        ASSERT_TRUE(keys.press(key, 0));
        EXPECT_FALSE(d.isVisible());
        EXPECT_EQ(d.result(), key == Qt::Key_Return ? QDialog::Accepted : QDialog::Rejected);
        EXPECT_TRUE(keys.keys.isEmpty()) << "released on close";
    }
}

TEST(ShortcutsDialogTest, WhereKeysCannotBeTakenTheDialogSaysWhy) {
    FakeGlobalHotKeys keys;
    // With canTake false the dialog explains the limit and disables both enable boxes.
    keys.canTake = false;
    Recorded r;
    ShortcutsDialog d({}, {}, hostFor(r));
    const int shift[2] = {0, 0};
    const bool on[2] = {false, false};
    d.setState(shift, on, &keys);
    EXPECT_FALSE(d.waylandNote()->isHidden());
    EXPECT_TRUE(d.waylandNote()->text().contains(QStringLiteral("keyboard shortcut settings")));
    EXPECT_TRUE(d.waylandNote()->text().contains(QStringLiteral("media")));
    EXPECT_FALSE(d.enableBox(0)->isEnabled());
    EXPECT_FALSE(d.enableBox(1)->isEnabled());
}

}  // namespace
}  // namespace quillon::test
