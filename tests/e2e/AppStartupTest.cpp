/*
 * Runs the built program as a child process on Qt's offscreen platform and checks its exit code,
 * its combined output and the files it leaves. SetUp makes a fresh directory under /tmp for each
 * test and TearDown deletes it, so every run starts with no settings or home folder. The tests
 * cover a first run, a home folder that cannot be created, a corrupt settings file, bad options
 * and help, and they expect exit codes 0, 1 and 2 for these outcomes.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "Process.h"
#include "platform/Files.h"

namespace plastinka {
namespace {

using testing::runProcess;

class AppStartupTest : public ::testing::Test {
  protected:
    // mkdtemp replaces the six X's in place, so pattern holds the created directory's name
    // afterwards; if it fails, the ASSERT stops the test before dir is set.
    void SetUp() override {
        char pattern[] = "/tmp/plastinka-e2e-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    // remove_all deletes the whole tree, including the home folders and screenshots the tests
    // create inside it.
    void TearDown() override { std::filesystem::remove_all(dir); }

    testing::ProcessResult runApp(std::vector<std::string> arguments) {
        // The offscreen platform lets the window open without a display; runProcess's default 60 s
        // limit applies, and output holds stdout and stderr together.
        return runProcess(PLASTINKA_APP_PATH, arguments, {{"QT_QPA_PLATFORM", "offscreen"}});
    }

    files::Path dir;
};

TEST_F(AppStartupTest, FirstRunCreatesAPrivateSettingsFileAndShowsTheWindow) {
    files::Path home = dir / "home";
    files::Path shot = dir / "window.png";
    // The home folder does not exist yet, so this run must create it along with the settings file.
    auto run = runApp({"--home", home.string(), "--sink", "fake", "--screenshot", shot.string(),
                       "--after", "0.2", "--quit-after", "1"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("settings loaded: " + (home / "settings.plist").string()),
              std::string::npos)
        << run.output;
    struct stat info {};
    ASSERT_EQ(::stat((home / "settings.plist").c_str(), &info), 0);
    // Masking with 0777 keeps only the permission bits, so 0600 means read and write for the owner
    // and nothing for group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // value_or(0) turns a missing screenshot into size 0, so the check fails instead of throwing;
    // more than 1000 bytes rules out an empty image.
    EXPECT_GT(files::fileSize(shot).value_or(0), 1000u);
    // Every shared image is drawn from the artwork the program carries.
    EXPECT_EQ(run.output.find("shared image missing"), std::string::npos) << run.output;
}

TEST_F(AppStartupTest, ADocumentsFolderThatCannotBeCreatedEndsWithExitCodeOne) {
    // A regular file here makes any directory beneath it impossible to create, because its
    // would-be parent is not a directory.
    ASSERT_TRUE(files::writeAtomically(dir / "a-file", "x"));
    files::Path impossible = dir / "a-file" / "home";
    auto run = runApp({"--home", impossible.string(), "--quit-after", "1"});
    EXPECT_EQ(run.exitCode, 1);
    // The message must name the path that failed, not only report the exit code.
    EXPECT_NE(run.output.find(impossible.string()), std::string::npos) << run.output;
}

TEST_F(AppStartupTest, AnUnreadableSettingsFileIsKeptAsideAndTheProgramStarts) {
    files::Path home = dir / "home";
    ASSERT_TRUE(files::makeDirectories(home));
    // The plist stops partway through, so it cannot be parsed.
    ASSERT_TRUE(files::writeAtomically(home / "settings.plist", "<plist><dict><key>x"));
    auto run = runApp({"--home", home.string(), "--quit-after", "0.5"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    bool keptAside = false;
    for (const auto& name : files::list(home)) {
        // rfind with start position 0 can match only at the beginning, so this is a prefix test;
        // whatever follows the dash may differ from run to run.
        if (name.rfind("settings.plist.unreadable-", 0) == 0) {
            // The kept-aside copy must hold the original bytes unchanged.
            keptAside = files::readAll(home / name) == "<plist><dict><key>x";
        }
    }
    EXPECT_TRUE(keptAside) << run.output;
    EXPECT_NE(run.output.find("is unreadable"), std::string::npos) << run.output;
}

TEST_F(AppStartupTest, BadOptionsAreRefusedWithTheUsage) {
    // An unaccepted value for a known option is refused with exit code 2, the same code as an
    // unknown option and distinct from the 1 for a folder failure.
    auto run = runApp({"--sink", "speakers"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.output.find("usage: plastinka"), std::string::npos) << run.output;

    auto unknown = runApp({"--bogus"});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_NE(unknown.output.find("plastinka: unknown option --bogus"), std::string::npos)
        << unknown.output;
}

TEST_F(AppStartupTest, HelpListsTheOptionsAndExitsCleanly) {
    // Help is not an error, so the program exits with 0 after printing the options.
    auto run = runApp({"--help"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.output.find("--quit-after SECONDS"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("leave cleanly"), std::string::npos) << run.output;
}

}  // namespace
}  // namespace plastinka
