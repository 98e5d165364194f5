// "Available Keyboard Shortcuts": the keys of each transport mode, and the
// two groups of off-focus hot keys with their shift state and switch. The
// settings are written through the host as soon as they change.
#pragma once

#include <QDialog>
#include <QStringList>
#include <functional>

#include "ui/dialog_support.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QTabWidget;

namespace quillon {

class GlobalHotKeys;

// What the dialog changes, supplied by the window.
struct ShortcutsDialogHost {
    std::function<void(int group, int shiftState)> setShiftState;
    std::function<void(int group, bool on)> setGroupOn;
    // The combinations of the switched-on groups that could not be taken.
    std::function<QStringList()> refused;
    std::function<void()> openHelp;
};

class ShortcutsDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMinimumLines = 89;  // the "AKS" section
    enum Page { StopMode, PlayingMode, RecordingMode, OffFocus, OffFocusExtended };
    // The dialog's own Enter and Esc hot keys, clear of the program's.
    static constexpr int kEnterHotKey = 100, kEscHotKey = 101;

    // aks: the "AKS" section, applied when it has at least kMinimumLines.
    ShortcutsDialog(const QStringList& aks, const CommonCaptions& captions, ShortcutsDialogHost host,
                    QWidget* parent = nullptr);
    ~ShortcutsDialog() override;

    // The state to show: the groups' shift states and switches, and whether
    // this desktop lets a program take keys at all (hotKeys may be null).
    void setState(const int shiftState[2], const bool on[2], GlobalHotKeys* hotKeys);
    void showPage(Page page);

    // The English text of line n of the section.
    static QString defaultText(int n);
    QString text(int n) const { return m_texts.value(n); }

    QTabWidget* pages() const { return m_pages; }
    QComboBox* shiftStateBox(int group) const { return m_shift[group]; }  // ShiftStateCB, ShiftStateExCB
    QCheckBox* enableBox(int group) const {
        return m_enable[group];
    }  // InactiveShortcutsCB, InactiveShCutsExCB
    QLabel* refusedLabel() const { return m_refused; }
    QLabel* waylandNote() const { return m_wayland; }

protected:
    void keyReleaseEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    QWidget* listPage(const std::vector<std::pair<int, int>>& lines);
    QWidget* offFocusPage(int group);
    void updateRefused();
    void releaseOwnHotKeys();

    QStringList m_texts;
    ShortcutsDialogHost m_host;
    QTabWidget* m_pages = nullptr;
    QComboBox* m_shift[2] = {};
    QCheckBox* m_enable[2] = {};
    QLabel* m_refused = nullptr;
    QLabel* m_wayland = nullptr;
    GlobalHotKeys* m_hotKeys = nullptr;
    bool m_filling = false;
};

}  // namespace quillon
