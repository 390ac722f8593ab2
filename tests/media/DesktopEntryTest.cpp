// The installed desktop entry and icon: what menus and the MPRIS
// DesktopEntry ("plastinka") rely on.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <fstream>
#include <map>

namespace plastinka {
namespace {

// The build passes the folder that holds the installed desktop entry and icon.
const std::string kFolder = std::string(PLASTINKA_DESKTOP_DIR) + "/";

// Blank lines and '#' lines are skipped, and only keys under the [Desktop Entry] group are kept. A
// line is split at its first '=', so a value may itself contain '='. A missing file gives an empty
// map, and since operator[] adds empty values, the checks then fail instead of crashing.
std::map<std::string, std::string> readEntry(const std::string& path) {
    std::ifstream in(path);
    std::map<std::string, std::string> keys;
    std::string line, group;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            group = line;
            continue;
        }
        auto equals = line.find('=');
        if (group == "[Desktop Entry]" && equals != std::string::npos) {
            keys[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    return keys;
}

TEST(DesktopEntryTest, NamesTheProgramItsIconAndPlayerCategories) {
    auto keys = readEntry(kFolder + "plastinka.desktop");
    EXPECT_EQ(keys["Type"], "Application");
    EXPECT_EQ(keys["Name"], "Plastinka");
    EXPECT_EQ(keys["Exec"], "plastinka");
    EXPECT_EQ(keys["Icon"], "plastinka");
    EXPECT_EQ(keys["Categories"], "AudioVideo;Audio;Player;");
    EXPECT_EQ(keys["Terminal"], "false");
}

// Draws the SVG onto a transparent 64x64 image, so coverage can be read from the alpha channel.
TEST(DesktopEntryTest, IconIsAValidDrawableSvg) {
    QSvgRenderer renderer(QString::fromStdString(kFolder + "plastinka.svg"));
    ASSERT_TRUE(renderer.isValid());
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    // The record fills the middle; the corners stay clear.
    EXPECT_GT(qAlpha(image.pixel(32, 32)), 200);
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
}

}  // namespace
}  // namespace plastinka
