// The start-up dialog (`TInfoRecForm`): a short welcome on the skin's
// background, cut to the main window's outline, with the OK picture button
// and "Do not show this dialog again", which is the "ShowInfo" setting.
#pragma once

#include <QDialog>

class QCheckBox;

namespace quillon {

class ImageButton;
class MouseRegion;
class SettingsStore;
class ShapedBackground;
class SkinSet;

class StartupDialog : public QDialog {
    Q_OBJECT
public:
    StartupDialog(const SkinSet& skin, SettingsStore& store, QWidget* mainWindow);

    // The welcome text shown on the picture.
    static QString WelcomeText();

    QCheckBox* showAgain() const { return m_showAgain; }        // showagain
    ImageButton* okButton() const { return m_ok; }              // infoOKButton
    MouseRegion* checkRegion() const { return m_checkRegion; }  // ProMouseRegion1

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    SettingsStore& m_store;
    QWidget* m_mainWindow;
    ShapedBackground* m_background;
    ImageButton* m_ok;
    QCheckBox* m_showAgain;
    MouseRegion* m_checkRegion;
};

}  // namespace quillon
