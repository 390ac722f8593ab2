// The main screen's tests need one QApplication for the whole run, headless,
// with a private runtime folder; a sign-in page is shown by the built
// plastinka-signin program.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <cstdlib>

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::mkdir(PLASTINKA_TEST_RUNTIME_DIR, 0700);
    ::setenv("XDG_RUNTIME_DIR", PLASTINKA_TEST_RUNTIME_DIR, 0);
    // The web engine refuses its sandbox as root; only tests turn it off.
    if (::geteuid() == 0) ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
#ifdef PLASTINKA_SIGNIN_BUILT
    ::setenv("PLASTINKA_SIGNIN_PROGRAM", PLASTINKA_SIGNIN_BUILT, 0);
#endif
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
