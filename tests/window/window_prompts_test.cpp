// The controller's exchange questions as the window asks them: the compress
// dialog and the MP3 format chooser answer with what the user left selected,
// cancelling answers nothing, and the progress window shows while a job runs.

#include <gtest/gtest.h>
#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QWidget>
#include <QtTest>
#include <memory>

#include "app/window/window_prompts.h"
#include "platform/settings_store.h"
#include "window_test_support.h"

namespace quillon::test {
namespace {

// Closes the next modal dialog with accept or reject once it is up.
void closeNextDialog(bool accept) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, accept] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) return;
        accept ? dialog->accept() : dialog->reject();
        timer->deleteLater();
    });
    timer->start();
}

class WindowPromptsTest : public testing::Test {
protected:
    void SetUp() override {
        RequireDisplay();
        parent = std::make_unique<QWidget>();
        parent->resize(200, 100);
        parent->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(parent.get()));
        prompts.attach(parent.get(), [this](bool before) { around << before; });
        prompts.setExchangeContext(
            &store, [] { return QString(); },
            [](int n) { return n == 83 ? QStringLiteral("Compress Meeting file") : QString(); });
    }

    // Made once the display is there (QApplication first).
    std::unique_ptr<QWidget> parent;
    WindowPrompts prompts;
    MemorySettingsStore store;
    QList<bool> around;
};

TEST_F(WindowPromptsTest, CompressDialogAnswersWithTheCassettesRateAndTheDefaultQuality) {
    closeNextDialog(true);
    const auto answer = prompts.chooseCompression({false, 44100, 5});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->sampleRate, 44100);
    EXPECT_EQ(answer->quality, 5);
    // The window stepped out of the topmost band around it and back.
    EXPECT_EQ(around, QList<bool>({true, false}));

    closeNextDialog(false);
    EXPECT_FALSE(prompts.chooseCompression({true, 22050, 3}));
}

TEST_F(WindowPromptsTest, Mp3ChooserAnswersWithThePreselectedFormat) {
    const std::vector<Mp3Format> choices = Mp3Format::choices(44100, 2);
    ASSERT_GT(choices.size(), 3u);
    closeNextDialog(true);
    const auto chosen = prompts.chooseMp3Format(choices, 3);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->bitrate, choices[3].bitrate);
}

TEST_F(WindowPromptsTest, ProgressShowsAWindowUntilTheJobEnds) {
    ProgressSink* sink = prompts.progress();
    ASSERT_NE(sink, nullptr);
    sink->begin(kProgressCompressing, 1000);
    QWidget* shown = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != parent.get() && w->isVisible()) shown = w;
    ASSERT_NE(shown, nullptr);
    sink->advance(500);
    sink->end();
    EXPECT_FALSE(shown->isVisible());
}

}  // namespace
}  // namespace quillon::test
