// The export dialog (`TExportForm`, "Export Options"): whether to export the
// minutes as RTF and the audio as WAV, Ogg Vorbis or MP3, which sections, in
// which sample format, and the target files. One dialog per use; the caller
// runs it modally and reads choice() after OK.
#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "ui/dialog_support.h"
#include "ui/exchange_options.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;

namespace quillon {

class SettingsStore;

// What the meeting offers and what the previous export chose.
struct ExportDialogSetup {
    bool hasText = false;   // the minutes hold text
    bool hasAudio = false;  // a cassette with sections is loaded
    int sectionCount = 0;
    bool compressed = false;  // the cassette holds Ogg Vorbis sections
    int sampleRate = 44100;
    int channels = 1;
    int bits = 8;
    QString fileType = QStringLiteral("WAV");  // the previous export's "WAV", "MP3" or "OGG"
    double oggQuality = 3.0;                   // the previous export's quality
    QString currentFolder;                     // where choosers start without "ExportFolder"
    QStringList languageSection;               // the "Export" section's lines
    CommonCaptions buttons;
};

// The dialog's answer, in the codes the export jobs take.
struct ExportChoice {
    bool text = false;
    QString textFile;  // empty: the chooser runs when the export starts
    bool audio = false;
    QString audioFile;                      // with the type's extension
    QString type = QStringLiteral("WAV");   // "WAV", "MP3" or "OGG"
    QString range = QStringLiteral("MSG");  // "MSG" current section, "CST" one file, "ALL" separate files
    int rate = 44100;
    int channels = 1;
    int bits = 16;
    double oggQuality = 3.0;  // 0 to 10, one decimal
};

// What a file chooser is asked.
struct FileChoiceRequest {
    QString title;          // "Export Text", "Export Audio"
    QString filter;         // as QFileDialog takes it: "WAV Files (*.wav)"
    QString defaultSuffix;  // "wav"
    QString folder;
    QString fileName;  // the name chosen before, without folder; may be empty
};
// Returns the chosen file, or an empty string when the user cancelled.
using FileChooser = std::function<QString(const FileChoiceRequest&)>;

class ExportDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kLanguageMinimumLines = 24;

    ExportDialog(const ExportDialogSetup& setup, SettingsStore& settings, QWidget* parent = nullptr);

    ExportChoice choice() const;

    // Runs a chooser and shows its answer, as the buttons do; the export
    // calls them for a target left empty. False when cancelled (the edit is
    // then emptied).
    bool chooseTextFile();
    bool chooseAudioFile();

    // A save dialog by default (it does not ask about overwriting: the export does).
    void setFileChooser(FileChooser chooser) { m_chooser = std::move(chooser); }
    static QString RunSaveDialog(QWidget* parent, const FileChoiceRequest& request);
    void setHelpOpener(std::function<void()> open) { m_openHelp = std::move(open); }

    // The five texts the dialog keeps and the language file may replace.
    QString noChangeText() const { return m_noChangeText; }
    QString mayTakeWhileText() const { return m_mayTakeWhileText; }
    const FileTypeNames& fileTypeNames() const { return m_typeNames; }
    // The file-type names of an "Export" section (the main window's import
    // filters take them too); the English ones when it is too short.
    static FileTypeNames FileTypeNamesFromSection(const QStringList& lines);

    // The filter of the text chooser in the program's form.
    QString textFilter() const { return m_textFilter; }
    // The audio file name the chooser starts from (kept when the edit is emptied).
    QString audioFileName() const { return m_audioName; }

    QCheckBox* ckbText() const { return m_ckbText; }
    QWidget* panel4() const { return m_panel4; }
    QPushButton* btnTextFileName() const { return m_btnTextFileName; }
    QLineEdit* eTextFileName() const { return m_eTextFileName; }
    QCheckBox* ckbAudio() const { return m_ckbAudio; }
    QWidget* panel1() const { return m_panel1; }
    QGroupBox* groupBox3() const { return m_groupBox3; }
    QRadioButton* rbWAV() const { return m_rbWAV; }
    QRadioButton* rbOGG() const { return m_rbOGG; }
    QRadioButton* rbMP3() const { return m_rbMP3; }
    QWidget* panel3() const { return m_panel3; }
    QLabel* label2() const { return m_label2; }
    QDoubleSpinBox* sedQuality() const { return m_sedQuality; }
    QGroupBox* groupBox2() const { return m_groupBox2; }
    QRadioButton* rbOneSection() const { return m_rbOneSection; }
    QRadioButton* rbAllSections() const { return m_rbAllSections; }
    QWidget* panel2() const { return m_panel2; }
    QRadioButton* rbSingleFileOption() const { return m_rbSingleFileOption; }
    QRadioButton* rbMultiFileOption() const { return m_rbMultiFileOption; }
    QGroupBox* groupBox1() const { return m_groupBox1; }
    QComboBox* cmbQuality() const { return m_cmbQuality; }
    QCheckBox* cb16bit() const { return m_cb16bit; }
    QCheckBox* cbStereo() const { return m_cbStereo; }
    QLabel* label1() const { return m_label1; }
    QPushButton* btnAudioFileName() const { return m_btnAudioFileName; }
    QLineEdit* eAudioFileName() const { return m_eAudioFileName; }
    QPushButton* btnOk() const { return m_btnOk; }
    QPushButton* btnCancel() const { return m_btnCancel; }
    const QList<RateRow>& rateRows() const { return m_rows; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void applyLanguage(const QStringList& lines);
    QString fileType() const;
    void fileTypeChosen();
    void updateQualityNote();
    void updateEnabling();
    QString exportFolder() const;
    QString runChooser(const QString& title, const QString& filter, const QString& suffix,
                       const QString& currentName);

    ExportDialogSetup m_setup;
    SettingsStore& m_settings;
    QList<RateRow> m_rows;
    QString m_noChangeText = QStringLiteral("(No change in Original Sound Quality)");
    QString m_mayTakeWhileText = QStringLiteral("(This operation may take a while)");
    FileTypeNames m_typeNames;
    QString m_textFilter = QStringLiteral("Rich Text Format (*.rtf)|*.rtf");
    QString m_audioName;
    QString m_textName;
    FileChooser m_chooser;
    std::function<void()> m_openHelp;

    QCheckBox* m_ckbText;
    QWidget* m_panel4;
    QPushButton* m_btnTextFileName;
    QLineEdit* m_eTextFileName;
    QCheckBox* m_ckbAudio;
    QWidget* m_panel1;
    QGroupBox* m_groupBox3;
    QRadioButton* m_rbWAV;
    QRadioButton* m_rbOGG;
    QRadioButton* m_rbMP3;
    QWidget* m_panel3;
    QLabel* m_label2;
    QDoubleSpinBox* m_sedQuality;
    QGroupBox* m_groupBox2;
    QRadioButton* m_rbOneSection;
    QRadioButton* m_rbAllSections;
    QWidget* m_panel2;
    QRadioButton* m_rbSingleFileOption;
    QRadioButton* m_rbMultiFileOption;
    QGroupBox* m_groupBox1;
    QComboBox* m_cmbQuality;
    QCheckBox* m_cb16bit;
    QCheckBox* m_cbStereo;
    QLabel* m_label1;
    QPushButton* m_btnAudioFileName;
    QLineEdit* m_eAudioFileName;
    QPushButton* m_btnOk;
    QPushButton* m_btnCancel;
};

}  // namespace quillon
