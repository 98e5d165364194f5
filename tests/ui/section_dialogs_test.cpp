// The section list, the section name dialog, Rearrange Sections and its
// low-disk dialog, on the offscreen platform, with scripted message boxes.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <memory>
#include <vector>

#include "dialog_test_support.h"
#include "platform/message_service.h"
#include "test_support.h"
#include "ui/rearrange_dialog.h"
#include "ui/section_dialogs.h"

namespace quillon::test {
namespace {

// Each line takes the form "k) date time Item k (00:ss)", where ss is k % 60 padded to two digits;
// for k = 3 that gives "3) 01.02.2024 10:00:03 Item 3 (00:03)".
QStringList sectionLines(int count) {
    QStringList lines;
    for (int k = 1; k <= count; ++k)
        lines.append(
            QStringLiteral("%1) 01.02.2024 10:00:%2 Item %1 (00:%2)").arg(k).arg(k % 60, 2, 10, QChar('0')));
    return lines;
}

// Returns the widest line's pixel advance in the box's font, the base of the expected dialog
// widths.
int widest(const QListWidget* box, const QStringList& lines) {
    int w = 0;
    for (const QString& line : lines) w = std::max(w, QFontMetrics(box->font()).horizontalAdvance(line));
    return w;
}

// Returns the centre of a row in viewport coordinates, where the mouse clicks are aimed.
QPoint centreOf(QListWidget* box, int row) {
    return box->visualItemRect(box->item(row)).center();
}

// --- Section list ------------------------------------------------------------

enum class ListInput { ClickThird, EnterOnSecond, Escape, GoToSectionOnThird };

// choice is the row that choice() must report after the input, or -1 for none; name becomes the
// test name.
struct ListCase {
    const char* name;
    ListInput input;
    int choice;
    QDialog::DialogCode result;
};

class SectionListChoices : public testing::TestWithParam<ListCase> {};

TEST_P(SectionListChoices, CloseTheListWithOrWithoutAChoice) {
    SectionListDialog dialog;
    dialog.setLines(sectionLines(3));
    // Setting the current row does not make a choice, so choice() stays -1 until an input closes
    // the dialog.
    dialog.setCurrentRow(1);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.currentRow(), 1);
    EXPECT_EQ(dialog.choice(), -1);

    QListWidget* box = dialog.messagesBox();
    switch (GetParam().input) {
        case ListInput::ClickThird:
            QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, centreOf(box, 2));
            break;
        // Return acts on the current row, set to 1 above.
        case ListInput::EnterOnSecond:
            QTest::keyClick(box, Qt::Key_Return);
            break;
        case ListInput::Escape:
            QTest::keyClick(box, Qt::Key_Escape);
            break;
        // The right-click makes row 2 current, and Go To Section then chooses it.
        case ListInput::GoToSectionOnThird:
            QTest::mouseClick(box->viewport(), Qt::RightButton, {}, centreOf(box, 2));
            dialog.gotoMessage()->trigger();
            break;
    }
    // Every input in this table closes the dialog, whether or not it made a choice.
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.choice(), GetParam().choice);
    EXPECT_EQ(dialog.result(), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, SectionListChoices,
    testing::Values(ListCase{"ClickThird", ListInput::ClickThird, 2, QDialog::Accepted},
                    ListCase{"EnterOnSecond", ListInput::EnterOnSecond, 1, QDialog::Accepted},
                    ListCase{"Escape", ListInput::Escape, -1, QDialog::Rejected},
                    ListCase{"GoToSection", ListInput::GoToSectionOnThird, 2, QDialog::Accepted}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(SectionList, ShortListIsExactlyAsHighAsItsLines) {
    SectionListDialog dialog;
    const QStringList lines = sectionLines(3);
    dialog.setLines(lines);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QListWidget* box = dialog.messagesBox();
    // Each row takes the font height plus 3 pixels, so three rows make the whole dialog exactly 3
    // * lineHeight high, with no spare room below the last row.
    const int lineHeight = QFontMetrics(box->font()).height() + 3;
    EXPECT_EQ(dialog.height(), 3 * lineHeight);
    EXPECT_EQ(dialog.width(), widest(box, lines) + SectionListDialog::kExtraWidth);
    EXPECT_EQ(box->visualItemRect(box->item(2)).bottom() + 1, box->viewport()->height());
    EXPECT_FALSE(box->verticalScrollBar()->isVisible());
}

// With 80 rows the height is capped at 500 pixels. The width uses the larger scrolling allowance
// to leave room for the scroll bar.
TEST(SectionList, LongListIsFiveHundredHighAndScrolls) {
    SectionListDialog dialog;
    const QStringList lines = sectionLines(80);
    dialog.setLines(lines);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QListWidget* box = dialog.messagesBox();
    EXPECT_EQ(dialog.height(), 500);
    EXPECT_EQ(dialog.width(), widest(box, lines) + SectionListDialog::kExtraWidthScrolling);
    EXPECT_TRUE(box->verticalScrollBar()->isVisible());
    EXPECT_GT(box->verticalScrollBar()->maximum(), 0);
}

TEST(SectionList, PopupDeletesAndRenamesThroughTheCaller) {
    SectionListDialog dialog;
    dialog.setLines(sectionLines(3));
    std::vector<int> deleted;
    std::vector<int> renamed;
    // The handler replaces the lines just as a caller would after deleting, which leaves the
    // dialog with no current row.
    dialog.setDeleteHandler([&](int row) {
        deleted.push_back(row);
        dialog.setLines(sectionLines(2));
    });
    dialog.setRenameHandler([&](int row) { renamed.push_back(row); });
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

    QStringList items;
    // Separators are recorded as "-" so the menu layout can be compared as one list.
    for (QAction* a : dialog.popupMenu()->actions()) items.append(a->isSeparator() ? "-" : a->text());
    EXPECT_EQ(items, QStringList({"Go To Section", "-", "Delete Section", "Edit Section Name"}));

    QListWidget* box = dialog.messagesBox();
    // The right-click both makes row 1 current and opens the menu.
    QTest::mouseClick(box->viewport(), Qt::RightButton, {}, centreOf(box, 1));
    EXPECT_EQ(dialog.currentRow(), 1);
    EXPECT_TRUE(dialog.popupMenu()->isVisible());
    // The menu is hidden and its actions are triggered directly; each handler receives the current
    // row.
    dialog.popupMenu()->hide();
    dialog.edit3()->trigger();
    EXPECT_EQ(renamed, std::vector<int>({1}));

    dialog.delete3()->trigger();
    EXPECT_EQ(deleted, std::vector<int>({1}));
    EXPECT_EQ(dialog.lines(), sectionLines(2));
    // After the delete handler replaces the lines, no row is current and the dialog stays open
    // with no choice made.
    EXPECT_EQ(dialog.currentRow(), -1);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.choice(), -1);
}

TEST(SectionList, EmptySpaceNeitherChoosesNorOpensTheMenu) {
    SectionListDialog dialog;
    dialog.setLines(sectionLines(2));
    dialog.setCurrentRow(0);
    // The 60 extra pixels leave empty space below the second row, where the point 5 pixels above
    // the viewport bottom falls.
    dialog.resize(dialog.width(), dialog.height() + 60);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QListWidget* box = dialog.messagesBox();
    const QPoint below(10, box->viewport()->height() - 5);
    QTest::mouseClick(box->viewport(), Qt::RightButton, {}, below);
    EXPECT_FALSE(dialog.popupMenu()->isVisible());
    QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, below);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.choice(), -1);
}

TEST(SectionList, HelpKeysOpenTheHelpPage) {
    SectionListDialog dialog;
    dialog.setLines(sectionLines(2));
    int opened = 0;
    dialog.setHelpOpener([&] { ++opened; });
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // Each help key press typed by TypeHelpKeys must call the opener, three times in all, without
    // closing the dialog.
    TypeHelpKeys(dialog.messagesBox());
    EXPECT_EQ(opened, 3);
    EXPECT_TRUE(dialog.isVisible());
}

TEST(SectionList, LanguageSectionReplacesItsTexts) {
    const SectionListTexts texts =
        SectionListTexts::FromSection({"Abschnitte", "Gehe zu", "Löschen", "Umbenennen"});
    SectionListDialog dialog(texts);
    EXPECT_EQ(dialog.windowTitle(), "Abschnitte");
    EXPECT_EQ(dialog.delete3()->text(), "Löschen");
    // A three-entry section is too short, so the default English caption stays.
    EXPECT_EQ(SectionListTexts::FromSection({"a", "b", "c"}).caption, "Sections");
}

// --- Section name dialog -------------------------------------------------------

enum class NameInput { Ok, Cancel, Escape, CloseBox };

struct NameCase {
    const char* name;
    NameInput input;
    // For example, Ok keeps 128 of the 150 characters and Cancel keeps none.
    int keptLength;  // of a 150-character name
    QDialog::DialogCode result;
};

class SectionNameOutcomes : public testing::TestWithParam<NameCase> {};

TEST_P(SectionNameOutcomes, LeaveTheEditAsTheCallerReadsIt) {
    SectionNameDialog dialog;
    const QString name(150, QChar('n'));
    // The caller's 150-character name goes into the edit whole, beyond the typing limit.
    dialog.prepareForSection(2, name);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    switch (GetParam().input) {
        case NameInput::Ok:
            QTest::mouseClick(dialog.button1(), Qt::LeftButton);
            break;
        case NameInput::Cancel:
            QTest::mouseClick(dialog.button2(), Qt::LeftButton);
            break;
        case NameInput::Escape:
            QTest::keyClick(dialog.button1(), Qt::Key_Escape);
            break;
        case NameInput::CloseBox:
            dialog.close();
            break;
    }
    EXPECT_FALSE(dialog.isVisible());
    // Only Ok and Cancel change the edit: Ok cuts it to 128 characters and Cancel empties it.
    // Escape and the close box reject but leave all 150 characters for the caller to read.
    EXPECT_EQ(dialog.name(), name.left(GetParam().keptLength));
    EXPECT_EQ(dialog.result(), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(Buttons, SectionNameOutcomes,
                         testing::Values(NameCase{"OkCutsTo128", NameInput::Ok, 128, QDialog::Accepted},
                                         NameCase{"CancelEmpties", NameInput::Cancel, 0, QDialog::Rejected},
                                         NameCase{"EscapeKeeps", NameInput::Escape, 150, QDialog::Rejected},
                                         NameCase{"CloseBoxKeeps", NameInput::CloseBox, 150,
                                                  QDialog::Rejected}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(SectionName, EnterInTheEditIsOk) {
    SectionNameDialog dialog;
    dialog.prepareForMerge("Merged Section");
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // prepareForMerge leaves the focus in the edit, so Return there accepts the proposed name.
    EXPECT_TRUE(dialog.msgN()->hasFocus());
    QTest::keyClick(dialog.msgN(), Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.name(), "Merged Section");
}

TEST(SectionName, TypingStopsAtFortyCharacters) {
    SectionNameDialog dialog;
    dialog.setName({});
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // Of the 45 keystrokes, only the first kTypedLimit are taken.
    QTest::keyClicks(dialog.msgN(), QString(45, QChar('a')));
    EXPECT_EQ(dialog.name().size(), SectionNameDialog::kTypedLimit);

    // A longer name from the caller stays whole and can be shortened.
    dialog.setName(QString(50, QChar('b')));
    // The cursor moves to the end without selecting, so the typed "c" would be appended; it is
    // refused because the name is already over the limit. Backspace still shortens it.
    dialog.msgN()->end(false);
    QTest::keyClicks(dialog.msgN(), "c");
    EXPECT_EQ(dialog.name(), QString(50, QChar('b')));
    QTest::keyClick(dialog.msgN(), Qt::Key_Backspace);
    EXPECT_EQ(dialog.name().size(), 49);
}

TEST(SectionName, PromptsForASectionAndForAMerge) {
    SectionNameDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), "New Section Name");
    EXPECT_EQ(dialog.prompt(), "Enter New Current Section Name:");
    EXPECT_EQ(dialog.button1()->text(), "Ok");
    EXPECT_EQ(dialog.button2()->text(), "Cancel");
    EXPECT_EQ(dialog.texts().editText, "Edit Section Name");
    dialog.prepareForSection(1, "Budget");
    EXPECT_EQ(dialog.prompt(), "Enter New Name for Section #1");
    EXPECT_EQ(dialog.name(), "Budget");
    dialog.prepareForMerge("Merged Section");
    EXPECT_EQ(dialog.prompt(), "Enter New Name for Merged Section");
    EXPECT_EQ(dialog.name(), "Merged Section");

    SectionNameDialog translated(
        SectionNameTexts::FromSection({"Name", "Neuer Name:", "Zusammen", "x", "#%1 und %1"}));
    // Only the first %1 of the fifth entry is replaced by the section number; the second stays as
    // written.
    translated.prepareForSection(7, {});
    EXPECT_EQ(translated.prompt(), "#7 und %1");
    EXPECT_EQ(translated.windowTitle(), "Name");
}

// --- Rearrange Sections ----------------------------------------------------------

constexpr qint64 kSecondBytes = 1000;

// Section n has fields marked with the same prefixes SetUp passes to setColourPrefixes, followed
// by nameLength copies of the letter 'A' + n % 26. It spans ten seconds of bytes, so section 2
// covers bytes 10000 to 20000.
std::vector<SectionInfo> sections(int count, int nameLength = 6) {
    std::vector<SectionInfo> out;
    for (int n = 1; n <= count; ++n) {
        SectionInfo s;
        s.number = n;
        s.nameText = QStringLiteral("255%01.02.2024|65280%10:00:0%1|255%").arg(n % 10) +
                     QString(nameLength, QChar('A' + n % 26));
        s.start = (n - 1) * 10 * kSecondBytes;
        s.end = n * 10 * kSecondBytes;
        s.seconds = 10;
        out.push_back(s);
    }
    return out;
}

class RearrangeDialogTest : public testing::Test {
protected:
    // The fixed clock puts the same time on every merged line. The rebuild records each plan and
    // returns rebuildSucceeds, which is false by default, so Ok keeps the dialog open unless a
    // test sets it.
    void SetUp() override {
        dialog = std::make_unique<RearrangeDialog>(messages);
        dialog->list().setColourPrefixes("255%", "65280%");
        dialog->list().setClock([] { return QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)); });
        dialog->setRebuild([this](const std::vector<RebuildEntry>& plan) {
            plans.push_back(plan);
            return rebuildSucceeds;
        });
        // fill() returns false only for an empty list, as the size test shows.
        ASSERT_TRUE(dialog->fill(sections(5), false, kSecondBytes));
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    }
    QStringList shownLines() const {
        QStringList out;
        for (int i = 0; i < dialog->messagesBox()->count(); ++i)
            out.append(dialog->messagesBox()->item(i)->text());
        return out;
    }
    void selectRows(std::initializer_list<int> rows) {
        dialog->messagesBox()->clearSelection();
        for (int row : rows) dialog->messagesBox()->item(row)->setSelected(true);
    }
    std::vector<int> selectedRows() const {
        std::vector<int> out;
        for (int i = 0; i < dialog->messagesBox()->count(); ++i)
            if (dialog->messagesBox()->item(i)->isSelected()) out.push_back(i);
        return out;
    }
    // Reads the number before ')' on each shown line, which is the section's own number, so the
    // result tracks the order as lines move.
    std::vector<int> order() const {
        std::vector<int> out;
        for (const QString& line : shownLines()) out.push_back(line.section(')', 0, 0).toInt());
        return out;
    }

    ScriptedMessageService messages;
    std::unique_ptr<RearrangeDialog> dialog;
    std::vector<std::vector<RebuildEntry>> plans;
    bool rebuildSucceeds = false;
};

TEST_F(RearrangeDialogTest, ShowsTheListsLinesAndButtons) {
    EXPECT_EQ(dialog->windowTitle(), "Rearrange Sections");
    EXPECT_EQ(dialog->label2()->text(), "Sections:");
    QStringList captions;
    for (QPushButton* b : {dialog->btnMoveUp(), dialog->btnMoveDown(), dialog->btnDelete(),
                           dialog->btnMerge(), dialog->btnSave(), dialog->btnCancel()})
        captions.append(b->text());
    EXPECT_EQ(captions, QStringList({"Move Up", "Move Down", "Delete", "Merge", "Ok", "Cancel"}));
    // Ok is the default button, so Return in the list saves.
    EXPECT_TRUE(dialog->btnSave()->isDefault());
    EXPECT_EQ(shownLines(), dialog->list().lines());
    EXPECT_EQ(order(), std::vector<int>({1, 2, 3, 4, 5}));
    EXPECT_EQ(dialog->messagesBox()->selectionMode(), QAbstractItemView::ExtendedSelection);
}

TEST_F(RearrangeDialogTest, MoveButtonsMoveTheSelectedLines) {
    // Rows 2 and 3 hold sections 3 and 4. Moving up as a block puts section 2 below them, and the
    // selection follows to rows 1 and 2.
    selectRows({2, 3});
    QTest::mouseClick(dialog->btnMoveUp(), Qt::LeftButton);
    EXPECT_EQ(order(), std::vector<int>({1, 3, 4, 2, 5}));
    EXPECT_EQ(selectedRows(), std::vector<int>({1, 2}));
    // The first Move Down puts sections 3 and 4 back at rows 2 and 3. The second moves them past
    // section 5, giving 1, 2, 5, 3, 4.
    QTest::mouseClick(dialog->btnMoveDown(), Qt::LeftButton);
    QTest::mouseClick(dialog->btnMoveDown(), Qt::LeftButton);
    EXPECT_EQ(order(), std::vector<int>({1, 2, 5, 3, 4}));
    EXPECT_EQ(dialog->list().lines(), shownLines());
}

// Each button pressed with nothing selected shows the same message and changes nothing.
TEST_F(RearrangeDialogTest, ButtonsWithoutSelectionShowMessageZero) {
    QTest::mouseClick(dialog->btnMoveUp(), Qt::LeftButton);
    QTest::mouseClick(dialog->btnDelete(), Qt::LeftButton);
    ASSERT_EQ(messages.shown().size(), 2u);
    EXPECT_EQ(messages.shown()[0].text, "You must select section(s) first!");
    EXPECT_EQ(messages.shown()[1].text, "You must select section(s) first!");
    EXPECT_EQ(order(), std::vector<int>({1, 2, 3, 4, 5}));
}

TEST_F(RearrangeDialogTest, DeleteAndMergeAskThenChangeTheList) {
    selectRows({0, 4});
    // The queued Yes answers the confirmation, so sections 1 and 5 are deleted.
    messages.answer(MsgResult::Yes);
    QTest::mouseClick(dialog->btnDelete(), Qt::LeftButton);
    EXPECT_EQ(order(), std::vector<int>({2, 3, 4}));

    dialog->setNameAsker([](const QString&) { return QStringLiteral("Budget"); });
    // Rows 0 and 2 now hold sections 2 and 4. The merged line keeps the first number, the clock's
    // time, the asked name and the summed 00:20, takes the first selected row, and stays selected.
    selectRows({0, 2});
    messages.answer(MsgResult::Yes);
    QTest::mouseClick(dialog->btnMerge(), Qt::LeftButton);
    EXPECT_EQ(shownLines(), QStringList({"2) 05.03.2024 14:07:09 Budget (00:20)", dialog->list().line(1)}));
    EXPECT_EQ(selectedRows(), std::vector<int>({0}));
}

TEST_F(RearrangeDialogTest, MergeAsksTheNameDialogByDefault) {
    QString prompt;
    QString proposed;
    // The timer has no context object, so it fires inside the name dialog's modal loop. ASSERT_NE
    // there leaves only the lambda.
    QTimer::singleShot(0, [&] {
        auto* nameDialog = qobject_cast<SectionNameDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(nameDialog, nullptr);
        prompt = nameDialog->prompt();
        proposed = nameDialog->name();
        nameDialog->setName("Plan");
        QTest::mouseClick(nameDialog->button1(), Qt::LeftButton);
    });
    selectRows({1, 3});
    messages.answer(MsgResult::Yes);
    QTest::mouseClick(dialog->btnMerge(), Qt::LeftButton);
    EXPECT_EQ(prompt, "Enter New Name for Merged Section");
    EXPECT_EQ(proposed, "Merged Section");
    EXPECT_EQ(shownLines()[1], "2) 05.03.2024 14:07:09 Plan (00:20)");
}

TEST_F(RearrangeDialogTest, OkHandsThePlanOverAndClosesOnlyOnSuccess) {
    selectRows({4});
    QTest::mouseClick(dialog->btnMoveUp(), Qt::LeftButton);
    // The rebuild fails, so the plan is recorded but the dialog stays open with its order intact.
    QTest::mouseClick(dialog->btnSave(), Qt::LeftButton);
    ASSERT_EQ(plans.size(), 1u);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(order(), std::vector<int>({1, 2, 3, 5, 4}));
    const std::vector<SectionInfo> s = sections(5);
    // The plan follows the shown order: entry 3 is section 5, with its name and its single byte
    // range.
    ASSERT_EQ(plans[0].size(), 5u);
    EXPECT_EQ(plans[0][3].nameText, s[4].nameText);
    EXPECT_EQ(plans[0][3].ranges, (std::vector<std::pair<qint64, qint64>>{{s[4].start, s[4].end}}));

    rebuildSucceeds = true;
    // Return in the list triggers the default Ok. This time the rebuild succeeds, so the dialog
    // closes as accepted.
    QTest::keyClick(dialog->messagesBox(), Qt::Key_Return);
    EXPECT_EQ(plans.size(), 2u);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

TEST_F(RearrangeDialogTest, CancelLeavesTheRebuildAlone) {
    selectRows({1});
    QTest::mouseClick(dialog->btnMoveUp(), Qt::LeftButton);
    // Cancel closes without ever calling the rebuild.
    QTest::mouseClick(dialog->btnCancel(), Qt::LeftButton);
    EXPECT_TRUE(plans.empty());
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
}

TEST_F(RearrangeDialogTest, CtrlASelectsAllAndEmptySpaceNone) {
    dialog->btnMerge()->setFocus();
    // Ctrl+A selects every row even while the focus is on a button, and the list model's selection
    // follows the view.
    QTest::keyClick(dialog->btnMerge(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(selectedRows(), std::vector<int>({0, 1, 2, 3, 4}));
    EXPECT_EQ(dialog->list().selection().size(), 5u);

    QListWidget* box = dialog->messagesBox();
    // A click in the empty space below the rows clears both selections.
    QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, QPoint(10, box->viewport()->height() - 3));
    EXPECT_TRUE(selectedRows().empty());
    EXPECT_TRUE(dialog->list().selection().empty());
}

TEST(RearrangeDialogSize, ListGrowsToItsLinesWithinLimits) {
    ScriptedMessageService messages;
    RearrangeDialog dialog(messages);
    ASSERT_TRUE(dialog.fill(sections(3, 20), false, kSecondBytes));
    QListWidget* box = dialog.messagesBox();
    const int lineWidth = widest(box, dialog.list().lines());
    // The list is at least 200 pixels wide and otherwise 20 pixels wider than its widest line. The
    // button column starts 10 pixels to its right.
    EXPECT_EQ(box->width(), std::max(200, lineWidth + 20));
    EXPECT_EQ(dialog.btnMoveUp()->x(), box->x() + box->width() + 10);
    // The list reaches at least 5 pixels below Cancel. The dialog ends 5 pixels below the list and
    // 10 pixels past the buttons.
    EXPECT_GE(box->y() + box->height(), dialog.btnCancel()->y() + dialog.btnCancel()->height() + 5);
    EXPECT_EQ(dialog.height(), box->y() + box->height() + 5);
    EXPECT_EQ(dialog.width(), dialog.btnMoveUp()->x() + dialog.btnMoveUp()->width() + 10);

    // Ninety sections with 200-character names push the list to both caps.
    ASSERT_TRUE(dialog.fill(sections(90, 200), false, kSecondBytes));
    EXPECT_EQ(box->width(), RearrangeDialog::kMaxListWidth);
    EXPECT_EQ(box->height(), RearrangeDialog::kMaxListHeight);

    EXPECT_FALSE(dialog.fill({}, false, kSecondBytes));
}

TEST(RearrangeDialogLanguage, SectionReplacesCaptionsAndMessages) {
    // Eight caption entries are followed by kTextCount message texts. Entry 3 names the file type
    // in the save filter, and list text kMergedSection is entry 8 + 7.
    QStringList lines = {"Umordnen", "Abschnitte:", "Kassette", "Kassetten",
                         "Hoch",     "Runter",      "Weg",      "Zusammen"};
    for (int i = 0; i < RearrangeList::kTextCount; ++i) lines.append(QStringLiteral("Text %1").arg(i));
    ScriptedMessageService messages;
    RearrangeDialog dialog(messages, lines);
    EXPECT_EQ(dialog.windowTitle(), "Umordnen");
    EXPECT_EQ(dialog.btnMerge()->text(), "Zusammen");
    EXPECT_EQ(dialog.saveDialogFilter(), "Kassetten (*.odc)|*.odc");
    EXPECT_EQ(dialog.list().text(RearrangeList::kMergedSection), "Text 7");

    // Eighteen entries fall short of the full section, so the caption and the filter stay in
    // English.
    RearrangeDialog english(messages, lines.mid(0, 18));
    EXPECT_EQ(english.windowTitle(), "Rearrange Sections");
    EXPECT_EQ(english.saveDialogFilter(), "Orvex Digital Cassette (*.odc)|*.odc");
}

// --- Low disk space ----------------------------------------------------------------

TEST(RearrangeSaveError, ShowsItsTenLinesAndTwoChoices) {
    RearrangeSaveErrorDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), "Low Disk Space");
    // The default message is ten lines long.
    EXPECT_EQ(dialog.message()->text().split('\n').size(), 10);
    EXPECT_TRUE(dialog.message()->text().startsWith(
        "Rearrange incomplete!\nQLN could not create a temporary file necessary for this operation\n"));
    EXPECT_TRUE(dialog.message()->text().endsWith(
        "successfully.\n \nIf you have another drive with enough free space you can save your\n"
        "work now by clicking on Custom Temp Folder option below and\nchoosing new temporary folder. "
        "You will be able to change this\nselection any time later in Options/Settings dialog."));
    EXPECT_EQ(dialog.btnSave()->text(), "Custom Temp Folder");
    EXPECT_EQ(dialog.btnBack()->text(), "Back To Rearrange");
    EXPECT_TRUE(dialog.btnSave()->isDefault());
}

enum class LowDiskInput { Enter, Back, Escape };

class RearrangeSaveErrorChoices
    : public testing::TestWithParam<std::pair<LowDiskInput, RearrangeSaveErrorDialog::Choice>> {};

TEST_P(RearrangeSaveErrorChoices, AreReturned) {
    RearrangeSaveErrorDialog dialog;
    const LowDiskInput input = GetParam().first;
    // The input is queued so it arrives inside ask()'s modal loop.
    QTimer::singleShot(0, [&] {
        if (input == LowDiskInput::Back)
            QTest::mouseClick(dialog.btnBack(), Qt::LeftButton);
        else
            QTest::keyClick(&dialog, input == LowDiskInput::Enter ? Qt::Key_Return : Qt::Key_Escape);
    });
    // Return picks the default Custom Temp Folder. Back and Escape both return to Rearrange.
    EXPECT_EQ(dialog.ask(), GetParam().second);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, RearrangeSaveErrorChoices,
    testing::Values(std::pair{LowDiskInput::Enter, RearrangeSaveErrorDialog::Choice::CustomTempFolder},
                    std::pair{LowDiskInput::Back, RearrangeSaveErrorDialog::Choice::BackToRearrange},
                    std::pair{LowDiskInput::Escape, RearrangeSaveErrorDialog::Choice::BackToRearrange}));

TEST(RearrangeSaveError, FourLineSectionGivesOneLineAndTwoButtons) {
    // A four-entry section sets the caption, a one-line message and the two button texts.
    RearrangeSaveErrorDialog dialog({"Kein Platz", "Zu voll.", "Ordner", "Zurück"});
    EXPECT_EQ(dialog.windowTitle(), "Kein Platz");
    EXPECT_EQ(dialog.message()->text(), "Zu voll.");
    EXPECT_EQ(dialog.btnSave()->text(), "Ordner");
    EXPECT_EQ(dialog.btnBack()->text(), "Zurück");
}

}  // namespace
}  // namespace quillon::test
