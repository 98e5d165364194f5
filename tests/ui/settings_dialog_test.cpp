// The settings dialog on the offscreen platform, with a recording host and
// the choosers replaced.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

#include "ui/settings_dialog.h"

namespace quillon::test {
namespace {

// Stands in for the program's audio and settings side: the getters hand the dialog the public
// fields below, and the setters only record what the dialog passes. Each test can so check both
// what the dialog read and what it wrote.
class RecordingHost : public SettingsDialogHost {
public:
    // Tests set ready to false to reach the case without a mixer, where the volume hints come from
    // the vista section and the device button and input label are hidden.
    bool volumeLibraryReady() const override { return ready; }
    int inputLevel() override { return level; }
    // Every call appends, so an empty vector shows that filling the slider from inputLevel did not
    // write the value back.
    void setInputLevel(int l) override { levelsSet.push_back(l); }
    // targets keeps each call in order, while hints keeps only the pair of the last call.
    void setMasterTarget(bool master, const QString& increase, const QString& decrease) override {
        targets.push_back(master);
        hints = {increase, decrease};
    }
    void setAutoRun(bool on) override { autoRun = on; }
    void setMouseWheelStep(int step) override { wheel = step; }
    void setLogo(const QString& l) override { logo = l; }
    QString outputDeviceName() override { return output; }
    QString inputDeviceName() override { return input; }
    void openVolumeControl(bool recording) override { controls.push_back(recording); }

    bool ready = true;
    int level = 30000;
    std::vector<int> levelsSet;
    std::vector<bool> targets;
    QStringList hints;
    // Left empty until setAutoRun is called, which tells filling the dialog apart from pressing
    // the default button.
    std::optional<bool> autoRun;
    // -1 means setMouseWheelStep has not been called yet.
    int wheel = -1;
    QString logo;
    // The bracketed tail shows whether the name on the master volume button has been cut.
    QString output = QStringLiteral("Built-in Audio Analog Stereo (PCI)");
    QString input = QStringLiteral("Microphone");
    std::vector<bool> controls;
};

// Builds prefix0 to prefix(count-1): numbered("L", 3) gives L0, L1, L2, so the text a widget shows
// names the section line it came from.
QStringList numbered(const QString& prefix, int count) {
    QStringList lines;
    for (int i = 0; i < count; ++i) lines << prefix + QString::number(i);
    return lines;
}

TEST(SettingsDialogTest, TheWheelEditKeepsItsValueWithinOneToAHundred) {
    RecordingHost host;
    SettingsDialog dialog({}, {}, host);
    struct Case {
        const char* typed;
        int step;
        const char* shown;
    };
    // Each case is the text put in the edit, the step then expected at the host and in values(),
    // and the text left in the edit. 150 becomes 100, an empty edit or 0 becomes 10, and a number
    // with blanks around it is taken while its text stays as typed.
    for (const Case& c : {Case{"150", 100, "100"}, Case{"", 10, "10"}, Case{"0", 10, "10"},
                          Case{"55", 55, "55"}, Case{" 7 ", 7, " 7 "}}) {
        SCOPED_TRACE(c.typed);
        // setText alone triggers the dialog's handling, so the host sees the step at once.
        dialog.mouseWheelStepME()->setText(QLatin1String(c.typed));
        EXPECT_EQ(host.wheel, c.step);
        EXPECT_EQ(dialog.mouseWheelStepME()->text(), QLatin1String(c.shown));
        EXPECT_EQ(dialog.values().mouseWheelStep, c.step);
    }
    // Letters are not taken; the rewind is limited to 100.
    dialog.mouseWheelStepME()->setFocus();
    // Selecting all first makes the keys replace the " 7 " left by the last case, so the x is
    // dropped and 12 remains.
    dialog.mouseWheelStepME()->selectAll();
    QTest::keyClicks(dialog.mouseWheelStepME(), QStringLiteral("x12"));
    EXPECT_EQ(dialog.mouseWheelStepME()->text(), QStringLiteral("12"));
    EXPECT_EQ(host.wheel, 12);
    // The host has no setter for the rewind interval, so the clamp is checked through values().
    dialog.instantRewindSE()->setValue(150);
    EXPECT_EQ(dialog.values().instantRewindInterval, 100);
}

TEST(SettingsDialogTest, TheSettingsSectionAppliesFrom43Lines) {
    RecordingHost host;
    QStringList lines = numbered(QStringLiteral("L"), 43);
    lines[10] = QStringLiteral("Instant%1Rewind:");
    SettingsDialogSetup setup;
    setup.settingsSection = lines;
    SettingsDialog dialog(setup, {}, host);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("L0"));
    EXPECT_EQ(dialog.findChild<QGroupBox*>(QStringLiteral("GroupBox2"))->title(), QStringLiteral("L1"));
    EXPECT_EQ(dialog.label14()->text(), QStringLiteral("Instant\nRewind:"));
    EXPECT_EQ(dialog.rbRealTime()->text(), QStringLiteral("L36"));
    EXPECT_EQ(dialog.logoFilter(), QStringLiteral("L37 (*.bmp)|*.bmp"));
    EXPECT_EQ(dialog.volumeHints(), (QStringList{"L39", "L40", "L41", "L42"}));

    // One line short, the whole section is ignored rather than applied in part, so the built-in
    // English texts remain.
    setup.settingsSection = numbered(QStringLiteral("L"), 42);
    SettingsDialog shortOne(setup, {}, host);
    EXPECT_EQ(shortOne.windowTitle(), QStringLiteral("Settings"));
    EXPECT_EQ(shortOne.rbRealTime()->text(), QStringLiteral("RealTime"));
    EXPECT_EQ(shortOne.volumeHints().value(0), QStringLiteral("Increase Master Volume"));
}

TEST(SettingsDialogTest, WithoutTheMixerTheHintsComeFromVista) {
    RecordingHost host;
    host.ready = false;
    SettingsDialogSetup setup;
    setup.settingsSection = numbered(QStringLiteral("L"), 43);
    setup.vistaSection = numbered(QStringLiteral("V"), 7);
    SettingsDialog dialog(setup, {}, host);
    EXPECT_EQ(dialog.volumeHints(), (QStringList{"V3", "V4", "V5", "V6"}));
    EXPECT_EQ(dialog.masterVolumeRB()->text(), QStringLiteral("L23"));
    EXPECT_EQ(dialog.waveVolumeRB()->text(), QStringLiteral("L24"));
    EXPECT_TRUE(dialog.btnDevs()->isHidden());
    EXPECT_TRUE(dialog.labInDev()->isHidden());
    // The buttons take the pair of the chosen target.
    dialog.masterVolumeRB()->click();
    EXPECT_EQ(host.hints, (QStringList{"V3", "V4"}));
    dialog.waveVolumeRB()->click();
    EXPECT_EQ(host.hints, (QStringList{"V5", "V6"}));
    EXPECT_EQ(host.targets, (std::vector<bool>{true, false}));

    // With the mixer the program's choice carries the product's name.
    host.ready = true;
    setup.productName = QStringLiteral("Quillon");
    SettingsDialog ready(setup, {}, host);
    EXPECT_EQ(ready.volumeHints().value(0), QStringLiteral("L39"));
    EXPECT_EQ(ready.waveVolumeRB()->text(), QStringLiteral("Quillon       "));
}

TEST(SettingsDialogTest, DeviceNamesLoseTheirBracketAndShortenToFit) {
    const QFontMetrics metrics(QFont(QStringLiteral("Sans"), 9));
    // A width of 10000 is wide enough that only trimming and dropping the bracketed tail apply.
    EXPECT_EQ(SettingsDialog::ShortenDeviceName(QStringLiteral("  Built-in Audio Analog Stereo (PCI) "),
                                                metrics, 10000),
              QStringLiteral("Built-in Audio Analog Stereo"));
    const QString name = QStringLiteral("A very long recording device name with many words");
    // The width of the first 15 characters forces shortening: the result ends in "...", fits the
    // width and is a prefix of the name plus the dots.
    const int width = metrics.horizontalAdvance(QStringLiteral("A very long rec"));
    const QString shown = SettingsDialog::ShortenDeviceName(name, metrics, width);
    EXPECT_TRUE(shown.endsWith(QStringLiteral("..."))) << qPrintable(shown);
    EXPECT_LE(metrics.horizontalAdvance(shown), width);
    EXPECT_TRUE(name.startsWith(shown.chopped(3)));
    // Too narrow for anything: "..." and no endless loop.
    EXPECT_EQ(SettingsDialog::ShortenDeviceName(name, metrics, 1), QStringLiteral("..."));

    RecordingHost host;
    SettingsDialog dialog({}, {}, host);
    // Showing at a fixed size gives the labels a real width, so the short input name stays whole.
    dialog.resize(800, 700);
    dialog.show();
    EXPECT_EQ(dialog.labInDev()->text(), QStringLiteral("Microphone"));
    EXPECT_TRUE(dialog.masterVolumeRB()->text().startsWith(QStringLiteral("Built-in")));
    EXPECT_FALSE(dialog.masterVolumeRB()->text().contains(QLatin1Char('(')));
}

TEST(SettingsDialogTest, DefaultSetsTheControlsAndWhatActsAtOnce) {
    RecordingHost host;
    SettingsValues start;
    start.showOnStart = false;
    start.autoRun = false;
    start.noTray = true;
    start.packCassette = false;
    start.micSense = 9;
    start.mouseWheelStep = 40;
    start.logo = QStringLiteral("/tmp/logo.bmp");
    start.autoRewindOnStop = false;
    start.instantRewindInterval = 20;
    start.font = {QStringLiteral("Courier"), 12, 0, 255, QStringLiteral("Bold")};
    start.tempFolderMode = 0;
    start.priority = 0;
    start.masterTarget = true;
    SettingsDialogSetup setup;
    setup.defaultUserURL = QStringLiteral("https://home.example/");
    // Every field of start differs from its default, so each check after the default button shows
    // a change.
    SettingsDialog dialog(setup, start, host);
    EXPECT_EQ(dialog.values().micSense, 9);
    EXPECT_FALSE(host.autoRun.has_value()) << "filling the dialog changes nothing";
    // Alt+X presses the default button.
    QTest::keyClick(&dialog, Qt::Key_X, Qt::AltModifier);
    const SettingsValues v = dialog.values();
    EXPECT_TRUE(v.showOnStart);
    EXPECT_TRUE(v.autoRun);
    EXPECT_FALSE(v.noTray);
    EXPECT_TRUE(v.packCassette);
    EXPECT_EQ(v.micSense, 1);
    EXPECT_EQ(v.mouseWheelStep, 10);
    EXPECT_EQ(v.logo, QStringLiteral("Orvex"));
    EXPECT_EQ(v.userURL, QStringLiteral("https://home.example/"));
    EXPECT_TRUE(v.autoRewindOnStop);
    EXPECT_EQ(v.instantRewindInterval, 3);
    EXPECT_EQ(v.font, SettingsFont());
    EXPECT_EQ(v.tempFolderMode, 1);
    EXPECT_FALSE(dialog.edTempFolder()->isEnabled());
    EXPECT_EQ(v.priority, 2);
    // The volume target stays; what acts at once has acted.
    EXPECT_TRUE(v.masterTarget);
    // Auto run, wheel step and logo reach the host during the reset itself.
    EXPECT_EQ(host.autoRun, std::optional<bool>(true));
    EXPECT_EQ(host.wheel, 10);
    EXPECT_EQ(host.logo, QStringLiteral("Orvex"));
    EXPECT_EQ(dialog.labFName()->text(), QStringLiteral("Arial"));
    EXPECT_EQ(dialog.labFStyle()->text(), QStringLiteral("Normal"));
}

TEST(SettingsDialogTest, TheSlidersChoosersAndKeys) {
    RecordingHost host;
    SettingsDialog dialog({}, {}, host);
    EXPECT_EQ(dialog.micVolSlider()->value(), 30000);
    EXPECT_TRUE(host.levelsSet.empty()) << "the level read is not passed back";
    // Showing a level only changes the display; the user setting the slider calls the host once.
    dialog.showInputLevel(100);
    EXPECT_TRUE(host.levelsSet.empty());
    dialog.micVolSlider()->setValue(4000);
    EXPECT_EQ(host.levelsSet, std::vector<int>{4000});

    // The custom folder: chosen only when it exists.
    const QString existing = QDir::tempPath();
    // The chooser hands out these answers in order. The first names no folder and is refused,
    // leaving the edit empty; the second exists and is kept.
    QStringList answers{QStringLiteral("/no/such/folder"), existing};
    dialog.setFolderChooser([&](const QString&, const QString&) { return answers.takeFirst(); });
    // The custom button selects mode 2 and enables browsing.
    dialog.rbCustomTempFolder()->click();
    EXPECT_TRUE(dialog.btnTempFolderBrowse()->isEnabled());
    dialog.btnTempFolderBrowse()->click();
    EXPECT_TRUE(dialog.edTempFolder()->text().isEmpty());
    dialog.btnTempFolderBrowse()->click();
    EXPECT_EQ(dialog.values().customTempFolder, existing);
    EXPECT_EQ(dialog.values().tempFolderMode, 2);

    // The font dialog: OK takes its font, Cancel returns to the settings' one.
    std::optional<SettingsFont> fontAnswer = SettingsFont{QStringLiteral("Serif"), 14, 0, 0x0000FF, "Italic"};
    dialog.setFontChooser([&](const SettingsFont&) { return fontAnswer; });
    dialog.btnSelFont()->click();
    EXPECT_EQ(dialog.labFSize()->text(), QStringLiteral("14"));
    // The colour value is read with red in its low byte, so 0x0000FF shows as pure red in the
    // swatch.
    EXPECT_EQ(dialog.shFColor()->palette().color(QPalette::Window), QColor(255, 0, 0));
    fontAnswer.reset();
    dialog.btnSelFont()->click();
    // The dialog was built from empty values, so Cancel returns it to the default font.
    EXPECT_EQ(dialog.values().font, SettingsFont());

    int helpOpened = 0;
    dialog.setHelpOpener([&] { ++helpOpened; });
    // F11 and Alt+H both reach the injected help opener.
    QTest::keyClick(&dialog, Qt::Key_F11);
    QTest::keyClick(&dialog, Qt::Key_H, Qt::AltModifier);
    EXPECT_EQ(helpOpened, 2);
    // The dialog is shown before each key so that Alt+C and Alt+O reach its buttons and set
    // result().
    dialog.show();
    QTest::keyClick(&dialog, Qt::Key_C, Qt::AltModifier);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    dialog.show();
    QTest::keyClick(&dialog, Qt::Key_O, Qt::AltModifier);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

}  // namespace
}  // namespace quillon::test
