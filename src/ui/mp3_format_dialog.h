// The MP3 format chooser: the constant-bitrate formats an MP3 export can be
// written in ("128 kBit/s, 44,100 Hz, Stereo"), one of them preselected. The
// caller builds the texts from the encoder's choices and reads back an index.
#pragma once

#include <QDialog>
#include <QStringList>
#include <functional>

#include "ui/dialog_support.h"

class QListWidget;
class QPushButton;

namespace quillon {

class Mp3FormatDialog : public QDialog {
    Q_OBJECT
public:
    Mp3FormatDialog(const QStringList& formats, int preselected, const CommonCaptions& buttons = {},
                    QWidget* parent = nullptr);

    // The chosen entry, -1 when there is none.
    int selectedIndex() const;

    void setHelpOpener(std::function<void()> open) { m_openHelp = std::move(open); }

    QListWidget* formatList() const { return m_list; }
    QPushButton* btnOk() const { return m_btnOk; }
    QPushButton* btnCancel() const { return m_btnCancel; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QListWidget* m_list;
    QPushButton* m_btnOk;
    QPushButton* m_btnCancel;
    std::function<void()> m_openHelp;
};

}  // namespace quillon
