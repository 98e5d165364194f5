// The main window around the controller on the simulated devices, as the
// program starts it: settings and language, the skin, the window shown.
#pragma once

#include <QTest>
#include <memory>

#include "app/window/main_window.h"
#include "controller_fixture.h"
#include "window_test_support.h"

namespace quillon::test {

inline const QString kDataFolder = QStringLiteral(QUILLON_BUILD_DATA_DIR "/");

// Public: the tests' tables of windows reach the window through it.
class MainWindowFixture : public ControllerFixture {
public:
    void SetUp() override {
        RequireDisplay();
        ControllerFixture::SetUp();
    }

    // windowPrompts: the prompts the window shows its dialogs through.
    void startWindow(Prompts& windowPrompts) {
        controllerCreated = [this, &windowPrompts] {
            window = std::make_unique<MainWindow>(*controller, windowPrompts, store, kDataFolder);
        };
        coreStarted = [this] { ASSERT_TRUE(window->chooseSkin(kDataFolder + QStringLiteral("Skin/"))); };
        startController();
        window->showAtStart(false);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    void TearDown() override {
        if (window) window->hide();
        if (controller) controller->shutdown();
        window.reset();
        controller.reset();
        ControllerFixture::TearDown();
    }

    std::unique_ptr<MainWindow> window;
};

}  // namespace quillon::test
