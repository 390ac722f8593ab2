// Image operations and the image-view loader against a real local server,
// and the bounds of the image cache.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include "OperationTestSupport.h"
#include "TestServer.h"
#include "net/ImageCache.h"
#include "net/ImageRequestOperation.h"
#include "net/ImageViewLoader.h"

namespace plastinka {
namespace {

using test::TestServer;

// Encodes a solid square of the colour as PNG bytes in memory, 4×4 pixels by default, for use as a
// response body.
std::string pngOf(QColor color, int size = 4) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

class ImageLoadingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto& s = server.server();
        s.Get("/red.png", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(pngOf(Qt::red), "image/png");
        });
        s.Get("/blue.png", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(pngOf(Qt::blue), "image/png");
        });
        // Held up to 30 s, so the operation for it is still running when a newer address cancels
        // it.
        s.Get("/slow.png", [this](const httplib::Request&, httplib::Response& res) {
            server.waitForRelease(30);
            res.set_content(pngOf(Qt::green), "image/png");
        });
        // Served as text/html despite the .png name, so the response's content type, not the path,
        // decides the refusal.
        s.Get("/page.png", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html></html>", "text/html");
        });
        server.start();
    }
    void TearDown() override { server.release(); }

    // Declared first so it is destroyed last, after the server and the shared queue and cache.
    ManualMainQueue main;
    TestServer server;
    ImageLoadingShared shared;  // a fresh queue and cache per test
};

TEST_F(ImageLoadingTest, DecodesAtTheGivenScaleOrRefusesOtherTypes) {
    URLRequest request;
    request.url = server.url("/red.png");
    // With scale 2.0 the image keeps its 4×4 pixels but carries a device pixel ratio of 2.
    auto operation = ImageRequestOperation::create(main, request, 2.0);
    QImage received;
    int failures = 0;
    bool done = false;
    operation->setCompletionBlockWithSuccess(
        [&](HTTPRequestOperation&, const ResponseValue& value) {
            if (value.image) received = *value.image;
            done = true;
        },
        [&](HTTPRequestOperation&, const ErrorRecord&) {
            ++failures;
            done = true;
        });
    operation->start();
    // runUntil pumps the main queue until the predicate holds or 30 s pass; it returns false on
    // timeout.
    ASSERT_TRUE(main.runUntil([&] { return done; }, 30));
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(received.size(), QSize(4, 4));
    EXPECT_EQ(received.devicePixelRatio(), 2.0);
    EXPECT_EQ(received.pixelColor(1, 1), QColor(Qt::red));

    request.url = server.url("/page.png");
    auto wrong = ImageRequestOperation::create(main, request);
    ErrorRecord error;
    done = false;
    wrong->setCompletionBlockWithSuccess(
        [&](HTTPRequestOperation&, const ResponseValue&) { done = true; },
        [&](HTTPRequestOperation&, const ErrorRecord& e) {
            error = e;
            done = true;
        });
    wrong->start();
    ASSERT_TRUE(main.runUntil([&] { return done; }, 30));
    // The error code the test expects for the refused HTML content type.
    EXPECT_EQ(error.code, -1016);
}

TEST_F(ImageLoadingTest, SecondLoadComesFromTheCache) {
    std::vector<QColor> shown;
    ImageViewLoader view(
        main,
        [&](const QImage* image) { shown.push_back(image ? image->pixelColor(0, 0) : QColor()); },
        1.0, &shared);
    view.setImageWithURL(server.url("/red.png"));
    // Two displays: null, because no placeholder was given, then the decoded red image.
    ASSERT_TRUE(main.runUntil([&] { return shown.size() == 2; }, 30));
    EXPECT_EQ(shown,
              (std::vector<QColor>{QColor(), QColor(Qt::red)}));  // no placeholder, then the image
    EXPECT_FALSE(view.imageRequestOperation());
    // requestCount stays at 1 after the second view's lookup as well, because the second view is
    // served from the same cache.
    EXPECT_EQ(server.requestCount(), 1u);

    // Another view asking for the same address gets it at once, unloaded.
    std::vector<QColor> other;
    ImageViewLoader second(
        main,
        [&](const QImage* image) { other.push_back(image ? image->pixelColor(0, 0) : QColor()); },
        1.0, &shared);
    bool succeeded = false;
    URLRequest request;
    request.url = server.url("/red.png");
    // Served from the shared cache: success runs inside this call with a null response, the view
    // shows red once, and no operation is created.
    second.setImageWithURLRequest(
        request, nullptr,
        [&](const URLRequest&, const URLResponse* response, const QImage&) {
            succeeded = true;
            EXPECT_EQ(response, nullptr);
        },
        nullptr);
    EXPECT_TRUE(succeeded);
    EXPECT_EQ(other, std::vector<QColor>{QColor(Qt::red)});
    EXPECT_FALSE(second.imageRequestOperation());
    main.runPending();
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(ImageLoadingTest, OnlyTheLatestAddressIsShown) {
    std::vector<QColor> shown;
    ImageViewLoader view(
        main,
        [&](const QImage* image) { shown.push_back(image ? image->pixelColor(0, 0) : QColor()); },
        1.0, &shared);
    QImage placeholder(2, 2, QImage::Format_ARGB32);
    placeholder.fill(Qt::gray);
    // The gray placeholder is shown at once; the next call cancels this operation.
    view.setImageWithURL(server.url("/slow.png"), &placeholder);
    auto first = view.imageRequestOperation();
    ASSERT_TRUE(first);
    view.setImageWithURL(server.url("/blue.png"), &placeholder);
    EXPECT_TRUE(first->isCancelled());
    // Expects gray, gray, blue: one placeholder per call, then the blue image.
    ASSERT_TRUE(main.runUntil([&] { return shown.size() == 3; }, 30));
    server.release();
    // Waits without running the main queue; runPending then delivers whatever the cancelled
    // operation queued, and nothing more may be shown or cached for /slow.png.
    ASSERT_TRUE(test::waitWithoutPumping([&] { return first->isFinished(); }));
    main.runPending();
    EXPECT_EQ(shown, (std::vector<QColor>{QColor(Qt::gray), QColor(Qt::gray), QColor(Qt::blue)}));
    EXPECT_FALSE(shared.cache.cachedImageForURL(server.url("/slow.png")));
    EXPECT_TRUE(shared.cache.cachedImageForURL(server.url("/blue.png")));
}

TEST(ImageCacheTest, DropsTheLeastRecentlyUsedFirst) {
    auto image = [](int side) {
        QImage made(side, side, QImage::Format_ARGB32);
        made.fill(Qt::white);
        return made;
    };
    // At most two entries, with a 1 MiB byte bound that these small images never reach.
    ImageCache byCount(2, 1 << 20);
    byCount.cacheImage(image(2), "a");
    byCount.cacheImage(image(2), "b");
    EXPECT_TRUE(byCount.cachedImageForURL("a"));  // a is now the most recent
    // The third entry evicts b, the least recently used after a's lookup.
    byCount.cacheImage(image(2), "c");
    EXPECT_TRUE(byCount.cachedImageForURL("a"));
    EXPECT_FALSE(byCount.cachedImageForURL("b"));
    EXPECT_TRUE(byCount.cachedImageForURL("c"));
    // A null image is not stored.
    byCount.cacheImage(QImage(), "null");
    EXPECT_FALSE(byCount.cachedImageForURL("null"));

    // Each 16×16 ARGB32 image takes 1024 bytes, so the bound is 3072.
    ImageCache byBytes(100, 3 * 16 * 16 * 4);  // room for three 16×16 images
    // The fourth insert would exceed 3072 bytes and evicts "1".
    for (const char* key : {"1", "2", "3", "4"}) byBytes.cacheImage(image(16), key);
    EXPECT_EQ(byBytes.count(), 3u);
    EXPECT_FALSE(byBytes.cachedImageForURL("1"));
    // 64×64×4 = 16384 bytes exceeds the bound, yet the image is kept and all older entries are
    // evicted.
    byBytes.cacheImage(image(64),
                       "big");  // bigger than the bound alone: kept, everything else goes
    EXPECT_EQ(byBytes.count(), 1u);
    EXPECT_TRUE(byBytes.cachedImageForURL("big"));
}

}  // namespace
}  // namespace plastinka
