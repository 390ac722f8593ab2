/*
 * Tests the artwork library: each named image renders at a known point size and at any scale,
 * unknown names give null or empty results, and shared and cached images are the very same QImage
 * on each call, compared by cacheKey. The paintedPixels helper tells a drawn image from a blank
 * one by counting pixels that have any alpha.
 */
#include <gtest/gtest.h>

#include "images/Artwork.h"
#include "images/SharedImages.h"

namespace plastinka {
namespace {

// Counts pixels with alpha above zero. A result of 0 means the image is fully transparent.
int paintedPixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) count += qAlpha(image.pixel(x, y)) > 0;
    }
    return count;
}

TEST(Artwork, EveryNamedImageIsDrawnAtItsSize) {
    struct Case {
        const char* name;
        QSize size;
    };
    // Sizes are in points at scale 1, for a sample of the names.
    const Case cases[] = {
        {"tab_back.png", {320, 46}},
        {"top_button1.png", {46, 46}},
        {"top_button9.png", {46, 46}},
        {"top_button16.png", {46, 46}},
        {"list1.png", {14, 14}},
        {"list3.png", {14, 14}},
        {"corner_icon.png", {71, 46}},
        {"corner_icon_air.png", {71, 46}},
        {"top_shadow.png", {320, 15}},
        {"bottom_shadow.png", {320, 15}},
        {"arrow.png", {27, 44}},
        {"RnProgressHUD.bundle/success.png", {28, 28}},
        {"RnProgressHUD.bundle/error.png", {28, 28}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(artwork::size(c.name), c.size) << c.name;
    }
    // This is the full list of fourteen names, plus the seventeen top buttons added below. Every
    // entry must exist, render and, except for one, have paint.
    QStringList expected{"tab_back.png",
                         "list1.png",
                         "list2.png",
                         "list3.png",
                         "corner_icon.png",
                         "corner_icon_air.png",
                         "top_shadow.png",
                         "bottom_shadow.png",
                         "dark-gray-pattern.jpg",
                         "white_gray.jpg",
                         "arrow.png",
                         "velto_button.png",
                         "RnProgressHUD.bundle/success.png",
                         "RnProgressHUD.bundle/error.png"};
    // Adds top_button1 to top_button17 inclusive, making 31 names in all.
    for (int i = 1; i <= 17; ++i) expected << QStringLiteral("top_button%1.png").arg(i);
    for (const QString& name : expected) {
        ASSERT_TRUE(artwork::exists(name)) << name.toStdString();
        const QImage image = artwork::image(name, 1.0);
        ASSERT_FALSE(image.isNull()) << name.toStdString();
        // Every image but the deliberately empty row mark has paint.
        if (name != "top_button17.png") {
            EXPECT_GT(paintedPixels(image), 0) << name.toStdString();
        }
    }
    // Only the count is compared, so names() must return exactly 31 entries. An image added to the
    // library without being listed here fails this check.
    EXPECT_EQ(artwork::names().size(), expected.size());
}

TEST(Artwork, RendersSharpAtAnyScaleAndKeepsItsPointSize) {
    const QImage one = artwork::image("top_button7.png", 1.0);
    // At scale 3 the pixels are 3 × 46 = 138 a side, while deviceIndependentSize stays at 46
    // points.
    const QImage three = artwork::image("top_button7.png", 3.0);
    EXPECT_EQ(one.size(), QSize(46, 46));
    EXPECT_EQ(three.size(), QSize(138, 138));
    EXPECT_EQ(three.deviceIndependentSize(), QSizeF(46, 46));
    // Patterns are opaque.
    EXPECT_FALSE(artwork::image("white_gray.jpg", 1.0).hasAlphaChannel());
}

TEST(Artwork, UnknownNameGivesNullImage) {
    EXPECT_FALSE(artwork::exists("nothing.png"));
    EXPECT_TRUE(artwork::image("nothing.png").isNull());
    EXPECT_TRUE(artwork::size("nothing.png").isEmpty());
}

TEST(Artwork, SharedImagesAreRenderedOnceAndKeepTheirNames) {
    struct Case {
        QImage (*image)();
        const char* name;
    };
    // Each accessor returns its image directly. The name paired with it is the resource the image
    // must match in text tag and size.
    const Case cases[] = {
        {artwork::list_status_web, "list1.png"},
        {artwork::list_status_local, "list2.png"},
        {artwork::list_status_download, "list3.png"},
        {artwork::plus_list, "top_button12.png"},
        {artwork::pic_edit, "top_button13.png"},
        {artwork::checked_list, "top_button15.png"},
        {artwork::unchecked_list, "top_button16.png"},
        {artwork::empty_list, "top_button17.png"},
        {artwork::corner_icon, "corner_icon.png"},
        {artwork::corner_icon_air, "corner_icon_air.png"},
        {artwork::top_shadow, "top_shadow.png"},
        {artwork::bottom_shadow, "bottom_shadow.png"},
    };
    for (const Case& c : cases) {
        const QImage first = c.image();
        ASSERT_FALSE(first.isNull()) << c.name;
        // The name travels with it: accessibility reports what a row shows.
        EXPECT_EQ(first.text(QStringLiteral("plastinka-name")), c.name);
        EXPECT_EQ(first.size(), artwork::image(c.name).size()) << c.name;
        // The same image again, not a new rendering.
        EXPECT_EQ(c.image().cacheKey(), first.cacheKey()) << c.name;
        // cached(name) at its default scale must give back the same rendering the accessor
        // returned.
        EXPECT_EQ(artwork::cached(c.name).cacheKey(), first.cacheKey()) << c.name;
    }
    // The dark gray brush must be textured with the cached pattern image itself, as shown by the
    // equal cacheKey.
    const QBrush pattern = artwork::darkGrayColor();
    EXPECT_EQ(pattern.style(), Qt::TexturePattern);
    EXPECT_EQ(pattern.textureImage().cacheKey(),
              artwork::cached("dark-gray-pattern.jpg").cacheKey());
}

TEST(Artwork, TheCacheKeepsEachScaleApart) {
    // The scale is part of the cache key. At 2.0 the pixels are 92×92 with a device pixel ratio of
    // 2, and asking again at either scale returns that scale's own image.
    const QImage one = artwork::cached("top_button7.png", 1.0);
    const QImage two = artwork::cached("top_button7.png", 2.0);
    EXPECT_EQ(one.size(), QSize(46, 46));
    EXPECT_EQ(two.size(), QSize(92, 92));
    EXPECT_EQ(two.devicePixelRatio(), 2.0);
    EXPECT_EQ(artwork::cached("top_button7.png", 1.0).cacheKey(), one.cacheKey());
    EXPECT_EQ(artwork::cached("top_button7.png", 2.0).cacheKey(), two.cacheKey());
    // An unknown name yields a null image from the cache as well.
    EXPECT_TRUE(artwork::cached("nothing.png").isNull());
}

}  // namespace
}  // namespace plastinka
