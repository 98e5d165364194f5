/*
 * Builds the export options dialog and fills it from an ExportDialogSetup: language lines, offered
 * sample rates, the previous file type and quality, and the cassette's format. Signal handlers
 * keep the dependent panels, the 16-bit box, the quality note and the audio name's extension in
 * step with the user's picks. File targets are chosen through a replaceable FileChooser, which
 * starts in the folder remembered under the "ExportFolder" setting and writes the chosen file's
 * folder back there. The caller reads choice() after the modal run.
 */
#include "ui/export_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/settings_store.h"
#include "ui/skin_widgets.h"

namespace quillon {

namespace {

// The settings key that exportFolder reads and runChooser writes after each chosen file.
const QString kExportFolder = QStringLiteral("ExportFolder");
const QString kTextTitle = QStringLiteral("Export Text");
const QString kAudioTitle = QStringLiteral("Export Audio");
const QString kRtfPattern = QStringLiteral(" (*.rtf)|*.rtf");

// Gives the widget an object name, so that it can be found by name, and returns the same pointer,
// so that creating and naming fit in one expression.
template <typename W>
W* named(W* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

}  // namespace

// buildControls must run before applyLanguage, which sets texts on the widgets it creates. The
// default chooser opens a save dialog parented to this dialog.
ExportDialog::ExportDialog(const ExportDialogSetup& setup, SettingsStore& settings, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint),
      m_setup(setup),
      m_settings(settings),
      m_chooser([this](const FileChoiceRequest& request) { return RunSaveDialog(this, request); }),
      m_openHelp([] { OpenHelpPage(); }) {
    setWindowTitle(QStringLiteral("Export Options"));
    buildControls();
    applyLanguage(setup.languageSection);

    // Sample rates up to the cassette's own, which is selected (the last row
    // when the cassette's rate has no row).
    m_rows = OfferedRateRows(setup.sampleRate);
    // Each item carries its rate as item data, and m_rows keeps the same order, so a combo index
    // is also an index into m_rows.
    for (const RateRow& row : m_rows) m_cmbQuality->addItem(row.text, row.rate);
    const int own = RateRowIndex(m_rows, setup.sampleRate);
    // With no rows the index is -1, which leaves the combo without a selection; updateQualityNote
    // and choice then fall back to the cassette's rate.
    m_cmbQuality->setCurrentIndex(own >= 0 ? own : int(m_rows.size()) - 1);

    // A compressed cassette is copied or decoded, never converted to MP3, and
    // its sections keep their Ogg Vorbis quality.
    QString type = NormalisedFileType(setup.fileType);
    // For example, a previous "MP3" export on a compressed cassette opens with the Ogg Vorbis
    // button checked.
    if (setup.compressed && type == QLatin1String("MP3")) type = QStringLiteral("OGG");
    (type == QLatin1String("MP3")   ? m_rbMP3
     : type == QLatin1String("OGG") ? m_rbOGG
                                    : m_rbWAV)
        ->setChecked(true);
    // With a compressed cassette the MP3 choice and the quality panel are hidden; the fixed-size
    // layout then shrinks the dialog.
    m_rbMP3->setVisible(!setup.compressed);
    m_panel3->setVisible(!setup.compressed);
    // Held to the spin box's own range of 0 to 10.
    m_sedQuality->setValue(std::clamp(setup.oggQuality, 0.0, 10.0));

    // A part with nothing to export is both unchecked and disabled, so choice() reports it as
    // false.
    m_ckbText->setEnabled(setup.hasText);
    m_ckbText->setChecked(setup.hasText);
    m_ckbAudio->setEnabled(setup.hasAudio);
    m_ckbAudio->setChecked(setup.hasAudio);

    // With one section or none, only the current section can be exported.
    if (setup.sectionCount <= 1) m_rbOneSection->setChecked(true);

    // What showing the dialog sets: no target yet, and the cassette's format.
    m_eTextFileName->clear();
    m_eAudioFileName->clear();
    m_cbStereo->setChecked(setup.channels == 2);
    m_cb16bit->setChecked(setup.bits >= 16);
    // These handlers are called directly because the signals are connected only below; the
    // setChecked calls above therefore fire none of them.
    fileTypeChosen();
    updateQualityNote();
    updateEnabling();

    for (QRadioButton* rb : {m_rbWAV, m_rbOGG, m_rbMP3}) {
        // toggled fires for the button being unchecked too, so only the newly checked one acts,
        // and fileTypeChosen runs once per change.
        connect(rb, &QRadioButton::toggled, this, [this](bool checked) {
            if (checked) fileTypeChosen();
        });
    }
    for (QRadioButton* rb : {m_rbOneSection, m_rbAllSections})
        connect(rb, &QRadioButton::toggled, this, &ExportDialog::updateEnabling);
    connect(m_ckbText, &QCheckBox::toggled, this, &ExportDialog::updateEnabling);
    connect(m_ckbAudio, &QCheckBox::toggled, this, &ExportDialog::updateEnabling);
    connect(m_cmbQuality, &QComboBox::currentIndexChanged, this, &ExportDialog::updateQualityNote);
    connect(m_cb16bit, &QCheckBox::toggled, this, &ExportDialog::updateQualityNote);
    connect(m_cbStereo, &QCheckBox::toggled, this, &ExportDialog::updateQualityNote);
    connect(m_btnTextFileName, &QPushButton::clicked, this, &ExportDialog::chooseTextFile);
    connect(m_btnAudioFileName, &QPushButton::clicked, this, &ExportDialog::chooseAudioFile);
    // Lets a click in the read-only text edit open the chooser (see eventFilter).
    m_eTextFileName->installEventFilter(this);
}

void ExportDialog::buildControls() {
    auto* root = new QVBoxLayout(this);

    m_ckbText = named(new QCheckBox(QStringLiteral("Export Text"), this), "ckbText");
    m_ckbText->setChecked(true);
    root->addWidget(m_ckbText);
    m_panel4 = named(new QWidget(this), "Panel4");
    auto* textRow = new QHBoxLayout(m_panel4);
    textRow->setContentsMargins(16, 0, 0, 0);
    m_btnTextFileName =
        named(new QPushButton(QStringLiteral("Choose File Name"), m_panel4), "btnTextFileName");
    m_eTextFileName = named(new QLineEdit(m_panel4), "eTextFileName");
    m_eTextFileName->setReadOnly(true);
    m_eTextFileName->setMinimumWidth(260);
    textRow->addWidget(m_btnTextFileName);
    textRow->addWidget(m_eTextFileName, 1);
    root->addWidget(m_panel4);

    m_ckbAudio = named(new QCheckBox(QStringLiteral("Export Audio"), this), "ckbAudio");
    m_ckbAudio->setChecked(true);
    root->addWidget(m_ckbAudio);
    m_panel1 = named(new QWidget(this), "Panel1");
    auto* audio = new QVBoxLayout(m_panel1);
    audio->setContentsMargins(16, 0, 0, 0);
    auto* groups = new QHBoxLayout;
    audio->addLayout(groups);

    m_groupBox3 = named(new QGroupBox(QStringLiteral("File Type"), m_panel1), "GroupBox3");
    auto* types = new QVBoxLayout(m_groupBox3);
    m_rbWAV = named(new QRadioButton(QStringLiteral("To WAV Sound File"), m_groupBox3), "rbWAV");
    m_rbOGG = named(new QRadioButton(QStringLiteral("To OGG Sound File"), m_groupBox3), "rbOGG");
    m_rbMP3 = named(new QRadioButton(QStringLiteral("To MP3 Sound File"), m_groupBox3), "rbMP3");
    m_rbWAV->setChecked(true);
    auto* typeGroup = new QButtonGroup(m_groupBox3);
    for (QRadioButton* rb : {m_rbWAV, m_rbOGG, m_rbMP3}) {
        typeGroup->addButton(rb);
        types->addWidget(rb);
    }
    m_panel3 = named(new QWidget(m_groupBox3), "Panel3");
    auto* quality = new QHBoxLayout(m_panel3);
    quality->setContentsMargins(20, 0, 0, 0);
    m_label2 = named(new QLabel(QStringLiteral("Compression Quality:"), m_panel3), "Label2");
    m_sedQuality = named(new QDoubleSpinBox(m_panel3), "sedQuality");
    m_sedQuality->setRange(0.0, 10.0);
    m_sedQuality->setDecimals(1);
    m_sedQuality->setSingleStep(0.1);
    m_sedQuality->setValue(3.0);
    quality->addWidget(m_label2);
    quality->addWidget(m_sedQuality);
    quality->addStretch(1);
    m_panel3->setEnabled(false);
    types->addWidget(m_panel3);
    types->addStretch(1);
    groups->addWidget(m_groupBox3);

    m_groupBox2 = named(new QGroupBox(QStringLiteral("Export Option"), m_panel1), "GroupBox2");
    auto* range = new QVBoxLayout(m_groupBox2);
    m_rbOneSection =
        named(new QRadioButton(QStringLiteral("Export Current Section"), m_groupBox2), "rbOneSection");
    m_rbAllSections =
        named(new QRadioButton(QStringLiteral("Export All Sections"), m_groupBox2), "rbAllSections");
    m_rbOneSection->setChecked(true);
    auto* rangeGroup = new QButtonGroup(m_groupBox2);
    rangeGroup->addButton(m_rbOneSection);
    rangeGroup->addButton(m_rbAllSections);
    range->addWidget(m_rbOneSection);
    range->addWidget(m_rbAllSections);
    m_panel2 = named(new QWidget(m_groupBox2), "Panel2");
    auto* files = new QVBoxLayout(m_panel2);
    files->setContentsMargins(20, 0, 0, 0);
    m_rbSingleFileOption =
        named(new QRadioButton(QStringLiteral("Export all Sections in one single file"), m_panel2),
              "rbSingleFileOption");
    m_rbMultiFileOption = named(
        new QRadioButton(QStringLiteral("Export Sections in separate files"), m_panel2), "rbMultiFileOption");
    m_rbSingleFileOption->setChecked(true);
    files->addWidget(m_rbSingleFileOption);
    files->addWidget(m_rbMultiFileOption);
    m_panel2->setEnabled(false);
    range->addWidget(m_panel2);
    range->addStretch(1);
    groups->addWidget(m_groupBox2);

    m_groupBox1 = named(new QGroupBox(QStringLiteral("Choose Quality"), m_panel1), "GroupBox1");
    auto* format = new QVBoxLayout(m_groupBox1);
    auto* formatRow = new QHBoxLayout;
    m_cmbQuality = named(new QComboBox(m_groupBox1), "cmbQuality");
    m_cb16bit = named(new QCheckBox(QStringLiteral("16-bit"), m_groupBox1), "cb16bit");
    m_cbStereo = named(new QCheckBox(QStringLiteral("Stereo"), m_groupBox1), "cbStereo");
    formatRow->addWidget(m_cmbQuality);
    formatRow->addWidget(m_cb16bit);
    formatRow->addWidget(m_cbStereo);
    formatRow->addStretch(1);
    format->addLayout(formatRow);
    // Starts with the English note; applyLanguage and updateQualityNote replace it later.
    m_label1 = named(new QLabel(m_noChangeText, m_groupBox1), "Label1");
    format->addWidget(m_label1);
    audio->addWidget(m_groupBox1);

    auto* audioRow = new QHBoxLayout;
    m_btnAudioFileName =
        named(new QPushButton(QStringLiteral("Choose File Name"), m_panel1), "btnAudioFileName");
    m_eAudioFileName = named(new QLineEdit(m_panel1), "eAudioFileName");
    m_eAudioFileName->setReadOnly(true);
    audioRow->addWidget(m_btnAudioFileName);
    audioRow->addWidget(m_eAudioFileName, 1);
    audio->addLayout(audioRow);
    root->addWidget(m_panel1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // m_setup is already set here, because member initialisers run before the constructor body.
    m_btnOk = named(new QPushButton(m_setup.buttons.ok, this), "btnOk");
    m_btnOk->setDefault(true);
    m_btnCancel = named(new QPushButton(m_setup.buttons.cancel, this), "btnCancel");
    buttons->addWidget(m_btnOk);
    buttons->addWidget(m_btnCancel);
    root->addLayout(buttons);
    // The dialog's size follows the layout, so hiding or showing controls resizes it.
    root->setSizeConstraint(QLayout::SetFixedSize);
    connect(m_btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// All three names are replaced or none: a section shorter than kLanguageMinimumLines keeps the
// English defaults.
FileTypeNames ExportDialog::FileTypeNamesFromSection(const QStringList& lines) {
    FileTypeNames names;
    if (lines.size() < kLanguageMinimumLines) return names;
    names.wav = lines[21];
    names.mp3 = lines[22];
    names.ogg = lines[23];
    return names;
}

void ExportDialog::applyLanguage(const QStringList& lines) {
    // A short section is ignored as a whole, so the English texts stay.
    if (lines.size() < kLanguageMinimumLines) return;
    setWindowTitle(lines[0]);
    m_ckbText->setText(lines[1]);
    m_btnTextFileName->setText(lines[2]);
    // One language line labels both "Choose File Name" buttons.
    m_btnAudioFileName->setText(lines[2]);
    m_ckbAudio->setText(lines[3]);
    m_groupBox3->setTitle(lines[4]);
    m_rbWAV->setText(lines[5]);
    m_rbOGG->setText(lines[6]);
    m_label2->setText(lines[7]);
    m_rbMP3->setText(lines[8]);
    m_groupBox2->setTitle(lines[9]);
    m_rbOneSection->setText(lines[10]);
    m_rbAllSections->setText(lines[11]);
    m_rbSingleFileOption->setText(lines[12]);
    m_rbMultiFileOption->setText(lines[13]);
    m_groupBox1->setTitle(lines[14]);
    // Kept as well as shown, because updateQualityNote switches between the two notes later.
    m_noChangeText = lines[18];
    m_label1->setText(lines[18]);
    m_mayTakeWhileText = lines[19];
    m_textFilter = lines[20] + kRtfPattern;
    m_typeNames = FileTypeNamesFromSection(lines);
}

QString ExportDialog::fileType() const {
    // MP3 counts only for an uncompressed cassette; otherwise the checks fall through to OGG and
    // then to WAV.
    if (m_rbMP3->isChecked() && !m_setup.compressed) return QStringLiteral("MP3");
    if (m_rbOGG->isChecked()) return QStringLiteral("OGG");
    return QStringLiteral("WAV");
}

void ExportDialog::fileTypeChosen() {
    const QString type = fileType();
    // The sample size is the converter's choice for Ogg Vorbis and MP3.
    m_cb16bit->setVisible(type == QLatin1String("WAV"));
    updateEnabling();
    // Keeps the remembered name's extension matching the type: "/x/a.wav" becomes "/x/a.ogg" when
    // OGG is picked. The edit is updated only when it shows a target, so an emptied edit stays
    // empty while the name still changes.
    m_audioName = ChangeFileExtension(m_audioName, type.toLower());
    if (!m_eAudioFileName->text().isEmpty()) m_eAudioFileName->setText(m_audioName);
}

void ExportDialog::updateQualityNote() {
    const int index = m_cmbQuality->currentIndex();
    // The same rate lookup and fallback as in choice().
    const int rate = index >= 0 && index < m_rows.size() ? m_rows[index].rate : m_setup.sampleRate;
    // Unchanged only when channels, sample size and rate all match the cassette. For example, a
    // 44100 Hz, mono, 8-bit cassette with Stereo checked shows the "may take a while" note.
    const bool unchanged = m_cbStereo->isChecked() == (m_setup.channels == 2) &&
                           m_cb16bit->isChecked() == (m_setup.bits >= 16) && rate == m_setup.sampleRate;
    m_label1->setText(unchanged ? m_noChangeText : m_mayTakeWhileText);
}

void ExportDialog::updateEnabling() {
    // A disabled checkbox disables its panel even if it is checked.
    m_panel4->setEnabled(m_ckbText->isEnabled() && m_ckbText->isChecked());
    // The audio controls follow ckbAudio as a whole; inside, each keeps its own rule.
    m_panel1->setEnabled(m_ckbAudio->isEnabled() && m_ckbAudio->isChecked());
    // Disabling a button does not uncheck it; panel2 follows the check alone.
    m_rbAllSections->setEnabled(m_setup.sectionCount > 1);
    m_panel2->setEnabled(m_rbAllSections->isChecked());
    // The Ogg Vorbis quality can be set only when converting from an uncompressed cassette.
    m_panel3->setEnabled(!m_setup.compressed && m_rbOGG->isChecked());
}

QString ExportDialog::exportFolder() const {
    const QString folder = m_settings.ReadSetting(kExportFolder);
    // The remembered folder is used only while it still exists as a folder; otherwise the setup's
    // folder is used.
    if (!folder.isEmpty() && QFileInfo(folder).isDir()) return folder;
    return m_setup.currentFolder;
}

QString ExportDialog::runChooser(const QString& title, const QString& filter, const QString& suffix,
                                 const QString& currentName) {
    FileChoiceRequest request;
    request.title = title;
    // The program's filter form is converted here, so callers pass it as built by ImportFilter or
    // AudioExportFilter.
    request.filter = QtFileFilter(filter);
    request.defaultSuffix = suffix;
    request.folder = exportFolder();
    // Only the file name is suggested; the folder comes from exportFolder.
    request.fileName = QFileInfo(currentName).fileName();
    // With no chooser set, the result is the same as a cancel.
    const QString file = m_chooser ? m_chooser(request) : QString();
    // The folder is remembered only when a file was chosen.
    if (!file.isEmpty()) m_settings.WriteSetting(kExportFolder, QFileInfo(file).absolutePath());
    return file;
}

bool ExportDialog::chooseTextFile() {
    const QString file = runChooser(kTextTitle, m_textFilter, QStringLiteral("rtf"), m_textName);
    // A cancel empties the edit but keeps m_textName, so the next chooser still suggests the
    // previous name.
    if (file.isEmpty()) {
        m_eTextFileName->clear();
        return false;
    }
    m_textName = file;
    m_eTextFileName->setText(file);
    return true;
}

bool ExportDialog::chooseAudioFile() {
    const QString type = fileType();
    const QString ext = type.toLower();
    // The extension is fixed before asking, so the chooser suggests a name of the current type.
    m_audioName = ChangeFileExtension(m_audioName, ext);
    const QString file = runChooser(kAudioTitle, AudioExportFilter(type, m_typeNames), ext, m_audioName);
    if (file.isEmpty()) {
        m_eAudioFileName->clear();
        return false;
    }
    m_audioName = file;
    m_eAudioFileName->setText(file);
    return true;
}

QString ExportDialog::RunSaveDialog(QWidget* parent, const FileChoiceRequest& request) {
    QFileDialog dialog(parent, request.title, request.folder);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The export asks before it replaces files, naming all of them at once.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    // Reverses QtFileFilter's ";;" joining into the list that setNameFilters takes.
    dialog.setNameFilters(request.filter.split(QStringLiteral(";;")));
    dialog.setDefaultSuffix(request.defaultSuffix);
    if (!request.fileName.isEmpty()) dialog.selectFile(request.fileName);
    if (dialog.exec() != QDialog::Accepted) return {};
    // value(0) gives an empty string when nothing was selected, which callers treat as a cancel.
    return dialog.selectedFiles().value(0);
}

ExportChoice ExportDialog::choice() const {
    ExportChoice c;
    c.text = m_setup.hasText && m_ckbText->isChecked();
    c.textFile = m_eTextFileName->text();
    c.audio = m_setup.hasAudio && m_ckbAudio->isChecked();
    c.type = fileType();
    // The extension is forced to the type even when the edit holds a different one.
    c.audioFile = ChangeFileExtension(m_eAudioFileName->text(), c.type.toLower());
    // The current section gives "MSG"; otherwise the one-file option gives "CST", and separate
    // files give "ALL".
    c.range = m_rbOneSection->isChecked()         ? QStringLiteral("MSG")
              : m_rbSingleFileOption->isChecked() ? QStringLiteral("CST")
                                                  : QStringLiteral("ALL");
    const int index = m_cmbQuality->currentIndex();
    c.rate = index >= 0 && index < m_rows.size() ? m_rows[index].rate : m_setup.sampleRate;
    c.channels = m_cbStereo->isChecked() ? 2 : 1;
    // Read even when the box is hidden for Ogg Vorbis or MP3, so the result is 8 or 16 in every
    // case.
    c.bits = m_cb16bit->isChecked() ? 16 : 8;
    c.oggQuality = m_sedQuality->value();
    return c;
}

void ExportDialog::keyPressEvent(QKeyEvent* event) {
    // The help key is consumed here and never passed on to QDialog.
    if (IsHelpKey(event)) {
        if (m_openHelp) m_openHelp();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool ExportDialog::eventFilter(QObject* watched, QEvent* event) {
    // A click in the read-only text target chooses the file as the button does.
    if (watched == m_eTextFileName && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && m_eTextFileName->isEnabled()) {
        // Returning true stops the edit itself from handling the release.
        chooseTextFile();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace quillon
