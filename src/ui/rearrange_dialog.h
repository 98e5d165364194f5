// Rearrange Sections (`TRearrangeForm`): the sections as a list in which the
// user moves, deletes and merges entries; OK hands the resulting plan to the
// rebuild. And the low-disk dialog (`TRearrangeSaveErrorForm`) the rebuild
// shows when the temporary folder's volume is too full.
#pragma once

#include <QDialog>
#include <QStringList>
#include <functional>
#include <vector>

#include "editing/rearrange_list.h"
#include "ui/dialog_support.h"
#include "ui/section_dialogs.h"

class QFrame;
class QLabel;
class QListWidget;
class QPushButton;

namespace quillon {

class MessageService;

class RearrangeDialog : public QDialog {
    Q_OBJECT
public:
    // The "Rearrange" section applies with at least this many lines.
    static constexpr int kLanguageMinimumLines = 19;
    // Limits of the list box when it grows to its lines.
    static constexpr int kMaxListWidth = 720;
    static constexpr int kWideLine = 700;
    static constexpr int kMaxListHeight = 500;

    // True when the cassette was rebuilt: the dialog then closes; false keeps
    // it open with the list as it is.
    using Rebuild = std::function<bool(const std::vector<RebuildEntry>&)>;

    // messages: the boxes of the list's questions and notices.
    // languageSection: the lines of the "Rearrange" section.
    explicit RearrangeDialog(MessageService& messages, const QStringList& languageSection = {},
                             const CommonCaptions& buttons = {}, QWidget* parent = nullptr);

    // The list behind the window: its texts, colour prefixes, clock and the
    // exact lengths of compressed sections are set there.
    RearrangeList& list() { return m_list; }
    const RearrangeList& list() const { return m_list; }

    // Fills the list with the live sections and sizes the window to their
    // lines; false when there is none (the dialog is then not shown).
    bool fill(const std::vector<SectionInfo>& sections, bool vorbis, qint64 oneSecondBytes);

    // OK runs this; without one OK just closes (the caller reads list().plan()).
    void setRebuild(Rebuild rebuild) { m_rebuild = std::move(rebuild); }
    // The merge's name question; by default the name dialog with these texts.
    void setNameTexts(const SectionNameTexts& texts) { m_nameTexts = texts; }
    void setNameAsker(RearrangeList::NameAsker asker) { m_list.setNameAsker(std::move(asker)); }
    void setHelpOpener(std::function<void()> open) { m_openHelp = std::move(open); }

    // `SaveOdc`'s title and filter; no command opens that dialog.
    QString saveDialogTitle() const { return m_saveTitle; }
    QString saveDialogFilter() const { return m_saveFilter; }

    QLabel* label2() const { return m_label2; }
    QListWidget* messagesBox() const { return m_messagesBox; }
    QPushButton* btnMoveUp() const { return m_btnMoveUp; }
    QPushButton* btnMoveDown() const { return m_btnMoveDown; }
    QPushButton* btnDelete() const { return m_btnDelete; }
    QPushButton* btnMerge() const { return m_btnMerge; }
    QPushButton* btnSave() const { return m_btnSave; }
    QPushButton* btnCancel() const { return m_btnCancel; }
    QFrame* bevel1() const { return m_bevel1; }

    void btnMoveUpClick();
    void btnMoveDownClick();
    void btnDeleteClick();
    void btnMergeClick();
    void btnSaveClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void applyLanguage(const QStringList& lines);
    QString askMergeName(const QString& proposed);
    // The list box's lines and selection from the list.
    void showList();
    // The list box takes the given size; the buttons and the window follow it.
    void layoutAround(int listWidth, int listHeight);
    int lineWidth(const QString& line) const;
    int lineHeight() const;

    RearrangeList m_list;
    Rebuild m_rebuild;
    SectionNameTexts m_nameTexts;
    CommonCaptions m_buttons;
    std::function<void()> m_openHelp;
    QString m_saveTitle;
    QString m_saveFilter;
    bool m_showing = false;  // the list box is being refilled: its selection signals are not the user's

    QLabel* m_label2;
    QListWidget* m_messagesBox;
    QPushButton* m_btnMoveUp;
    QPushButton* m_btnMoveDown;
    QPushButton* m_btnDelete;
    QPushButton* m_btnMerge;
    QFrame* m_bevel1;
    QPushButton* m_btnSave;
    QPushButton* m_btnCancel;
};

class RearrangeSaveErrorDialog : public QDialog {
    Q_OBJECT
public:
    enum class Choice { CustomTempFolder, BackToRearrange };

    // The "Rearrange Save" section applies with at least this many lines.
    static constexpr int kLanguageMinimumLines = 4;
    // The message's English lines, joined by line breaks when shown.
    static QStringList DefaultMessageLines();

    explicit RearrangeSaveErrorDialog(const QStringList& languageSection = {}, QWidget* parent = nullptr);

    // After the dialog closed: "Custom Temp Folder" (also Enter), or "Back To
    // Rearrange" (also Escape and the close box).
    Choice choice() const { return m_choice; }
    // Shows the dialog modally and returns the choice.
    Choice ask();

    void setHelpOpener(std::function<void()> open) { m_openHelp = std::move(open); }

    QLabel* message() const { return m_message; }
    QPushButton* btnSave() const { return m_btnSave; }
    QPushButton* btnBack() const { return m_btnBack; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    Choice m_choice = Choice::BackToRearrange;
    std::function<void()> m_openHelp;

    QLabel* m_message;
    QPushButton* m_btnSave;
    QPushButton* m_btnBack;
};

}  // namespace quillon
