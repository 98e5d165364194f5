// The section list (`TNoteMessage`), from which the user jumps to a section,
// deletes it or renames it, and the name dialog (`TMessageNameForm`) that the
// renaming and the merge of Rearrange Sections ask with.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>

#include "ui/dialog_support.h"

class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;

namespace quillon {

// The list's texts; the language file's "Sections" section replaces them.
struct SectionListTexts {
    static constexpr int kMinimumLines = 4;

    QString caption = QStringLiteral("Sections");
    QString goToSection = QStringLiteral("Go To Section");
    QString deleteSection = QStringLiteral("Delete Section");
    QString editSectionName = QStringLiteral("Edit Section Name");

    // The English texts when the section is shorter than its minimum.
    static SectionListTexts FromSection(const QStringList& lines);
};

class SectionListDialog : public QDialog {
    Q_OBJECT
public:
    // The window is this much wider than its widest line, with and without a
    // vertical scroll bar; lines that add up to more than kMaxListHeight - 1
    // pixels are shown in a window kMaxListHeight high.
    static constexpr int kExtraWidth = 35;
    static constexpr int kExtraWidthScrolling = 50;
    static constexpr int kMaxListHeight = 500;

    explicit SectionListDialog(const SectionListTexts& texts = {}, QWidget* parent = nullptr);

    // Fills `MessagesBox` with section list lines and sizes the window to
    // them; nothing is selected afterwards.
    void setLines(const QStringList& lines);
    QStringList lines() const;
    // Selects a line (the current section's, before the list is shown).
    void setCurrentRow(int row);
    int currentRow() const;

    // The chosen line (0-based), `SectionListChoice`; -1 when the window closed
    // without a choice. Reset each time the window is shown.
    int choice() const { return m_choice; }

    // "Delete Section" and "Edit Section Name" on the selected line: the caller
    // acts, then refills the list with setLines or closes it with reject().
    void setDeleteHandler(std::function<void(int row)> handler) { m_onDelete = std::move(handler); }
    void setRenameHandler(std::function<void(int row)> handler) { m_onRename = std::move(handler); }
    // The help page opener of F1, F11 and Alt+H (tests replace it).
    void setHelpOpener(std::function<void()> open) { m_openHelp = std::move(open); }

    QListWidget* messagesBox() const { return m_messagesBox; }
    QMenu* popupMenu() const { return m_popupMenu; }
    QAction* gotoMessage() const { return m_gotoMessage; }
    QAction* delete3() const { return m_delete3; }
    QAction* edit3() const { return m_edit3; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void choose(int row);

    int m_choice = -1;
    std::function<void(int)> m_onDelete;
    std::function<void(int)> m_onRename;
    std::function<void()> m_openHelp;

    QListWidget* m_messagesBox;
    QMenu* m_popupMenu;
    QAction* m_gotoMessage;
    QAction* m_delete3;
    QAction* m_edit3;
};

// The name dialog's texts; the language file's "Name" section replaces them.
struct SectionNameTexts {
    static constexpr int kMinimumLines = 5;

    QString caption = QStringLiteral("New Section Name");
    QString prompt = QStringLiteral("Enter New Current Section Name:");  // the label's design text
    QString mergePrompt = QStringLiteral("Enter New Name for Merged Section");
    QString editText = QStringLiteral("Edit Section Name");  // no window shows it
    QString sectionPrompt = QStringLiteral("Enter New Name for Section #%1");

    static SectionNameTexts FromSection(const QStringList& lines);
};

class SectionNameDialog : public QDialog {
    Q_OBJECT
public:
    // Typing stops at kTypedLimit characters (a longer name given by the
    // caller stays as it is); OK cuts the name to kKeptLimit.
    static constexpr int kTypedLimit = 40;
    static constexpr int kKeptLimit = 128;

    explicit SectionNameDialog(const SectionNameTexts& texts = {}, const CommonCaptions& buttons = {},
                               QWidget* parent = nullptr);

    const SectionNameTexts& texts() const { return m_texts; }

    // Renaming section `number`: the caption text, the section prompt with
    // its number, the section's user name in the edit.
    void prepareForSection(int number, const QString& name);
    // Naming a merged section: the caption text, the merge prompt, `proposed`.
    void prepareForMerge(const QString& proposed);

    void setPrompt(const QString& prompt);
    QString prompt() const;
    void setName(const QString& name);
    // The edit after the dialog closed: cut to kKeptLimit after OK, empty after
    // Cancel, unchanged after Escape or the close box. Empty means no change.
    QString name() const;

    void setHelpOpener(std::function<void()> open) { m_openHelp = std::move(open); }

    QLabel* label1() const { return m_label1; }
    QLineEdit* msgN() const { return m_msgN; }
    QPushButton* button1() const { return m_button1; }
    QPushButton* button2() const { return m_button2; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    class TypedLengthValidator;

    SectionNameTexts m_texts;
    TypedLengthValidator* m_lengthValidator;
    std::function<void()> m_openHelp;

    QLabel* m_label1;
    QLineEdit* m_msgN;
    QPushButton* m_button1;
    QPushButton* m_button2;
};

}  // namespace quillon
