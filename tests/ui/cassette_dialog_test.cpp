// The new-file quality dialog on the offscreen platform, with the help page
// replaced.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>

#include "dialog_test_support.h"
#include "document/section_table.h"
#include "ui/cassette_dialog.h"

namespace quillon::test {
namespace {

// Drives CassetteDialog through its accessors and checks what format() answers, which radio
// buttons are checked and which texts are shown. formatOf builds a NewMeetingFormat one field at a
// time so each case fits on one line. expectFormat compares two formats field by field, so a
// failure names the field that differs rather than reporting one mismatched struct. Each test
// builds its own dialog from a starting format. The parameterised preset suite pairs each starting
// format with what the untouched dialog must answer, which shows how rates, channel counts, bit
// depths and Ogg quality are normalised.
NewMeetingFormat formatOf(int rate, int channels, int bits, bool ogg, int quality) {
    NewMeetingFormat f;
    f.sampleRate = rate;
    f.channels = channels;
    f.bitsPerSample = bits;
    f.ogg = ogg;
    f.oggQuality = quality;
    return f;
}

// Uses EXPECT rather than ASSERT, so every differing field is reported in the same run instead of
// only the first.
void expectFormat(const NewMeetingFormat& actual, const NewMeetingFormat& expected) {
    EXPECT_EQ(actual.sampleRate, expected.sampleRate);
    EXPECT_EQ(actual.channels, expected.channels);
    EXPECT_EQ(actual.bitsPerSample, expected.bitsPerSample);
    EXPECT_EQ(actual.ogg, expected.ogg);
    EXPECT_EQ(actual.oggQuality, expected.oggQuality);
}

TEST(CassetteDialog, OffersOnlyTheRatesACassetteCanStoreInTheSettingsOrder) {
    CassetteDialog dialog(NewMeetingFormat{});
    QStringList texts;
    // Reads every row of the rate combo box, collecting its text and checking its integer data
    // against the table's accepted rates.
    for (int i = 0; i < dialog.tapeFreq()->count(); ++i) {
        texts << dialog.tapeFreq()->itemText(i);
        // Streaming the index into the failure message names the row whose rate the table refuses.
        EXPECT_TRUE(IsAcceptedTableRate(dialog.tapeFreq()->itemData(i).toInt())) << i;
    }
    // Five rows with thousands separators, from lowest to highest. No rate above 48,000 Hz is
    // offered here.
    EXPECT_EQ(texts, QStringList({QStringLiteral("11,025 Hz"), QStringLiteral("22,050 Hz"),
                                  QStringLiteral("32,000 Hz"), QStringLiteral("44,100 Hz"),
                                  QStringLiteral("48,000 Hz")}));
    // The rows keep the indices of "RecQuality".
    for (int i = 0; i < dialog.tapeFreq()->count(); ++i)
        EXPECT_EQ(dialog.tapeFreq()->itemData(i).toInt(), MeetingDocument::kRecQualityRates[i]);
}

// What the dialog starts from is what OK answers when nothing is changed; a
// rate it does not offer starts at 44,100 Hz, a quality outside 0..10 at the
// nearest end.
struct PresetCase {
    // Becomes the suffix of the generated test name through the instantiation's lambda, so each
    // name must be unique and usable in a test name.
    const char* name;
    // Handed to the dialog's constructor.
    NewMeetingFormat current;
    // What format() must answer before anything is touched. The checked buttons and the quality
    // label must agree with it.
    NewMeetingFormat answered;
};

// Carries no setup. It only gives TEST_P its parameter type.
class CassetteDialogPreset : public testing::TestWithParam<PresetCase> {};

TEST_P(CassetteDialogPreset, AnswersWhatItStartedFrom) {
    const PresetCase& c = GetParam();
    CassetteDialog dialog(c.current);
    expectFormat(dialog.format(), c.answered);
    // A mono answer must show as the checked mono button, and anything else as not checked.
    EXPECT_EQ(dialog.rbMonoQ()->isChecked(), c.answered.channels == 1);
    EXPECT_EQ(dialog.rb8Q()->isChecked(), c.answered.bitsPerSample == 8);
    EXPECT_EQ(dialog.rbOGG()->isChecked(), c.answered.ogg);
    // PCM is checked exactly when Ogg is not, so the two buttons never agree.
    EXPECT_NE(dialog.rbPCM()->isChecked(), c.answered.ogg);
    // The label shows the quality after clamping, e.g. "10" for a starting quality of 14.
    EXPECT_EQ(dialog.labOggQuality()->text(), QString::number(c.answered.oggQuality));
}

// Rows whose starting rate is not offered, 96,000 and 16,000 Hz, answer 44,100 Hz, while every
// other field passes through unchanged. A quality of 14 becomes 10 and -2 becomes 0.
INSTANTIATE_TEST_SUITE_P(
    Formats, CassetteDialogPreset,
    testing::Values(
        PresetCase{"pcmMono8", formatOf(11025, 1, 8, false, 3), formatOf(11025, 1, 8, false, 3)},
        PresetCase{"pcmStereo16", formatOf(48000, 2, 16, false, 0), formatOf(48000, 2, 16, false, 0)},
        PresetCase{"ogg", formatOf(22050, 2, 16, true, 10), formatOf(22050, 2, 16, true, 10)},
        PresetCase{"highRate", formatOf(96000, 1, 8, true, 5), formatOf(44100, 1, 8, true, 5)},
        PresetCase{"oddRate", formatOf(16000, 1, 8, false, 3), formatOf(44100, 1, 8, false, 3)},
        // Anything but one channel is stereo, anything but 8 bits is 16.
        PresetCase{"wideSamples", formatOf(32000, 6, 24, false, 3), formatOf(32000, 2, 16, false, 3)},
        PresetCase{"qualityAbove", formatOf(44100, 1, 8, true, 14), formatOf(44100, 1, 8, true, 10)},
        PresetCase{"qualityBelow", formatOf(44100, 1, 8, true, -2), formatOf(44100, 1, 8, true, 0)}),
    [](const testing::TestParamInfo<PresetCase>& row) { return std::string(row.param.name); });

TEST(CassetteDialog, AnswersTheChoicesMadeForPcm) {
    // Starts as Ogg with quality 7, so the test can show that the quality survives a switch to
    // PCM.
    CassetteDialog dialog(formatOf(44100, 1, 8, true, 7));
    // findData picks the row by the rate it carries rather than by its position.
    dialog.tapeFreq()->setCurrentIndex(dialog.tapeFreq()->findData(22050));
    dialog.rbStereoQ()->click();
    dialog.rb16Q()->click();
    dialog.rbPCM()->click();
    // oggQuality is still 7 after PCM is chosen: format() reports the slider even when it is not
    // used.
    expectFormat(dialog.format(), formatOf(22050, 2, 16, false, 7));
}

TEST(CassetteDialog, AnswersTheChoicesMadeForOggVorbis) {
    CassetteDialog dialog(formatOf(22050, 2, 16, false, 3));
    dialog.tapeFreq()->setCurrentIndex(dialog.tapeFreq()->findData(48000));
    dialog.rbMonoQ()->click();
    dialog.rb8Q()->click();
    dialog.rbOGG()->click();
    // Sets the value directly. The label must follow through the slider's change notification.
    dialog.sldOggQuality()->setValue(9);
    EXPECT_EQ(dialog.labOggQuality()->text(), QStringLiteral("9"));
    expectFormat(dialog.format(), formatOf(48000, 1, 8, true, 9));
}

// Whether the slider is enabled follows the PCM/Ogg choice, both at construction and after each
// click.
TEST(CassetteDialog, TheQualitySliderIsEnabledOnlyForOggVorbis) {
    CassetteDialog pcm(formatOf(44100, 1, 8, false, 3));
    EXPECT_FALSE(pcm.sldOggQuality()->isEnabled());
    pcm.rbOGG()->click();
    EXPECT_TRUE(pcm.sldOggQuality()->isEnabled());
    pcm.rbPCM()->click();
    EXPECT_FALSE(pcm.sldOggQuality()->isEnabled());

    CassetteDialog ogg(formatOf(44100, 1, 8, true, 3));
    EXPECT_TRUE(ogg.sldOggQuality()->isEnabled());
}

TEST(CassetteDialog, EachPairOfRadioButtonsIsItsOwnChoice) {
    CassetteDialog dialog(formatOf(44100, 1, 8, false, 3));
    // Changing the channel button leaves the bit-depth and encoding buttons checked. If all six
    // buttons formed one exclusive group, this click would uncheck them.
    dialog.rbStereoQ()->click();
    EXPECT_TRUE(dialog.rb8Q()->isChecked());
    EXPECT_TRUE(dialog.rbPCM()->isChecked());
    EXPECT_FALSE(dialog.rbMonoQ()->isChecked());
    // The reverse holds too: choosing Ogg leaves the stereo and 8-bit choices in place.
    dialog.rbOGG()->click();
    EXPECT_TRUE(dialog.rbStereoQ()->isChecked());
    EXPECT_TRUE(dialog.rb8Q()->isChecked());
}

TEST(CassetteDialog, TakesItsSectionWithEightLinesAndStaysEnglishWithSeven) {
    const QStringList section = {QStringLiteral("Qualität"),    QStringLiteral("Klangqualität:"),
                                 QStringLiteral("-"),           QStringLiteral("-"),
                                 QStringLiteral("-"),           QStringLiteral("Unkomprimiert"),
                                 QStringLiteral("Komprimiert"), QStringLiteral("Stufe:")};
    // Only the OK and Cancel captions are set, and the button tests use nothing else.
    CommonCaptions buttons;
    buttons.ok = QStringLiteral("OK!");
    buttons.cancel = QStringLiteral("Abbrechen");

    CassetteDialog translated(NewMeetingFormat{}, section, buttons);
    EXPECT_EQ(translated.windowTitle(), section[0]);
    EXPECT_EQ(translated.label1()->text(), section[1]);
    EXPECT_EQ(translated.rbPCM()->text(), section[5]);
    EXPECT_EQ(translated.rbOGG()->text(), section[6]);
    EXPECT_EQ(translated.label2()->text(), section[7]);
    EXPECT_EQ(translated.btnOk()->text(), QStringLiteral("OK!"));
    EXPECT_EQ(translated.btnCancel()->text(), QStringLiteral("Abbrechen"));

    // With seven lines the whole section is ignored. With no captions passed, the buttons also
    // fall back to their English texts.
    CassetteDialog english(NewMeetingFormat{}, section.mid(0, 7));
    EXPECT_EQ(english.windowTitle(), QStringLiteral("Select Quality"));
    EXPECT_EQ(english.label1()->text(), QStringLiteral("New Meeting file Sound Quality:"));
    EXPECT_EQ(english.rbPCM()->text(), QStringLiteral("Uncompressed audio data (PCM)"));
    EXPECT_EQ(english.rbOGG()->text(), QStringLiteral("Compressed audio data (Ogg Vorbis)"));
    EXPECT_EQ(english.label2()->text(), QStringLiteral("Compressed audio Quality Level:"));
    EXPECT_EQ(english.btnOk()->text(), QStringLiteral("Ok"));
    EXPECT_EQ(english.btnCancel()->text(), QStringLiteral("Cancel"));
}

TEST(CassetteDialog, OkAcceptsCancelAndEscapeReject) {
    CassetteDialog ok(NewMeetingFormat{});
    // The dialog is shown first, so accept and reject act on a visible dialog, as they would for a
    // user.
    ok.show();
    ok.btnOk()->click();
    EXPECT_EQ(ok.result(), QDialog::Accepted);

    CassetteDialog cancel(NewMeetingFormat{});
    cancel.show();
    cancel.btnCancel()->click();
    EXPECT_EQ(cancel.result(), QDialog::Rejected);

    CassetteDialog escape(NewMeetingFormat{});
    escape.show();
    // Escape goes through QDialog's own key handling, which rejects the dialog and hides it.
    QTest::keyClick(&escape, Qt::Key_Escape);
    EXPECT_FALSE(escape.isVisible());
    EXPECT_EQ(escape.result(), QDialog::Rejected);
}

TEST(CassetteDialog, HelpKeysOpenTheHelpPage) {
    CassetteDialog dialog(NewMeetingFormat{});
    int opened = 0;
    // Replaces the help page with a counter, so no help page opens during the test.
    dialog.setHelpOpener([&] { ++opened; });
    dialog.show();
    TypeHelpKeys(&dialog);
    // F1, F11 and Alt+H each open the help once.
    EXPECT_EQ(opened, 3);
    // Opening the help leaves the dialog open.
    EXPECT_TRUE(dialog.isVisible());
}

}  // namespace
}  // namespace quillon::test
