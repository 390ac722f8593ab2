#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdlib>

#include "DefaultSettings.h"
#include "app/AppDelegate.h"
#include "app/CommandLine.h"
#include "images/Artwork.h"
#include "platform/Files.h"
#include "platform/Log.h"

using namespace plastinka;

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    std::string error;
    auto line = CommandLine::parse(arguments, &error);
    if (!line) {
        std::fprintf(stderr, "plastinka: %s\n%s", error.c_str(), CommandLine::usage());
        return 2;
    }
    if (line->help) {
        std::fputs(CommandLine::usage(), stdout);
        return 0;
    }
    if (line->home) ::setenv("PLASTINKA_HOME", line->home->c_str(), 1);

    QApplication application(argc, argv);
    QApplication::setApplicationName("plastinka");

    auto documents = files::documentsDirectory(&error);
    if (!documents) {
        log::error(error);
        std::fprintf(stderr, "plastinka: %s\n", error.c_str());
        return 1;
    }
    AppDelegate app(*documents, defaultSettingsFile(),
                    [](const QString& name) { return QPixmap(":/images/" + name); });

    // The screens are still being built: until they land the window says so
    // plainly instead of pretending to be the player.
    QWidget window;
    window.setWindowTitle("Plastinka");
    window.setFixedSize(320, 480);
    window.setStyleSheet("background-color: #3B5E7C; color: #F2F2F3;");
    auto* layout = new QVBoxLayout(&window);
    auto* notice = new QLabel(
        QString::fromUtf8("Пластинка\n\nЭкраны плеера ещё не готовы.\n"
                          "The player's screens are not built yet.\n\nSettings: ") +
        QString::fromStdString(app.settings_plistFile().string()) +
        (line->service ? "\nService: " + QString::fromStdString(*line->service) : QString()));
    notice->setWordWrap(true);
    notice->setAlignment(Qt::AlignCenter);
    layout->addWidget(notice);
    window.show();

    if (line->screenshot) {
        QTimer::singleShot(static_cast<int>(line->screenshotAfter * 1000), &window, [&] {
            if (window.grab().save(QString::fromStdString(*line->screenshot))) {
                log::info("screenshot saved: " + *line->screenshot);
            } else {
                log::error("cannot save screenshot " + *line->screenshot);
            }
        });
    }
    if (line->quitAfter) {
        QTimer::singleShot(static_cast<int>(*line->quitAfter * 1000), &application,
                           &QApplication::quit);
    }
    return application.exec();
}
