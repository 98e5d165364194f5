// The section commands through the controller: the section list with its
// own delete and rename, Edit Section Name, Delete Section, Delete All
// Sections and Rearrange Sections, with scripted answers.

#include "controller_fixture.h"
#include "editing/section_entries.h"

namespace quillon::test {
namespace {

// Tests that loop over both cassette kinds reset the controller first. Every test then calls
// startController before meeting, because meeting drives the controller's transport and cassette.
class SectionCommandsTest : public ControllerFixture {
protected:
    // A new meeting with takes of 1, 2 and 3 s, at rest in section `current`.
    void meeting(int current, bool ogg = false) {
        // Eight seconds of source tone covers the three takes of 1, 2 and 3 s, six seconds in all
        // at 11,025 bytes a second.
        audio.input =
            WriteToneWav(root.filePath(QStringLiteral("tone.wav")), WaveFormat{11025, 1, 8}, 440, 8);
        newMeeting(11025, 1, 8, ogg);
        for (const int ms : {1000, 2000, 3000}) record(ms);
        controller->transport().navigator().SelectSection(current);
        // Closing the stream and clearing Modified leaves the meeting at rest, so a later check of
        // Modified sees only what the command under test changed.
        cassette().closeStream();
        document().state.Modified = false;
    }
    MeetingDocument& document() { return controller->document(); }
    // The seconds of each entry come from the document's lengths, passed along with the cassette.
    std::vector<SectionInfo> sections() { return ReadSections(cassette(), &document().lengths()); }
    QString ticker() { return view().ticker(); }
};

TEST_F(SectionCommandsTest, TheListOpensOnTheCurrentSectionAndAChoiceSelectsIt) {
    startController();
    meeting(2);
    // The scripted choice is index 2, the third row, so section 3 becomes current, as the checks
    // at the end confirm.
    prompts.listActions.push_back([](SectionListSession&) { return std::optional<int>(2); });
    controller->goToSection();
    // The list opened with row 1 selected, which is section 2: rows count from 0 and sections from
    // 1.
    ASSERT_EQ(prompts.listSelections, std::vector<int>{1});
    const QStringList lines = prompts.listLines.front();
    const std::vector<SectionInfo> info = sections();
    ASSERT_EQ(lines.size(), 3);
    ASSERT_EQ(info.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(lines[i],
                  SectionListLine(i + 1, info[std::size_t(i)].nameText, info[std::size_t(i)].seconds));
        // Lengths are only checked to within a second of the 1, 2 and 3 s takes.
        EXPECT_NEAR(info[std::size_t(i)].seconds, i + 1, 1);
    }
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("1) 13.12.2026 09:30:00 (00:0")))
        << lines[0].toStdString();
    EXPECT_EQ(cassette().MessageNumber(), 3);
    EXPECT_EQ(view().messageLabel(), QStringLiteral("3/3"));
}

TEST_F(SectionCommandsTest, RenamingAnotherSectionFromTheListLeavesTheCurrentOne) {
    startController();
    meeting(1);
    const QString currentName = cassette().ReadSectionName(1);
    // The "|" and "%" in this name come back as spaces, as checked below. The stored name text
    // uses both as its own separators, as in "0%13.12.2026|0%09:30:00|0%...".
    prompts.names.push_back(QStringLiteral("Budget | plan 100%"));
    prompts.listActions.push_back([](SectionListSession& list) {
        // Row 1 is section 2, hence the prompt for section #2 while section 1 stays current.
        list.renameRow(1);
        return std::optional<int>();
    });
    controller->goToSection();
    ASSERT_EQ(prompts.nameQuestions.size(), 1u);
    EXPECT_EQ(prompts.nameQuestions[0].prompt, QStringLiteral("Enter New Name for Section #2"));
    EXPECT_EQ(prompts.nameQuestions[0].caption, QStringLiteral("New Section Name"));
    EXPECT_EQ(UserNameOf(cassette().ReadSectionName(2)), QStringLiteral("Budget   plan 100 "));
    EXPECT_EQ(cassette().ReadSectionName(1), currentName);
    EXPECT_EQ(cassette().MessageNumber(), 1);
    // CurrentSectionName stays empty because the renamed section is not the current one.
    EXPECT_TRUE(cassette().CurrentSectionName.isEmpty());

    // Renamed twice, a name text still holds three "%".
    prompts.names.push_back(QStringLiteral("Second"));
    prompts.names.push_back(QStringLiteral("Third"));
    controller->editSectionName();
    controller->editSectionName();
    // Each rename changes only the user's part of the text, so two renames in a row leave the "%"
    // count at three.
    EXPECT_EQ(cassette().ReadSectionName(1).count(QLatin1Char('%')), 3);
    EXPECT_EQ(cassette().CurrentSectionName, QStringLiteral("Third"));
    EXPECT_TRUE(document().state.Modified);
}

TEST_F(SectionCommandsTest, DeleteAsksAndShowsTheNextOrTheEmptyMeeting) {
    for (const bool ogg : {false, true}) {
        SCOPED_TRACE(ogg ? "ogg" : "pcm");
        controller.reset();
        startController();
        meeting(3, ogg);
        // A No answer to the question must leave all three sections in place.
        prompts.answers = {MsgResult::No};
        controller->deleteSection();
        EXPECT_EQ(prompts.shown.back().text, QStringLiteral("Delete Section?"));
        EXPECT_EQ(cassette().SectionCount, 3);

        // The last of three: section 2 becomes current.
        prompts.answers = {MsgResult::Yes};
        controller->deleteSection();
        EXPECT_EQ(cassette().SectionCount, 2);
        EXPECT_EQ(cassette().MessageNumber(), 2);
        EXPECT_EQ(view().messageLabel(), QStringLiteral("2/2"));
        EXPECT_TRUE(document().state.Modified);

        // From the list: the first, then the last remaining, which closes it.
        prompts.answers = {MsgResult::Yes, MsgResult::Yes};
        bool stillOpen = true;
        prompts.listActions.push_back([&](SectionListSession& list) {
            EXPECT_TRUE(list.deleteRow(0));
            EXPECT_EQ(list.lines().size(), 1);
            // Deleting the only remaining row returns false, which closes the list, as checked
            // below.
            stillOpen = list.deleteRow(0);
            return std::optional<int>();
        });
        controller->goToSection();
        EXPECT_FALSE(stillOpen);
        EXPECT_EQ(cassette().SectionCount, 0);
        EXPECT_EQ(view().messageLabel(), QStringLiteral("0/0"));
        EXPECT_EQ(view().counter(), QStringLiteral("00:00 / 00:00"));
        EXPECT_TRUE(ticker().endsWith(QStringLiteral(" (empty)"))) << ticker().toStdString();
        // With no sections left, each of these section commands is disabled.
        for (MenuItem item : {MenuItem::DeleteSection, MenuItem::DeleteAll, MenuItem::GoToSection,
                              MenuItem::Rearrange, MenuItem::EditSectionName})
            EXPECT_FALSE(view().menu(item).enabled);
    }
}

TEST_F(SectionCommandsTest, DeleteAllKeepsTheMinutesAndTheKind) {
    for (const bool ogg : {false, true}) {
        SCOPED_TRACE(ogg ? "ogg" : "pcm");
        controller.reset();
        startController();
        meeting(1, ogg);
        document().minutes.meeting = QStringLiteral("Board");
        prompts.answers = {MsgResult::Yes};
        controller->deleteAllSections();
        EXPECT_EQ(prompts.shown.back().text, QStringLiteral("Delete All Sections in Current Meeting file?"));
        EXPECT_EQ(cassette().SectionCount, 0);
        EXPECT_TRUE(sections().empty());
        // Emptying the cassette keeps its kind, compressed or not, so a new take is stored in the
        // same way.
        EXPECT_EQ(cassette().CassTypeIsVorbis(), ogg);
        EXPECT_EQ(document().minutes.meeting, QStringLiteral("Board"));
        EXPECT_TRUE(document().state.Modified);
        // A take goes into the emptied cassette as its first section.
        record(500);
        EXPECT_EQ(cassette().SectionCount, 1);
    }
}

TEST_F(SectionCommandsTest, RearrangeRebuildsInTheNewOrderAndSaysSo) {
    for (const bool ogg : {false, true}) {
        SCOPED_TRACE(ogg ? "ogg" : "pcm");
        controller.reset();
        startController();
        meeting(2, ogg);
        const std::vector<SectionInfo> before = sections();
        ASSERT_EQ(before.size(), 3u);
        // 3, then 1 and 2 merged.
        std::vector<RebuildEntry> plan(2);
        plan[0].nameText = before[2].nameText;
        plan[1].nameText = before[0].nameText;
        for (const int n : {3, 1, 2}) {
            // Sections 1 and 2 are pushed in that order into the second entry, so they are merged
            // as 1 then 2.
            RebuildEntry& e = n == 3 ? plan[0] : plan[1];
            if (ogg)
                e.numbers.push_back(n);
            else
                e.ranges.emplace_back(before[std::size_t(n - 1)].start, before[std::size_t(n - 1)].end);
        }
        prompts.rebuildPlans.push_back(plan);
        controller->rearrangeSections();
        ASSERT_EQ(prompts.rearrangeQuestions.size(), 1u);
        EXPECT_EQ(prompts.rearrangeQuestions[0].compressed, ogg);
        ASSERT_EQ(prompts.rebuildResults, std::vector<bool>{true});
        const std::vector<SectionInfo> after = sections();
        ASSERT_EQ(after.size(), 2u);
        // The moved section must keep its exact length; the merged one only needs to come within a
        // second of the sum.
        EXPECT_EQ(after[0].seconds, before[2].seconds);
        EXPECT_NEAR(after[1].seconds, before[0].seconds + before[1].seconds, 1);
        EXPECT_EQ(cassette().SectionCount, 2);
        EXPECT_TRUE(prompts.texts().last().endsWith(QStringLiteral(" rearranged!")));
        EXPECT_TRUE(document().state.Modified);
        // Cleared so that the size and result checks on the next pass see only that pass's
        // question and rebuild.
        prompts.rearrangeQuestions.clear();
        prompts.rebuildResults.clear();
    }
}

}  // namespace
}  // namespace quillon::test
