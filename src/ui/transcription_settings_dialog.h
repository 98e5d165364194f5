// The transcription settings dialog (`TTransSettingsForm`): segment length,
// pause and auto-rewind, with Test and Stop to try them. What Test and Stop
// do to the transport is the handlers'; the dialog keeps its buttons and
// edits in step with them.
#pragma once

#include <QDialog>
#include <QStringList>
#include <array>
#include <functional>

#include "ui/dialog_support.h"

class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace quillon {

class TranscriptionSettingsDialog : public QDialog {
    Q_OBJECT
public:
    // "Transcription" applies when it has more than 6 lines.
    static constexpr int kMinimumLines = 7;

    TranscriptionSettingsDialog(const QStringList& section, const CommonCaptions& buttons,
                                QWidget* parent = nullptr);

    void setValues(int length, int pause, double rewind);
    int length() const;
    int pause() const;
    double rewind() const;

    // Test pressed with the values shown: true when a playback runs now.
    void setTestHandler(std::function<bool(int length, int pause, double rewind)> handler) {
        m_test = std::move(handler);
    }
    void setStopHandler(std::function<void()> handler) { m_stop = std::move(handler); }
    // "Stop": the stop handler, Test released, the edits usable again. Also
    // run when a playback could not start or ended.
    void stop();
    // "Default": 5, 12 and 1.0.
    void setDefaults();

    QSpinBox* lengthEdit() const { return m_length; }        // seTransLength
    QSpinBox* pauseEdit() const { return m_pause; }          // seTransPause
    QDoubleSpinBox* rewindEdit() const { return m_rewind; }  // seTransRewind
    QPushButton* testButton() const { return m_testButton; }
    QPushButton* stopButton() const { return m_stopButton; }
    QPushButton* defaultButton() const { return m_defaultButton; }
    QPushButton* okButton() const { return m_okButton; }
    QPushButton* cancelButton() const { return m_cancelButton; }
    // The three value labels and the three unit labels.
    const std::array<QLabel*, 3>& labels() const { return m_labels; }
    const std::array<QLabel*, 3>& unitLabels() const { return m_units; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void testClicked();
    void setEditsEnabled(bool on);

    QSpinBox* m_length = nullptr;
    QSpinBox* m_pause = nullptr;
    QDoubleSpinBox* m_rewind = nullptr;
    std::array<QLabel*, 3> m_labels{};
    std::array<QLabel*, 3> m_units{};
    QPushButton* m_testButton = nullptr;
    QPushButton* m_stopButton = nullptr;
    QPushButton* m_defaultButton = nullptr;
    QPushButton* m_okButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    std::function<bool(int, int, double)> m_test;
    std::function<void()> m_stop;
};

}  // namespace quillon
