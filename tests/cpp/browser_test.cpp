/*
 * Checks how a browser is found, where its profile directory goes, and how its arguments, paths
 * and Windows command line are built. The search and profile tests describe a machine in a
 * FakeEnvironment and pass it to the function under test, so the results do not depend on the
 * browsers or variables of the real one. Variables, files and directories are added by chained
 * calls, and some tests add more between two checks to show which source takes precedence. The
 * remaining tests call plain functions with fixed inputs, several of them from tables of cases.
 */
#include "browser.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <tuple>

using namespace std::chrono_literals;

namespace sijilon {
namespace {

// A system made of a few variables, files and directories.
class FakeEnvironment final : public Environment {
public:
    // The system is fixed here, before any variable is stored, because key() depends on it.
    explicit FakeEnvironment(OsFamily os) : os_(os) {}

    // Setting a name again replaces its value, which the profile tests use to change one variable
    // midway.
    FakeEnvironment& var(std::string name, std::string value) {
        vars_[key(name)] = std::move(value);
        return *this;
    }
    // The path is kept exactly as given, with no cleaning, so a lookup succeeds only if the code
    // under test produces the same spelling.
    FakeEnvironment& file(std::string path, bool executable = true) {
        files_[path] = executable;
        return *this;
    }
    FakeEnvironment& dir(std::string path) {
        dirs_.insert(std::move(path));
        return *this;
    }

    OsFamily os() const override { return os_; }
    std::string get(std::string_view name) const override {
        auto it = vars_.find(key(std::string(name)));
        // An unset variable and one set to nothing look alike to the caller.
        return it == vars_.end() ? "" : it->second;
    }
    FileStatus stat(const std::string& path) const override {
        // A directory also reports true in the third value, the one that holds a file's executable
        // flag. Code that looked at that flag alone would take a directory for a program; the
        // second value tells them apart.
        if (dirs_.count(path)) return {true, true, true};
        auto it = files_.find(path);
        if (it == files_.end()) return {};
        return {true, false, it->second};
    }
    std::string tempDir() const override {
        // One value ends in a separator and the other does not, so the temp fallbacks in the
        // ProfileDir tests cover both forms.
        return os_ == OsFamily::windows ? "C:\\Temp\\" : "/var/tmp";
    }

private:
    // Windows looks variables up without regard to case.
    std::string key(std::string name) const {
        // Applied both when storing and when looking up, so "PROGRAMFILES" and "ProgramFiles"
        // share one entry on Windows, while other systems keep them apart.
        if (os_ == OsFamily::windows) {
            std::transform(name.begin(), name.end(), name.begin(),
                           [](unsigned char c) { return std::tolower(c); });
        }
        return name;
    }

    OsFamily os_;
    std::map<std::string, std::string> vars_;
    std::map<std::string, bool> files_;
    std::set<std::string> dirs_;
};

// These must equal a root from windowsWithRoots() plus the browser's own path, character for
// character, since the fake compares whole strings.
const std::string chromePF = "C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe";
const std::string edgePF = "C:\\Program Files\\Microsoft\\Edge\\Application\\msedge.exe";
const std::string edgePF86 = "C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe";
const std::string chromeLocal =
    "C:\\Users\\a\\AppData\\Local\\Google\\Chrome\\Application\\chrome.exe";

// Sets the three roots but no files, so each test adds just the browsers it needs.
FakeEnvironment windowsWithRoots() {
    FakeEnvironment env(OsFamily::windows);
    env.var("ProgramFiles", "C:\\Program Files")
        .var("ProgramFiles(x86)", "C:\\Program Files (x86)")
        .var("LocalAppData", "C:\\Users\\a\\AppData\\Local");
    return env;
}

TEST(FindBrowser, ChromeUnderLocalAppDataBeatsEdgeUnderProgramFilesX86) {
    // Plain auto copies the environment. The chained calls return a reference into a temporary
    // that is gone after this statement, so auto& would dangle.
    auto env = windowsWithRoots().file(edgePF86).file(chromeLocal);
    EXPECT_EQ(findBrowser(env), chromeLocal);
}

TEST(FindBrowser, RootsAreTriedInOrderForEachBrowser) {
    // Both Chrome paths exist, so the answer shows that Program Files is tried before
    // LocalAppData. The test above shows that the browser's rank counts before the root's.
    auto env = windowsWithRoots().file(chromeLocal).file(chromePF).file(edgePF);
    EXPECT_EQ(findBrowser(env), chromePF);
}

TEST(FindBrowser, EdgeWhenThereIsNoChrome) {
    auto env = windowsWithRoots().file(edgePF86);
    EXPECT_EQ(findBrowser(env), edgePF86);
}

TEST(FindBrowser, VariableNamesIgnoreCaseOnWindows) {
    FakeEnvironment env(OsFamily::windows);
    env.var("PROGRAMFILES", "C:\\Program Files").file(chromePF);
    EXPECT_EQ(findBrowser(env), chromePF);
}

TEST(FindBrowser, ChosenBrowserWinsWhenItIsAFile) {
    auto env = windowsWithRoots()
                   .file(chromePF)
                   .file("D:\\Portable\\chrome.exe")
                   .var("SIJILON_BROWSER", "D:\\Portable\\chrome.exe");
    EXPECT_EQ(findBrowser(env), "D:\\Portable\\chrome.exe");
}

TEST(FindBrowser, UnusableChosenBrowserIsIgnoredSilently) {
    // The first choice is a directory and the second does not exist. Both must fall through to the
    // normal search and leave the error text empty.
    for (const char* chosen : {"D:\\Portable", "D:\\Missing\\chrome.exe"}) {
        auto env =
            windowsWithRoots().dir("D:\\Portable").file(edgePF).var("SIJILON_BROWSER", chosen);
        std::string error;
        EXPECT_EQ(findBrowser(env, &error), edgePF) << chosen;
        EXPECT_EQ(error, "") << chosen;
    }
}

TEST(FindBrowser, UnsetRootsAreSkippedNotTakenAsRelative) {
    FakeEnvironment env(OsFamily::windows);
    // Joining an empty root gives the bare relative path, as a JoinPath case shows, and that very
    // path exists here. Only skipping the empty root yields no result.
    env.var("ProgramFiles", "").file("Google\\Chrome\\Application\\chrome.exe");
    std::string error;
    EXPECT_EQ(findBrowser(env, &error), std::nullopt);
    EXPECT_EQ(error, "no chromium browser found");
}

TEST(FindBrowser, DirectoryNamedLikeTheBrowserIsSkipped) {
    auto env = windowsWithRoots().dir(chromePF).file(edgePF);
    EXPECT_EQ(findBrowser(env), edgePF);
}

TEST(FindBrowser, RootsWithTrailingOrDoubledSeparatorsStillMatch) {
    FakeEnvironment env(OsFamily::windows);
    // The value ends in two backslashes, and the fake holds only the clean path, so the root must
    // be cleaned before the lookup.
    env.var("ProgramFiles", "C:\\Program Files\\\\").file(chromePF);
    EXPECT_EQ(findBrowser(env), chromePF);
}

TEST(FindBrowser, PathSearchPrefersChromeInAnyDirectoryThenChromiumThenEdge) {
    struct Case {
        const char* name;
        std::vector<std::string> programs;
        std::optional<std::string> expected;
    };
    // The names form the outer order and the directories the inner one: google-chrome in the last
    // directory still beats chromium in an earlier one. Directory order decides only between files
    // of the same name.
    const std::vector<Case> cases = {
        {"chrome later on PATH beats chromium earlier",
         {"/usr/bin/chromium", "/opt/bin/google-chrome"},
         "/opt/bin/google-chrome"},
        {"first directory wins for one name",
         {"/usr/bin/chromium", "/usr/local/bin/chromium"},
         "/usr/local/bin/chromium"},
        {"stable channel names",
         {"/usr/bin/google-chrome-stable", "/usr/bin/microsoft-edge"},
         "/usr/bin/google-chrome-stable"},
        {"chromium-browser before edge",
         {"/usr/bin/microsoft-edge-stable", "/usr/bin/chromium-browser"},
         "/usr/bin/chromium-browser"},
        {"edge stable alone", {"/usr/bin/microsoft-edge-stable"}, "/usr/bin/microsoft-edge-stable"},
        {"nothing", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        FakeEnvironment env(OsFamily::posix);
        // The list holds an empty entry, a relative one and one with a trailing slash. The first
        // two must do no harm, and the last must still give "/opt/bin/google-chrome" with a single
        // slash.
        env.var("PATH", "/usr/local/bin::relative:/usr/bin:/opt/bin/");
        for (const auto& p : c.programs) env.file(p);
        EXPECT_EQ(findBrowser(env), c.expected) << c.name;
    }
}

TEST(FindBrowser, PathSearchSkipsWhatCannotRunAndRelativeDirectories) {
    FakeEnvironment env(OsFamily::posix);
    // Each google-chrome fails for its own reason: a relative directory, no executable flag, and
    // being a directory. That leaves chromium, though its name ranks lower.
    env.var("PATH", "bin:/usr/local/bin:/usr/bin")
        .file("bin/google-chrome")
        .file("/usr/local/bin/google-chrome", false)
        .dir("/usr/bin/google-chrome")
        .file("/usr/bin/chromium");
    EXPECT_EQ(findBrowser(env), "/usr/bin/chromium");
}

TEST(FindBrowser, PosixChosenBrowserAndEmptyPath) {
    FakeEnvironment env(OsFamily::posix);
    env.file("/home/a/chrome").var("SIJILON_BROWSER", "/home/a/chrome");
    EXPECT_EQ(findBrowser(env), "/home/a/chrome");

    // Without PATH no usual directory is guessed, so even /usr/bin/chromium is not found.
    FakeEnvironment bare(OsFamily::posix);
    bare.file("/usr/bin/chromium");
    EXPECT_EQ(findBrowser(bare), std::nullopt);
}

TEST(FindBrowser, MacApplicationsBeforePath) {
    FakeEnvironment env(OsFamily::macos);
    // Here Edge ranks above Chromium, unlike in the PATH search. Edge wins from the home folder
    // over Chromium in /Applications, and Chrome added to /Applications then beats Edge, so the
    // browser's rank decides before the folder.
    env.var("HOME", "/Users/a")
        .var("PATH", "/usr/bin")
        .file("/usr/bin/google-chrome")
        .file("/Users/a/Applications/Microsoft Edge.app/Contents/MacOS/Microsoft Edge")
        .file("/Applications/Chromium.app/Contents/MacOS/Chromium");
    EXPECT_EQ(findBrowser(env),
              "/Users/a/Applications/Microsoft Edge.app/Contents/MacOS/Microsoft Edge");
    env.file("/Applications/Google Chrome.app/Contents/MacOS/Google Chrome");
    EXPECT_EQ(findBrowser(env), "/Applications/Google Chrome.app/Contents/MacOS/Google Chrome");
}

TEST(ProfileDir, FallsBackFromLocalAppDataToAppDataToTemp) {
    FakeEnvironment env(OsFamily::windows);
    // Each step adds a stronger source and leaves the weaker ones set, so every new result proves
    // precedence and not mere presence.
    EXPECT_EQ(profileDir(env), "C:\\Temp\\SijilonOffice");
    env.var("AppData", "C:\\Users\\a\\AppData\\Roaming");
    EXPECT_EQ(profileDir(env), "C:\\Users\\a\\AppData\\Roaming\\SijilonOffice");
    env.var("LocalAppData", "C:\\Users\\a\\AppData\\Local\\");
    EXPECT_EQ(profileDir(env), "C:\\Users\\a\\AppData\\Local\\SijilonOffice");
}

TEST(ProfileDir, FollowsXdgDataHomeThenHomeThenTemp) {
    FakeEnvironment env(OsFamily::posix);
    EXPECT_EQ(profileDir(env), "/var/tmp/SijilonOffice");
    env.var("HOME", "/home/a/");
    EXPECT_EQ(profileDir(env), "/home/a/.local/share/SijilonOffice");
    env.var("XDG_DATA_HOME", "relative/data");  // not absolute: ignored
    EXPECT_EQ(profileDir(env), "/home/a/.local/share/SijilonOffice");
    env.var("XDG_DATA_HOME", "/data");
    EXPECT_EQ(profileDir(env), "/data/SijilonOffice");

    FakeEnvironment mac(OsFamily::macos);
    mac.var("HOME", "/Users/a");
    EXPECT_EQ(profileDir(mac), "/Users/a/Library/Application Support/SijilonOffice");
}

TEST(BrowserArgs, AreTheFiveInOrder) {
    // The space in the profile path stays unquoted, as each argument is a separate string; quoting
    // belongs to windowsCommandLine().
    const std::vector<std::string> expected = {"--app=http://127.0.0.1:47831/",
                                               "--window-size=1180,820",
                                               "--user-data-dir=C:\\Users\\a b\\SijilonOffice",
                                               "--no-first-run", "--no-default-browser-check"};
    EXPECT_EQ(browserArgs(windowAddress(defaultAddress), "C:\\Users\\a b\\SijilonOffice"),
              expected);
    EXPECT_EQ(windowAddress("localhost:8080"), "http://localhost:8080/");
}

TEST(Linger, OnlyWhenTheBrowserEndedWithinFiveSeconds) {
    EXPECT_TRUE(shouldLinger(0s));
    EXPECT_TRUE(shouldLinger(4s));
    // The limit is exclusive: 4999 ms still lingers, 5 s does not.
    EXPECT_TRUE(shouldLinger(4999ms));
    EXPECT_FALSE(shouldLinger(5s));
    EXPECT_FALSE(shouldLinger(6s));
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(lingerTime).count(), 7200);
}

TEST(JoinPath, CleansWindowsPaths) {
    // Besides doubled separators, the cases fix some edges: ".." cannot climb above the drive
    // root, so three of them after C:\a\b end at C:\; the leading pair of backslashes of a share
    // survives; and two empty parts give an empty string, not ".".
    const std::vector<std::tuple<std::string_view, std::string_view, std::string>> cases = {
        {"C:\\Program Files", "Google\\Chrome\\Application\\chrome.exe",
         "C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe"},
        {"C:\\Program Files\\", "\\x.exe", "C:\\Program Files\\x.exe"},
        {"C:\\a\\\\.\\b\\", ".\\c", "C:\\a\\b\\c"},
        {"C:/Users/a/AppData/Local", "SijilonOffice",
         "C:\\Users\\a\\AppData\\Local\\SijilonOffice"},
        {"C:\\a\\b\\..\\..\\..", "c", "C:\\c"},
        {"\\\\server\\share\\\\profiles", "a", "\\\\server\\share\\profiles\\a"},
        {"", "Google\\chrome.exe", "Google\\chrome.exe"},
        {"", "", ""},
    };
    for (const auto& [root, rel, expected] : cases) {
        EXPECT_EQ(joinPath(OsFamily::windows, {root, rel}), expected) << root << " + " << rel;
    }
    EXPECT_EQ(joinPath(OsFamily::posix, {"/home/a//", "./.local/share"}), "/home/a/.local/share");
    EXPECT_EQ(cleanSystemPath(OsFamily::posix, "a\\b"),
              "a\\b");  // a backslash is a name character there
}

TEST(WindowsCommandLine, QuotesOnlyWhatNeedsIt) {
    // Backslashes are doubled only before a quote, including the closing one: a path ending in one
    // backslash ends in two, or the closing quote would be read as text. Two backslashes and a
    // quote become five and a quote. An empty argument needs "" or it would vanish.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe", "--no-first-run"},
         "\"C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe\" --no-first-run"},
        {{"chrome.exe", "--user-data-dir=C:\\Users\\a b\\SijilonOffice"},
         "chrome.exe \"--user-data-dir=C:\\Users\\a b\\SijilonOffice\""},
        {{"x", "C:\\dir with space\\"}, "x \"C:\\dir with space\\\\\""},
        {{"x", "say \"hi\""}, "x \"say \\\"hi\\\"\""},
        {{"x", "a\\\\\"b"}, "x \"a\\\\\\\\\\\"b\""},
        {{"x", "C:\\plain\\path"}, "x C:\\plain\\path"},
        {{"x", ""}, "x \"\""},
        {{"x", "tab\there"}, "x \"tab\there\""},
    };
    for (const auto& [argv, expected] : cases)
        EXPECT_EQ(windowsCommandLine(argv), expected) << argv.back();
}

}  // namespace
}  // namespace sijilon
