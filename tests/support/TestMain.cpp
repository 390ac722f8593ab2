// The main of every test program: GoogleTest, with the environment every test
// expects unless the caller set it otherwise — no display needed, and a
// private runtime folder for Qt and D-Bus.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::mkdir(PLASTINKA_TEST_RUNTIME_DIR, 0700);
    ::setenv("XDG_RUNTIME_DIR", PLASTINKA_TEST_RUNTIME_DIR, 0);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
