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
#include <fstream>

namespace zemro::ui::testing {
namespace {

namespace fs = std::filesystem;

class ScreenFitTest : public WindowTest {
protected:
    void SetUp() override {
        state = fs::temp_directory_path() / ("zemro-ui-screen-" + std::to_string(::getpid()));
        fs::remove_all(state);
        file = fs::temp_directory_path() /
               ("zemro-ui-screen-" + std::to_string(::getpid()) + "-V1.1.17.bin");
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
        fs::remove(file);
    }

    // Runs the real write job until it has failed, with the window shown low on the screen so
    // that growing would carry its bottom past the screen's.
    void fail_to_open_the_bootloader() {
        root->show();
        root->move(40, 300);
        // The image comes the way a person chooses one: through the file button.
        std::ofstream(file, std::ios::binary) << std::string(4096, '\x5a');
        dialogs->open_answers.push_back(file.string());
        dialogs->ok_answers.push_back(true);
        btn_file()->click();
        ASSERT_TRUE(pump_until([&] { return !w->is_busy(); }));
        settle();
        ASSERT_TRUE(status_text().starts_with("could not open the ISP device")) << status_text();
        ASSERT_TRUE(steps_slot()->isVisible() && bar_slot()->isVisible() && w->is_expanded());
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
        QWidget* viewport = status()->parentWidget();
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

        EXPECT_GE(status()->height(), text_height(status())) << "the status text is cut";
        QScrollArea* area = status_area();
        const int shown = area ? area->viewport()->height() : status()->height();
        if (area) {
            EXPECT_EQ(area->verticalScrollBar()->maximum(), status()->height() - shown);
            EXPECT_EQ(area->verticalScrollBar()->isVisible(), status()->height() > shown);
            EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0);
        }
        QWidget* holder = area ? static_cast<QWidget*>(area) : status();
        EXPECT_TRUE(
            root->rect().contains(QRect(holder->mapTo(root.get(), QPoint(0, 0)), holder->size())));
    }

    fs::path state;
    fs::path file;  // the firmware file that the write is given
};

TEST_F(ScreenFitTest, TheFailedOpenKeepsTheWindowInsideTheScreenWithDetailsOpenOrClosed) {
    fail_to_open_the_bootloader();
    expect_inside_the_screen("Details open");
    // The log gives up height first, but keeps a few lines and still shows its last one; then
    // the status line gives up height and scrolls.
    EXPECT_GE(text()->height(), 4 * QFontMetrics(text()->font()).lineSpacing());
    EXPECT_EQ(text()->verticalScrollBar()->value(), text()->verticalScrollBar()->maximum());
    ASSERT_NE(status_area(), nullptr);
    EXPECT_TRUE(status_area()->verticalScrollBar()->isVisible());
    EXPECT_EQ(status_area()->verticalScrollBar()->value(), 0);  // read from the first line

    w->on_toggle();
    settle();
    expect_inside_the_screen("Details closed");

    // A short status again: the window is as it was before the long text, log at full height.
    w->on_toggle();
    settle();
    const int short_log = text()->height();
    apply(msg::Status{"Ok.", State::ok});
    settle();
    expect_inside_the_screen("short status");
    EXPECT_GT(text()->height(), short_log);
    EXPECT_EQ(status()->height(), text_height(status()));
    EXPECT_EQ(status()->width(), QFontMetrics(status()->font()).horizontalAdvance("Ok.") + 1);
}

// The looks that fit: nothing in them gives up height, with everything shown at once.
TEST_F(ScreenFitTest, StatesThatFitAreNotSqueezed) {
    root->show();
    const int full_log = text()->height();
    const std::vector<std::string> statuses = {
        "Checking...",
        "The unit never appeared in upgrade mode. The USB cable also powers the ZEMRO, so take "
        "out BOTH the USB cable and the power lead before holding reset. Nothing was written."};
    apply(msg::Steps{true});
    apply(msg::Bar{true});
    w->on_toggle();
    for (const auto& line : statuses) {
        apply(msg::Status{line, State::bad});
        settle();
        expect_inside_the_screen(line.c_str());
        EXPECT_EQ(text()->height(), full_log);
        EXPECT_EQ(status()->height(), text_height(status()));
    }
}

}  // namespace
}  // namespace zemro::ui::testing
