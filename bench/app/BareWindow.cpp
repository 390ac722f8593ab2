// The bench's floor: a bare Qt 6 Widgets window of the player's size, with a
// label and nothing else, so the player's start and memory can be read
// against what Qt itself costs.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QLabel label("Plastinka");
    label.setWindowTitle("Plastinka");
    label.resize(320, 460);
    label.show();
    return application.exec();
}
