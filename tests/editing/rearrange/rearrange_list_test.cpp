// The Rearrange Sections list without a window: moves, deletions and merges
// with their questions answered by a script, the "&$" entries and the plan.

#include <gtest/gtest.h>

#include <QDateTime>
#include <set>
#include <vector>

#include "editing/rearrange_list.h"
#include "platform/message_service.h"
#include "test_support.h"

namespace quillon::test {
namespace {

// Passed to setColourPrefixes() in fill(); kC1 marks the date and name parts of a name text and
// kC2 the time part, and the expected strings below are built from the same constants.
const QString kC1 = QStringLiteral("255%");
const QString kC2 = QStringLiteral("65280%");
// The fixed time the stubbed clock returns, so a merged entry's name text and line can be compared
// exactly.
const QDateTime kMergeTime(QDate(2024, 3, 5), QTime(14, 7, 9));
// Bytes per second given to fill(); a section of s seconds is s * 44100 + 100 bytes, so its length
// truncates back to s.
constexpr qint64 kSecondBytes = 44100;

// Section n (1-based) of a cassette of `count`: recorded on 1 Feb 2024 at
// 10:00:0n, n + 1 seconds long, the odd ones named "Item n".
std::vector<SectionInfo> sections(int count, bool vorbis) {
    // Worked: section 1 is 2 s = 88300 bytes at 0..88300, section 2 is 3 s = 132400 bytes at
    // 88300..220700, and section 3 is 176500 bytes at 220700..397200. These are the offsets in
    // UncompressedEntriesToTheByte.
    std::vector<SectionInfo> out;
    qint64 at = 0;
    for (int n = 1; n <= count; ++n) {
        SectionInfo s;
        s.number = n;
        // The separators and prefixes give a date part and a time part, and for odd n a third name
        // part.
        s.nameText = kC1 + QStringLiteral("01.02.2024|") + kC2 + QStringLiteral("10:00:0%1").arg(n);
        if (n % 2) s.nameText += QLatin1Char('|') + kC1 + QStringLiteral("Item %1").arg(n);
        s.seconds = n + 1;
        const qint64 bytes = s.seconds * kSecondBytes + 100;
        // Compressed sections keep a range relative to their own data (0..bytes), while
        // uncompressed ones lie back to back, so `at` only matters for the uncompressed kind.
        s.start = vorbis ? 0 : at;
        s.end = vorbis ? bytes : at + bytes;
        at += bytes;
        out.push_back(s);
    }
    return out;
}

class RearrangeListTest : public testing::Test {
protected:
    // Sets up the sections in m_sections first, so section(n) returns the very records the list
    // was filled from.
    void fill(int count, bool vorbis = false) {
        m_sections = sections(count, vorbis);
        list.fill(m_sections, vorbis, kSecondBytes);
        list.setColourPrefixes(kC1, kC2);
        // The name asker records each proposed name and answers with mergeName, so tests can check
        // both the default offered and the name stored.
        list.setClock([] { return kMergeTime; });
        list.setNameAsker([this](const QString& proposed) {
            proposals.append(proposed);
            return mergeName;
        });
    }
    // The running numbers the lines start with, in list order.
    std::vector<int> order() const {
        std::vector<int> out;
        // The running number is the text before the first ')', e.g. "3) 01.02..." gives 3.
        for (const QString& line : list.lines()) out.push_back(line.section(QLatin1Char(')'), 0, 0).toInt());
        return out;
    }
    std::vector<QString> shownTexts() const {
        std::vector<QString> out;
        for (const MessageBoxRequest& r : messages.shown()) out.push_back(r.text);
        return out;
    }
    // Takes a 1-based section number, whereas list indices and selections in these tests are
    // 0-based.
    const SectionInfo& section(int n) const { return m_sections[static_cast<size_t>(n - 1)]; }

    // Declared before `list`, so it is constructed first and exists when the list is built with
    // it.
    ScriptedMessageService messages;
    RearrangeList list{messages};
    QString mergeName = QStringLiteral("Budget");
    QStringList proposals;
    std::vector<SectionInfo> m_sections;
};

TEST_F(RearrangeListTest, FillsOneLineAndOneEntryPerSection) {
    fill(3);
    // Each line reads "running number) date time [name] (mm:ss)", with n + 1 seconds per section.
    EXPECT_EQ(list.lines(),
              QStringList({"1) 01.02.2024 10:00:01 Item 1 (00:02)", "2) 01.02.2024 10:00:02 (00:03)",
                           "3) 01.02.2024 10:00:03 Item 3 (00:04)"}));
    EXPECT_EQ(list.sectionEntries().size(), 3);
    EXPECT_TRUE(list.selection().empty());
}

TEST(RearrangeTexts, DefaultsInIndexOrder) {
    // Index order matters: message 0 is the no-selection text checked in
    // EditsWithoutSelectionShowMessageZero.
    EXPECT_EQ(
        RearrangeList::DefaultTexts(),
        QStringList({"You must select section(s) first!", "Delete Selected Section(s)?", "Confirm Delete",
                     "You must select at least two sections first!", "Merge Selected Section(s)?",
                     "Confirm Merge", "One of selected sections is already merged!", "Merged Section",
                     "File %1 Saved!", "File %1 rearranged!", "Disk Write Error!"}));
}

// --- Moves -------------------------------------------------------------------

struct MoveCase {
    const char* name;
    bool up;
    // Selections are 0-based list indices, while `order` holds the 1-based running numbers.
    std::set<int> selected;
    std::vector<int> order;  // running numbers afterwards
    std::set<int> selectedAfter;
};

class Moves : public RearrangeListTest, public testing::WithParamInterface<MoveCase> {};

TEST_P(Moves, FollowTheirRules) {
    const MoveCase& c = GetParam();
    fill(5);
    list.setSelection(c.selected);
    // moveUp and moveDown report whether anything moved, and the test expects true exactly when
    // the order left 1..5.
    const bool changed = c.up ? list.moveUp() : list.moveDown();
    EXPECT_EQ(order(), c.order);
    EXPECT_EQ(list.selection(), c.selectedAfter);
    EXPECT_EQ(changed, c.order != std::vector<int>({1, 2, 3, 4, 5}));
    EXPECT_TRUE(messages.shown().empty());
}

// Worked: in UpMovesABlockWhole, indices {2, 3} (entries 3 and 4) pass entry 2 together, giving
// 1,3,4,2,5, and the selection follows them to {1, 2}.
INSTANTIATE_TEST_SUITE_P(Rearrange, Moves,
                         testing::Values(
                             // The top entry among the selected keeps everything in place, also
                             // the selected entries further down.
                             MoveCase{"UpWithTopSelected", true, {0, 3}, {1, 2, 3, 4, 5}, {0, 3}},
                             MoveCase{"DownWithBottomSelected", false, {1, 4}, {1, 2, 3, 4, 5}, {1, 4}},
                             MoveCase{"UpMovesABlockWhole", true, {2, 3}, {1, 3, 4, 2, 5}, {1, 2}},
                             MoveCase{"DownMovesABlockWhole", false, {1, 2}, {1, 4, 2, 3, 5}, {2, 3}},
                             MoveCase{"UpMovesSeparateEntries", true, {1, 3}, {2, 1, 4, 3, 5}, {0, 2}},
                             MoveCase{"DownMovesSeparateEntries", false, {0, 2}, {2, 1, 4, 3, 5}, {1, 3}}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(RearrangeListTest, NumbersAndEntriesTravelWithTheirLines) {
    fill(3);
    list.setSelection({2});
    // The selection follows the moved entry, so the second moveUp carries entry 3 from index 1 to
    // the top.
    list.moveUp();
    list.moveUp();
    EXPECT_EQ(order(), std::vector<int>({3, 1, 2}));
    EXPECT_TRUE(list.line(0).startsWith("3) 01.02.2024 10:00:03 Item 3"));
    EXPECT_EQ(list.sectionEntry(0), list.sectionEntries()[0]);
    EXPECT_TRUE(list.sectionEntry(0).startsWith(section(3).nameText + "&$"));
    // The plan follows list order, so its first name text is section 3's.
    const std::vector<RebuildEntry> plan = list.plan();
    ASSERT_EQ(plan.size(), 3u);
    EXPECT_EQ(plan[0].nameText, section(3).nameText);
    EXPECT_EQ(plan[1].nameText, section(1).nameText);
}

TEST_F(RearrangeListTest, EditsWithoutSelectionShowMessageZero) {
    fill(3);
    // Each of the three calls is expected to show message 0 and change nothing.
    EXPECT_FALSE(list.moveUp());
    EXPECT_FALSE(list.moveDown());
    EXPECT_FALSE(list.removeSelected());
    EXPECT_EQ(shownTexts(), std::vector<QString>(3, "You must select section(s) first!"));
    EXPECT_EQ(messages.shown()[0].caption, "Quillon");
    EXPECT_EQ(list.count(), 3);
}

// --- Delete ------------------------------------------------------------------

TEST_F(RearrangeListTest, DeleteAsksAndRemovesOnlyOnYes) {
    fill(5);
    list.setSelection({1, 3});
    // The scripted answer is No, so the first call must ask once and keep all five entries.
    messages.answer(MsgResult::No);
    EXPECT_FALSE(list.removeSelected());
    EXPECT_EQ(list.count(), 5);
    ASSERT_EQ(messages.shown().size(), 1u);
    const MessageBoxRequest& asked = messages.shown()[0];
    EXPECT_EQ(asked.text, "Delete Selected Section(s)?");
    EXPECT_EQ(asked.caption, "Confirm Delete");
    EXPECT_EQ(asked.buttons, MsgButtons::YesNo);
    EXPECT_EQ(asked.icon, MsgIcon::Question);
    EXPECT_EQ(asked.defaultButton, MsgResult::No);

    // Answering Yes removes indices 1 and 3 (running numbers 2 and 4) and clears the selection.
    messages.answer(MsgResult::Yes);
    EXPECT_TRUE(list.removeSelected());
    EXPECT_EQ(order(), std::vector<int>({1, 3, 5}));
    EXPECT_EQ(list.sectionEntries().size(), 3);
    EXPECT_TRUE(list.selection().empty());
}

// --- Merge -------------------------------------------------------------------

TEST_F(RearrangeListTest, MergingTwoAndFourOfFive) {
    fill(5);
    list.setSelection({1, 3});
    messages.answer(MsgResult::Yes);
    // Sections 2 and 4 become one entry at index 1 that keeps running number 2. Their byte sizes
    // 132400 + 220600 = 353000 give 8 whole seconds.
    ASSERT_TRUE(list.merge());

    EXPECT_EQ(order(), std::vector<int>({1, 2, 3, 5}));
    EXPECT_EQ(list.selection(), std::set<int>({1}));
    EXPECT_TRUE(list.isMerged(1));
    // 3 s + 100 bytes and 5 s + 100 bytes.
    EXPECT_EQ(list.seconds(1), 8);
    EXPECT_EQ(list.line(1), "2) 05.03.2024 14:07:09 Budget (00:08)");
    EXPECT_EQ(proposals, QStringList({"Merged Section"}));

    const std::vector<RebuildEntry> plan = list.plan();
    ASSERT_EQ(plan.size(), 4u);
    const RebuildEntry& merged = plan[1];
    EXPECT_EQ(merged.nameText, kC1 + "05.03.2024|" + kC2 + "14:07:09|" + kC1 + "Budget");
    // An uncompressed merge lists each part's byte range in selection order and no section
    // numbers.
    const std::vector<std::pair<qint64, qint64>> parts = {{section(2).start, section(2).end},
                                                          {section(4).start, section(4).end}};
    EXPECT_EQ(merged.ranges, parts);
    EXPECT_TRUE(merged.numbers.empty());
    EXPECT_EQ(plan[2].ranges, (std::vector<std::pair<qint64, qint64>>{{section(3).start, section(3).end}}));

    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].text, "Merge Selected Section(s)?");
    EXPECT_EQ(messages.shown()[0].caption, "Confirm Merge");
    EXPECT_EQ(messages.shown()[0].defaultButton, MsgResult::No);
}

TEST_F(RearrangeListTest, MergedDurationOverAnHourKeepsAllMinuteDigits) {
    m_sections = sections(2, false);
    // Parts of 5000 s and 1001 s total 6001 s, which is 100 min 1 s, so the minutes need three
    // digits.
    m_sections[0].end = m_sections[0].start + 5000 * kSecondBytes;
    m_sections[1].start = m_sections[0].end;
    m_sections[1].end = m_sections[1].start + 1001 * kSecondBytes;
    // fill() is bypassed here to set these lengths, and no name asker is installed. The line is
    // expected to carry the default merged name.
    list.fill(m_sections, false, kSecondBytes);
    list.setClock([] { return kMergeTime; });
    list.selectAll();
    messages.answer(MsgResult::Yes);
    ASSERT_TRUE(list.merge());
    EXPECT_TRUE(list.line(0).endsWith(" Merged Section (100:01)")) << list.line(0).toStdString();
}

TEST_F(RearrangeListTest, MergedEntryCannotBeMergedAgain) {
    fill(5);
    list.setSelection({0, 1});
    messages.answer(MsgResult::Yes);
    // Merging indices 0 and 1 leaves a merged entry at index 0, which the second merge selection
    // includes.
    ASSERT_TRUE(list.merge());
    const QStringList entries = list.sectionEntries();
    const QStringList lines = list.lines();

    list.setSelection({0, 2});
    messages.answer(MsgResult::Yes);
    EXPECT_FALSE(list.merge());
    EXPECT_EQ(messages.shown().back().text, "One of selected sections is already merged!");
    EXPECT_EQ(list.sectionEntries(), entries);
    EXPECT_EQ(list.lines(), lines);
    // The refused merge is expected not to prompt for a name, so only the first merge's proposal
    // remains.
    EXPECT_EQ(proposals.size(), 1);
}

TEST_F(RearrangeListTest, MergeNeedsTwoSelectedAndAYes) {
    fill(3);
    list.setSelection({1});
    EXPECT_FALSE(list.merge());
    EXPECT_EQ(shownTexts(), std::vector<QString>({"You must select at least two sections first!"}));

    list.setSelection({0, 1});
    // With No nothing merges and the name asker is never called, so the confirmation comes before
    // the name prompt.
    messages.answer(MsgResult::No);
    EXPECT_FALSE(list.merge());
    EXPECT_EQ(list.count(), 3);
    EXPECT_TRUE(proposals.isEmpty());
}

struct NameCase {
    const char* name;
    QString typed;
    QString stored;  // the name's part of the name text
};

class MergeNames : public RearrangeListTest, public testing::WithParamInterface<NameCase> {};

TEST_P(MergeNames, AreStoredCleaned) {
    fill(3);
    mergeName = GetParam().typed;
    list.selectAll();
    messages.answer(MsgResult::Yes);
    // Sections of 88300 + 132400 + 176500 = 397200 bytes give 9 s, hence "(00:09)".
    ASSERT_TRUE(list.merge());
    const QString prefix = kC1 + "05.03.2024|" + kC2 + "14:07:09|" + kC1;
    EXPECT_EQ(list.plan()[0].nameText, prefix + GetParam().stored);
    EXPECT_EQ(list.line(0), "1) 05.03.2024 14:07:09 " + GetParam().stored + " (00:09)");
}

// '|' and '%' become blanks because they act as separators inside a name text, while "&$" passes
// through unchanged.
INSTANTIATE_TEST_SUITE_P(Rearrange, MergeNames,
                         testing::Values(NameCase{"EmptyGivesTheDefault", "", "Merged Section"},
                                         NameCase{"Typed", "Q3 review", "Q3 review"},
                                         NameCase{"SeparatorsBecomeBlanks", "a|b%c", "a b c"},
                                         NameCase{"AmpersandDollarKept", "R&$D", "R&$D"}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(RearrangeListTest, MergedCompressedSectionsSumTheirExactLengths) {
    fill(3, true);
    // For compressed sections the lengths come from this callback: section 1 gives 2.6 s and the
    // others 3.7 s.
    list.setOggSeconds([](int number) { return number == 1 ? 2.6 : 3.7; });
    list.setSelection({0, 2});
    messages.answer(MsgResult::Yes);
    ASSERT_TRUE(list.merge());
    // 2.6 + 3.7 s, truncated once: whole seconds summed would give 5.
    EXPECT_EQ(list.seconds(0), 6);
    EXPECT_TRUE(list.line(0).endsWith("(00:06)"));
    EXPECT_EQ(list.plan()[0].numbers, std::vector<int>({1, 3}));
    EXPECT_TRUE(list.plan()[0].ranges.empty());
}

// --- Encoding and plan -------------------------------------------------------

TEST_F(RearrangeListTest, UncompressedEntriesToTheByte) {
    fill(3);
    list.setSelection({0, 2});
    messages.answer(MsgResult::Yes);
    ASSERT_TRUE(list.merge());
    // A merged uncompressed entry is the name text followed by each part's start and end and a
    // "merge" marker, each closed by "&$". Here the parts are 0..88300 and 220700..397200. The
    // unmerged section 2 carries its own 88300..220700.
    EXPECT_EQ(list.sectionEntries(),
              QStringList({"255%05.03.2024|65280%14:07:09|255%Budget&$0&$88300&$220700&$397200&$merge&$",
                           "255%01.02.2024|65280%10:00:02&$88300&$220700&$"}));
}

TEST_F(RearrangeListTest, CompressedEntriesToTheByte) {
    fill(4, true);
    list.setSelection({1, 3});
    messages.answer(MsgResult::Yes);
    ASSERT_TRUE(list.merge());
    // Compressed entries carry section numbers instead of offsets. The merged entry lists sections
    // 2 and 4 at index 1, and section 3 moves after it.
    EXPECT_EQ(list.sectionEntries(), QStringList({"255%01.02.2024|65280%10:00:01|255%Item 1&$1&$",
                                                  "255%05.03.2024|65280%14:07:09|255%Budget&$2&$4&$merge&$",
                                                  "255%01.02.2024|65280%10:00:03|255%Item 3&$3&$"}));
}

TEST_F(RearrangeListTest, PlanOfAnUncompressedListFollowsItsOrder) {
    fill(4);
    list.setSelection({3});
    // Moving section 4 up gives 1,2,4,3, and removing index 0 then leaves 2,4,3, the order the
    // plan is checked against.
    list.moveUp();
    list.setSelection({0});
    messages.answer(MsgResult::Yes);
    list.removeSelected();

    const std::vector<RebuildEntry> plan = list.plan();
    ASSERT_EQ(plan.size(), 3u);
    for (size_t i = 0; i < plan.size(); ++i) {
        const SectionInfo& s = section(i == 0 ? 2 : i == 1 ? 4 : 3);
        EXPECT_EQ(plan[i].nameText, s.nameText);
        EXPECT_EQ(plan[i].ranges, (std::vector<std::pair<qint64, qint64>>{{s.start, s.end}}));
        EXPECT_TRUE(plan[i].numbers.empty());
    }
}

TEST_F(RearrangeListTest, PlanOfACompressedListNamesSectionNumbers) {
    fill(4, true);
    list.setSelection({0, 1});
    // Moving indices 0 and 1 down gives 3,1,2,4. Merging indices 1 and 3 then joins sections 1 and
    // 4 at index 1.
    list.moveDown();
    list.setSelection({1, 3});
    messages.answer(MsgResult::Yes);
    ASSERT_TRUE(list.merge());

    const std::vector<RebuildEntry> plan = list.plan();
    ASSERT_EQ(plan.size(), 3u);
    EXPECT_EQ(plan[0].numbers, std::vector<int>({3}));
    EXPECT_EQ(plan[1].numbers, std::vector<int>({1, 4}));
    EXPECT_EQ(plan[2].numbers, std::vector<int>({2}));
    EXPECT_EQ(plan[2].nameText, section(2).nameText);
    for (const RebuildEntry& e : plan) EXPECT_TRUE(e.ranges.empty());
}

}  // namespace
}  // namespace quillon::test
