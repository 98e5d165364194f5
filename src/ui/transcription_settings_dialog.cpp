/*
 * Builds the transcription settings dialog: three spin boxes with their row labels and unit labels
 * in a grid, and a row of buttons for Test, Stop, Default, OK and Cancel. The captions come from
 * the section list when it has at least kMinimumLines entries, and from built-in English
 * otherwise. Test passes the values shown to the test handler and keeps Test pressed and the edits
 * disabled only while the handler reports a playback. stop() calls the stop handler and undoes
 * both. The edits start at the defaults, so stored values must be passed in with setValues after
 * construction.
 */
#include "ui/transcription_settings_dialog.h"

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <cmath>

#include "ui/skin_widgets.h"

namespace quillon {

TranscriptionSettingsDialog::TranscriptionSettingsDialog(const QStringList& section,
                                                         const CommonCaptions& buttons, QWidget* parent)
    : QDialog(parent) {
    // Fallback captions, in the order used below: the title, the three row labels, one unit shared
    // by every row, then Test and Stop.
    QStringList t = {QStringLiteral("Transcription Settings"),
                     QStringLiteral("Transcription segment length"),
                     QStringLiteral("Pause between segments"),
                     QStringLiteral("Auto-rewind before next segment"),
                     QStringLiteral("sec."),
                     QStringLiteral("Test"),
                     QStringLiteral("Stop")};
    // Only the first kMinimumLines entries are taken. A shorter section keeps all seven fallbacks
    // rather than mixing the two sets.
    if (section.size() >= kMinimumLines) t = section.mid(0, kMinimumLines);
    setWindowTitle(t[0]);

    m_length = new QSpinBox(this);
    m_length->setObjectName(QStringLiteral("seTransLength"));
    // Length and pause are whole seconds from 1 to 99. The rewind below runs from 0.0 to 9.9 in
    // steps of a tenth.
    m_length->setRange(1, 99);
    m_pause = new QSpinBox(this);
    m_pause->setObjectName(QStringLiteral("seTransPause"));
    m_pause->setRange(1, 99);
    m_rewind = new QDoubleSpinBox(this);
    m_rewind->setObjectName(QStringLiteral("seTransRewind"));
    m_rewind->setRange(0.0, 9.9);
    m_rewind->setDecimals(1);
    m_rewind->setSingleStep(0.1);

    auto* grid = new QGridLayout;
    const std::array<QWidget*, 3> edits = {m_length, m_pause, m_rewind};
    for (int row = 0; row < 3; ++row) {
        // Row r takes label t[r + 1] and the same unit caption t[4]. The edits array sets which
        // spin box goes in column 1 of each row.
        m_labels[std::size_t(row)] = new QLabel(t[row + 1], this);
        m_units[std::size_t(row)] = new QLabel(t[4], this);
        grid->addWidget(m_labels[std::size_t(row)], row, 0);
        grid->addWidget(edits[std::size_t(row)], row, 1);
        grid->addWidget(m_units[std::size_t(row)], row, 2);
    }

    m_testButton = new QPushButton(t[5], this);
    // Checkable so that Test can show a running test playback. Its checked state is set by
    // testClicked and stop, not left to the click.
    m_testButton->setCheckable(true);
    m_stopButton = new QPushButton(t[6], this);
    m_defaultButton = new QPushButton(buttons.defaultText, this);
    m_okButton = new QPushButton(buttons.ok, this);
    m_cancelButton = new QPushButton(buttons.cancel, this);
    // With no button on auto-default, Enter goes only to OK, which is made the default next.
    for (QPushButton* b : {m_testButton, m_stopButton, m_defaultButton, m_okButton, m_cancelButton})
        b->setAutoDefault(false);
    m_okButton->setDefault(true);

    auto* row = new QHBoxLayout;
    row->addWidget(m_testButton);
    row->addWidget(m_stopButton);
    row->addStretch();
    row->addWidget(m_defaultButton);
    row->addWidget(m_okButton);
    row->addWidget(m_cancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(row);

    connect(m_testButton, &QPushButton::clicked, this, &TranscriptionSettingsDialog::testClicked);
    connect(m_stopButton, &QPushButton::clicked, this, &TranscriptionSettingsDialog::stop);
    connect(m_defaultButton, &QPushButton::clicked, this, &TranscriptionSettingsDialog::setDefaults);
    connect(m_okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // Puts 5, 12 and 1.0 in the edits until setValues shows stored values.
    setDefaults();
}

void TranscriptionSettingsDialog::setValues(int length, int pause, double rewind) {
    m_length->setValue(length);
    m_pause->setValue(pause);
    m_rewind->setValue(rewind);
}

int TranscriptionSettingsDialog::length() const {
    return m_length->value();
}

int TranscriptionSettingsDialog::pause() const {
    return m_pause->value();
}

// Rounds to the nearest tenth. For example, 2.3 held as 2.2999… times 10 is 22.999…, which rounds
// to 23 and gives 2.3.
double TranscriptionSettingsDialog::rewind() const {
    // Tenths, as the setting keeps them.
    return std::round(m_rewind->value() * 10) / 10;
}

void TranscriptionSettingsDialog::setDefaults() {
    setValues(5, 12, 1.0);
}

void TranscriptionSettingsDialog::testClicked() {
    // With no test handler, playing is false, so Test pops back up and the edits stay usable. The
    // handler's result decides Test's state, so a click while Test is checked calls the handler
    // again, and a false answer releases Test.
    const bool playing = m_test && m_test(length(), pause(), rewind());
    m_testButton->setChecked(playing);
    setEditsEnabled(!playing);
}

void TranscriptionSettingsDialog::stop() {
    // Without a stop handler, only Test and the edits are reset.
    if (m_stop) m_stop();
    m_testButton->setChecked(false);
    setEditsEnabled(true);
}

void TranscriptionSettingsDialog::setEditsEnabled(bool on) {
    m_length->setEnabled(on);
    m_pause->setEnabled(on);
    m_rewind->setEnabled(on);
}

void TranscriptionSettingsDialog::keyPressEvent(QKeyEvent* event) {
    // The help key opens the help page and is not passed on to QDialog.
    if (IsHelpKey(event)) {
        OpenHelpPage();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace quillon
