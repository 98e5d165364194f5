// The compress dialog (`TCompressDialog`): the sample rate to convert to and,
// when compressing, the Ogg Vorbis quality level. One dialog per use; its
// caption is the message of the command ("Compress Meeting file" or
// "Decompress Meeting file").
#pragma once

#include <QDialog>
#include <QList>
#include <QStringList>
#include <functional>

#include "ui/dialog_support.h"
#include "ui/exchange_options.h"

class QLabel;
class QListWidget;
class QPushButton;
class QSlider;
class QWidget;

namespace quillon {

class CompressDialog : public QDialog {
    Q_OBJECT
public:
    // The "Compress" section applies only with more than this many lines.
    static constexpr int kLanguageLinesAbove = 7;

    // Decompressing an 11,025 Hz cassette has nothing to choose: the caller
    // goes on without showing the dialog.
    static bool SkipsDialog(bool compressed, int cassetteRate) { return compressed && cassetteRate == 11025; }

    // compressed: the cassette is compressed, so the dialog decompresses it
    // (no quality panel). languageSection: the lines of the "Compress" section.
    CompressDialog(const QString& caption, int cassetteRate, bool compressed, int defaultQuality,
                   const QStringList& languageSection = {}, const CommonCaptions& buttons = {},
                   QWidget* parent = nullptr);

    // The selected row's rate; the cassette's rate when no row is selected.
    int selectedRate() const;
    // The slider's quality level, 0 to 10.
    int quality() const;

    // The help page opener of F1, F11 and Alt+H (tests replace it).
    void setHelpOpener(std::function<void()> open) { m_openHelp = std::move(open); }

    // The texts the labels are built from.
    QString ratePrefix() const { return m_ratePrefix; }
    QString rateUnit() const { return m_rateUnit; }
    QString qualityPrefix() const { return m_qualityPrefix; }

    QLabel* label1() const { return m_label1; }
    QListWidget* srListBox() const { return m_srListBox; }
    QWidget* qlPanel() const { return m_qlPanel; }
    QLabel* label3() const { return m_label3; }
    QSlider* qlSlider() const { return m_qlSlider; }
    QWidget* bottomPanel() const { return m_bottomPanel; }
    QLabel* srLabel() const { return m_srLabel; }
    QLabel* qlLabel() const { return m_qlLabel; }
    QPushButton* btnOk() const { return m_btnOk; }
    QPushButton* btnCancel() const { return m_btnCancel; }
    const QList<RateRow>& rateRows() const { return m_rows; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void applyLanguage(const QStringList& lines);
    void fillRates();
    void showRate(int rate);
    void showQuality(int level);

    int m_cassetteRate;
    QList<RateRow> m_rows;
    QString m_ratePrefix;
    QString m_rateUnit;
    QString m_qualityPrefix;
    std::function<void()> m_openHelp;

    QLabel* m_label1;
    QListWidget* m_srListBox;
    QWidget* m_qlPanel;
    QLabel* m_label3;
    QSlider* m_qlSlider;
    QWidget* m_bottomPanel;
    QLabel* m_srLabel;
    QLabel* m_qlLabel;
    QPushButton* m_btnOk;
    QPushButton* m_btnCancel;
};

}  // namespace quillon
