// The audio editor's time line, markers, position text, ruler, transport and
// cut with undo, on a scripted host standing in for the transport and the
// editing core.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "editing/audio_editor_model.h"
#include "test_support.h"

namespace quillon::test {
namespace {

using Model = AudioEditorModel;

// A PCM section of `seconds` at 8000 bytes per second from byte 1000 on; a
// cut removes its bytes and remembers them for one undo.
class FakeHost : public AudioEditorHost {
public:
    // The section runs from byte start to end, its length worked out with the literal 8000 rather
    // than bps, so 60 seconds give end 1000 + 480000 = 481000, and a later change to bps leaves
    // end as it is.
    explicit FakeHost(double seconds = 60) : end(start + qint64(seconds * 8000)) {}

    bool playing() const override { return isPlaying; }
    bool paused() const override { return isPaused; }
    bool decoding() const override { return isDecoding; }
    // Counts each call so tests can check how often the model started playback; a play also clears
    // a pause.
    void play() override {
        ++plays;
        isPlaying = true;
        isPaused = false;
    }
    // Counts each call and clears both playing and paused.
    void stop() override {
        ++stops;
        isPlaying = isPaused = false;
    }
    // Positions are absolute bytes, so time 0 of the section is byte start, not byte 0.
    qint64 currentPos() const override { return pos; }
    void setCurrentPos(qint64 p) override { pos = p; }
    qint64 messageStart() const override { return start; }
    qint64 messageEnd() const override { return end; }
    bool compressed() const override { return false; }
    double bytesPerSecond() const override { return bps; }
    // Each call is recorded before cutSucceeds is checked, so a failing cut still shows up in
    // cuts. The times are seconds from the section start: 10 to 20 removes 160000 − 80000 = 80000
    // bytes, shortening the section by 10 seconds.
    bool cut(double b, double e, bool fromStart, bool toEnd) override {
        cuts.push_back({b, e, fromStart, toEnd});
        if (!cutSucceeds) return false;
        removed = qint64(bps * e) - qint64(bps * b);
        end -= removed;
        undoable = true;
        return true;
    }
    // Puts back the bytes of the last cut and returns true whether or not undoable is set, so the
    // undos count shows whether the model called it while canUndo was false.
    bool undoCut() override {
        ++undos;
        end += removed;
        undoable = false;
        return true;
    }
    bool canUndo() const override { return undoable; }

    // Moves the transport the way playback would, to the byte that lies `seconds` into the
    // section.
    void playTo(double seconds) { pos = start + qint64(seconds * bps); }

    // The arguments of one cut call, kept in the order of the calls.
    struct Cut {
        double begin, end;
        bool fromStart, toEnd;
    };
    bool isPlaying = false, isPaused = false, isDecoding = false;
    bool cutSucceeds = true, undoable = false;
    qint64 start = 1000;
    qint64 end;
    // pos starts at the section start, so the model opens at time 0.
    qint64 pos = 1000;
    qint64 removed = 0;
    double bps = 8000;
    int plays = 0, stops = 0, undos = 0;
    std::vector<Cut> cuts;
};

// --- Pure helpers ------------------------------------------------------------

struct PositionCase {
    double seconds;
    const char* text;
};

class PositionText : public testing::TestWithParam<PositionCase> {};

// Formatting truncates to the tenth rather than rounding, so 59.99 gives 59.9 and 3599.95 stays
// below the hour.
TEST_P(PositionText, IsWrittenTruncatedAndReadBack) {
    EXPECT_EQ(Model::FormatPosition(GetParam().seconds), GetParam().text);
    // Reading the text back gives the time down to the tenth.
    EXPECT_NEAR(Model::ParsePosition(GetParam().text), std::floor(GetParam().seconds * 10 + 1e-6) / 10, 1e-9);
}

// Hours take two digits, as 36000 seconds give 10:00:00.0.
INSTANTIATE_TEST_SUITE_P(Times, PositionText,
                         testing::Values(PositionCase{0, "00:00:00.0"}, PositionCase{2.3, "00:00:02.3"},
                                         PositionCase{59.99, "00:00:59.9"}, PositionCase{61.25, "00:01:01.2"},
                                         PositionCase{3599.95, "00:59:59.9"},
                                         PositionCase{3723.4, "01:02:03.4"},
                                         PositionCase{36000, "10:00:00.0"}));

// Each field is read on its own, so minutes are multiplied by 60 even past 59, and text without
// any readable field gives 0.
TEST(PositionText, ReadsWhatIsTypedPartByPart) {
    EXPECT_DOUBLE_EQ(Model::ParsePosition("01:02:03.4"), 3723.4);
    EXPECT_DOUBLE_EQ(Model::ParsePosition("00:99:00.0"), 5940);  // minutes beyond 59 still count
    EXPECT_DOUBLE_EQ(Model::ParsePosition("00:01:  .5"), 60.5);  // blanks count 0
    EXPECT_DOUBLE_EQ(Model::ParsePosition(""), 0);
    EXPECT_DOUBLE_EQ(Model::ParsePosition("garbage"), 0);
}

struct RulerCase {
    double total;
    double interval;
    int spacing;
    std::vector<const char*> labels;
};

class RulerMarks : public testing::TestWithParam<RulerCase> {};

// The time line starts at x 9 and is 228 pixels long, so its end mark stands at 9 + 228 = 237
// whatever the length.
TEST_P(RulerMarks, HaveTheRoundIntervalAndItsLabels) {
    const RulerCase& c = GetParam();
    const Ruler r = Model::ComputeRuler(c.total);
    EXPECT_DOUBLE_EQ(r.interval, c.interval);
    EXPECT_EQ(r.spacing, c.spacing);
    QStringList labels;
    for (const RulerLabel& l : r.labels) labels << l.text;
    QStringList expected;
    for (const char* l : c.labels) expected << l;
    EXPECT_EQ(labels, expected);
    // The zero and end marks always stand, and nothing is drawn past the end.
    EXPECT_TRUE(r.lines.contains(RulerLine{9, 1, 10}));
    EXPECT_TRUE(r.lines.contains(RulerLine{237, 1, 10}));
    for (const RulerLine& l : r.lines) EXPECT_LE(l.x, 237);
}

INSTANTIATE_TEST_SUITE_P(
    Sections, RulerMarks,
    testing::Values(RulerCase{60, 12, 11, {"0", "12", "24", "36", "48", "1:00"}},
                    RulerCase{7, 1.5, 12, {"0", "1.5", "3", "4.5", "6"}},
                    RulerCase{3000, 600, 11, {"0", "10:00", "20:00", "30:00", "40:00", "50:00"}},
                    // From 4500.5 seconds on, whole minutes drop their seconds.
                    RulerCase{7200, 1500, 11, {"0", "25", "50", "1:15", "1:40"}},
                    RulerCase{0.3, 0, 0, {"0", "00:00"}}),
    [](const auto& p) { return "Seconds" + std::to_string(int(p.param.total * 10)); });

// Minor marks step by the truncated spacing, 11, 22 and 33 pixels past the major one, while the
// next major stands at trunc(45.6) = 45. The middle minor mark shares the majors' last value 10,
// the outer two have 7, and each label sits 2 pixels left of its mark.
TEST(Ruler, MajorMarksCarryThreeMinorMarksBetweenThem) {
    const Ruler r = Model::ComputeRuler(60);  // majors 45.6 pixels apart, minors 11
    EXPECT_TRUE(r.lines.contains(RulerLine{9 + 11, 4, 7}));
    EXPECT_TRUE(r.lines.contains(RulerLine{9 + 22, 4, 10}));
    EXPECT_TRUE(r.lines.contains(RulerLine{9 + 33, 4, 7}));
    EXPECT_TRUE(r.lines.contains(RulerLine{9 + 45, 1, 10}));
    EXPECT_EQ(r.labels.value(1), (RulerLabel{9 + 45 - 2, QStringLiteral("12")}));
}

// Only the exact texts None and Play are recognised; anything else, an empty or lowercase text
// included, falls back to ClearMarkers. The loop checks that each mode's text reads back as that
// mode.
TEST(DoubleClickSetting, ReadsNonePlayAndClearsOtherwise) {
    using M = Model::DoubleClickMode;
    EXPECT_EQ(Model::ParseDoubleClickAction("None"), M::None);
    EXPECT_EQ(Model::ParseDoubleClickAction("Play"), M::PlaySelection);
    EXPECT_EQ(Model::ParseDoubleClickAction("Clear"), M::ClearMarkers);
    EXPECT_EQ(Model::ParseDoubleClickAction(""), M::ClearMarkers);
    EXPECT_EQ(Model::ParseDoubleClickAction("play"), M::ClearMarkers);
    for (const M m : {M::None, M::PlaySelection, M::ClearMarkers})
        EXPECT_EQ(Model::ParseDoubleClickAction(Model::DoubleClickActionText(m)), m);
}

// --- Position and markers ----------------------------------------------------

TEST(EditorPosition, MapsTimeAndPixelsAndStaysOnTheTimeLine) {
    FakeHost host(60);
    Model m(host);
    EXPECT_DOUBLE_EQ(m.totalTime(), 60);
    // The time line's 228 pixels over 60 seconds give 3.8 pixels a second.
    EXPECT_DOUBLE_EQ(m.pixelsPerSecond(), 3.8);
    m.setCurTime(12);
    EXPECT_EQ(m.curPos(), 45);  // trunc(45.6)
    // 114 / 3.8 = 30 seconds.
    m.setCurPos(114);
    EXPECT_DOUBLE_EQ(m.curTime(), 30);
    // The cursor stops at pixel 227, one short of the 228 the end reports.
    m.setCurPos(500);
    EXPECT_EQ(m.curPos(), 227);
    // Negative times clamp to the start.
    m.setCurTime(-4);
    EXPECT_EQ(m.curTime(), 0);
    // The time may reach the full 60 seconds while the pixel stays at 227.
    m.setCurTime(90);
    EXPECT_DOUBLE_EQ(m.curTime(), 60);
    EXPECT_EQ(m.curPos(), 227);
    m.setTotalTime(0);  // ignored
    EXPECT_DOUBLE_EQ(m.totalTime(), 60);
    // Without an end marker the end getters report the time line's end.
    EXPECT_EQ(m.endPixel(), 228);
    EXPECT_DOUBLE_EQ(m.endTime(), 60);
}

TEST(EditorPosition, AnEmptyOrUnmeasurableSectionIsNotUsable) {
    // An empty section and a section whose byte rate is 0, so that no time can be worked out from
    // bytes, are both refused.
    FakeHost host(0);
    EXPECT_FALSE(Model(host).usable());
    FakeHost unknown(10);
    // Only the rate is zeroed; end was already set from 10 seconds at 8000 bytes, so this section
    // is not empty.
    unknown.bps = 0;
    EXPECT_FALSE(Model(unknown).usable());
}

TEST(EditorMarkers, AMarkerSetBeyondTheOtherRemovesIt) {
    FakeHost host(60);
    Model m(host);
    // markBegin and markEnd take the pixel and the time separately.
    m.markEnd(100, 100 / 3.8);
    // A begin at pixel 150 lies past the end at 100, so the end marker is removed and the end
    // falls back to the time line's 228 pixels and 60 seconds.
    m.markBegin(150, 150 / 3.8);  // past the end marker
    EXPECT_TRUE(m.inIsMarked());
    EXPECT_FALSE(m.outIsMarked());
    EXPECT_EQ(m.endPixel(), 228);
    EXPECT_DOUBLE_EQ(m.endTime(), 60);
    // An end at 120 now lies before the begin at 150, so the begin marker goes instead, falling
    // back to pixel 0 and time 0, and the new end marker is the selected one.
    m.markEnd(120, 120 / 3.8);  // before the begin marker
    EXPECT_FALSE(m.inIsMarked());
    EXPECT_EQ(m.beginPixel(), 0);
    EXPECT_DOUBLE_EQ(m.beginTime(), 0);
    EXPECT_TRUE(m.outIsSelected());
    // Only the pixel is checked here, clamped to 228; the time passed with it is not.
    m.markBegin(400, 1);
    EXPECT_EQ(m.beginPixel(), 228);  // clamped to the time line
}

TEST(EditorMarkers, TheMarkKeySetsAMarkerOrRemovesTheSelectedOne) {
    FakeHost host(60);
    Model m(host);
    // 10 seconds is pixel 38.
    m.setCurTime(10);
    m.markBeginHere();
    EXPECT_TRUE(m.inIsMarked());
    EXPECT_TRUE(m.inIsSelected());
    EXPECT_DOUBLE_EQ(m.beginTime(), 10);
    m.markBeginHere();  // selected: removed
    EXPECT_FALSE(m.inIsMarked());
    // Set again at pixel 38, and selected.
    m.markBeginHere();
    m.stepPixels(1);  // a plain step of a selected marker moves it
    EXPECT_TRUE(m.inIsSelected());
    m.deselect();
    m.markBeginHere();  // not selected: set anew
    EXPECT_TRUE(m.inIsMarked());
    // 38 + 1: the step took the cursor along with the marker, and the new marker is set at the
    // cursor.
    EXPECT_EQ(m.beginPixel(), 39);
}

TEST(EditorMarkers, SelectingOneGoesToItsTimeAndDeselectsTheOther) {
    FakeHost host(60);
    Model m(host);
    // Markers at 10 seconds, pixel 38, and 20 seconds, pixel 76.
    m.markBegin(38, 10);
    m.markEnd(76, 20);
    // Selecting a marker moves the current time to the marker's time.
    m.selectBegin();
    EXPECT_DOUBLE_EQ(m.curTime(), 10);
    EXPECT_TRUE(m.inIsSelected());
    EXPECT_FALSE(m.outIsSelected());
    m.setCurPos(5);  // any other move deselects
    EXPECT_FALSE(m.inIsSelected());
}

TEST(EditorMarkers, AltDownMovesTheSelectedBeginMarkerFiveSecondsOn) {
    FakeHost host(60);
    Model m(host);
    m.setCurTime(10);
    // The marker set here is selected, so the Alt step moves it and not just the cursor.
    m.markBeginHere();
    ASSERT_TRUE(m.keyPressed(Qt::Key_Down, Qt::AltModifier));
    EXPECT_TRUE(m.inIsSelected());
    EXPECT_DOUBLE_EQ(m.beginTime(), 15);
    // trunc(15 × 3.8) = 57, and the cursor follows the marker to 15 seconds.
    EXPECT_EQ(m.beginPixel(), 57);
    EXPECT_DOUBLE_EQ(m.curTime(), 15);
}

struct StepCase {
    int key;
    Qt::KeyboardModifiers modifiers;
    double expected;  // from 30 s of 60
};

class EditorKeys : public testing::TestWithParam<StepCase> {};

// Each key is tried from 30 seconds, pixel 114, and must be reported as handled.
TEST_P(EditorKeys, StepThePosition) {
    FakeHost host(60);
    Model m(host);
    m.setCurTime(30);
    EXPECT_TRUE(m.keyPressed(GetParam().key, GetParam().modifiers));
    EXPECT_NEAR(m.curTime(), GetParam().expected, 1e-9);
}

// A plain arrow steps one pixel, 114 ± 1 turned back into seconds; Ctrl steps 1 second, Alt 5, Alt
// with Ctrl 10; Page Up and Page Down go to the start and the end.
INSTANTIATE_TEST_SUITE_P(Table, EditorKeys,
                         testing::Values(StepCase{Qt::Key_Up, Qt::NoModifier, 113 / 3.8},
                                         StepCase{Qt::Key_Down, Qt::NoModifier, 115 / 3.8},
                                         StepCase{Qt::Key_Up, Qt::ControlModifier, 29},
                                         StepCase{Qt::Key_Down, Qt::ControlModifier, 31},
                                         StepCase{Qt::Key_Up, Qt::AltModifier, 25},
                                         StepCase{Qt::Key_Down, Qt::AltModifier, 35},
                                         StepCase{Qt::Key_Up, Qt::AltModifier | Qt::ControlModifier, 20},
                                         StepCase{Qt::Key_Down, Qt::AltModifier | Qt::ControlModifier, 40},
                                         StepCase{Qt::Key_PageUp, Qt::NoModifier, 0},
                                         StepCase{Qt::Key_PageDown, Qt::NoModifier, 60}));

TEST(EditorKeysWhilePlaying, DoNotMoveThePosition) {
    FakeHost host(60);
    Model m(host);
    m.setCurTime(30);
    host.isPlaying = true;
    // While the transport plays the key is still taken as handled, but the position stays.
    EXPECT_TRUE(m.keyPressed(Qt::Key_Down, Qt::AltModifier));
    EXPECT_DOUBLE_EQ(m.curTime(), 30);
}

// start and end are the press and release pixels, curPos the cursor expected afterwards, marked
// whether both markers get set.
struct CommitCase {
    int start, end;
    int curPos;
    bool marked;
};

class CommitRule : public testing::TestWithParam<CommitCase> {};

// The move goes to the midpoint of press and release. A span of 3 pixels, 50 to 53, sets markers
// while 2 pixels, 50 to 52, do not; either direction works, the cursor ending at the lower pixel,
// and a drag that sets no markers leaves the cursor at the press point.
TEST_P(CommitRule, SetsMarkersOnlyAcrossMoreThanTwoPixels) {
    const CommitCase& c = GetParam();
    FakeHost host(60);
    Model m(host);
    m.timeLinePressed(c.start);
    m.timeLineMoved((c.start + c.end) / 2);
    m.timeLineReleased(c.end);
    EXPECT_EQ(m.curPos(), c.curPos);
    EXPECT_EQ(m.inIsMarked(), c.marked);
    EXPECT_EQ(m.outIsMarked(), c.marked);
    if (c.marked) {
        EXPECT_EQ(m.beginPixel(), std::min(c.start, c.end));
        const int hi = std::min(std::max(c.start, c.end), 227);  // the mouse stays on the time line
        EXPECT_EQ(m.endPixel(), hi);
        EXPECT_DOUBLE_EQ(m.endTime(), hi / 3.8);
        EXPECT_TRUE(m.inIsSelected());  // the begin marker, not the end one
        EXPECT_FALSE(m.outIsSelected());
    }
    // After the release the drag selection has ended in every case.
    EXPECT_FALSE(m.selecting());
}

INSTANTIATE_TEST_SUITE_P(Drags, CommitRule,
                         testing::Values(CommitCase{50, 53, 50, true}, CommitCase{53, 50, 50, true},
                                         CommitCase{50, 52, 50, false}, CommitCase{80, 80, 80, false},
                                         CommitCase{200, 20, 20, true}, CommitCase{10, 400, 10, true}));

TEST(KeyboardSelection, ShiftSpansFromThePositionAndCommitsOnRelease) {
    FakeHost host(60);
    Model m(host);
    m.setCurPos(100);
    // Pressing Shift starts a span at the current pixel 100.
    m.keyPressed(Qt::Key_Shift, Qt::ShiftModifier);
    // Each Shift+Down moves the span's far end one pixel, from 100 to 105.
    for (int i = 0; i < 5; ++i) m.keyPressed(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_TRUE(m.selecting());
    EXPECT_EQ(m.userEndPos(), 105);
    // Releasing Shift commits the span as begin and end markers.
    m.keyReleased(Qt::Key_Shift, Qt::NoModifier);
    EXPECT_EQ(m.beginPixel(), 100);
    EXPECT_EQ(m.endPixel(), 105);

    m.setCurPos(30);
    m.keyPressed(Qt::Key_Shift, Qt::ShiftModifier);
    // Page Up with Shift takes the far end to 0, and the markers are put in order, begin 0 and end
    // 30.
    m.keyPressed(Qt::Key_PageUp, Qt::ShiftModifier);
    m.keyReleased(Qt::Key_Shift, Qt::NoModifier);
    EXPECT_EQ(m.curPos(), 0);
    EXPECT_EQ(m.beginPixel(), 0);
    EXPECT_EQ(m.endPixel(), 30);
}

TEST(MarkerDrag, FollowsTheMouseAndSetsTheMarkerOnRelease) {
    FakeHost host(60);
    Model m(host);
    m.markBegin(38, 10);
    m.markEnd(76, 20);
    // Pressing a marker moves the current time to it.
    m.markerPressed(Model::Marker::End);
    EXPECT_DOUBLE_EQ(m.curTime(), 20);
    // Pixel 400 is clamped to the last cursor pixel 227.
    m.markerMoved(400);
    EXPECT_EQ(m.endPixel(), 227);
    EXPECT_TRUE(m.outIsSelected());  // the drag keeps it selected
    m.markerMoved(20);               // before the begin marker: removed on release
    // The end marker lands at pixel 20, before the begin marker at 38, which is removed; the end's
    // time is worked out from the pixel.
    m.markerReleased();
    EXPECT_FALSE(m.inIsMarked());
    EXPECT_EQ(m.endPixel(), 20);
    EXPECT_DOUBLE_EQ(m.endTime(), 20 / 3.8);
}

TEST(PositionEdit, ATimeBeyondTheSectionShowsTheSectionsLength) {
    FakeHost host(60);
    Model m(host);
    // A time past the section moves to the end and returns the section's length as text to show; a
    // time inside it returns an empty text.
    EXPECT_EQ(m.positionTyped("00:05:00.0"), "00:01:00.0");
    EXPECT_DOUBLE_EQ(m.curTime(), 60);
    EXPECT_EQ(m.positionTyped("00:00:12.5"), "");
    EXPECT_DOUBLE_EQ(m.curTime(), 12.5);
    // The begin marker set here at 12.5 seconds is selected.
    m.markBeginHere();
    m.positionTyped("00:00:20.0");  // a selected marker follows
    EXPECT_DOUBLE_EQ(m.beginTime(), 20);
    EXPECT_TRUE(m.inIsSelected());
}

TEST(DoubleClick, ClearsTheMarkersOrPlaysTheSelection) {
    FakeHost host(60);
    Model m(host);
    m.markBegin(38, 10);
    m.markEnd(76, 20);
    // The double click comes between press and release on the same pixel; in the default mode it
    // clears both markers.
    m.timeLinePressed(100);
    m.timeLineDoubleClicked();
    m.timeLineReleased(100);
    EXPECT_FALSE(m.anyMarker());

    // In PlaySelection mode the same gesture starts playback from the begin marker, byte 1000 + 10
    // × 8000.
    m.setDoubleClickMode(Model::DoubleClickMode::PlaySelection);
    m.markBegin(38, 10);
    m.markEnd(76, 20);
    m.timeLinePressed(100);
    m.timeLineDoubleClicked();
    m.timeLineReleased(100);
    EXPECT_EQ(host.plays, 1);
    EXPECT_TRUE(m.playSelectionMode());
    EXPECT_EQ(host.pos, 1000 + 10 * 8000);
}

// --- Transport ---------------------------------------------------------------

TEST(Playback, PlaySelectionStopsAtTheEndMarker) {
    FakeHost host(60);
    Model m(host);
    m.markBegin(38, 10);
    m.markEnd(76, 20);
    // Playback starts at the begin marker's byte, 1000 + 10 × 8000, and the timer switches to the
    // play interval.
    m.playSelection();
    EXPECT_EQ(host.plays, 1);
    EXPECT_EQ(host.pos, 1000 + 80000);
    EXPECT_DOUBLE_EQ(m.playStartTime(), 10);
    EXPECT_EQ(m.timerInterval(), Model::kPlayInterval);

    // Each tick reads the transport's position into the editor.
    host.playTo(15);
    m.tick();
    EXPECT_DOUBLE_EQ(m.curTime(), 15);
    EXPECT_EQ(host.stops, 0);

    // 20.05 seconds is past the end marker at 20, so the tick stops playback, puts the cursor on
    // the end marker itself and selects it, and the timer goes back to the idle interval.
    host.playTo(20.05);
    m.tick();
    EXPECT_EQ(host.stops, 1);
    EXPECT_FALSE(m.playSelectionMode());
    EXPECT_DOUBLE_EQ(m.curTime(), 20);
    EXPECT_TRUE(m.outIsSelected());
    EXPECT_EQ(m.timerInterval(), Model::kIdleInterval);
}

TEST(Playback, PlayFromTheEndStartsOverAndStopTakesTheTransportsPosition) {
    FakeHost host(60);
    Model m(host);
    // From the very end, play starts over at the section start, byte 1000.
    m.setCurTime(60);
    m.playOrStop();
    EXPECT_EQ(host.pos, 1000);
    EXPECT_DOUBLE_EQ(m.playStartTime(), 0);
    host.playTo(7.5);
    // Stopping takes the transport's 7.5 seconds as the editor's position.
    m.playOrStop();
    EXPECT_EQ(host.stops, 1);
    EXPECT_DOUBLE_EQ(m.curTime(), 7.5);
    // Backspace brings the position to 0, which here is both the section start and where playback
    // began.
    m.keyPressed(Qt::Key_Backspace, Qt::NoModifier);
    EXPECT_DOUBLE_EQ(m.curTime(), 0);
}

TEST(Playback, StopWithoutPlaybackKeepsTheEditorsPosition) {
    FakeHost host(60);
    Model m(host);
    m.setCurTime(33);  // the transport still stands at the section start
    // With nothing playing, stop does not read the transport, whose byte 1000 would mean 0
    // seconds.
    m.stop();
    EXPECT_DOUBLE_EQ(m.curTime(), 33);
}

TEST(Playback, ThePositionLineBlinksWhileStopped) {
    FakeHost host(60);
    Model m(host);
    // Each idle tick flips the position line, so two ticks bring it back.
    const bool first = m.positionLineVisible();
    m.tick();
    EXPECT_NE(m.positionLineVisible(), first);
    m.tick();
    EXPECT_EQ(m.positionLineVisible(), first);
}

TEST(Playback, ASectionEmptiedDuringPlaybackClosesTheEditor) {
    FakeHost host(60);
    Model m(host);
    bool closed = false;
    QObject::connect(&m, &Model::closeRequested, [&] { closed = true; });
    m.play();
    // Setting end to start empties the section while it plays; the next tick emits closeRequested.
    host.end = host.start;
    m.tick();
    EXPECT_TRUE(closed);
}

// --- Cut and undo ------------------------------------------------------------

TEST(Cut, RemovesTheSelectionAndUndoRestoresTheMarkers) {
    FakeHost host(60);
    Model m(host);
    m.markBegin(38, 10);
    m.markEnd(76, 20);
    // With both markers the cut runs from 10 to 20 seconds with neither flag set.
    m.cut();
    ASSERT_EQ(host.cuts.size(), 1u);
    EXPECT_DOUBLE_EQ(host.cuts[0].begin, 10);
    EXPECT_DOUBLE_EQ(host.cuts[0].end, 20);
    EXPECT_FALSE(host.cuts[0].fromStart);
    EXPECT_FALSE(host.cuts[0].toEnd);
    EXPECT_TRUE(m.cutDone());
    EXPECT_FALSE(m.anyMarker());
    // The host removed 80000 bytes, 10 seconds, leaving 50; the markers are gone and the cursor
    // stays at the former begin.
    EXPECT_DOUBLE_EQ(m.totalTime(), 50);
    EXPECT_DOUBLE_EQ(m.endTime(), 50);
    EXPECT_DOUBLE_EQ(m.curTime(), 10);

    // Undo restores the length and both markers with their pixels and times.
    m.undoCut();
    EXPECT_EQ(host.undos, 1);
    EXPECT_DOUBLE_EQ(m.totalTime(), 60);
    EXPECT_TRUE(m.inIsMarked());
    EXPECT_TRUE(m.outIsMarked());
    EXPECT_EQ(m.beginPixel(), 38);
    EXPECT_EQ(m.endPixel(), 76);
    EXPECT_DOUBLE_EQ(m.beginTime(), 10);
    EXPECT_DOUBLE_EQ(m.endTime(), 20);
    EXPECT_DOUBLE_EQ(m.curTime(), 10);

    m.undoCut();  // used up
    // canUndo is false after the first undo, so the host is not called again.
    EXPECT_EQ(host.undos, 1);
}

TEST(Cut, OneMarkerCutsToTheEndOrFromTheStart) {
    FakeHost host(60);
    Model m(host);
    // A begin marker alone at 50 seconds cuts up to the section end, 60, with toEnd set.
    m.markBegin(190, 50);
    m.cut();
    ASSERT_EQ(host.cuts.size(), 1u);
    EXPECT_DOUBLE_EQ(host.cuts[0].end, 60);
    EXPECT_TRUE(host.cuts[0].toEnd);
    EXPECT_FALSE(host.cuts[0].fromStart);
    EXPECT_DOUBLE_EQ(m.totalTime(), 50);

    // The section now has 50 seconds, so 228 / 50 = 4.56 pixels a second and 25 seconds is pixel
    // 114. An end marker alone cuts from 0 with fromStart set, leaving 25 seconds.
    m.markEnd(114, 25);
    m.cut();
    ASSERT_EQ(host.cuts.size(), 2u);
    EXPECT_DOUBLE_EQ(host.cuts[1].begin, 0);
    EXPECT_TRUE(host.cuts[1].fromStart);
    EXPECT_DOUBLE_EQ(m.totalTime(), 25);
}

TEST(Cut, NeedsAMarkerAndStoppedPlaybackAndSurvivesAFailure) {
    FakeHost host(60);
    Model m(host);
    // Without a marker no cut reaches the host.
    m.cut();
    EXPECT_TRUE(host.cuts.empty());
    m.markBegin(38, 10);
    host.isPlaying = true;
    // While the transport plays, no cut reaches it either.
    m.cut();
    EXPECT_TRUE(host.cuts.empty());
    host.isPlaying = false;
    host.cutSucceeds = false;
    // A failing cut reaches the host but changes nothing in the editor.
    m.cut();
    EXPECT_EQ(host.cuts.size(), 1u);
    EXPECT_FALSE(m.cutDone());
    EXPECT_TRUE(m.inIsMarked());  // nothing changed: the user may try again
    EXPECT_DOUBLE_EQ(m.totalTime(), 60);
    // Nothing was cut, so canUndo is false and the host's undo is not called.
    m.undoCut();
    EXPECT_EQ(host.undos, 0);
}

TEST(Cut, WaitsForTheDecoderAfterStoppingAPausedPlayback) {
    FakeHost host(60);
    Model m(host);
    m.markBegin(38, 10);
    m.markEnd(76, 20);
    // A paused playback whose decoder is still busy.
    host.isPlaying = host.isPaused = host.isDecoding = true;
    // Ctrl+X stops the transport and only notes the cut as pending.
    m.keyPressed(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(host.stops, 1);
    EXPECT_EQ(m.pendingEdit(), Model::PendingEdit::Cut);
    EXPECT_TRUE(host.cuts.empty());
    // A tick while the decoder is busy keeps the cut waiting.
    m.tick();
    EXPECT_TRUE(host.cuts.empty());
    host.isDecoding = false;
    // The first tick after decoding ends performs the cut and clears the pending edit.
    m.tick();
    EXPECT_EQ(host.cuts.size(), 1u);
    EXPECT_EQ(m.pendingEdit(), Model::PendingEdit::None);

    host.isDecoding = true;
    // Ctrl+Z while decoding is held back the same way and, once run, brings the markers back.
    m.keyPressed(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(m.pendingEdit(), Model::PendingEdit::Undo);
    host.isDecoding = false;
    m.tick();
    EXPECT_EQ(host.undos, 1);
    EXPECT_TRUE(m.inIsMarked());
}

}  // namespace
}  // namespace quillon::test
