// The new-file dialog (`TCassetteForm`): the sound quality of a new meeting
// file — sample rate, channels, bits per sample, and PCM or Ogg Vorbis with
// its quality level. One dialog per New; File → New shows it modally.
#pragma once

#include <QDialog>
#include <QStringList>
#include <functional>

#include "document/meeting_document.h"
#include "ui/dialog_support.h"

class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;

namespace quillon {

class CassetteDialog : public QDialog {
    Q_OBJECT
public:
    // The "Cassette" section applies only with at least this many lines.
    static constexpr int kMinimumLines = 8;

    // The rate a format without a listed rate (or no selected row) takes.
    static constexpr int kFallbackRate = 44100;

    // The rates the list offers, in the order of the setting "RecQuality":
    // only those a cassette's section table can store, so that no meeting is
    // made whose format it cannot read back.
    static QList<int> OfferedRates();
    // "44,100 Hz".
    static QString RateText(int rate);

    // current: what the dialog starts from. languageSection: the lines of
    // the "Cassette" section.
    explicit CassetteDialog(const NewMeetingFormat& current, const QStringList& languageSection = {},
                            const CommonCaptions& buttons = {}, QWidget* parent = nullptr);

    // The chosen format.
    NewMeetingFormat format() const;

    // The help page opener of F1, F11 and Alt+H (tests replace it).
    void setHelpOpener(std::function<void()> open) { m_openHelp = std::move(open); }

    QLabel* label1() const { return m_label1; }
    QComboBox* tapeFreq() const { return m_tapeFreq; }
    QRadioButton* rbMonoQ() const { return m_rbMonoQ; }
    QRadioButton* rbStereoQ() const { return m_rbStereoQ; }
    QRadioButton* rb8Q() const { return m_rb8Q; }
    QRadioButton* rb16Q() const { return m_rb16Q; }
    QRadioButton* rbPCM() const { return m_rbPCM; }
    QRadioButton* rbOGG() const { return m_rbOGG; }
    QLabel* label2() const { return m_label2; }
    QSlider* sldOggQuality() const { return m_sldOggQuality; }
    QLabel* labOggQuality() const { return m_labOggQuality; }
    QPushButton* btnOk() const { return m_btnOk; }
    QPushButton* btnCancel() const { return m_btnCancel; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void applyLanguage(const QStringList& lines);
    void preset(const NewMeetingFormat& current);
    void showKind();

    std::function<void()> m_openHelp;

    QLabel* m_label1;
    QComboBox* m_tapeFreq;
    QRadioButton* m_rbMonoQ;
    QRadioButton* m_rbStereoQ;
    QRadioButton* m_rb8Q;
    QRadioButton* m_rb16Q;
    QRadioButton* m_rbPCM;
    QRadioButton* m_rbOGG;
    QLabel* m_label2;
    QSlider* m_sldOggQuality;
    QLabel* m_labOggQuality;
    QPushButton* m_btnOk;
    QPushButton* m_btnCancel;
};

}  // namespace quillon
