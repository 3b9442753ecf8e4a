// What the window draws, pixel for pixel: each demo state against its picture in docs/, which
// people read as the window's look, and every piece findable by its field's name.
#include "window_fixture.h"

#include <QImage>
#include <QPixmap>

namespace zemro::ui::testing {
namespace {

TEST_F(WindowTest, DemoStatesDrawExactlyTheirPicturesInDocs) {
    for (const char* state : {"up-to-date", "available", "upgrade", "writing", "done", "error"}) {
        SCOPED_TRACE(state);
        make({.dry_run = false, .demo = state}, true);
        root->show();
        QCoreApplication::processEvents();
        const QImage drawn = root->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        const QString picture = QString(ZEMRO_DOCS_DIR "/window-%1.png").arg(state);
        const QImage expected = QImage(picture).convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(expected.isNull()) << picture.toStdString();
        EXPECT_EQ(drawn.size(), expected.size());
        EXPECT_TRUE(drawn == expected)
            << "the window no longer looks like " << picture.toStdString()
            << "; scripts/screenshots.sh draws it anew";
    }
}

TEST_F(WindowTest, EveryPieceCarriesItsFieldsName) {
    for (const char* name :
         {"v_device",   "v_server", "dot",        "status",    "status_box",  "steps",
          "wdot",       "wtext",    "bar",        "btn",       "btn2",        "btn_file",
          "toggle",     "logwrap",  "text",       "title_row", "version_row", "button_row",
          "toggle_row", "spacer",   "steps_slot", "bar_slot"})
        EXPECT_NE(root->findChild<QWidget*>(name), nullptr) << name;
    for (const char* name : {"pump_timer", "watch_timer"})
        EXPECT_NE(root->findChild<QTimer*>(name), nullptr) << name;
}

}  // namespace
}  // namespace zemro::ui::testing
