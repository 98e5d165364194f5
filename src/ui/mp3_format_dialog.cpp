/*
 * Lists MP3 format texts for single selection with OK and Cancel, preselects one row when its
 * index is in range, and reports the chosen row through selectedIndex. OK is enabled only while
 * some row is chosen, kept in step by the selection signal; double-click, OK and Cancel close the
 * dialog, and the help key calls the help opener instead.
 */
#include "ui/mp3_format_dialog.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/skin_widgets.h"

namespace quillon {

Mp3FormatDialog::Mp3FormatDialog(const QStringList& formats, int preselected, const CommonCaptions& buttons,
                                 QWidget* parent)
    : QDialog(parent), m_openHelp([] { OpenHelpPage(); }) {
    setWindowTitle(QStringLiteral("MP3 Format"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* root = new QVBoxLayout(this);
    m_list = new QListWidget(this);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->addItems(formats);
    // The list is at least as wide as its widest text plus 40 pixels, so this must follow
    // addItems.
    m_list->setMinimumWidth(m_list->sizeHintForColumn(0) + 40);
    root->addWidget(m_list);

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    m_btnOk = new QPushButton(buttons.ok, this);
    m_btnOk->setDefault(true);
    m_btnCancel = new QPushButton(buttons.cancel, this);
    row->addWidget(m_btnOk);
    row->addWidget(m_btnCancel);
    root->addLayout(row);

    // An out-of-range preselection, such as 5 with three formats or -1, leaves no row current, so
    // OK starts disabled.
    if (preselected >= 0 && preselected < formats.size()) m_list->setCurrentRow(preselected);
    m_btnOk->setEnabled(selectedIndex() >= 0);
    connect(m_list, &QListWidget::itemSelectionChanged, this,
            [this] { m_btnOk->setEnabled(selectedIndex() >= 0); });
    connect(m_list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    connect(m_btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

int Mp3FormatDialog::selectedIndex() const {
    const int row = m_list->currentRow();
    // A row can be current without being selected, so it counts only while its item is also
    // selected.
    if (row < 0 || !m_list->item(row)->isSelected()) return -1;
    return row;
}

void Mp3FormatDialog::keyPressEvent(QKeyEvent* event) {
    if (IsHelpKey(event)) {
        if (m_openHelp) m_openHelp();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace quillon
