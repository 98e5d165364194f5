// The compress, export and MP3 format dialogs and the progress window, on
// the offscreen platform, with the file choosers and the help page replaced.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <vector>

#include "dialog_test_support.h"
#include "platform/settings_store.h"
#include "test_support.h"
#include "ui/compress_dialog.h"
#include "ui/exchange_options.h"
#include "ui/export_dialog.h"
#include "ui/gauge.h"
#include "ui/mp3_format_dialog.h"
#include "ui/progress_window.h"

namespace quillon::test {
namespace {

// Tests the exchange helpers that build rate rows, change file extensions and build file filters.
// It then tests CompressDialog, ExportDialog, Mp3FormatDialog and ProgressWindow, each built
// directly and driven through its accessors on the offscreen platform. bottomOf gives a widget's
// lower edge in its parent's coordinates for layout checks. numberedLines builds distinct lines so
// each translated caption can be traced to its index. The ExportDialogTest fixture replaces the
// file chooser with a queue of answers and a log of requests, the help page with a counter, and
// the settings with an in-memory store. PaintCounter counts the paint events the progress gauge
// receives.
int bottomOf(const QWidget* w) {
    return w->y() + w->height();
}

QStringList numberedLines(int count, const QString& prefix) {
    QStringList lines;
    // Line i is the prefix followed by i, e.g. numberedLines(3, "L") gives L0, L1, L2.
    for (int i = 0; i < count; ++i) lines.append(prefix + QString::number(i));
    return lines;
}

// --- Rate rows, filters and extensions ---------------------------------------

struct RateCase {
    // The cassette's own sample rate, in Hz.
    int cassetteRate;
    // The rates the rows must carry, in row order.
    std::vector<int> offered;
};

class OfferedRates : public testing::TestWithParam<RateCase> {};

TEST_P(OfferedRates, RunUpToTheCassettesOwnRate) {
    // The rows run through the first row whose rate is at least the cassette's rate, or through
    // every row if none is.
    const QList<RateRow> rows = OfferedRateRows(GetParam().cassetteRate);
    std::vector<int> rates;
    for (const RateRow& row : rows) rates.push_back(row.rate);
    EXPECT_EQ(rates, GetParam().offered);
}

// For example, 16,000 stops at 22,050, the first row not below it, and 8,000 still gets 11,025.
// 384,000 exceeds every row, so all eight rows are offered.
INSTANTIATE_TEST_SUITE_P(
    Cassettes, OfferedRates,
    testing::Values(RateCase{44100, {11025, 22050, 32000, 44100}}, RateCase{11025, {11025}},
                    RateCase{8000, {11025}}, RateCase{16000, {11025, 22050}},
                    RateCase{48000, {11025, 22050, 32000, 44100, 48000}},
                    RateCase{192000, {11025, 22050, 32000, 44100, 48000, 88200, 96000, 192000}},
                    RateCase{384000, {11025, 22050, 32000, 44100, 48000, 88200, 96000, 192000}}),
    [](const auto& p) { return "Rate" + std::to_string(p.param.cassetteRate); });

TEST(RateRows, ReadAsTheDialogsShowThem) {
    QStringList texts;
    // AllRateRows is the full table of eight rates, and OfferedRateRows takes a leading part of
    // it.
    for (const RateRow& row : AllRateRows()) texts.append(row.text);
    EXPECT_EQ(texts, QStringList({"11,025 Hz", "22,050 Hz", "32,000 Hz", "44,100 Hz", "48,000 Hz",
                                  "88,200 Hz", "96,000 Hz", "192,000 Hz"}));
}

struct ExtensionCase {
    // The full path to change.
    const char* name;
    // The new extension, without its dot.
    const char* extension;
    const char* expected;
};

class ExtensionChange : public testing::TestWithParam<ExtensionCase> {};

// Only a dot inside the file name counts. A name without one stays as it is even when a folder
// name has a dot. A trailing dot gets the extension appended, and an empty name stays empty.
TEST_P(ExtensionChange, ReplacesOnlyTheFileNamesLastExtension) {
    const ExtensionCase& c = GetParam();
    EXPECT_EQ(ChangeFileExtension(QString::fromUtf8(c.name), QLatin1String(c.extension)),
              QString::fromUtf8(c.expected));
}

// Names use the case index because the paths contain characters a test name cannot.
INSTANTIATE_TEST_SUITE_P(Names, ExtensionChange,
                         testing::Values(ExtensionCase{"/home/ann/Talk.wav", "ogg", "/home/ann/Talk.ogg"},
                                         ExtensionCase{"/home/ann/Talk.2024.wav", "mp3",
                                                       "/home/ann/Talk.2024.mp3"},
                                         ExtensionCase{"/home/ann/Talk", "ogg", "/home/ann/Talk"},
                                         ExtensionCase{"/home/ann.b/Talk", "ogg", "/home/ann.b/Talk"},
                                         ExtensionCase{"/home/ann/Talk.", "wav", "/home/ann/Talk.wav"},
                                         ExtensionCase{"", "wav", ""}),
                         [](const auto& p) { return "Case" + std::to_string(p.index); });

// Filters are description|patterns pairs joined by "|". With true the MP3 entries drop out,
// including from the all-supported list.
TEST(FileFilters, ImportFiltersForBothCassetteKinds) {
    EXPECT_EQ(ImportFilter(false),
              "All Supported Files (*.wav, *.mp3, *.ogg)|*.wav;*.mp3;*.ogg|WAV Files (*.wav)|*.wav|MP3 Files "
              "(*.mp3)|*.mp3|Ogg Vorbis Files (*.ogg)|*.ogg");
    EXPECT_EQ(ImportFilter(true),
              "All Supported Files (*.wav, *.ogg)|*.wav;*.ogg|WAV Files (*.wav)|*.wav|Ogg Vorbis Files "
              "(*.ogg)|*.ogg");
    // The MP3 name goes unused here because the filter built with true has no MP3 entry.
    const FileTypeNames names{"Wave", "Mpeg", "Vorbis"};
    // The third argument replaces the "All Supported Files" description, while the pattern list in
    // parentheses is still added.
    EXPECT_EQ(ImportFilter(true, names, "Alles"),
              "Alles (*.wav, *.ogg)|*.wav;*.ogg|Wave (*.wav)|*.wav|Vorbis (*.ogg)|*.ogg");
}

TEST(FileFilters, BecomeFiltersQtReadsPatternsFrom) {
    // Each pair becomes one Qt entry joined by ";;". The all-supported description's parenthesised
    // list is rewritten space-separated.
    EXPECT_EQ(
        QtFileFilter(ImportFilter(false)),
        "All Supported Files (*.wav *.mp3 *.ogg);;WAV Files (*.wav);;MP3 Files (*.mp3);;Ogg Vorbis Files "
        "(*.ogg)");
    // A description already ending in its own pattern is kept as it is.
    EXPECT_EQ(QtFileFilter("Rich Text Format (*.rtf)|*.rtf"), "Rich Text Format (*.rtf)");
    // A description without parentheses gets its patterns appended in parentheses.
    EXPECT_EQ(QtFileFilter("Bitmap Images|*.bmp"), "Bitmap Images (*.bmp)");
    // A description whose parentheses name other patterns keeps them and gets the real patterns
    // appended.
    EXPECT_EQ(QtFileFilter("Sounds (*.snd)|*.wav"), "Sounds (*.snd) (*.wav)");
}

TEST(FileFilters, AudioExportFilterFollowsTheType) {
    EXPECT_EQ(AudioExportFilter("WAV"), "WAV Files (*.wav)|*.wav");
    EXPECT_EQ(AudioExportFilter("MP3"), "MP3 Files (*.mp3)|*.mp3");
    EXPECT_EQ(AudioExportFilter("OGG"), "Ogg Vorbis Files (*.ogg)|*.ogg");
}

// --- Compress dialog ----------------------------------------------------------

TEST(CompressDialog, OffersTheRatesUpToTheCassettesWithItSelected) {
    // A 44,100 Hz cassette with quality 5. The false argument keeps the quality panel, which the
    // decompress test hides with true.
    CompressDialog dialog("Compress Meeting file", 44100, false, 5);
    EXPECT_EQ(dialog.windowTitle(), "Compress Meeting file");
    // Four rows, as OfferedRateRows(44100) gives, with the cassette's own rate as the selected
    // last row.
    ASSERT_EQ(dialog.srListBox()->count(), 4);
    EXPECT_EQ(dialog.srListBox()->item(0)->text(), "11,025 Hz");
    EXPECT_EQ(dialog.srListBox()->item(3)->text(), "44,100 Hz");
    EXPECT_EQ(dialog.srListBox()->currentRow(), 3);
    EXPECT_EQ(dialog.selectedRate(), 44100);
    // Unlike the rows, the label shows the rate without thousands separators.
    EXPECT_EQ(dialog.srLabel()->text(), "Sample Rate: 44100 Hz");
    EXPECT_EQ(dialog.qlSlider()->minimum(), 0);
    EXPECT_EQ(dialog.qlSlider()->maximum(), 10);
    EXPECT_EQ(dialog.quality(), 5);
    EXPECT_EQ(dialog.qlLabel()->text(), "Quality Level: 5");
    EXPECT_FALSE(dialog.qlPanel()->isHidden());
    EXPECT_FALSE(dialog.srListBox()->isHidden());
}

TEST(CompressDialog, LabelsFollowTheRowAndTheSlider) {
    CompressDialog dialog("Compress Meeting file", 48000, false, 3);
    dialog.show();
    // Row 1 of the 48,000 Hz list is 22,050 Hz, and the label and selectedRate follow at once.
    dialog.srListBox()->setCurrentRow(1);
    EXPECT_EQ(dialog.srLabel()->text(), "Sample Rate: 22050 Hz");
    EXPECT_EQ(dialog.selectedRate(), 22050);
    // Keys move the selection as clicks do.
    dialog.srListBox()->setFocus();
    // Down moves from row 1 to row 2, i.e. from 22,050 to 32,000 Hz.
    QTest::keyClick(dialog.srListBox(), Qt::Key_Down);
    EXPECT_EQ(dialog.srLabel()->text(), "Sample Rate: 32000 Hz");
    EXPECT_EQ(dialog.selectedRate(), 32000);

    dialog.qlSlider()->setValue(8);
    EXPECT_EQ(dialog.qlLabel()->text(), "Quality Level: 8");
    EXPECT_EQ(dialog.quality(), 8);
    dialog.qlSlider()->setValue(14);  // clamped by the slider
    // quality() reads the slider, so it can never exceed the slider's maximum.
    EXPECT_EQ(dialog.quality(), 10);
}

TEST(CompressDialog, WithoutASelectedRowTheCassettesRateStays) {
    CompressDialog dialog("Compress Meeting file", 44100, false, 3);
    // With no row selected, selectedRate answers the cassette's rate rather than the first row's
    // or zero.
    dialog.srListBox()->clearSelection();
    EXPECT_EQ(dialog.selectedRate(), 44100);
}

// At 11,025 Hz there is only one row, so the rate list and its label are hidden and the dialog
// shrinks to the quality choice.
TEST(CompressDialog, AnElevenKilohertzCassetteChoosesOnlyTheQuality) {
    CompressDialog dialog("Compress Meeting file", 11025, false, 4);
    EXPECT_TRUE(dialog.label1()->isHidden());
    EXPECT_TRUE(dialog.srListBox()->isHidden());
    EXPECT_FALSE(dialog.qlPanel()->isHidden());
    // The quality panel moves up to 8 pixels above where the hidden list starts.
    EXPECT_EQ(dialog.qlPanel()->y(), dialog.srListBox()->y() - 8);
    EXPECT_EQ(dialog.bottomPanel()->y(), bottomOf(dialog.qlPanel()) + 8);
    // The layout keeps 8-pixel gaps between panels and 16 pixels below the bottom panel.
    EXPECT_EQ(dialog.height(), bottomOf(dialog.bottomPanel()) + 16);
    EXPECT_EQ(dialog.selectedRate(), 11025);
    EXPECT_EQ(dialog.quality(), 4);
    EXPECT_EQ(dialog.srLabel()->text(), "Sample Rate: 11025 Hz");
}

TEST(CompressDialog, DecompressingHidesTheQualityPanel) {
    // Decompressing drops the quality choice but still offers the rates.
    CompressDialog dialog("Decompress Meeting file", 44100, true, 3);
    EXPECT_TRUE(dialog.qlPanel()->isHidden());
    EXPECT_TRUE(dialog.qlLabel()->isHidden());
    EXPECT_EQ(dialog.srListBox()->count(), 4);
    EXPECT_EQ(dialog.selectedRate(), 44100);
    EXPECT_EQ(dialog.bottomPanel()->y(), bottomOf(dialog.srListBox()) + 8);
    EXPECT_EQ(dialog.height(), bottomOf(dialog.bottomPanel()) + 16);
    // No control of the dialog lies below its bottom edge.
    EXPECT_LE(bottomOf(dialog.btnOk()) + dialog.bottomPanel()->y(), dialog.height());
}

TEST(CompressDialog, OnlyDecompressingElevenKilohertzSkipsTheDialog) {
    // Only decompressing an 11,025 Hz cassette leaves nothing to choose: there is one rate and no
    // quality panel.
    EXPECT_TRUE(CompressDialog::SkipsDialog(true, 11025));
    EXPECT_FALSE(CompressDialog::SkipsDialog(false, 11025));
    EXPECT_FALSE(CompressDialog::SkipsDialog(true, 22050));
}

TEST(CompressDialog, TakesItsSectionOnlyWithMoreThanSevenLines) {
    // Eight lines set the rate label (0), the quality label (4), the text around the rate (5 and
    // 6) and the text before the quality (7).
    const QStringList section = {"Abtastrate:", "-", "-", "-", "Qualität:", "Rate", "Hz.", "Stufe"};
    CompressDialog translated("x", 22050, false, 2, section);
    EXPECT_EQ(translated.label1()->text(), "Abtastrate:");
    EXPECT_EQ(translated.label3()->text(), "Qualität:");
    EXPECT_EQ(translated.srLabel()->text(), "Rate 22050 Hz.");
    EXPECT_EQ(translated.qlLabel()->text(), "Stufe 2");
    translated.srListBox()->setCurrentRow(0);
    EXPECT_EQ(translated.srLabel()->text(), "Rate 11025 Hz.");

    // Seven lines are not enough, so every text stays English.
    CompressDialog english("x", 22050, false, 2, section.mid(0, 7));
    EXPECT_EQ(english.label1()->text(), "Change Sample Rate:");
    EXPECT_EQ(english.label3()->text(), "Compression Quality:");
    EXPECT_EQ(english.srLabel()->text(), "Sample Rate: 22050 Hz");
}

TEST(CompressDialog, HelpKeysOpenTheHelpPageAndEscapeCancels) {
    CompressDialog dialog("Compress Meeting file", 44100, false, 3);
    int opened = 0;
    dialog.setHelpOpener([&] { ++opened; });
    dialog.show();
    TypeHelpKeys(&dialog);
    EXPECT_EQ(opened, 3);
    EXPECT_TRUE(dialog.isVisible());
    // After the help keys, Escape still rejects and hides the dialog.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

// --- Export dialog -------------------------------------------------------------

// Clicks a check box on its box: the middle of a wide one lies outside the
// area that toggles it.
void clickBox(QAbstractButton* box) {
    // Aims at x = 6, on the box itself, vertically centred.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

class ExportDialogTest : public testing::Test {
protected:
    // Defaults: text and audio both present, three sections, a 44,100 Hz mono 16-bit cassette,
    // with the temporary folder as the current folder. Tests change setup before calling make.
    ExportDialogTest() {
        setup.hasText = true;
        setup.hasAudio = true;
        setup.sectionCount = 3;
        setup.sampleRate = 44100;
        setup.channels = 1;
        setup.bits = 16;
        setup.currentFolder = folder.path();
    }

    // A dialog whose choosers answer from `answers` (front first; an empty
    // answer is a cancel) and record what they were asked.
    std::unique_ptr<ExportDialog> make() {
        // The dialog reads setup and settings when it is built, so later changes to them do not
        // reach an existing dialog.
        auto dialog = std::make_unique<ExportDialog>(setup, settings);
        // Captures this, so a dialog must not outlive its fixture. Every request is logged in call
        // order before it is answered.
        dialog->setFileChooser([this](const FileChoiceRequest& request) {
            requests.push_back(request);
            // An exhausted queue also answers empty, i.e. every later chooser is cancelled.
            if (answers.isEmpty()) return QString();
            return answers.takeFirst();
        });
        dialog->setHelpOpener([this] { ++helpOpened; });
        // Shown so mouse and key events reach it.
        dialog->show();
        return dialog;
    }

    // Removed with the fixture, so file names chosen inside it point to nothing once the test
    // ends.
    QTemporaryDir folder;
    // Holds ExportFolder in memory, so tests neither read nor write real settings.
    MemorySettingsStore settings;
    ExportDialogSetup setup;
    // Answers for the chooser, consumed from the front.
    QStringList answers;
    std::vector<FileChoiceRequest> requests;
    int helpOpened = 0;
};

TEST_F(ExportDialogTest, StartsWithTheCassettesFormatAndTheCurrentSection) {
    auto dialog = make();
    EXPECT_EQ(dialog->windowTitle(), "Export Options");
    EXPECT_TRUE(dialog->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(dialog->ckbText()->isChecked());
    EXPECT_TRUE(dialog->ckbAudio()->isChecked());
    EXPECT_TRUE(dialog->rbWAV()->isChecked());
    EXPECT_TRUE(dialog->rbOneSection()->isChecked());
    EXPECT_TRUE(dialog->rbAllSections()->isEnabled());
    // The single and multiple file options only apply to all sections, which starts unchecked.
    EXPECT_FALSE(dialog->rbSingleFileOption()->isEnabled());
    EXPECT_FALSE(dialog->rbMultiFileOption()->isEnabled());
    // WAV has no quality level, so the quality spin box is disabled.
    EXPECT_FALSE(dialog->sedQuality()->isEnabled());
    // Four rate rows for a 44,100 Hz cassette, as OfferedRateRows gives.
    EXPECT_EQ(dialog->cmbQuality()->count(), 4);
    EXPECT_EQ(dialog->cmbQuality()->currentText(), "44,100 Hz");
    EXPECT_TRUE(dialog->cb16bit()->isChecked());
    EXPECT_FALSE(dialog->cbStereo()->isChecked());
    EXPECT_TRUE(dialog->eTextFileName()->text().isEmpty());
    EXPECT_TRUE(dialog->eAudioFileName()->text().isEmpty());
    // The chosen rate, channels and bits match the cassette, so the note says nothing is
    // converted.
    EXPECT_EQ(dialog->label1()->text(), "(No change in Original Sound Quality)");
}

TEST_F(ExportDialogTest, OneSectionExportsOnlyTheCurrentSection) {
    setup.sectionCount = 1;
    setup.fileType = "OGG";
    auto dialog = make();
    EXPECT_TRUE(dialog->rbOneSection()->isChecked());
    // With one section there is no all-sections choice, and the panel holding it is disabled.
    EXPECT_FALSE(dialog->rbAllSections()->isEnabled());
    EXPECT_FALSE(dialog->panel2()->isEnabled());
    // Switching the audio off and on again does not bring the choice back.
    dialog->ckbAudio()->setChecked(false);
    dialog->ckbAudio()->setChecked(true);
    EXPECT_FALSE(dialog->rbAllSections()->isEnabled());
    // MSG is the range code for one section.
    EXPECT_EQ(dialog->choice().range, "MSG");
}

TEST_F(ExportDialogTest, AllSectionsEnableTheFileOptions) {
    auto dialog = make();
    dialog->rbAllSections()->setChecked(true);
    EXPECT_TRUE(dialog->rbSingleFileOption()->isEnabled());
    EXPECT_TRUE(dialog->rbMultiFileOption()->isEnabled());
    // All sections with a single file is CST.
    EXPECT_EQ(dialog->choice().range, "CST");
    dialog->rbMultiFileOption()->setChecked(true);
    // All sections with multiple files is ALL.
    EXPECT_EQ(dialog->choice().range, "ALL");
    dialog->rbOneSection()->setChecked(true);
    // Going back to one section disables the file options again and answers MSG whatever file
    // option is checked.
    EXPECT_FALSE(dialog->rbMultiFileOption()->isEnabled());
    EXPECT_EQ(dialog->choice().range, "MSG");
}

TEST_F(ExportDialogTest, ACompressedCassetteOffersNoMp3AndNoQuality) {
    setup.compressed = true;
    setup.fileType = "MP3";
    auto dialog = make();
    // A compressed cassette hides the MP3 button and panel3.
    EXPECT_TRUE(dialog->rbMP3()->isHidden());
    EXPECT_TRUE(dialog->panel3()->isHidden());
    // A requested MP3 type falls back to Ogg.
    EXPECT_TRUE(dialog->rbOGG()->isChecked());
    EXPECT_FALSE(dialog->rbMP3()->isChecked());
    EXPECT_EQ(dialog->choice().type, "OGG");
}

TEST_F(ExportDialogTest, AnUncompressedCassetteKeepsAnMp3Choice) {
    setup.fileType = "MP3";
    auto dialog = make();
    EXPECT_FALSE(dialog->rbMP3()->isHidden());
    EXPECT_FALSE(dialog->panel3()->isHidden());
    EXPECT_TRUE(dialog->rbMP3()->isChecked());
    EXPECT_EQ(dialog->choice().type, "MP3");
}

TEST_F(ExportDialogTest, FileTypesSwitchTheSampleSizeAndTheQualityPanel) {
    // For each type the loop checks whether the 16-bit box is shown and whether the quality
    // controls are enabled.
    auto dialog = make();
    struct Step {
        QRadioButton* button;
        bool sixteenBitShown;
        bool qualityEnabled;
        const char* type;
    };
    for (const Step& step :
         {Step{dialog->rbOGG(), false, true, "OGG"}, Step{dialog->rbMP3(), false, false, "MP3"},
          Step{dialog->rbWAV(), true, false, "WAV"}}) {
        QTest::mouseClick(step.button, Qt::LeftButton);
        // Placed after the click so failures below are labelled with the type just chosen.
        SCOPED_TRACE(step.type);
        EXPECT_EQ(!dialog->cb16bit()->isHidden(), step.sixteenBitShown);
        EXPECT_EQ(dialog->sedQuality()->isEnabled(), step.qualityEnabled);
        EXPECT_EQ(dialog->label2()->isEnabled(), step.qualityEnabled);
        EXPECT_EQ(dialog->choice().type, step.type);
    }
}

TEST_F(ExportDialogTest, FileTypesChangeTheChosenNamesExtension) {
    const QString chosen = folder.filePath("Talk.wav");
    answers = {chosen};
    auto dialog = make();
    // Clicking the button runs the chooser, which answers with the queued name.
    QTest::mouseClick(dialog->btnAudioFileName(), Qt::LeftButton);
    EXPECT_EQ(dialog->eAudioFileName()->text(), chosen);

    // Changing the type rewrites the extension of the name in the edit.
    dialog->rbOGG()->setChecked(true);
    EXPECT_EQ(dialog->eAudioFileName()->text(), folder.filePath("Talk.ogg"));
    dialog->rbMP3()->setChecked(true);
    EXPECT_EQ(dialog->eAudioFileName()->text(), folder.filePath("Talk.mp3"));
    EXPECT_EQ(dialog->choice().audioFile, folder.filePath("Talk.mp3"));
    dialog->rbWAV()->setChecked(true);
    // Back to WAV, .mp3 becomes .wav again, which is exactly the chosen name.
    EXPECT_EQ(dialog->eAudioFileName()->text(), chosen);
}

TEST_F(ExportDialogTest, NamesWithoutADotKeepTheirName) {
    answers = {folder.filePath("Talk")};
    auto dialog = make();
    ASSERT_TRUE(dialog->chooseAudioFile());
    dialog->rbOGG()->setChecked(true);
    // As in ChangeFileExtension, a name without a dot gets no extension.
    EXPECT_EQ(dialog->eAudioFileName()->text(), folder.filePath("Talk"));
    EXPECT_EQ(dialog->choice().audioFile, folder.filePath("Talk"));
}

TEST_F(ExportDialogTest, AnEmptiedEditStaysEmptyButTheNextChooserStartsFromTheName) {
    // First a name, then a cancel.
    answers = {folder.filePath("Talk.wav"), QString()};
    auto dialog = make();
    ASSERT_TRUE(dialog->chooseAudioFile());
    dialog->rbOGG()->setChecked(true);
    EXPECT_FALSE(dialog->chooseAudioFile());  // cancelled: the edit is emptied
    EXPECT_TRUE(dialog->eAudioFileName()->text().isEmpty());
    ASSERT_EQ(requests.size(), 2u);
    // The second chooser starts from the last name with the current type's extension, even though
    // the edit is emptied after it.
    EXPECT_EQ(requests[1].fileName, "Talk.ogg");
    dialog->rbMP3()->setChecked(true);
    EXPECT_TRUE(dialog->eAudioFileName()->text().isEmpty());
    // audioFileName keeps following the remembered name and the current type, so after MP3 it is
    // Talk.mp3 while the edit stays empty.
    EXPECT_EQ(dialog->audioFileName(), folder.filePath("Talk.mp3"));
}

TEST_F(ExportDialogTest, ChoosersAskWithTheTypesTitleFilterAndSuffix) {
    // No answers are queued, so every chooser is cancelled, but each request is still logged.
    auto dialog = make();
    dialog->chooseTextFile();
    dialog->rbOGG()->setChecked(true);
    dialog->chooseAudioFile();
    dialog->rbMP3()->setChecked(true);
    dialog->chooseAudioFile();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].title, "Export Text");
    // Requests carry the Qt form of the filter, as QtFileFilter gives, and a default suffix
    // matching the type.
    EXPECT_EQ(requests[0].filter, "Rich Text Format (*.rtf)");
    EXPECT_EQ(requests[0].defaultSuffix, "rtf");
    EXPECT_EQ(requests[1].title, "Export Audio");
    EXPECT_EQ(requests[1].filter, "Ogg Vorbis Files (*.ogg)");
    EXPECT_EQ(requests[1].defaultSuffix, "ogg");
    EXPECT_EQ(requests[2].filter, "MP3 Files (*.mp3)");
    EXPECT_EQ(requests[2].defaultSuffix, "mp3");
}

TEST_F(ExportDialogTest, TheChosenFolderIsRememberedAsExportFolder) {
    // A second folder, so the remembered folder can be told apart from the current one.
    QTemporaryDir other;
    answers = {other.filePath("Minutes.rtf"), QString()};
    auto dialog = make();
    ASSERT_TRUE(dialog->chooseTextFile());
    EXPECT_EQ(dialog->eTextFileName()->text(), other.filePath("Minutes.rtf"));
    // Paths are compared as QDir, so different spellings of the same folder still match.
    EXPECT_EQ(QDir(settings.ReadSetting("ExportFolder")), QDir(other.path()));

    // The next chooser starts there; a cancel empties the edit and keeps the folder.
    EXPECT_FALSE(dialog->chooseAudioFile());
    ASSERT_EQ(requests.size(), 2u);
    // Before any folder is remembered, the first chooser starts in the current folder.
    EXPECT_EQ(QDir(requests[0].folder), QDir(folder.path()));
    EXPECT_EQ(QDir(requests[1].folder), QDir(other.path()));
    EXPECT_EQ(QDir(settings.ReadSetting("ExportFolder")), QDir(other.path()));
}

TEST_F(ExportDialogTest, AnExportFolderThatIsGoneFallsBackToTheCurrentFolder) {
    // ExportFolder names a folder that does not exist.
    settings.WriteSetting("ExportFolder", folder.filePath("gone"));
    auto dialog = make();
    dialog->chooseAudioFile();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].folder, folder.path());
}

TEST_F(ExportDialogTest, ClickingTheTextTargetRunsItsChooser) {
    answers = {folder.filePath("Minutes.rtf")};
    auto dialog = make();
    // A click on the line edit itself runs the text chooser, as its button does.
    QTest::mouseClick(dialog->eTextFileName(), Qt::LeftButton);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].title, "Export Text");
    EXPECT_EQ(dialog->eTextFileName()->text(), folder.filePath("Minutes.rtf"));
}

TEST_F(ExportDialogTest, QualityNoteTellsWhenTheSoundIsConverted) {
    setup.channels = 2;
    auto dialog = make();
    EXPECT_TRUE(dialog->cbStereo()->isChecked());
    const QString same = "(No change in Original Sound Quality)";
    const QString converted = "(This operation may take a while)";
    EXPECT_EQ(dialog->label1()->text(), same);
    // Row 1 is 22,050 Hz, which differs from the 44,100 Hz cassette.
    dialog->cmbQuality()->setCurrentIndex(1);
    EXPECT_EQ(dialog->label1()->text(), converted);
    // Row 3 is 44,100 Hz again, so the note goes back.
    dialog->cmbQuality()->setCurrentIndex(3);
    EXPECT_EQ(dialog->label1()->text(), same);
    dialog->cbStereo()->setChecked(false);
    EXPECT_EQ(dialog->label1()->text(), converted);
    dialog->cbStereo()->setChecked(true);
    // Stereo matches the cassette again, but clearing the 16-bit box means 8 bits, which still
    // differs.
    dialog->cb16bit()->setChecked(false);
    EXPECT_EQ(dialog->label1()->text(), converted);
    dialog->cb16bit()->setChecked(true);
    EXPECT_EQ(dialog->label1()->text(), same);
}

TEST_F(ExportDialogTest, EightBitCassettesMatchAnUntickedSixteenBitBox) {
    setup.bits = 8;
    auto dialog = make();
    // An unticked 16-bit box stands for 8 bits, so an 8-bit cassette starts unticked with nothing
    // converted.
    EXPECT_FALSE(dialog->cb16bit()->isChecked());
    EXPECT_EQ(dialog->label1()->text(), "(No change in Original Sound Quality)");
    EXPECT_EQ(dialog->choice().bits, 8);
}

TEST_F(ExportDialogTest, WithoutTextTheTextChoiceIsOff) {
    setup.hasText = false;
    auto dialog = make();
    EXPECT_FALSE(dialog->ckbText()->isEnabled());
    EXPECT_FALSE(dialog->ckbText()->isChecked());
    // Without text the text check box, its button and its edit are all disabled, while the audio
    // side stays usable.
    EXPECT_FALSE(dialog->btnTextFileName()->isEnabled());
    EXPECT_FALSE(dialog->eTextFileName()->isEnabled());
    EXPECT_TRUE(dialog->btnAudioFileName()->isEnabled());
    EXPECT_FALSE(dialog->choice().text);
    EXPECT_TRUE(dialog->choice().audio);
}

TEST_F(ExportDialogTest, WithoutAudioTheAudioChoiceIsOff) {
    setup.hasAudio = false;
    auto dialog = make();
    EXPECT_FALSE(dialog->ckbAudio()->isEnabled());
    EXPECT_FALSE(dialog->ckbAudio()->isChecked());
    // Without audio the audio check box and its controls are disabled, e.g. the WAV button, while
    // the text side stays usable.
    EXPECT_FALSE(dialog->rbWAV()->isEnabled());
    EXPECT_FALSE(dialog->btnAudioFileName()->isEnabled());
    EXPECT_TRUE(dialog->btnTextFileName()->isEnabled());
    EXPECT_FALSE(dialog->choice().audio);
}

TEST_F(ExportDialogTest, TheCheckBoxesSwitchTheirControls) {
    auto dialog = make();
    clickBox(dialog->ckbText());
    EXPECT_FALSE(dialog->ckbText()->isChecked());
    EXPECT_FALSE(dialog->btnTextFileName()->isEnabled());
    EXPECT_FALSE(dialog->eTextFileName()->isEnabled());
    clickBox(dialog->ckbText());
    EXPECT_TRUE(dialog->btnTextFileName()->isEnabled());

    // All sections is checked first, so the single-file option is enabled while audio is on. The
    // re-enable check below relies on this.
    dialog->rbAllSections()->setChecked(true);
    clickBox(dialog->ckbAudio());
    // Every control that turning audio off must disable.
    const std::vector<QWidget*> audio = {dialog->rbWAV(),         dialog->rbOGG(),
                                         dialog->rbMP3(),         dialog->rbOneSection(),
                                         dialog->rbAllSections(), dialog->rbSingleFileOption(),
                                         dialog->cmbQuality(),    dialog->cb16bit(),
                                         dialog->cbStereo(),      dialog->btnAudioFileName(),
                                         dialog->eAudioFileName()};
    for (QWidget* w : audio) EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_FALSE(dialog->choice().audio);

    // Back on, each control keeps its own rule: no quality for WAV.
    clickBox(dialog->ckbAudio());
    // Every listed control is enabled again.
    for (QWidget* w : audio) EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    // The quality spin box is not in the list: it stays off while WAV is checked.
    EXPECT_FALSE(dialog->sedQuality()->isEnabled());
    dialog->rbOGG()->setChecked(true);
    EXPECT_TRUE(dialog->sedQuality()->isEnabled());
}

TEST_F(ExportDialogTest, ChoiceCarriesEveryOption) {
    // The setup's 6.5 only sets the starting quality, and the spin box overrides it below.
    setup.oggQuality = 6.5;
    answers = {folder.filePath("Minutes.rtf"), folder.filePath("Talk.wav")};
    auto dialog = make();
    dialog->chooseTextFile();
    dialog->chooseAudioFile();
    // Switching to Ogg turns the chosen Talk.wav into Talk.ogg.
    dialog->rbOGG()->setChecked(true);
    dialog->rbAllSections()->setChecked(true);
    dialog->rbMultiFileOption()->setChecked(true);
    // Row 1 is 22,050 Hz.
    dialog->cmbQuality()->setCurrentIndex(1);
    dialog->cbStereo()->setChecked(true);
    dialog->sedQuality()->setValue(7.26);

    const ExportChoice c = dialog->choice();
    EXPECT_TRUE(c.text);
    EXPECT_EQ(c.textFile, folder.filePath("Minutes.rtf"));
    EXPECT_TRUE(c.audio);
    EXPECT_EQ(c.audioFile, folder.filePath("Talk.ogg"));
    EXPECT_EQ(c.type, "OGG");
    EXPECT_EQ(c.range, "ALL");
    EXPECT_EQ(c.rate, 22050);
    EXPECT_EQ(c.channels, 2);
    EXPECT_EQ(c.bits, 16);
    // 7.26 answers 7.3 rather than the raw value.
    EXPECT_DOUBLE_EQ(c.oggQuality, 7.3);  // one decimal
}

TEST_F(ExportDialogTest, ACassetteRateWithoutARowSelectsTheLastRow) {
    // Rows for 16,000 Hz are 11,025 and 22,050, and none matches the cassette's rate.
    setup.sampleRate = 16000;
    auto dialog = make();
    EXPECT_EQ(dialog->cmbQuality()->currentText(), "22,050 Hz");
    // The selected row's 22,050 Hz differs from 16,000, so the note says the sound is converted.
    EXPECT_EQ(dialog->label1()->text(), "(This operation may take a while)");
}

TEST_F(ExportDialogTest, TakesItsSectionOnlyWithTwentyFourLines) {
    QStringList section = numberedLines(24, "L");
    section[21] = "Wellen";
    section[22] = "Mpeg";
    section[23] = "Vorbis";
    setup.languageSection = section;
    auto dialog = make();
    EXPECT_EQ(dialog->windowTitle(), "L0");
    EXPECT_EQ(dialog->ckbText()->text(), "L1");
    EXPECT_EQ(dialog->btnTextFileName()->text(), "L2");
    EXPECT_EQ(dialog->btnAudioFileName()->text(), "L2");
    EXPECT_EQ(dialog->ckbAudio()->text(), "L3");
    EXPECT_EQ(dialog->groupBox3()->title(), "L4");
    EXPECT_EQ(dialog->rbOGG()->text(), "L6");
    EXPECT_EQ(dialog->label2()->text(), "L7");
    EXPECT_EQ(dialog->rbMP3()->text(), "L8");
    EXPECT_EQ(dialog->rbMultiFileOption()->text(), "L13");
    EXPECT_EQ(dialog->groupBox1()->title(), "L14");
    EXPECT_EQ(dialog->label1()->text(), "L18");
    dialog->cbStereo()->setChecked(true);
    EXPECT_EQ(dialog->label1()->text(), "L19");
    EXPECT_EQ(dialog->textFilter(), "L20 (*.rtf)|*.rtf");
    dialog->rbOGG()->setChecked(true);
    dialog->chooseTextFile();
    dialog->chooseAudioFile();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].filter, "L20 (*.rtf)");
    EXPECT_EQ(requests[1].filter, "Vorbis (*.ogg)");
    EXPECT_EQ(ExportDialog::FileTypeNamesFromSection(section).wav, "Wellen");

    // Twenty-three lines are too few, so every text falls back to English, the file type names
    // included.
    setup.languageSection = section.mid(0, 23);
    auto english = make();
    EXPECT_EQ(english->windowTitle(), "Export Options");
    EXPECT_EQ(english->ckbText()->text(), "Export Text");
    EXPECT_EQ(english->textFilter(), "Rich Text Format (*.rtf)|*.rtf");
    EXPECT_EQ(ExportDialog::FileTypeNamesFromSection(setup.languageSection).wav, "WAV Files");
}

TEST_F(ExportDialogTest, ButtonsTakeTheCommonCaptions) {
    QStringList buttons = numberedLines(8, "B");
    setup.buttons = CommonCaptions::FromSection(buttons);
    auto dialog = make();
    EXPECT_EQ(dialog->btnOk()->text(), "B7");
    EXPECT_EQ(dialog->btnCancel()->text(), "B2");
    // Seven lines are too few, so the English captions stay.
    EXPECT_EQ(CommonCaptions::FromSection(buttons.mid(0, 7)).ok, "Ok");
}

TEST_F(ExportDialogTest, HelpKeysOpenTheHelpPage) {
    auto dialog = make();
    // As in the other dialogs, F1, F11 and Alt+H each open the help once.
    TypeHelpKeys(dialog.get());
    EXPECT_EQ(helpOpened, 3);
}

// --- MP3 format chooser ------------------------------------------------------------

TEST(Mp3FormatDialog, ListsTheFormatsWithOnePreselected) {
    const QStringList formats = {"64 kBit/s, 44,100 Hz, Mono", "128 kBit/s, 44,100 Hz, Mono",
                                 "192 kBit/s, 44,100 Hz, Mono"};
    // Index 1 is preselected.
    Mp3FormatDialog dialog(formats, 1);
    ASSERT_EQ(dialog.formatList()->count(), 3);
    EXPECT_EQ(dialog.formatList()->item(2)->text(), formats[2]);
    EXPECT_EQ(dialog.selectedIndex(), 1);
    // With a row selected, OK is enabled.
    EXPECT_TRUE(dialog.btnOk()->isEnabled());
    dialog.formatList()->setCurrentRow(2);
    EXPECT_EQ(dialog.selectedIndex(), 2);
}

TEST(Mp3FormatDialog, WithoutAPreselectionNothingCanBeConfirmed) {
    // Index 5 does not exist in a one-item list, so nothing is selected.
    Mp3FormatDialog dialog({"64 kBit/s, 22,050 Hz, Mono"}, 5);
    EXPECT_EQ(dialog.selectedIndex(), -1);
    EXPECT_FALSE(dialog.btnOk()->isEnabled());
    dialog.formatList()->setCurrentRow(0);
    // Choosing a row enables OK.
    EXPECT_TRUE(dialog.btnOk()->isEnabled());
}

// --- Progress window -------------------------------------------------------------

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    // Paint events seen since the filter was installed.
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        // Returning false lets each paint event still reach the gauge.
        return false;
    }
};

TEST(ProgressWindow, BeginShowsTheCaptionAndTheRangeAtOnce) {
    ProgressWindow window;
    PaintCounter counter;
    window.gauge()->installEventFilter(&counter);
    // Caption index, gauge maximum and the value for the caption's placeholder.
    window.begin(kProgressDecompressingSection, 1000, "3");
    // Shown by the call itself, not by something queued for the event loop.
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.caption(), "Decompressing Section #3");
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::Tool));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Painting is asynchronous, so the test waits up to 500 × 10 ms for the first paint.
    for (int i = 0; i < 500 && counter.paints == 0; ++i) QTest::qWait(10);
    EXPECT_GT(counter.paints, 0);
    EXPECT_EQ(window.gauge()->minValue(), 0);
    EXPECT_EQ(window.gauge()->maxValue(), 1000);
    EXPECT_EQ(window.gauge()->progress(), 0);

    window.advance(500);
    // 500 of 0..1000 is 50 percent.
    EXPECT_EQ(window.gauge()->percentDone(), 50);
    window.end();
    // end fills the gauge to its maximum before hiding the window.
    EXPECT_EQ(window.gauge()->progress(), 1000);
    EXPECT_FALSE(window.isVisible());
}

TEST(ProgressWindow, ASecondRunStartsFromItsOwnRange) {
    ProgressWindow window;
    window.begin(kProgressCompressing, 10);
    window.advance(10);
    window.end();
    window.setRange(5000, 9000);
    // Outside a run the range and progress can still be set: 7000 in 5000..9000 is 50 percent.
    window.setProgress(7000);
    EXPECT_EQ(window.gauge()->minValue(), 5000);
    EXPECT_EQ(window.gauge()->maxValue(), 9000);
    EXPECT_EQ(window.gauge()->percentDone(), 50);
    window.begin(kProgressImporting, 4);
    // begin resets the minimum to 0 and the progress to 0, whatever was set before.
    EXPECT_EQ(window.gauge()->minValue(), 0);
    EXPECT_EQ(window.gauge()->progress(), 0);
    EXPECT_EQ(window.caption(), "Importing...");
}

TEST(ProgressWindow, CaptionsAsStoredOrWithTheirValue) {
    ProgressWindow window;
    ASSERT_EQ(window.captions().size(), ProgressWindow::kCaptionCount);
    // Stored captions keep their %1 placeholder.
    EXPECT_EQ(window.captions()[kProgressExportingFile], "Exporting %1");
    EXPECT_TRUE(window.setCaption(kProgressExportingSection));
    // Without a value the placeholder stays in the caption.
    EXPECT_EQ(window.caption(), "Exporting Section #%1");
    EXPECT_TRUE(window.setCaption(kProgressExportingFile, "Talk.wav"));
    EXPECT_EQ(window.caption(), "Exporting Talk.wav");
    EXPECT_TRUE(window.setCaption(kProgressCompressing, "ignored"));
    // A caption without a placeholder ignores the value it is given.
    EXPECT_EQ(window.caption(), "Compressing file...");
}

TEST(ProgressWindow, TakesTheChangeSectionWhole) {
    // The list replaces every stored caption, so only two remain.
    ProgressWindow window({"Laden...", "Teil %1 von %1"});
    EXPECT_EQ(window.captions().size(), 2);
    EXPECT_TRUE(window.setCaption(1, "2"));
    EXPECT_EQ(window.caption(), "Teil 2 von %1");  // only the first placeholder
    // No text at that index: the caption stays.
    EXPECT_FALSE(window.setCaption(kProgressDecompressingSection, "3"));
    EXPECT_EQ(window.caption(), "Teil 2 von %1");
    window.begin(kProgressExporting, 100);
    // begin with a caption index that has no text also leaves the caption as it was.
    EXPECT_EQ(window.caption(), "Teil 2 von %1");
    window.end();
}

TEST(ProgressWindow, GaugeColourIsTheCallers) {
    ProgressWindow window;
    // Until a colour is set, the gauge uses kDefaultGaugeColour.
    EXPECT_EQ(window.gauge()->foreColor(), ProgressWindow::kDefaultGaugeColour);
    window.setGaugeColour(Qt::blue);
    // setGaugeColour passes the colour on to the gauge's foreground.
    EXPECT_EQ(window.gauge()->foreColor(), QColor(Qt::blue));
}

}  // namespace
}  // namespace quillon::test
