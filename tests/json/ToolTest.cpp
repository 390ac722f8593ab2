/*
 * Runs the plastinka-json tool as a child process and checks what it prints to stdout and the exit
 * code it returns. runTool writes the input to a temporary file, runs the tool on it through popen
 * with stderr thrown away, collects the output and turns the wait status into an exit code. The
 * tests cover the stream, scan and write commands, which print typed or written values on success
 * and an error line with exit code 1 on failure.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

struct ToolRun {
    std::string out;
    int status;
};

// Runs plastinka-json with `input` in a temporary file as its FILE argument.
ToolRun runTool(const std::string& command, const std::string& input) {
    // The process id in the file name keeps test processes running at the same time from sharing
    // one file.
    auto path = std::filesystem::temp_directory_path() /
                ("plastinka-json-test-" + std::to_string(::getpid()) + ".json");
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before the tool starts.
    std::ofstream(path, std::ios::binary) << input;
    std::string line =
        std::string(PLASTINKA_JSON_TOOL) + " " + command + " " + path.string() + " 2>/dev/null";
    FILE* pipe = ::popen(line.c_str(), "r");
    ToolRun run;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
    int status = ::pclose(pipe);
    // A child that did not exit normally, such as one killed by a signal, is reported as -1.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::filesystem::remove(path);
    return run;
}

TEST(Tool, StreamPrintsTypedValues) {
    ToolRun run = runTool(
        "stream", "{\"z\":[1,1.5,1.23456,3000000000],\"a\":\"x\\ny\",\"n\":null,\"t\":true}");
    EXPECT_EQ(
        run.out,
        "{\"a\":\"x\\u000ay\",\"n\":null,\"t\":true,\"z\":[int32(1),double(1.5),decimal(1.23456),"
        "int64(3000000000)]}\n");
    EXPECT_EQ(run.status, 0);
}

TEST(Tool, StreamFailurePrintsTheReadersText) {
    ToolRun run = runTool("stream", "[1,]");
    EXPECT_EQ(run.out, "error: Token 'end of array' not expected as array value\n");
    EXPECT_EQ(run.status, 1);
}

// scan reads differently from stream: it accepts the trailing comma, types 5 as uint64 and 5.0 as
// decimal, and reports failures as a negative code with a domain.
TEST(Tool, ScanPrintsTypedValuesAndRecords) {
    ToolRun run = runTool("scan", "[5,-5,5.0,\"a\",]");
    EXPECT_EQ(run.out, "[uint64(5),int64(-5),decimal(5.0),\"a\"]\n");
    EXPECT_EQ(run.status, 0);
    run = runTool("scan", "");
    EXPECT_EQ(run.out, "error -11 JSONDeserializerErrorDomain: \n");
    EXPECT_EQ(run.status, 1);
    run = runTool("scan", "[1");
    EXPECT_EQ(run.out,
              "error -204 JSONScannerErrorDomain: Could not scan array. Array not terminated by a "
              "']' character.\n");
}

// On success write prints the compact bytes with no trailing newline. It drops the whitespace but
// writes the escaped control character as a raw byte.
TEST(Tool, WritePrintsTheWritersBytesExactly) {
    ToolRun run = runTool("write", "[ {\"t\" : \"A/B\\u0001\"} , true ,-7 ]");
    EXPECT_EQ(run.out, "[{\"t\":\"A/B\x01\"},true,-7]");
    EXPECT_EQ(run.status, 0);
    run = runTool("write", "{");
    EXPECT_EQ(run.out,
              "error -106 JSONScannerErrorDomain: Could not scan dictionary. Dictionary not "
              "terminated by a '}' character.\n");
    EXPECT_EQ(run.status, 1);
}

}  // namespace
