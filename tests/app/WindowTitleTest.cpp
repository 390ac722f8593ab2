// The window's title for the tracks a service sends, odd ones included.
#include <gtest/gtest.h>

#include <QWidget>

#include "app/WindowTitle.h"
#include "json/JSONDeserializer.h"

namespace plastinka {
namespace {

// A text that fails to parse fails the test but still yields a default json::Value, so the
// remaining cases go on running.
json::Value parse(const std::string& text) {
    ErrorRecord error;
    auto value = json::JSONDeserializer::deserializer().deserialize(&text, &error);
    EXPECT_TRUE(value) << text;
    return value ? *value : json::Value();
}

// Artist and title are joined by an em dash and followed by " · Plastinka". A blank or missing
// part is dropped, numbers show as their text, and newlines and tabs become single spaces, with
// trailing ones dropped. Null or list fields, and records that are not objects, leave only
// "Plastinka".
TEST(WindowTitle, NamesArtistAndTitleOrWhatThereIs) {
    struct Case {
        const char* record;
        const char* title;
    };
    const Case cases[] = {
        {R"({"aid":1,"artist":"Кино","title":"Группа крови"})", "Кино — Группа крови · Plastinka"},
        // The title's own " - " is part of the title.
        {R"({"artist":"Кварц","title":"Осциллятор - Remix"})",
         "Кварц — Осциллятор - Remix · Plastinka"},
        {R"({"title":"Без автора"})", "Без автора · Plastinka"},
        {R"({"artist":"  ","title":"Пробелы"})", "Пробелы · Plastinka"},
        {R"({"artist":"Только автор"})", "Только автор · Plastinka"},
        {R"({"artist":7,"title":1984})", "7 — 1984 · Plastinka"},
        // A title stays on one line.
        {R"({"artist":"A\nB","title":"C\tD\r\n"})", "A B — C D · Plastinka"},
        {R"({"artist":null,"title":["x"]})", "Plastinka"},
        {R"({})", "Plastinka"},
        {R"(["not", "a record"])", "Plastinka"},
    };
    for (const Case& c : cases) {
        json::Value record = parse(c.record);
        EXPECT_EQ(WindowTitle::titleFor(&record).toStdString(), c.title) << c.record;
    }
    // A null record, as when no track is current, also gives the bare name.
    EXPECT_EQ(WindowTitle::titleFor(nullptr), QStringLiteral("Plastinka"));
}

TEST(WindowTitle, TheWindowFollowsTheTrackAndForgetsIt) {
    QWidget window;
    window.setWindowTitle(QStringLiteral("something else"));
    // Constructing WindowTitle replaces whatever title the window had with the bare name.
    WindowTitle title(window);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Plastinka"));

    json::Value record = parse(R"({"aid":5,"artist":"Кварц","title":"Кристалл"})");
    title.trackChanged(&record);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Кварц — Кристалл · Plastinka"));
    // Passing nullptr forgets the track and restores the bare name.
    title.trackChanged(nullptr);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Plastinka"));
}

}  // namespace
}  // namespace plastinka
