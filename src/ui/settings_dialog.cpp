/*
 * Builds the settings dialog from SettingsValues and reads the edited values back through
 * values(). The constructor builds the controls, applies the language sections and fills the
 * values, and only then connects the controls, so filling never reaches the host. Some controls
 * act on SettingsDialogHost at once: recording level, auto-run, volume target, wheel step, logo
 * and volume control. The rest are only read by values(). The file, folder and font choosers are
 * function members that default to the Qt dialogs. Device names are polled on a timer, and only
 * while the dialog is shown with the volume library ready.
 */
#include "ui/settings_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/skin_widgets.h"

namespace quillon {

namespace {

// Sets the Qt object name and returns the same widget, so a widget can be created and named in one
// expression.
template <typename W>
W* named(W* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// The program writes filters as "Description (*.x)|*.x"; the file dialog
// takes the part before the bar.
QString qtFilter(const QString& filter) {
    // "Bitmap (*.bmp)|*.bmp" becomes "Bitmap (*.bmp)"; a filter without a bar is returned whole.
    return filter.section(QLatin1Char('|'), 0, 0);
}

bool folderExists(const QString& path) {
    // An empty path never counts as a folder.
    return !path.isEmpty() && QFileInfo(path).isDir();
}

// The scripts of the character sets the settings store (the Windows numbers).
struct CharsetScript {
    int charset;
    const char* name;
    QFontDatabase::WritingSystem system;
};
// ScriptName takes the first entry whose number matches and whose writing system the family
// supports.
constexpr CharsetScript kCharsetScripts[] = {
    {0, "Western", QFontDatabase::Latin},
    {161, "Greek", QFontDatabase::Greek},
    {162, "Turkish", QFontDatabase::Latin},
    {163, "Vietnamese", QFontDatabase::Vietnamese},
    {177, "Hebrew", QFontDatabase::Hebrew},
    {178, "Arabic", QFontDatabase::Arabic},
    {186, "Baltic", QFontDatabase::Latin},
    {204, "Cyrillic", QFontDatabase::Cyrillic},
    {222, "Thai", QFontDatabase::Thai},
    {238, "Central European", QFontDatabase::Latin},
    {128, "Japanese", QFontDatabase::Japanese},
    {129, "Hangul", QFontDatabase::Korean},
    {134, "Chinese Simplified", QFontDatabase::SimplifiedChinese},
    {136, "Chinese Traditional", QFontDatabase::TraditionalChinese},
};

}  // namespace

QString SettingsFont::ScriptName(const QString& family, int charset) {
    // "Default" is shown when the family is not installed, or when no entry matches both the
    // charset and one of the family's writing systems.
    if (!QFontDatabase::hasFamily(family)) return QStringLiteral("Default");
    const QList<QFontDatabase::WritingSystem> systems = QFontDatabase::writingSystems(family);
    for (const CharsetScript& s : kCharsetScripts)
        if (s.charset == charset && systems.contains(s.system)) return QString::fromLatin1(s.name);
    return QStringLiteral("Default");
}

QColor SettingsFont::colour() const {
    // The stored value keeps red in the low byte: 0x0080FF gives red 255, green 128, blue 0.
    // ColorValue packs a colour the same way.
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

int SettingsFont::ColorValue(const QColor& c) {
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}

QString SettingsDialog::ShortenDeviceName(const QString& name, const QFontMetrics& metrics, int width) {
    QString text = name;
    // Everything from the last '(' on is dropped and the rest trimmed, so "Line In (USB)" becomes
    // "Line In". Each pass of the loop below drops four characters and adds three, one shorter
    // overall, until the text fits or three or fewer characters remain.
    const qsizetype bracket = text.lastIndexOf(QLatin1Char('('));
    if (bracket >= 0) text.truncate(bracket);
    text = text.trimmed();
    // Stops at "...": shortening that again would never end.
    while (metrics.horizontalAdvance(text) > width && text.size() > 3)
        text = text.chopped(4) + QStringLiteral("...");
    return text;
}

// The default hints come in pairs, master then WaveOut, each as increase then decrease;
// targetChosen reads the pair starting at 0 or 2.
SettingsDialog::SettingsDialog(const SettingsDialogSetup& setup, const SettingsValues& values,
                               SettingsDialogHost& host, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_setup(setup),
      m_host(host),
      m_libraryReady(host.volumeLibraryReady()),
      m_hints({QStringLiteral("Increase Master Volume"), QStringLiteral("Decrease Master Volume"),
               QStringLiteral("Increase WaveOut Volume"), QStringLiteral("Decrease WaveOut Volume")}) {
    setWindowTitle(QStringLiteral("Settings"));
    // Each file or folder chooser returns an empty string when cancelled, which chooseLogo and
    // chooseTempFolder treat as no choice.
    m_logoChooser = [this](const QString& filter, const QString& start) {
        return QFileDialog::getOpenFileName(this, QString(), start, qtFilter(filter));
    };
    m_folderChooser = [this](const QString& caption, const QString& start) {
        return QFileDialog::getExistingDirectory(this, caption, start);
    };
    m_fontChooser = [this](const SettingsFont& current) -> std::optional<SettingsFont> {
        // The dialog starts from the current family and size; cancelling it returns nullopt.
        QFont start(current.name, current.size);
        bool ok = false;
        const QFont chosen = QFontDialog::getFont(&ok, start, this);
        if (!ok) return std::nullopt;
        SettingsFont f = current;
        f.name = chosen.family();
        // pointSize() is -1 for a font sized in pixels; the current size is then kept.
        f.size = chosen.pointSize() > 0 ? chosen.pointSize() : current.size;
        QStringList styles;
        if (chosen.bold()) styles << QStringLiteral("Bold");
        if (chosen.italic()) styles << QStringLiteral("Italic");
        if (chosen.underline()) styles << QStringLiteral("Underline");
        if (chosen.strikeOut()) styles << QStringLiteral("StrikeOut");
        // A bold italic choice is stored as "Bold, Italic"; with no style it is "Normal".
        f.style = styles.isEmpty() ? QStringLiteral("Normal") : styles.join(QStringLiteral(", "));
        // The system's font dialog has no colour: the colour dialog follows.
        const QColor colour = QColorDialog::getColor(current.colour(), this);
        // Cancelling the colour dialog gives an invalid colour, and the current colour is then
        // kept.
        if (colour.isValid()) f.color = SettingsFont::ColorValue(colour);
        return f;
    };
    m_openHelp = [] { OpenHelpPage(); };

    // Controls are connected after fill, so setting their values there fires no host calls such as
    // setAutoRun or setMasterTarget.
    buildControls();
    applyLanguage(setup.settingsSection, setup.vistaSection);
    fill(values);
    connectControls();

    // The timer only runs between showEvent and hideEvent.
    m_devicePoll.setInterval(kDevicePollMs);
    connect(&m_devicePoll, &QTimer::timeout, this, &SettingsDialog::pollDevices);
}

void SettingsDialog::buildControls() {
    auto* root = new QGridLayout(this);
    const CommonCaptions& b = m_setup.buttons;
    // The min and max labels are collected so applyLanguage can set the texts of every slider's
    // pair at once.
    auto minMax = [this](QGridLayout* grid, int row, QSlider* slider) {
        auto* min = new QLabel(QStringLiteral("min"), this);
        auto* max = new QLabel(QStringLiteral("max"), this);
        m_minLabels << min;
        m_maxLabels << max;
        grid->addWidget(min, row, 0);
        grid->addWidget(slider, row, 1);
        grid->addWidget(max, row, 2);
    };

    // System Options.
    m_groupBox2 = named(new QGroupBox(QStringLiteral("System Options"), this), "GroupBox2");
    auto* system = new QGridLayout(m_groupBox2);
    m_labInDev = named(new QLabel(m_groupBox2), "labInDev");
    m_btnInDevs = named(new QPushButton(QStringLiteral("..."), m_groupBox2), "btnInDevs");
    m_btnInDevs->setFixedWidth(24);
    system->addWidget(m_labInDev, 0, 0, 1, 2);
    system->addWidget(m_btnInDevs, 0, 2);
    m_label6 = named(new QLabel(QStringLiteral("Suppress microphone noise level"), m_groupBox2), "Label6");
    system->addWidget(m_label6, 1, 0, 1, 3);
    m_micSensSlider = named(new QSlider(Qt::Horizontal, m_groupBox2), "MicSensSlider");
    // 0 to 20 for noise suppression; the recording volume slider spans 0 to 65535, the range of
    // the levels the host reports.
    m_micSensSlider->setRange(0, 20);
    minMax(system, 2, m_micSensSlider);
    m_label1 = named(new QLabel(QStringLiteral("Recording Volume"), m_groupBox2), "Label1");
    system->addWidget(m_label1, 3, 0, 1, 3);
    m_micVolSlider = named(new QSlider(Qt::Horizontal, m_groupBox2), "MicVolSlider");
    m_micVolSlider->setRange(0, 65535);
    minMax(system, 4, m_micVolSlider);
    auto* wheelRow = new QHBoxLayout;
    m_label12 = named(new QLabel(QStringLiteral("Mouse Wheel Resolution:"), m_groupBox2), "Label12");
    m_mouseWheelStepME = named(new QLineEdit(m_groupBox2), "MouseWheelStepME");
    // Up to four digits, with spaces allowed around them; the maximum length of 4 counts those
    // spaces too.
    m_mouseWheelStepME->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral(" *[0-9]{0,4} *")), this));
    m_mouseWheelStepME->setMaxLength(4);
    m_mouseWheelStepME->setFixedWidth(48);
    m_label13 = named(new QLabel(QStringLiteral("%"), m_groupBox2), "Label13");
    wheelRow->addWidget(m_label12);
    wheelRow->addWidget(m_mouseWheelStepME);
    wheelRow->addWidget(m_label13);
    wheelRow->addStretch();
    system->addLayout(wheelRow, 5, 0, 1, 3);
    m_label17 = named(new QLabel(QStringLiteral("(audio ETP only)"), m_groupBox2), "Label17");
    m_label17->setAlignment(Qt::AlignCenter);
    system->addWidget(m_label17, 6, 0, 1, 3);
    root->addWidget(m_groupBox2, 0, 0);

    // Options.
    m_groupBox3 = named(new QGroupBox(QStringLiteral("Options"), this), "GroupBox3");
    auto* options = new QGridLayout(m_groupBox3);
    m_openKDForm = named(new QCheckBox(QStringLiteral("Show QLN on Start"), m_groupBox3), "OpenKDForm");
    m_autoRunCB = named(new QCheckBox(QStringLiteral("Launch QLN on StartUp"), m_groupBox3), "AutoRunCB");
    m_packTape =
        named(new QCheckBox(QStringLiteral("Pack Meeting File on Delete "), m_groupBox3), "PackTape");
    m_noTrayCB = named(new QCheckBox(QStringLiteral("Run without Tray Icon"), m_groupBox3), "NoTrayCB");
    options->addWidget(m_openKDForm, 0, 0, 1, 3);
    options->addWidget(m_autoRunCB, 1, 0, 1, 3);
    options->addWidget(m_packTape, 2, 0, 1, 3);
    options->addWidget(m_noTrayCB, 3, 0, 1, 3);
    m_label18 = named(new QLabel(QStringLiteral("Volume Settings"), m_groupBox3), "Label18");
    options->addWidget(m_label18, 4, 0, 1, 3);
    m_masterVolumeRB = named(new QRadioButton(QStringLiteral("Master"), m_groupBox3), "MasterVolumeRB");
    m_waveVolumeRB = named(new QRadioButton(QStringLiteral("Wave Out"), m_groupBox3), "WaveVolumeRB");
    m_btnDevs = named(new QPushButton(QStringLiteral("..."), m_groupBox3), "btnDevs");
    m_btnDevs->setFixedWidth(24);
    options->addWidget(m_masterVolumeRB, 5, 0, 1, 2);
    options->addWidget(m_btnDevs, 5, 2);
    options->addWidget(m_waveVolumeRB, 6, 0, 1, 3);
    // "&&" shows one ampersand instead of marking a mnemonic.
    m_label7 = named(new QLabel(QStringLiteral("Title Image && Url:"), m_groupBox3), "Label7");
    options->addWidget(m_label7, 7, 0, 1, 3);
    m_userLogoE = named(new QLineEdit(m_groupBox3), "UserLogoE");
    m_button7 = named(new QPushButton(b.browse, m_groupBox3), "Button7");
    options->addWidget(m_userLogoE, 8, 0, 1, 2);
    options->addWidget(m_button7, 8, 2);
    m_userURLE = named(new QLineEdit(m_groupBox3), "UserURLE");
    options->addWidget(m_userURLE, 9, 0, 1, 3);
    root->addWidget(m_groupBox3, 0, 1);

    // Rewind Options.
    m_groupBox4 = named(new QGroupBox(QStringLiteral("Rewind Options"), this), "GroupBox4");
    auto* rewind = new QGridLayout(m_groupBox4);
    m_autoRewindCB =
        named(new QCheckBox(QStringLiteral("On stop rewind to section start"), m_groupBox4), "AutoRewindCB");
    rewind->addWidget(m_autoRewindCB, 0, 0, 1, 2);
    m_label14 =
        named(new QLabel(QStringLiteral("Instant and Playback Pause Rewind:"), m_groupBox4), "Label14");
    m_label14->setAlignment(Qt::AlignCenter);
    rewind->addWidget(m_label14, 1, 0, 1, 2);
    m_instantRewindSE = named(new QSpinBox(m_groupBox4), "InstantRewindSE");
    m_instantRewindSE->setRange(0, 100);
    m_label16 = named(new QLabel(QStringLiteral("x  0.1 sec"), m_groupBox4), "Label16");
    rewind->addWidget(m_instantRewindSE, 2, 0);
    rewind->addWidget(m_label16, 2, 1);
    root->addWidget(m_groupBox4, 1, 0);

    // Font Options.
    m_groupBox5 = named(new QGroupBox(QStringLiteral("Font Options"), this), "GroupBox5");
    auto* font = new QGridLayout(m_groupBox5);
    const char* captions[] = {"Name:", "Size:", "Script:", "Style:", "Color:"};
    for (int i = 0; i < 5; ++i) {
        auto* caption = new QLabel(QLatin1String(captions[i]), m_groupBox5);
        m_fontCaptions << caption;
        font->addWidget(caption, i, 0);
    }
    m_labFName = named(new QLabel(m_groupBox5), "labFName");
    m_labFSize = named(new QLabel(m_groupBox5), "labFSize");
    m_labFCharset = named(new QLabel(m_groupBox5), "labFCharset");
    m_labFStyle = named(new QLabel(m_groupBox5), "labFStyle");
    m_shFColor = named(new QFrame(m_groupBox5), "shFColor");
    m_shFColor->setFrameShape(QFrame::Box);
    m_shFColor->setFixedSize(40, 14);
    m_shFColor->setAutoFillBackground(true);
    font->addWidget(m_labFName, 0, 1);
    font->addWidget(m_labFSize, 1, 1);
    font->addWidget(m_labFCharset, 2, 1);
    font->addWidget(m_labFStyle, 3, 1);
    font->addWidget(m_shFColor, 4, 1);
    m_btnSelFont = named(new QPushButton(QStringLiteral("Select Font"), m_groupBox5), "btnSelFont");
    m_btnDefFont = named(new QPushButton(b.defaultText, m_groupBox5), "btnDefFont");
    font->addWidget(m_btnSelFont, 5, 0);
    font->addWidget(m_btnDefFont, 5, 1);
    root->addWidget(m_groupBox5, 1, 1);

    // Temp Files Location.
    m_groupBox6 = named(new QGroupBox(QStringLiteral("Temp Files Location"), this), "GroupBox6");
    auto* temp = new QGridLayout(m_groupBox6);
    m_rbCurrentTempFolder = named(
        new QRadioButton(QStringLiteral("Current meeting file folder"), m_groupBox6), "rbCurrentTempFolder");
    m_rbSystemTempFolder =
        named(new QRadioButton(QStringLiteral("System temporary folder"), m_groupBox6), "rbSystemTempFolder");
    m_rbCustomTempFolder =
        named(new QRadioButton(QStringLiteral("Custom temporary folder"), m_groupBox6), "rbCustomTempFolder");
    m_edTempFolder = named(new QLineEdit(m_groupBox6), "edTempFolder");
    // Read-only: the folder comes only from the chooser, through Browse or a left click on the
    // edit (see eventFilter).
    m_edTempFolder->setReadOnly(true);
    m_btnTempFolderBrowse = named(new QPushButton(b.browse, m_groupBox6), "btnTempFolderBrowse");
    temp->addWidget(m_rbCurrentTempFolder, 0, 0, 1, 2);
    temp->addWidget(m_rbSystemTempFolder, 1, 0, 1, 2);
    temp->addWidget(m_rbCustomTempFolder, 2, 0, 1, 2);
    temp->addWidget(m_edTempFolder, 3, 0);
    temp->addWidget(m_btnTempFolderBrowse, 3, 1);
    root->addWidget(m_groupBox6, 2, 0);

    // Recording Priority.
    m_groupBox7 = named(new QGroupBox(QStringLiteral("Recording Priority"), this), "GroupBox7");
    auto* priority = new QVBoxLayout(m_groupBox7);
    m_rbNormal = named(new QRadioButton(QStringLiteral("Normal"), m_groupBox7), "rbNormal");
    m_rbHigh = named(new QRadioButton(QStringLiteral("High"), m_groupBox7), "rbHigh");
    m_rbRealTime = named(new QRadioButton(QStringLiteral("RealTime"), m_groupBox7), "rbRealTime");
    for (QRadioButton* rb : {m_rbNormal, m_rbHigh, m_rbRealTime}) priority->addWidget(rb);
    root->addWidget(m_groupBox7, 2, 1);

    auto* buttons = new QHBoxLayout;
    // The '&' marks the caption's first letter as its mnemonic. keyPressEvent separately maps
    // Alt+O, Alt+C and Alt+X.
    m_button1 = named(new QPushButton(QLatin1Char('&') + b.ok, this), "Button1");
    m_button2 = named(new QPushButton(QLatin1Char('&') + b.defaultText, this), "Button2");
    m_button4 = named(new QPushButton(QLatin1Char('&') + b.cancel, this), "Button4");
    m_button6 = named(new QPushButton(QLatin1Char('&') + b.help, this), "Button6");
    m_button1->setDefault(true);
    for (QPushButton* button : {m_button1, m_button2, m_button4, m_button6}) buttons->addWidget(button);
    root->addLayout(buttons, 3, 0, 1, 2);

    // Each group of radio buttons stands alone.
    for (const auto& group :
         {std::vector<QRadioButton*>{m_masterVolumeRB, m_waveVolumeRB},
          std::vector<QRadioButton*>{m_rbCurrentTempFolder, m_rbSystemTempFolder, m_rbCustomTempFolder},
          std::vector<QRadioButton*>{m_rbNormal, m_rbHigh, m_rbRealTime}}) {
        // A QButtonGroup is exclusive by default, so exactly one button per group stays checked
        // once one is set.
        auto* buttonGroup = new QButtonGroup(this);
        for (QRadioButton* rb : group) buttonGroup->addButton(rb);
    }

    // Without the mixer there are no devices to name or open.
    m_labInDev->setVisible(m_libraryReady);
    m_btnInDevs->setVisible(m_libraryReady);
    m_btnDevs->setVisible(m_libraryReady);
}

void SettingsDialog::applyLanguage(const QStringList& lines, const QStringList& vista) {
    // When the section is too short, every text keeps its English default; the volume part below
    // still runs.
    const bool applied = lines.size() >= kLanguageMinimumLines;
    if (applied) {
        setWindowTitle(lines[0]);
        m_groupBox2->setTitle(lines[1]);
        m_label6->setText(lines[2]);
        for (QLabel* l : m_minLabels) l->setText(lines[3]);
        for (QLabel* l : m_maxLabels) l->setText(lines[4]);
        m_label1->setText(lines[5]);
        m_label12->setText(lines[6]);
        m_label17->setText(lines[7]);
        m_groupBox4->setTitle(lines[8]);
        m_autoRewindCB->setText(lines[9]);
        // "%1" breaks the line.
        m_label14->setText(QString(lines[10]).replace(QStringLiteral("%1"), QStringLiteral("\n")));
        m_label16->setText(lines[11]);
        m_groupBox6->setTitle(lines[12]);
        m_rbCurrentTempFolder->setText(lines[13]);
        m_rbSystemTempFolder->setText(lines[14]);
        m_rbCustomTempFolder->setText(lines[15]);
        m_groupBox3->setTitle(lines[17]);
        m_openKDForm->setText(lines[18]);
        m_autoRunCB->setText(lines[19]);
        m_packTape->setText(lines[20]);
        m_noTrayCB->setText(lines[21]);
        m_label18->setText(lines[22]);
        m_label7->setText(lines[25]);
        m_groupBox5->setTitle(lines[26]);
        for (int i = 0; i < 5; ++i) m_fontCaptions[i]->setText(lines[27 + i]);
        m_btnSelFont->setText(lines[32]);
        m_groupBox7->setTitle(lines[33]);
        m_rbNormal->setText(lines[34]);
        m_rbHigh->setText(lines[35]);
        m_rbRealTime->setText(lines[36]);
        // Both filters take the "Description (*.x)|*.x" form that qtFilter cuts for the file
        // dialog.
        m_logoFilter = lines[37] + QStringLiteral(" (*.bmp)|*.bmp");
        m_soundFilter = lines[38] + QStringLiteral(" (*.wav)|*.wav");
    }
    if (m_libraryReady) {
        if (applied) m_hints = lines.mid(39, 4);
        // The product's own volume, padded as wide again.
        const QString product = m_setup.productName;
        // A five-character product name gets five spaces after it.
        m_waveVolumeRB->setText(product + QString(product.size(), QLatin1Char(' ')));
    } else {
        if (applied) {
            m_masterVolumeRB->setText(lines[23]);
            m_waveVolumeRB->setText(lines[24]);
        }
        if (vista.size() >= kVistaMinimumLines) m_hints = vista.mid(3, 4);
    }
}

void SettingsDialog::fill(const SettingsValues& v) {
    m_userLogoE->setText(v.logo);
    m_userURLE->setText(v.userURL);
    // A negative level means none is known, and the slider is left as it is.
    const int level = m_host.inputLevel();
    if (level >= 0) showInputLevel(level);
    (v.masterTarget ? m_masterVolumeRB : m_waveVolumeRB)->setChecked(true);
    m_autoRunCB->setChecked(v.autoRun);
    m_openKDForm->setChecked(v.showOnStart);
    m_packTape->setChecked(v.packCassette);
    m_noTrayCB->setChecked(v.noTray);
    m_autoRewindCB->setChecked(v.autoRewindOnStop);
    m_micSensSlider->setValue(v.micSense);
    m_mouseWheelStepME->setText(QString::number(v.mouseWheelStep));
    m_instantRewindSE->setValue(v.instantRewindInterval);
    m_font = v.font;
    m_savedFont = v.font;
    showFont();
    (v.tempFolderMode == 1   ? m_rbSystemTempFolder
     : v.tempFolderMode == 2 ? m_rbCustomTempFolder
                             : m_rbCurrentTempFolder)
        ->setChecked(true);
    // A custom folder that no longer exists is not shown, and the edit stays empty.
    if (folderExists(v.customTempFolder)) m_edTempFolder->setText(v.customTempFolder);
    updateTempFolderEnabling();
    (v.priority == 0 ? m_rbNormal : v.priority == 1 ? m_rbHigh : m_rbRealTime)->setChecked(true);
}

void SettingsDialog::connectControls() {
    connect(m_micVolSlider, &QSlider::valueChanged, this, [this](int value) {
        // Level changes made by showInputLevel are not sent back to the host.
        if (!m_programSetsLevel) m_host.setInputLevel(value);
    });
    connect(m_masterVolumeRB, &QRadioButton::toggled, this, [this](bool on) {
        // Switching fires toggled on both buttons; only the one turned on reports, so each switch
        // reaches the host once.
        if (on) targetChosen(true);
    });
    connect(m_waveVolumeRB, &QRadioButton::toggled, this, [this](bool on) {
        if (on) targetChosen(false);
    });
    connect(m_autoRunCB, &QCheckBox::toggled, this, [this](bool on) { m_host.setAutoRun(on); });
    // textChanged also fires on setText, including the calls in setDefaults and in
    // wheelStepChanged itself.
    connect(m_mouseWheelStepME, &QLineEdit::textChanged, this, &SettingsDialog::wheelStepChanged);
    connect(m_button7, &QPushButton::clicked, this, &SettingsDialog::chooseLogo);
    connect(m_btnTempFolderBrowse, &QPushButton::clicked, this, &SettingsDialog::chooseTempFolder);
    for (QRadioButton* rb : {m_rbCurrentTempFolder, m_rbSystemTempFolder, m_rbCustomTempFolder})
        connect(rb, &QRadioButton::toggled, this, &SettingsDialog::updateTempFolderEnabling);
    connect(m_btnSelFont, &QPushButton::clicked, this, &SettingsDialog::chooseFont);
    connect(m_btnDefFont, &QPushButton::clicked, this, [this] {
        // Default only resets the shown font; m_savedFont, which a cancelled font choice returns
        // to, is unchanged.
        m_font = SettingsFont();
        showFont();
    });
    connect(m_btnInDevs, &QPushButton::clicked, this, [this] { m_host.openVolumeControl(true); });
    connect(m_btnDevs, &QPushButton::clicked, this, [this] { m_host.openVolumeControl(false); });
    connect(m_button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_button2, &QPushButton::clicked, this, &SettingsDialog::setDefaults);
    connect(m_button4, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_button6, &QPushButton::clicked, this, [this] { m_openHelp(); });
    // The filter selects the whole logo path on a press, and opens the folder chooser on a click
    // in the folder edit.
    m_userLogoE->installEventFilter(this);
    m_edTempFolder->installEventFilter(this);
}

SettingsValues SettingsDialog::values() const {
    SettingsValues v;
    v.showOnStart = m_openKDForm->isChecked();
    v.autoRun = m_autoRunCB->isChecked();
    v.packCassette = m_packTape->isChecked();
    v.noTray = m_noTrayCB->isChecked();
    v.micSense = m_micSensSlider->value();
    bool ok = false;
    // "  7" gives 7 and "250" gives 100. An empty field, letters or "0" give 10.
    const int wheel = m_mouseWheelStepME->text().trimmed().toInt(&ok);
    v.mouseWheelStep = ok && wheel > 0 ? std::min(wheel, 100) : 10;
    v.logo = m_userLogoE->text();
    v.userURL = m_userURLE->text();
    v.masterTarget = m_masterVolumeRB->isChecked();
    v.autoRewindOnStop = m_autoRewindCB->isChecked();
    v.instantRewindInterval = m_instantRewindSE->value();
    v.font = m_font;
    // The inverse of fill's mappings. The custom folder text is returned whatever mode is chosen.
    v.tempFolderMode = m_rbSystemTempFolder->isChecked() ? 1 : m_rbCustomTempFolder->isChecked() ? 2 : 0;
    v.customTempFolder = m_edTempFolder->text();
    v.priority = m_rbNormal->isChecked() ? 0 : m_rbHigh->isChecked() ? 1 : 2;
    return v;
}

void SettingsDialog::showInputLevel(int level) {
    // The flag is held only while the slider is set, so its valueChanged handler skips
    // setInputLevel.
    m_programSetsLevel = true;
    m_micVolSlider->setValue(level);
    m_programSetsLevel = false;
}

void SettingsDialog::pollDevices() {
    if (!m_libraryReady) return;
    m_labInDev->setText(
        ShortenDeviceName(m_host.inputDeviceName(), m_labInDev->fontMetrics(), m_labInDev->width()));
    // The output device name is fitted to 20 pixels less than the radio button's width.
    m_masterVolumeRB->setText(ShortenDeviceName(m_host.outputDeviceName(), m_masterVolumeRB->fontMetrics(),
                                                m_masterVolumeRB->width() - 20));
}

// Some defaults reach the host at once: the logo through setLogo, auto-run through its toggled
// signal, and the wheel step through textChanged. The volume target is left as it is.
void SettingsDialog::setDefaults() {
    m_openKDForm->setChecked(true);
    m_autoRunCB->setChecked(true);
    m_noTrayCB->setChecked(false);
    m_packTape->setChecked(true);
    m_micSensSlider->setValue(1);
    m_mouseWheelStepME->setText(QStringLiteral("10"));
    m_userLogoE->setText(QStringLiteral("Orvex"));
    m_host.setLogo(QStringLiteral("Orvex"));
    m_userURLE->setText(m_setup.defaultUserURL);
    m_autoRewindCB->setChecked(true);
    m_instantRewindSE->setValue(3);
    m_font = SettingsFont();
    showFont();
    m_rbSystemTempFolder->setChecked(true);
    updateTempFolderEnabling();
    m_rbRealTime->setChecked(true);
}

void SettingsDialog::showFont() {
    m_labFName->setText(m_font.name);
    m_labFSize->setText(QString::number(m_font.size));
    m_labFCharset->setText(SettingsFont::ScriptName(m_font.name, m_font.charset));
    m_labFStyle->setText(m_font.style.isEmpty() ? QStringLiteral("Normal") : m_font.style);
    QPalette palette = m_shFColor->palette();
    palette.setColor(QPalette::Window, m_font.colour());
    m_shFColor->setPalette(palette);
}

void SettingsDialog::wheelStepChanged() {
    // The guard stops setText below from re-entering through textChanged.
    if (m_editingWheel) return;
    m_editingWheel = true;
    bool ok = false;
    int step = m_mouseWheelStepME->text().trimmed().toInt(&ok);
    // "" and "0" become 10, and the field shows "10". "250" becomes 100, and the field shows
    // "100". Any other number from 1 to 100 stays as typed. The host is told only after the guard
    // is cleared.
    if (!ok) step = 10;
    if (step > 100) {
        step = 100;
        m_mouseWheelStepME->setText(QStringLiteral("100"));
    }
    if (step == 0) step = 10;
    if (step == 10) m_mouseWheelStepME->setText(QStringLiteral("10"));
    m_editingWheel = false;
    m_host.setMouseWheelStep(step);
}

void SettingsDialog::chooseLogo() {
    // The chooser opens in the folder of the current logo path.
    const QString file = m_logoChooser(m_logoFilter, QFileInfo(m_userLogoE->text()).path());
    // A cancelled choice, or a path that is not an existing file, leaves the logo unchanged.
    if (file.isEmpty() || !QFileInfo(file).isFile()) return;
    m_userLogoE->setText(file);
    m_host.setLogo(file);
}

void SettingsDialog::chooseTempFolder() {
    // Only in custom mode; a cancelled or missing folder keeps the edit's text.
    if (!m_rbCustomTempFolder->isChecked()) return;
    const QString folder = m_folderChooser(m_setup.customFolderCaption, m_edTempFolder->text());
    if (folderExists(folder)) m_edTempFolder->setText(folder);
}

void SettingsDialog::chooseFont() {
    // A cancelled choice returns to the font the dialog was filled with, not to the one shown just
    // before.
    if (const std::optional<SettingsFont> chosen = m_fontChooser(m_font))
        m_font = *chosen;
    else
        m_font = m_savedFont;
    showFont();
}

void SettingsDialog::updateTempFolderEnabling() {
    const bool custom = m_rbCustomTempFolder->isChecked();
    m_edTempFolder->setEnabled(custom);
    m_btnTempFolderBrowse->setEnabled(custom);
}

void SettingsDialog::targetChosen(bool master) {
    const int first = master ? 0 : 2;
    // QList::value gives an empty string past the end, so a hint list shorter than four sends
    // empty hints rather than failing.
    m_host.setMasterTarget(master, m_hints.value(first), m_hints.value(first + 1));
}

void SettingsDialog::keyPressEvent(QKeyEvent* event) {
    const bool alt = event->modifiers().testFlag(Qt::AltModifier);
    if (IsHelpKey(event)) {
        m_openHelp();
        return;
    }
    // These Alt shortcuts work whatever letters the translated captions begin with.
    if (alt && event->key() == Qt::Key_O) {
        accept();
        return;
    }
    if (alt && event->key() == Qt::Key_C) {
        reject();
        return;
    }
    if (alt && event->key() == Qt::Key_X) {
        setDefaults();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool SettingsDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress && watched == m_userLogoE) {
        // A press selects the whole path, ready to be replaced.
        QTimer::singleShot(0, m_userLogoE, &QLineEdit::selectAll);
    }
    // A left release on the enabled folder edit opens the chooser and is consumed.
    if (event->type() == QEvent::MouseButtonRelease && watched == m_edTempFolder &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && m_edTempFolder->isEnabled()) {
        chooseTempFolder();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void SettingsDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (m_libraryReady) {
        // Polls once at once, so the device names show before the first tick.
        pollDevices();
        m_devicePoll.start();
    }
}

void SettingsDialog::hideEvent(QHideEvent* event) {
    // Stopping on hide means no device polling while the dialog is hidden.
    m_devicePoll.stop();
    QDialog::hideEvent(event);
}

}  // namespace quillon
