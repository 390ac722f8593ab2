/*
 * Runs the gallery tool from the build tree as a child process and checks what it writes. With
 * --scale 1 and a folder, it writes one PNG per listed widget state, and the table and HUD
 * pictures have set sizes. Pixel spot checks then look at the delete controls and the loading
 * header. With no argument, the tool must exit with code 2.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// The gallery renders every widget state; each file must be a real picture
// at the scale asked for.
TEST(Gallery, RendersEveryStateToPng) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcess gallery;
    gallery.start(QStringLiteral(PLASTINKA_BINARY_DIR "/tools/gallery/plastinka-gallery"),
                  {QStringLiteral("--scale"), QStringLiteral("1"), dir.path()});
    // Waits at most 60 s. A timeout fails with the process's error string, and a nonzero exit
    // fails with its stderr.
    ASSERT_TRUE(gallery.waitForFinished(60000)) << gallery.errorString().toStdString();
    ASSERT_EQ(gallery.exitCode(), 0) << gallery.readAllStandardError().toStdString();
    // Each name must load as name.png. Sizes are checked only for table_ pictures at 320×350 and
    // hud_ pictures at 320×480.
    const QStringList expected{"table_normal",
                               "table_selected",
                               "table_editing",
                               "table_editing_delete_confirmation",
                               "table_pulled_past_threshold",
                               "table_loading",
                               "badge_0",
                               "badge_7",
                               "badge_128",
                               "badge_too_long",
                               "hud_spinner",
                               "hud_long_status_black_mask",
                               "hud_success",
                               "hud_error_gradient_mask",
                               "navbar_back",
                               "navbar_add",
                               "navbar_edit",
                               "navbar_done",
                               "action_sheet",
                               "search_bar_and_slider",
                               "artwork_sheet"};
    for (const QString& name : expected) {
        const QImage image(QDir(dir.path()).filePath(name + ".png"));
        ASSERT_FALSE(image.isNull()) << name.toStdString();
        if (name.startsWith("table_")) {
            EXPECT_EQ(image.size(), QSize(320, 350)) << name.toStdString();
        }
        if (name.startsWith("hud_")) {
            EXPECT_EQ(image.size(), QSize(320, 480)) << name.toStdString();
        }
    }
    // Editing shows the red delete control left of every row.
    const QImage editing(QDir(dir.path()).filePath("table_editing.png"));
    // Rows are 50 high, so x 12 at y 25, 75 and so on samples each of the first six rows at its
    // middle. High red with low green counts as the red control.
    for (int row = 0; row < 6; ++row) {
        const QColor control(editing.pixel(12, row * 50 + 25));
        EXPECT_GT(control.red(), 180) << "row " << row;
        EXPECT_LT(control.green(), 100) << "row " << row;
    }
    // The loading table shows its header strip above the first row, with
    // its white "Загрузка..." in the middle.
    const QImage loading(QDir(dir.path()).filePath("table_loading.png"));
    int white = 0;
    // The band spans y 10–41 and x 60–259. More than 20 pixels with lightness above 230 show that
    // the text is drawn there.
    for (int y = 10; y < 42; ++y) {
        for (int x = 60; x < 260; ++x) white += QColor(loading.pixel(x, y)).lightness() > 230;
    }
    EXPECT_GT(white, 20);
}

TEST(Gallery, RefusesAMissingDirectoryArgument) {
    QProcess gallery;
    gallery.start(QStringLiteral(PLASTINKA_BINARY_DIR "/tools/gallery/plastinka-gallery"), {});
    ASSERT_TRUE(gallery.waitForFinished(60000));
    EXPECT_EQ(gallery.exitCode(), 2);
}

}  // namespace
