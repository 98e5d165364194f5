// The settings dialog (`TKDSettingsForm`, "Settings"): recording, the volume
// target, start-up and tray options, the logo, rewinding, the minutes' font,
// the temporary folder and the recording priority. Some controls act at once
// through the host (the recording level, the volume target, the start at
// log-on, the wheel step, a browsed logo); the rest is read with values()
// after OK. One dialog per use, run modally.
#pragma once

#include <QColor>
#include <QDialog>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <optional>

#include "ui/dialog_support.h"

class QCheckBox;
class QFontMetrics;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;

namespace quillon {

// The font of the minutes as the settings hold it ("DefaultFont.*").
struct SettingsFont {
    QString name = QStringLiteral("Arial");
    int size = 8;
    int charset = 255;
    int color = 0;  // 0x00BBGGRR
    QString style = QStringLiteral("Normal");

    // The name of the character set's script for an installed family, else "Default".
    static QString ScriptName(const QString& family, int charset);
    QColor colour() const;
    static int ColorValue(const QColor& colour);
    bool operator==(const SettingsFont&) const = default;
};

// What the dialog shows and what OK hands back.
struct SettingsValues {
    bool showOnStart = true;
    bool autoRun = true;
    bool packCassette = true;
    bool noTray = false;
    int micSense = 1;
    int mouseWheelStep = 10;
    QString logo = QStringLiteral("Orvex");
    QString userURL;
    bool masterTarget = false;
    bool autoRewindOnStop = true;
    int instantRewindInterval = 3;
    SettingsFont font;
    int tempFolderMode = 1;  // 0 the meeting's folder, 1 the system's, 2 the custom one
    QString customTempFolder;
    int priority = 2;  // 0 normal, 1 high, 2 realtime
};

// The controls that act at once.
class SettingsDialogHost {
public:
    virtual ~SettingsDialogHost() = default;
    virtual bool volumeLibraryReady() const = 0;
    virtual int inputLevel() = 0;  // -1: cannot be read
    virtual void setInputLevel(int level) = 0;
    virtual void setMasterTarget(bool master, const QString& increaseHint, const QString& decreaseHint) = 0;
    virtual void setAutoRun(bool on) = 0;
    virtual void setMouseWheelStep(int step) = 0;
    virtual void setLogo(const QString& logo) = 0;
    virtual QString outputDeviceName() = 0;
    virtual QString inputDeviceName() = 0;
    virtual void openVolumeControl(bool recording) = 0;
};

struct SettingsDialogSetup {
    QStringList settingsSection;  // "Settings"
    QStringList vistaSection;     // "Vista"
    CommonCaptions buttons;
    QString productName = QStringLiteral("Quillon");                          // message 0
    QString customFolderCaption = QStringLiteral("Custom temporary folder");  // "Temp" line 0
    QString defaultUserURL;
};

class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kLanguageMinimumLines = 43;
    static constexpr int kVistaMinimumLines = 7;
    static constexpr int kDevicePollMs = 1000;  // timerInDev

    SettingsDialog(const SettingsDialogSetup& setup, const SettingsValues& values, SettingsDialogHost& host,
                   QWidget* parent = nullptr);

    // The controls' state (read after OK).
    SettingsValues values() const;

    // Choosers, replaced by tests: a logo picture (empty: cancelled), a
    // folder (empty: cancelled) and the font (nothing: cancelled).
    void setLogoChooser(std::function<QString(const QString& filter, const QString& start)> chooser) {
        m_logoChooser = std::move(chooser);
    }
    void setFolderChooser(std::function<QString(const QString& caption, const QString& start)> chooser) {
        m_folderChooser = std::move(chooser);
    }
    void setFontChooser(std::function<std::optional<SettingsFont>(const SettingsFont&)> chooser) {
        m_fontChooser = std::move(chooser);
    }
    void setHelpOpener(std::function<void()> open) { m_openHelp = std::move(open); }

    // A device name as the labels show it: cut before its last "(", trimmed,
    // and while wider than width its last four characters replaced by "...".
    static QString ShortenDeviceName(const QString& name, const QFontMetrics& metrics, int width);

    // The recording level another program set: the slider follows without
    // passing it back.
    void showInputLevel(int level);
    // Reads the device names (`timerInDev`).
    void pollDevices();
    // `Button2` "&Default".
    void setDefaults();

    // The hints of the volume buttons for the master and the program target.
    QStringList volumeHints() const { return m_hints; }
    QString logoFilter() const { return m_logoFilter; }

    QSlider* micSensSlider() const { return m_micSensSlider; }
    QSlider* micVolSlider() const { return m_micVolSlider; }
    QLabel* labInDev() const { return m_labInDev; }
    QPushButton* btnInDevs() const { return m_btnInDevs; }
    QLineEdit* mouseWheelStepME() const { return m_mouseWheelStepME; }
    QCheckBox* openKDForm() const { return m_openKDForm; }
    QCheckBox* autoRunCB() const { return m_autoRunCB; }
    QCheckBox* packTape() const { return m_packTape; }
    QCheckBox* noTrayCB() const { return m_noTrayCB; }
    QRadioButton* masterVolumeRB() const { return m_masterVolumeRB; }
    QRadioButton* waveVolumeRB() const { return m_waveVolumeRB; }
    QPushButton* btnDevs() const { return m_btnDevs; }
    QLineEdit* userLogoE() const { return m_userLogoE; }
    QPushButton* button7() const { return m_button7; }
    QLineEdit* userURLE() const { return m_userURLE; }
    QCheckBox* autoRewindCB() const { return m_autoRewindCB; }
    QSpinBox* instantRewindSE() const { return m_instantRewindSE; }
    QLabel* label14() const { return m_label14; }
    QLabel* labFName() const { return m_labFName; }
    QLabel* labFSize() const { return m_labFSize; }
    QLabel* labFCharset() const { return m_labFCharset; }
    QLabel* labFStyle() const { return m_labFStyle; }
    QFrame* shFColor() const { return m_shFColor; }
    QPushButton* btnSelFont() const { return m_btnSelFont; }
    QPushButton* btnDefFont() const { return m_btnDefFont; }
    QRadioButton* rbCurrentTempFolder() const { return m_rbCurrentTempFolder; }
    QRadioButton* rbSystemTempFolder() const { return m_rbSystemTempFolder; }
    QRadioButton* rbCustomTempFolder() const { return m_rbCustomTempFolder; }
    QLineEdit* edTempFolder() const { return m_edTempFolder; }
    QPushButton* btnTempFolderBrowse() const { return m_btnTempFolderBrowse; }
    QRadioButton* rbNormal() const { return m_rbNormal; }
    QRadioButton* rbHigh() const { return m_rbHigh; }
    QRadioButton* rbRealTime() const { return m_rbRealTime; }
    QPushButton* button1() const { return m_button1; }  // "&Ok"
    QPushButton* button2() const { return m_button2; }  // "&Default"
    QPushButton* button4() const { return m_button4; }  // "&Cancel"
    QPushButton* button6() const { return m_button6; }  // "&Help"

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void buildControls();
    void applyLanguage(const QStringList& settings, const QStringList& vista);
    void fill(const SettingsValues& values);
    void connectControls();
    void showFont();
    void wheelStepChanged();
    void chooseLogo();
    void chooseTempFolder();
    void chooseFont();
    void updateTempFolderEnabling();
    void targetChosen(bool master);

    SettingsDialogSetup m_setup;
    SettingsDialogHost& m_host;
    const bool m_libraryReady;
    SettingsFont m_font;
    SettingsFont m_savedFont;  // the settings' font, which a cancelled font dialog returns to
    QStringList m_hints;
    QString m_logoFilter = QStringLiteral("Bitmap Images (*.bmp)|*.bmp");
    QString m_soundFilter = QStringLiteral("Wave (*.wav)|*.wav");
    bool m_programSetsLevel = false;
    bool m_editingWheel = false;
    QTimer m_devicePoll;  // timerInDev
    std::function<QString(const QString&, const QString&)> m_logoChooser;
    std::function<QString(const QString&, const QString&)> m_folderChooser;
    std::function<std::optional<SettingsFont>(const SettingsFont&)> m_fontChooser;
    std::function<void()> m_openHelp;

    QGroupBox* m_groupBox2;
    QLabel* m_label6;
    QSlider* m_micSensSlider;
    QLabel* m_label1;
    QSlider* m_micVolSlider;
    QList<QLabel*> m_minLabels, m_maxLabels;
    QLabel* m_labInDev;
    QPushButton* m_btnInDevs;
    QLabel* m_label12;
    QLineEdit* m_mouseWheelStepME;
    QLabel* m_label13;
    QLabel* m_label17;
    QGroupBox* m_groupBox3;
    QCheckBox* m_openKDForm;
    QCheckBox* m_autoRunCB;
    QCheckBox* m_packTape;
    QCheckBox* m_noTrayCB;
    QLabel* m_label18;
    QRadioButton* m_masterVolumeRB;
    QRadioButton* m_waveVolumeRB;
    QPushButton* m_btnDevs;
    QLabel* m_label7;
    QLineEdit* m_userLogoE;
    QPushButton* m_button7;
    QLineEdit* m_userURLE;
    QGroupBox* m_groupBox4;
    QCheckBox* m_autoRewindCB;
    QLabel* m_label14;
    QSpinBox* m_instantRewindSE;
    QLabel* m_label16;
    QGroupBox* m_groupBox5;
    QList<QLabel*> m_fontCaptions;
    QLabel* m_labFName;
    QLabel* m_labFSize;
    QLabel* m_labFCharset;
    QLabel* m_labFStyle;
    QFrame* m_shFColor;
    QPushButton* m_btnSelFont;
    QPushButton* m_btnDefFont;
    QGroupBox* m_groupBox6;
    QRadioButton* m_rbCurrentTempFolder;
    QRadioButton* m_rbSystemTempFolder;
    QRadioButton* m_rbCustomTempFolder;
    QLineEdit* m_edTempFolder;
    QPushButton* m_btnTempFolderBrowse;
    QGroupBox* m_groupBox7;
    QRadioButton* m_rbNormal;
    QRadioButton* m_rbHigh;
    QRadioButton* m_rbRealTime;
    QPushButton* m_button1;
    QPushButton* m_button2;
    QPushButton* m_button4;
    QPushButton* m_button6;
};

}  // namespace quillon
