#include "platform.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace sijilon {
namespace {

std::string slurp(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class PlatformTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("sijilon-platform-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST(LogLine, StampsLocalDateAndTimeAndKeepsOneLine) {
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 6;
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_sec = 7;
    EXPECT_EQ(logLine(t, "accept: too many open files"),
              "2026/12/06 09:05:07 accept: too many open files\n");
    EXPECT_EQ(logLine(t, "two\r\nlines"), "2026/12/06 09:05:07 two  lines\n");
}

TEST_F(PlatformTest, FileStatusTellsFilesDirectoriesAndProgramsApart) {
    const Environment& env = systemEnvironment();
    fs::path plain = dir_ / "plain", program = dir_ / "program";
    std::ofstream(plain) << "x";
    std::ofstream(program) << "#!/bin/sh\n";
    fs::permissions(program, fs::perms::owner_all);
    fs::permissions(plain, fs::perms::owner_read | fs::perms::owner_write);

    FileStatus st = env.stat(plain.string());
    EXPECT_TRUE(st.exists);
    EXPECT_FALSE(st.isDir);
    if (::geteuid() != 0) {
        EXPECT_FALSE(st.executable);  // root may run anything with an x bit only
    }
    st = env.stat(program.string());
    EXPECT_TRUE(st.exists && !st.isDir && st.executable);
    st = env.stat(dir_.string());
    EXPECT_TRUE(st.exists && st.isDir);
    EXPECT_FALSE(env.stat((dir_ / "missing").string()).exists);
}

TEST_F(PlatformTest, ProcessGetsItsArgumentsUnchangedAndStreamsConnectedToNothing) {
    fs::path out = dir_ / "out";
    std::string o = out.string();  // quoted for the shell (appended: GCC 12 misreads a "+")
    o.insert(o.begin(), '\'');
    o += '\'';
    std::string script =
        "i=$(readlink /proc/$$/fd/0) o=$(readlink /proc/$$/fd/1) e=$(readlink /proc/$$/fd/2);"
        "printf '%s\\n' \"$@\" \"$i\" \"$o\" \"$e\" > " +
        o + "; ls /proc/self/fd | wc -l >> " + o;
    // A descriptor the launcher holds, as the listening socket, without
    // close-on-exec.
    int held = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(held, 0);
    std::string error;
    auto proc = startProcess("/bin/sh", {"-c", script, "sh", "a b", "", "--x=\"q\"", "ü"}, &error);
    ASSERT_TRUE(proc) << error;
    proc->wait();
    ::close(held);
    // The arguments, then stdin, stdout, stderr, then the descriptor count of
    // `ls` (its three plus the one it reads the directory through, plus the
    // redirect): nothing of the parent's leaked in.
    EXPECT_EQ(slurp(out), "a b\n\n--x=\"q\"\nü\n/dev/null\n/dev/null\n/dev/null\n4\n");
}

TEST_F(PlatformTest, FailingToStartNamesTheCallAndTheReason) {
    std::string error;
    EXPECT_EQ(startProcess((dir_ / "missing").string(), {}, &error), nullptr);
    EXPECT_NE(error.find("posix_spawn"), std::string::npos) << error;
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
}

}  // namespace
}  // namespace sijilon
