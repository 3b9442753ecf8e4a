// The window on a 1024 x 768 screen: however tall its content, its frame stays inside the
// screen's available area, every button can be reached and the whole status text can be read.
#include "window_fixture.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

#include <cstdlib>
#include <filesystem>

namespace zemro::ui::testing {
namespace {

namespace fs = std::filesystem;

class ScreenFitTest : public WindowTest {
protected:
    void SetUp() override {
        state = fs::temp_directory_path() / ("zemro-ui-screen-" + std::to_string(::getpid()));
        fs::remove_all(state);
        // The bootloader is listed but cannot be opened: the write fails with the long
        // recovery text.
        ::setenv("ZEMRO_SIM_STATE", state.c_str(), 1);
        ::setenv("ZEMRO_SIM_TIMELINE", "boot@0", 1);
        ::setenv("ZEMRO_SIM_OPEN_FAILS", "boot", 1);
        WindowTest::SetUp();
    }
    void TearDown() override {
        WindowTest::TearDown();
        for (const char* name : {"ZEMRO_SIM_STATE", "ZEMRO_SIM_TIMELINE", "ZEMRO_SIM_OPEN_FAILS"})
            ::unsetenv(name);
        fs::remove_all(state);
    }

    // Runs the real write job until it has failed, with the window shown low on the screen so
    // that growing would carry its bottom past the screen's.
    void fail_to_open_the_bootloader() {
        root->show();
        root->move(40, 300);
        w->image = std::vector<std::uint8_t>(4096, 0x5a);
        w->target = "1.1.17";
        w->start([this] { w->job_write(); });
        ASSERT_TRUE(pump_until([&] { return !w->busy; }));
        settle();
        ASSERT_TRUE(status_text().starts_with("could not open the ISP device")) << status_text();
        ASSERT_TRUE(w->steps_slot->isVisible() && w->bar_slot->isVisible() && w->expanded);
    }

    // The height of a label's text wrapped at the label's width, at least one line.
    static int text_height(const QLabel* label) {
        const QFontMetrics metrics(label->font());
        const QRect needed = metrics.boundingRect(QRect(0, 0, label->width(), 100000),
                                                  Qt::TextWordWrap | Qt::AlignLeft, label->text());
        return std::max(needed.height(), metrics.height());
    }

    // The scroll area that holds the status label, if any.
    QScrollArea* status_area() const {
        QWidget* viewport = w->status->parentWidget();
        return qobject_cast<QScrollArea*>(viewport ? viewport->parentWidget() : nullptr);
    }

    static void settle() {
        for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    }

    // The frame inside the available area, every shown button inside the window, and the status
    // label either wholly inside the window or wholly reachable by scrolling its area.
    void expect_inside_the_screen(const char* what) {
        SCOPED_TRACE(what);
        const QRect available = root->screen()->availableGeometry();
        EXPECT_EQ(available, QRect(0, 0, 1024, 768));
        EXPECT_TRUE(available.contains(root->frameGeometry()))
            << "frame " << root->frameGeometry().x() << "," << root->frameGeometry().y() << " "
            << root->frameGeometry().width() << "x" << root->frameGeometry().height();
        for (QPushButton* b : root->findChildren<QPushButton*>()) {
            if (!b->isVisible()) continue;
            EXPECT_TRUE(root->rect().contains(QRect(b->mapTo(root.get(), QPoint(0, 0)), b->size())))
                << b->text().toStdString();
        }

        EXPECT_GE(w->status->height(), text_height(w->status)) << "the status text is cut";
        QScrollArea* area = status_area();
        const int shown = area ? area->viewport()->height() : w->status->height();
        if (area) {
            EXPECT_EQ(area->verticalScrollBar()->maximum(), w->status->height() - shown);
            EXPECT_EQ(area->verticalScrollBar()->isVisible(), w->status->height() > shown);
            EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0);
        }
        QWidget* holder = area ? static_cast<QWidget*>(area) : w->status;
        EXPECT_TRUE(root->rect().contains(
            QRect(holder->mapTo(root.get(), QPoint(0, 0)), holder->size())));
    }

    fs::path state;
};

TEST_F(ScreenFitTest, TheFailedOpenKeepsTheWindowInsideTheScreenWithDetailsOpenOrClosed) {
    fail_to_open_the_bootloader();
    expect_inside_the_screen("Details open");
    // The log gives up height first, but keeps a few lines and still shows its last one; then
    // the status line gives up height and scrolls.
    EXPECT_GE(w->text->height(), 4 * QFontMetrics(w->text->font()).lineSpacing());
    EXPECT_EQ(w->text->verticalScrollBar()->value(), w->text->verticalScrollBar()->maximum());
    ASSERT_NE(status_area(), nullptr);
    EXPECT_TRUE(status_area()->verticalScrollBar()->isVisible());
    EXPECT_EQ(status_area()->verticalScrollBar()->value(), 0);  // read from the first line

    w->on_toggle();
    settle();
    expect_inside_the_screen("Details closed");

    // A short status again: the window is as it was before the long text, log at full height.
    w->on_toggle();
    settle();
    const int short_log = w->text->height();
    w->set_status("Ok.", "ok");
    settle();
    expect_inside_the_screen("short status");
    EXPECT_GT(w->text->height(), short_log);
    EXPECT_EQ(w->status->height(), text_height(w->status));
    EXPECT_EQ(w->status->width(), QFontMetrics(w->status->font()).horizontalAdvance("Ok.") + 1);
}

// The looks that fit: nothing in them gives up height, with everything shown at once.
TEST_F(ScreenFitTest, StatesThatFitAreNotSqueezed) {
    root->show();
    const int full_log = w->text->height();
    const std::vector<std::string> statuses = {
        "Checking...",
        "The unit never appeared in upgrade mode. The USB cable also powers the ZEMRO, so take "
        "out BOTH the USB cable and the power lead before holding reset. Nothing was written."};
    w->show_steps(true);
    w->show_bar(true);
    w->on_toggle();
    for (const auto& status : statuses) {
        w->set_status(status, "bad");
        settle();
        expect_inside_the_screen(status.c_str());
        EXPECT_EQ(w->text->height(), full_log);
        EXPECT_EQ(w->status->height(), text_height(w->status));
    }
}

}  // namespace
}  // namespace zemro::ui::testing
