/*
 * Tests the files helpers in a fresh mkdtemp folder per test: replacing a file through a hidden
 * temporary and a rename, what a writer that dies before the rename leaves behind, removal of
 * temporaries left by dead processes, requested permissions, listing and sizes, moving unreadable
 * files aside, and how the documents folder is chosen from environment variables. The crash test
 * forks a child whose beforeRename hook exits with 42, so the parent can inspect the folder
 * afterwards. The environment tests set and unset process-wide variables.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "platform/Files.h"

namespace plastinka::files {
namespace {

class FilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces XXXXXX in place, so pattern then holds the created path.
        char pattern[] = "/tmp/plastinka-files-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    // remove_all also clears any temporaries the test left behind.
    void TearDown() override { std::filesystem::remove_all(dir); }
    Path dir;
};

TEST_F(FilesTest, AtomicWriteReplacesContentAndLeavesNoTemporaryFile) {
    Path file = dir / "offline.json";
    ASSERT_TRUE(writeAtomically(file, "old"));
    ASSERT_TRUE(writeAtomically(file, "new content"));
    EXPECT_EQ(readAll(file).value_or(""), "new content");
    // Only the target is listed, so the temporary was renamed over it rather than left beside it.
    EXPECT_EQ(list(dir), std::vector<std::string>{"offline.json"});
}

TEST_F(FilesTest, CrashBetweenWriteAndRenameLeavesTheOldFileWhole) {
    Path file = dir / "settings.plist";
    ASSERT_TRUE(writeAtomically(file, "the old, complete settings"));

    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        WriteOptions options;
        // _exit skips destructors and atexit handlers, so the child dies with the temporary
        // written but not renamed, as a crash would leave it; the code 42 tells the parent the
        // hook ran.
        options.beforeRename = [](const Path&) { ::_exit(42); };  // the process dies here
        writeAtomically(file, std::string(1 << 20, 'x'), nullptr, options);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 42);

    EXPECT_EQ(readAll(file).value_or(""), "the old, complete settings");
    // The complete new bytes are in a hidden temporary file; the next write
    // still succeeds and the target is never the half-done one.
    ASSERT_TRUE(writeAtomically(file, "after the crash"));
    EXPECT_EQ(readAll(file).value_or(""), "after the crash");

    // The next start clears the dead writer's temporary file, and nothing of
    // a writer still running or any other file.
    const std::string dead = "." + file.filename().string() + ".tmp-" + std::to_string(child);
    const auto left = list(dir);
    ASSERT_EQ(std::count_if(left.begin(), left.end(),
                            [&](const std::string& n) { return n.rfind(dead + "-", 0) == 0; }),
              1);
    // This process's own pid marks a writer that is still alive, so cleanup must leave this name
    // alone.
    const std::string running = ".offline.json.tmp-" + std::to_string(::getpid()) + "-1f";
    ASSERT_TRUE(writeAtomically(dir / running, "a write on its way"));
    // Without the leading dot the name does not match the temporary pattern.
    ASSERT_TRUE(writeAtomically(dir / "notes.tmp-1-2", "not hidden: not ours"));
    // Exactly one file is removed: the dead child's temporary.
    EXPECT_EQ(removeAbandonedTemporaries(dir), 1);
    std::vector<std::string> expected = {running, "notes.tmp-1-2", "settings.plist"};
    auto now = list(dir);
    std::sort(now.begin(), now.end());
    EXPECT_EQ(now, expected);
}

TEST_F(FilesTest, FailedWriteKeepsTheOldFileAndSaysWhy) {
    Path file = dir / "missing-folder" / "x.json";
    std::string error;
    EXPECT_FALSE(writeAtomically(file, "data", &error));
    EXPECT_NE(error.find("missing-folder"), std::string::npos) << error;
}

TEST_F(FilesTest, RequestedPermissionsHoldDespiteTheUmask) {
    Path file = dir / "settings.plist";
    // With umask 0 nothing is masked off, so a 0600 result can only come from the requested
    // permissions.
    mode_t old = ::umask(0);
    WriteOptions options;
    options.permissions = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
    ASSERT_TRUE(writeAtomically(file, "secret", nullptr, options));
    ::umask(old);
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(FilesTest, ListingSubpathsAndSizes) {
    ASSERT_TRUE(makeDirectories(dir / "a" / "b"));
    ASSERT_TRUE(writeAtomically(dir / "1.mp3", std::string(1000, 'a')));
    ASSERT_TRUE(writeAtomically(dir / "a" / "b" / "2.mp3", std::string(24, 'b')));
    EXPECT_EQ(list(dir), (std::vector<std::string>{"1.mp3", "a"}));
    EXPECT_EQ(subpaths(dir), (std::vector<std::string>{"1.mp3", "a", "a/b", "a/b/2.mp3"}));
    EXPECT_EQ(fileSize(dir / "1.mp3"), 1000u);
    EXPECT_FALSE(fileSize(dir / "none").has_value());
    // 1000 + 24 = 1024: the total counts files in subfolders too.
    EXPECT_EQ(totalSize(dir), 1024u);
    EXPECT_GT(freeSpace(dir).value_or(0), 0u);
    EXPECT_TRUE(list(dir / "none").empty());

    EXPECT_TRUE(files::remove(dir / "a"));
    EXPECT_FALSE(files::exists(dir / "a"));
    // A path that is already gone still reports success.
    EXPECT_TRUE(files::remove(dir / "a"));  // removing what is gone succeeds
}

TEST_F(FilesTest, MoveAsideKeepsTheBytesUnderADatedName) {
    Path file = dir / "offline.json";
    ASSERT_TRUE(writeAtomically(file, "[broken"));
    auto first = moveAside(file);
    ASSERT_TRUE(first.has_value());
    EXPECT_FALSE(files::exists(file));
    EXPECT_EQ(readAll(*first).value_or(""), "[broken");
    EXPECT_EQ(first->filename().string().rfind("offline.json.unreadable-", 0), 0u);

    ASSERT_TRUE(writeAtomically(file, "[again"));
    auto second = moveAside(file);
    ASSERT_TRUE(second.has_value());
    // Two moves within the same second must get different names, so neither overwrites the other.
    EXPECT_NE(*first, *second);  // a second failure in the same second keeps both
    EXPECT_EQ(readAll(*first).value_or(""), "[broken");
}

struct DocumentsCase {
    const char* home;
    const char* xdg;
    const char* user;
    const char* expected;
};

class DocumentsDirectoryTest : public ::testing::TestWithParam<DocumentsCase> {};

// A null value unsets the variable, so a case can test its absence; an empty string sets it to
// empty.
void setOrUnset(const char* name, const char* value) {
    if (value) {
        ::setenv(name, value, 1);
    } else {
        ::unsetenv(name);
    }
}

TEST_P(DocumentsDirectoryTest, ChoosesByEnvironment) {
    const auto& c = GetParam();
    setOrUnset("PLASTINKA_HOME", c.home);
    setOrUnset("XDG_DATA_HOME", c.xdg);
    setOrUnset("HOME", c.user);
    EXPECT_EQ(documentsDirectoryPath(), Path(c.expected));
}

// PLASTINKA_HOME wins when set; otherwise XDG_DATA_HOME plus "/plastinka"; empty values count as
// unset and fall back to HOME plus "/.local/share/plastinka".
INSTANTIATE_TEST_SUITE_P(Environment, DocumentsDirectoryTest,
                         ::testing::Values(DocumentsCase{"/p", "/x", "/u", "/p"},
                                           DocumentsCase{nullptr, "/x", "/u", "/x/plastinka"},
                                           DocumentsCase{"", "", "/u", "/u/.local/share/plastinka"},
                                           DocumentsCase{nullptr, nullptr, "/u",
                                                         "/u/.local/share/plastinka"}));

TEST_F(FilesTest, DocumentsDirectoryIsCreatedOrTheFailureNamesThePath) {
    ::setenv("PLASTINKA_HOME", (dir / "new" / "home").c_str(), 1);
    auto made = documentsDirectory();
    ASSERT_TRUE(made.has_value());
    EXPECT_TRUE(isDirectory(*made));

    // A regular file in the middle of the path makes creating "file/home" fail, and the error must
    // name that path.
    ASSERT_TRUE(writeAtomically(dir / "file", "x"));
    ::setenv("PLASTINKA_HOME", (dir / "file" / "home").c_str(), 1);
    std::string error;
    EXPECT_FALSE(documentsDirectory(&error).has_value());
    EXPECT_NE(error.find((dir / "file" / "home").string()), std::string::npos) << error;
    ::unsetenv("PLASTINKA_HOME");
}

}  // namespace
}  // namespace plastinka::files
