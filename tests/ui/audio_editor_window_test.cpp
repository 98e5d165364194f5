// The audio editor window on the offscreen platform over a scripted
// transport: its picture (the build's Editor.tga, or files the tests write),
// the click regions over the drawn keys, keys and mouse on the time line, the
// time line's menu, and the TGA reader behind the picture.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtEndian>

#include "editing/audio_editor_model.h"
#include "platform/settings_store.h"
#include "test_support.h"
#include "ui/audio_editor_window.h"
#include "ui/editor_layout.h"
#include "ui/skin_widgets.h"
#include "ui/tga_image.h"

namespace quillon::test {
namespace {

using Window = AudioEditorWindow;
using Key = editor_layout::Key;
using Item = AudioEditorTexts::MenuItem;

// A PCM section of 60 s at 8000 bytes per second.
class FakeHost : public AudioEditorHost {
public:
    bool playing() const override { return isPlaying; }
    bool paused() const override { return false; }
    bool decoding() const override { return false; }
    void play() override { isPlaying = true; }
    void stop() override { isPlaying = false; }
    qint64 currentPos() const override { return pos; }
    void setCurrentPos(qint64 p) override { pos = p; }
    qint64 messageStart() const override { return 0; }
    qint64 messageEnd() const override { return end; }
    bool compressed() const override { return false; }
    double bytesPerSecond() const override { return 8000; }
    // Each bound is turned into whole bytes on its own before they are subtracted, so the length
    // shrinks by the truncated span. For example, b = 1.5 and e = 2.25 remove 18000 - 12000 = 6000
    // bytes. No other end is touched, and the call always reports success.
    bool cut(double b, double e, bool, bool) override {
        end -= qint64(8000 * e) - qint64(8000 * b);
        return true;
    }
    bool undoCut() override { return false; }
    bool canUndo() const override { return false; }
    // Returns a flat envelope of the requested width and counts each call, so tests can tell when
    // the window asks for the level picture again, such as after a cut.
    std::vector<float> levelEnvelope(int pixels) const override {
        ++envelopeRequests;
        return std::vector<float>(size_t(pixels), 0.5f);
    }

    bool isPlaying = false;
    qint64 pos = 0;
    // 60 * 8000 = 480000 bytes, which is 60 seconds at the 8000 bytes a second that bytesPerSecond
    // reports.
    qint64 end = 60 * 8000;
    // Mutable so that the const levelEnvelope can count its calls.
    mutable int envelopeRequests = 0;
};

// Builds an 18-byte TGA header. Byte 2 is the image type, bytes 12–13 and 14–15 hold width and
// height little-endian, byte 16 is bits per pixel and byte 17 the descriptor. The ID length and
// colour map bytes stay zero unless a helper below sets them.
QByteArray tgaHeader(int type, int bpp, int descriptor, int width, int height) {
    QByteArray h(18, '\0');
    h[2] = char(type);
    qToLittleEndian<quint16>(quint16(width), h.data() + 12);
    qToLittleEndian<quint16>(quint16(height), h.data() + 14);
    h[16] = char(bpp);
    h[17] = char(descriptor);
    return h;
}

// An editor picture: see-through corners, an opaque panel.
QByteArray editorTga() {
    const int w = editor_layout::kSize.width();
    const int h = editor_layout::kSize.height();
    // Type 2 with 32 bits and descriptor 8 (eight alpha bits, bottom-left origin) is the form the
    // reader accepts.
    QByteArray bytes = tgaHeader(2, 32, 8, w, h);
    // Rows are written from the last to the first, matching the bottom-up row order of a TGA with
    // descriptor 8.
    for (int row = h - 1; row >= 0; --row)
        for (int x = 0; x < w; ++x) {
            // Only the 4-by-4 squares at the four corners are transparent; every other pixel is
            // opaque.
            const bool corner = (x < 4 || x >= w - 4) && (row < 4 || row >= h - 4);
            // The bytes are blue, green, red and alpha, so the panel reads back as qRgba(0x20,
            // 0x30, 0x40, 0xff), which the written-picture test checks.
            bytes += corner ? QByteArray(4, '\0') : QByteArray("\x40\x30\x20\xff", 4);
        }
    return bytes;
}

const QString kBuiltPicture = QStringLiteral(QUILLON_BUILD_DATA_DIR "/Skin/Default/Editor.tga");

// --- TGA reader --------------------------------------------------------------

TEST(Tga32, ReadsBottomUpBgraPremultiplied) {
    // This 2-by-2 picture has its bottom row first in the file, so the first four pixel bytes land
    // at y = 1 in the image.
    QByteArray bytes = tgaHeader(2, 32, 8, 2, 2);
    bytes += QByteArray(
        "\x10\x20\x30\xff"
        "\x00\x00\xff\x80",
        8);  // bottom row
    bytes += QByteArray(
        "\xff\xff\xff\x00"
        "\x40\x80\xc0\xff",
        8);                                          // top row
    bytes += QByteArray("TRUEVISION-XFILE.\0", 18);  // a footer after the pixels is ignored
    const QImage img = ReadTga32(bytes);
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(img.pixel(0, 0), qRgba(0, 0, 0, 0));
    // The top row's second pixel, bytes 40 80 c0 ff, is blue 0x40, green 0x80 and red 0xc0.
    EXPECT_EQ(img.pixel(1, 0), qRgba(0xc0, 0x80, 0x40, 0xff));
    EXPECT_EQ(img.pixel(0, 1), qRgba(0x30, 0x20, 0x10, 0xff));
    // Red 0xff at alpha 0x80 premultiplies to 0xff * 0x80 / 0xff = 0x80.
    EXPECT_EQ(img.pixel(1, 1), qRgba(0x80, 0, 0, 0x80));  // 255 * 128 / 255
}

struct RefusedCase {
    const char* name;
    QByteArray bytes;
};

class Tga32Refuses : public testing::TestWithParam<RefusedCase> {};

// Each case must be refused both from bytes and when loaded from a file.
TEST_P(Tga32Refuses, OtherKindsAndShortFiles) {
    EXPECT_TRUE(ReadTga32(GetParam().bytes).isNull());
    QTemporaryDir dir;
    writeFile(dir.filePath("x.tga"), GetParam().bytes);
    EXPECT_TRUE(LoadTga32(dir.filePath("x.tga")).isNull());
}

// Appends the given number of filler bytes as pixel data.
QByteArray withPixels(QByteArray header, int pixelBytes) {
    return header + QByteArray(pixelBytes, '\x7f');
}

// A nonzero ID length in byte 0 would put an image ID between the header and the pixels.
QByteArray withIdLength(QByteArray bytes) {
    bytes[0] = 1;
    return bytes;
}

// Byte 1 is the colour map type.
QByteArray withColourMap(QByteArray bytes) {
    bytes[1] = 1;
    return bytes;
}

// Truncated needs 2 * 2 * 4 = 16 pixel bytes but has 15. HugeSizeLittleData claims 65535 * 65535 *
// 4 bytes against 64. TopDown's 0x28 sets the top-left origin bit on top of eight alpha bits.
// RunLength uses type 10, and TwentyFourBits a 24-bit depth. The last argument names each instance
// after its case.
INSTANTIATE_TEST_SUITE_P(
    Files, Tga32Refuses,
    testing::Values(RefusedCase{"Empty", {}}, RefusedCase{"ShortHeader", QByteArray(17, '\0')},
                    RefusedCase{"ImageId", withIdLength(withPixels(tgaHeader(2, 32, 8, 1, 1), 4))},
                    RefusedCase{"ColourMap", withColourMap(withPixels(tgaHeader(2, 32, 8, 1, 1), 4))},
                    RefusedCase{"RunLength", withPixels(tgaHeader(10, 32, 8, 1, 1), 4)},
                    RefusedCase{"TwentyFourBits", withPixels(tgaHeader(2, 24, 0, 1, 1), 4)},
                    RefusedCase{"TopDown", withPixels(tgaHeader(2, 32, 0x28, 1, 1), 4)},
                    RefusedCase{"NoWidth", withPixels(tgaHeader(2, 32, 8, 0, 1), 4)},
                    RefusedCase{"Truncated", withPixels(tgaHeader(2, 32, 8, 2, 2), 15)},
                    RefusedCase{"HugeSizeLittleData", withPixels(tgaHeader(2, 32, 8, 65535, 65535), 64)}),
    [](const auto& p) { return std::string(p.param.name); });

// --- Window ------------------------------------------------------------------

TEST(AudioEditorWindow, OpensWithTheBuiltPictureAndItsAlpha) {
    FakeHost host;
    // No settings store, and empty language and second text lists; the picture is the one the
    // build produces.
    Window w(host, nullptr, {}, {}, kBuiltPicture);
    ASSERT_FALSE(w.pictureRefused()) << kBuiltPicture.toStdString();
    EXPECT_TRUE(w.layered());
    EXPECT_TRUE(w.testAttribute(Qt::WA_TranslucentBackground));
    // A layered window is shaped by its picture's alpha, so no mask is set.
    EXPECT_TRUE(w.mask().isEmpty());
    EXPECT_EQ(w.size(), QSize(474, 180));
    EXPECT_EQ(w.windowTitle(), "Audio Edit");
    EXPECT_TRUE(w.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(w.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(w.isModal());
    // The top-left corner is transparent while the centre (237, 90) of the 474-by-180 picture is
    // opaque.
    EXPECT_EQ(qAlpha(w.picture().pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(w.picture().pixel(237, 90)), 255);
    // Building the window asks for the envelope exactly once.
    EXPECT_EQ(host.envelopeRequests, 1);
    w.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
    const QImage shot = w.grab().toImage();
    // The ruler's light yellow and the yellow position line are drawn over it.
    EXPECT_EQ(shot.pixelColor(editor_layout::kRuler.left() + 105, editor_layout::kRuler.top() + 2).rgb(),
              QColor(0xFF, 0xFF, 0xCD).rgb());
}

TEST(AudioEditorWindow, RegionsLieOverTheDrawnKeys) {
    FakeHost host;
    Window w(host, nullptr, {}, {}, kBuiltPicture);
    const QStringList hints = AudioEditorTexts().hints;
    // Each key in the layout table must get a region with that rectangle and that object name.
    for (const editor_layout::KeyPlace& k : editor_layout::kKeys) {
        MouseRegion* region = w.keyRegion(k.key);
        ASSERT_NE(region, nullptr) << k.region;
        EXPECT_EQ(region->geometry(), k.rect) << k.region;
        EXPECT_EQ(region->objectName(), k.region);
    }
    EXPECT_EQ(w.keyRegion(Key::Play)->toolTip(), "Play (Enter, Space)");
    EXPECT_EQ(w.keyRegion(Key::Minus5s)->toolTip(), "Rewind 5 sec (Alt+Up)");
    EXPECT_EQ(w.keyRegion(Key::UndoCut)->toolTip(), "Undo (Ctrl+Z)");
    EXPECT_EQ(w.exitRegion()->geometry(), editor_layout::kExit);
    EXPECT_EQ(w.timeLine()->geometry(), editor_layout::kTimeLine);
    EXPECT_EQ(w.positionEdit()->geometry(), editor_layout::kPositionEdit);
    EXPECT_EQ(w.beginMarker()->toolTip(), "Select Begin marker (Alt+B)");
}

TEST(AudioEditorWindow, TheLanguageSectionReplacesCaptionHintsAndMenu) {
    FakeHost host;
    QStringList lines;
    for (int i = 0; i < 24; ++i) lines << QStringLiteral("L%1").arg(i);
    Window w(host, nullptr, lines, {}, kBuiltPicture);
    EXPECT_EQ(w.windowTitle(), "L0");
    EXPECT_EQ(w.keyRegion(Key::Play)->toolTip(), "L1");
    EXPECT_EQ(w.keyRegion(Key::Plus5s)->toolTip(), "L12");
    EXPECT_EQ(w.menuAction(Item::PlaySelection)->text(), "L13");
    EXPECT_EQ(w.menuAction(Item::DoubleClickAction)->text(), "L22");
    EXPECT_EQ(w.texts().tgaRefused, "L23");
    // With 23 lines the whole section is set aside, caption included.
    lines.removeLast();  // too short: English
    Window english(host, nullptr, lines, {}, kBuiltPicture);
    EXPECT_EQ(english.windowTitle(), "Audio Edit");
}

TEST(AudioEditorWindow, KeysMoveThePositionAndTheMarkers) {
    FakeHost host;
    Window w(host, nullptr, {}, {}, kBuiltPicture);
    w.show();
    AudioEditorModel& m = w.model();
    // Alt+Down moves the position 5 seconds forward.
    QTest::keyClick(&w, Qt::Key_Down, Qt::AltModifier);
    EXPECT_DOUBLE_EQ(m.curTime(), 5);
    EXPECT_EQ(w.positionEdit()->displayText(), "00:00:05.0");
    QTest::keyClick(&w, Qt::Key_B, Qt::ControlModifier);
    ASSERT_TRUE(m.inIsMarked());
    EXPECT_TRUE(w.beginMarker()->isVisible());
    // On this 60-second section a second spans 3.8 pixels, so 5 seconds is pixel 19; the marker
    // widget sits 12 pixels left of that.
    EXPECT_EQ(w.beginMarker()->x(), editor_layout::kTimeLine.left() + 19 - 12);
    // Keys typed into the position edit that it has no use for reach the editor.
    QTest::keyClick(w.positionEdit(), Qt::Key_Down, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(m.beginTime(), 6);  // the selected marker followed
    QTest::keyClick(&w, Qt::Key_E, Qt::ControlModifier);
    EXPECT_TRUE(w.endMarker()->isVisible());
    EXPECT_EQ(w.endMarker()->x(), editor_layout::kTimeLine.left() + m.endPixel() - 1);
    // Return starts playback through the host and Space stops it.
    QTest::keyClick(&w, Qt::Key_Return);
    EXPECT_TRUE(host.isPlaying);
    QTest::keyClick(&w, Qt::Key_Space);
    EXPECT_FALSE(host.isPlaying);
}

TEST(AudioEditorWindow, ClicksOnTheKeysAndTheTimeLine) {
    FakeHost host;
    Window w(host, nullptr, {}, {}, kBuiltPicture);
    w.show();
    AudioEditorModel& m = w.model();
    QTest::mouseClick(w.keyRegion(Key::Plus5s), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(m.curTime(), 5);
    // With Ctrl held the same key moves 10 seconds, taking the position from 5 to 15.
    QTest::mouseClick(w.keyRegion(Key::Plus5s), Qt::LeftButton, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(m.curTime(), 15);
    QTest::mouseClick(w.keyRegion(Key::Forward), Qt::LeftButton);
    // Fifteen seconds lies at pixel 15 * 3.8 = 57; after Forward the asserted position is pixel
    // 58.
    EXPECT_EQ(m.curPos(), 58);

    // A drag across the time line sets both markers.
    QWidget* line = w.timeLine();
    QTest::mousePress(line, Qt::LeftButton, {}, QPoint(40, 10));
    // The move is sent by hand with the left button held, so the time line sees a drag rather than
    // a plain move.
    QMouseEvent move(QEvent::MouseMove, QPointF(90, 10), line->mapToGlobal(QPointF(90, 10)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(line, &move);
    EXPECT_TRUE(m.selecting());
    QTest::mouseRelease(line, Qt::LeftButton, {}, QPoint(120, 10));
    // The markers take the press and release pixels, and the position goes to the begin marker.
    EXPECT_EQ(m.beginPixel(), 40);
    EXPECT_EQ(m.endPixel(), 120);
    EXPECT_EQ(m.curPos(), 40);

    QTest::mouseClick(w.keyRegion(Key::Cut), Qt::LeftButton);
    EXPECT_FALSE(m.anyMarker());
    // The cut removes the 80 pixels between the markers, 80 / 3.8 ≈ 21.05 seconds, leaving about
    // 38.95 of the 60.
    EXPECT_NEAR(m.totalTime(), 60 - 80 / 3.8, 1e-3);
    EXPECT_EQ(host.envelopeRequests, 2);  // the envelope follows the cut
}

TEST(AudioEditorWindow, TypingBeyondTheSectionShowsItsLength) {
    FakeHost host;
    Window w(host, nullptr, {}, {}, kBuiltPicture);
    w.show();
    QLineEdit* edit = w.positionEdit();
    edit->setFocus();
    // Typing "01" at the start makes an hour, beyond the 60-second section, so the edit shows the
    // section's length and the position goes to 60 seconds.
    edit->setCursorPosition(0);
    QTest::keyClicks(edit, "01");
    EXPECT_EQ(edit->displayText(), "00:01:00.0");
    EXPECT_DOUBLE_EQ(w.model().curTime(), 60);
    // Position 4 is the minutes' second digit; replacing its 1 with 0 gives zero.
    edit->setCursorPosition(4);
    QTest::keyClicks(edit, "0");
    EXPECT_EQ(edit->displayText(), "00:00:00.0");
    EXPECT_DOUBLE_EQ(w.model().curTime(), 0);
}

TEST(AudioEditorWindow, TheTimeLineMenuFollowsTheMarkers) {
    FakeHost host;
    Window w(host, nullptr, {}, {}, kBuiltPicture);
    // Menu state is refreshed before each check, since the window updates it only when asked.
    const auto enabled = [&](Item item) {
        w.updateMenuState();
        return w.menuAction(item)->isEnabled();
    };
    EXPECT_FALSE(enabled(Item::PlaySelection));
    EXPECT_TRUE(enabled(Item::MarkBegin));
    EXPECT_FALSE(enabled(Item::ClearMarkers));
    EXPECT_FALSE(enabled(Item::Deselect));
    // A bold item marks the action a double click on the time line takes, here the default.
    EXPECT_TRUE(w.menuAction(Item::ClearMarkers)->font().bold());  // the default double click
    w.menuAction(Item::MarkBegin)->trigger();
    EXPECT_TRUE(enabled(Item::PlaySelection));
    EXPECT_TRUE(enabled(Item::ClearBegin));
    EXPECT_FALSE(enabled(Item::ClearEnd));
    // Marking the begin also selects it, so selecting it again is offered only after Deselect.
    EXPECT_FALSE(enabled(Item::SelectBegin));  // selected already
    EXPECT_TRUE(enabled(Item::Deselect));
    w.menuAction(Item::Deselect)->trigger();
    EXPECT_TRUE(enabled(Item::SelectBegin));
    // While the host plays, marker selection and playing the selection are offered no longer.
    host.isPlaying = true;
    EXPECT_FALSE(enabled(Item::SelectBegin));
    EXPECT_FALSE(enabled(Item::PlaySelection));
}

TEST(AudioEditorWindow, TheDoubleClickActionIsChosenAndKept) {
    FakeHost host;
    MemorySettingsStore settings;
    // The stored word is read when the window is built.
    settings.WriteSetting("DoubleClickAction", "None");
    {
        Window w(host, &settings, {}, {}, kBuiltPicture);
        EXPECT_EQ(w.model().doubleClickMode(), AudioEditorModel::DoubleClickMode::None);
        // The chooser stands in for the dialog the menu item would open.
        w.setDoubleClickChooser([](auto) { return AudioEditorModel::DoubleClickMode::PlaySelection; });
        w.menuAction(Item::DoubleClickAction)->trigger();
        EXPECT_EQ(w.model().doubleClickMode(), AudioEditorModel::DoubleClickMode::PlaySelection);
        w.updateMenuState();
        EXPECT_TRUE(w.menuAction(Item::PlaySelection)->font().bold());
    }
    // Once the window is gone, the chosen mode is found stored under its word "Play".
    EXPECT_EQ(settings.ReadSetting("DoubleClickAction"), "Play");
}

TEST(DoubleClickActionDialog, ShowsTheModeAndReturnsTheChoice) {
    DoubleClickActionDialog d(AudioEditorModel::DoubleClickMode::PlaySelection);
    EXPECT_EQ(d.windowTitle(), "Double Click Action");
    EXPECT_EQ(d.rbNone()->text(), "No Action");
    EXPECT_EQ(d.rbPlay()->text(), "Play Selection");
    EXPECT_EQ(d.rbClear()->text(), "Clear Markers");
    EXPECT_EQ(d.btnOk()->text(), "Ok");
    EXPECT_TRUE(d.rbPlay()->isChecked());
    d.rbNone()->setChecked(true);
    EXPECT_EQ(d.mode(), AudioEditorModel::DoubleClickMode::None);
    // The text list gives, in order, the title and the labels for none, play and clear; the given
    // mode decides which button starts checked.
    DoubleClickActionDialog translated(AudioEditorModel::DoubleClickMode::ClearMarkers, {"T", "A", "B", "C"});
    EXPECT_EQ(translated.windowTitle(), "T");
    EXPECT_EQ(translated.rbClear()->text(), "C");
    EXPECT_TRUE(translated.rbClear()->isChecked());
}

class RefusedPicture : public testing::TestWithParam<int> {};

TEST_P(RefusedPicture, FallsBackToTheOutlineOfAPlainPicture) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Editor.tga");
    // Parameter 24 writes a full-size 24-bit picture, which the reader refuses for its depth.
    if (GetParam() == 24) writeFile(path, withPixels(tgaHeader(2, 24, 0, 474, 180), 474 * 180 * 3));
    // Parameter 1 keeps only the first 5000 bytes of a valid picture.
    if (GetParam() == 1) writeFile(path, editorTga().left(5000));  // cut short
    FakeHost host;
    Window w(host, nullptr, {}, {}, path);  // 0: no file at all
    EXPECT_TRUE(w.pictureRefused());
    EXPECT_FALSE(w.layered());
    EXPECT_FALSE(w.testAttribute(Qt::WA_TranslucentBackground));
    // Without usable alpha, the window is shaped by a mask drawn from a plain picture. The mask
    // leaves out the top-left corner but covers the centre and the whole time line.
    const QRegion mask = w.mask();
    EXPECT_FALSE(mask.contains(QPoint(0, 0)));
    EXPECT_TRUE(mask.contains(QPoint(237, 90)));
    EXPECT_TRUE(mask.contains(editor_layout::kTimeLine));
    w.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
    // A plain Down, without Alt, moves the position by one pixel.
    QTest::keyClick(&w, Qt::Key_Down);
    EXPECT_EQ(w.model().curPos(), 1);
}

INSTANTIATE_TEST_SUITE_P(Files, RefusedPicture, testing::Values(0, 1, 24),
                         [](const auto& p) { return "Kind" + std::to_string(p.param); });

TEST(AudioEditorWindow, AWrittenPictureIsUsedWithItsAlpha) {
    QTemporaryDir dir;
    writeFile(dir.filePath("Editor.tga"), editorTga());
    FakeHost host;
    Window w(host, nullptr, {}, {}, dir.filePath("Editor.tga"));
    EXPECT_FALSE(w.pictureRefused());
    EXPECT_EQ(w.picture().pixel(0, 0), qRgba(0, 0, 0, 0));
    EXPECT_EQ(w.picture().pixel(100, 100), qRgba(0x20, 0x30, 0x40, 0xff));
}

TEST(TopLeftKeyRegion, TakesEveryPixelOfAnotherColour) {
    QImage img(5, 3, QImage::Format_RGB32);
    img.fill(Qt::white);
    img.setPixel(1, 0, qRgb(0, 0, 0));
    // Even a one-unit difference from the top-left colour counts, and the neighbouring pixels at
    // (1, 0) and (2, 0) join into one 2-by-1 rectangle.
    img.setPixel(2, 0, qRgb(0, 0, 1));
    img.setPixel(4, 2, qRgb(9, 9, 9));
    const QRegion r = Window::TopLeftKeyRegion(img);
    EXPECT_EQ(r, QRegion(1, 0, 2, 1) + QRegion(4, 2, 1, 1));
}

TEST(AudioEditorWindow, TheTimerPollsFastWhilePlaying) {
    FakeHost host;
    Window w(host, nullptr, {}, {}, kBuiltPicture);
    w.show();
    EXPECT_EQ(w.audioPosTimer()->interval(), AudioEditorModel::kIdleInterval);
    QTest::keyClick(&w, Qt::Key_Return);
    // 8000 * 12 bytes is 12 seconds. QTRY waits for the position timer to poll the host and update
    // the model.
    host.pos = 8000 * 12;
    QTRY_COMPARE(w.model().curTime(), 12.0);
    EXPECT_EQ(w.audioPosTimer()->interval(), AudioEditorModel::kPlayInterval);
    w.close();
    // Closing the window stopped the playing host.
    EXPECT_FALSE(host.isPlaying);  // closing stops the editor's playback
}

TEST(AudioEditorWindow, AnUnmeasurableSectionClosesTheEditor) {
    FakeHost host;
    // A section of zero length cannot be measured; the window rejects itself once shown, and QTRY
    // waits for that.
    host.end = 0;
    Window w(host, nullptr, {}, {}, kBuiltPicture);
    bool closed = false;
    QObject::connect(&w, &QDialog::rejected, [&] { closed = true; });
    w.show();
    QTRY_VERIFY(closed);
}

}  // namespace
}  // namespace quillon::test
