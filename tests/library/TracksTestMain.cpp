// The track list's tests need one QApplication for the whole run, headless,
// with a private runtime folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <cstdlib>

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::mkdir(PLASTINKA_TEST_RUNTIME_DIR, 0700);
    ::setenv("XDG_RUNTIME_DIR", PLASTINKA_TEST_RUNTIME_DIR, 0);
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
