// Finding the browser, its command line, the profile folder and the linger
// rule: pure logic over an Environment, so tests hand it a fake one.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sijilon {

// Whose rules the search and the profile folder follow.
enum class OsFamily { windows, posix, macos };

struct FileStatus {
    bool exists = false;
    bool isDir = false;
    bool executable = false;  // the current user may run it
};

// What the logic below needs from the running system.
class Environment {
public:
    virtual ~Environment() = default;
    virtual OsFamily os() const = 0;
    // The variable's value, looked up as the system does (on Windows without
    // regard to case); "" when unset.
    virtual std::string get(std::string_view name) const = 0;
    virtual FileStatus stat(const std::string& path) const = 0;
    virtual std::string tempDir() const = 0;
};

inline constexpr std::string_view defaultAddress = "127.0.0.1:47831";
inline constexpr std::string_view profileFolderName = "SijilonOffice";
// A browser that ends sooner than this handed the window to one already
// running, so the launcher keeps serving for the linger time.
inline constexpr std::chrono::seconds shortRun{5};
inline constexpr std::chrono::hours lingerTime{2};

// The full path of a browser executable; nothing (and *error set to
// "no chromium browser found") when there is none.
std::optional<std::string> findBrowser(const Environment& env, std::string* error = nullptr);

// The browser profile's folder; not created here (the browser does that).
std::string profileDir(const Environment& env);

// "http://" + addr + "/".
std::string windowAddress(std::string_view addr);

// The browser's arguments, without the executable itself.
std::vector<std::string> browserArgs(std::string_view windowUrl, std::string_view profile);

// True when a browser that ran for `ran` should be followed by the linger.
bool shouldLinger(std::chrono::steady_clock::duration ran);

// Joins the non-empty parts with the system's separator and cleans the result
// lexically: doubled separators and "." parts go, ".." removes the part before
// it. Windows paths keep their drive ("C:") or share ("\\host\share") prefix
// and accept "/" as a separator.
std::string joinPath(OsFamily os, std::initializer_list<std::string_view> parts);
std::string cleanSystemPath(OsFamily os, std::string_view path);

// The Windows command line that hands `argv` to a program unchanged under the
// usual parsing rules (CommandLineToArgvW, the C runtime).
std::string windowsCommandLine(const std::vector<std::string>& argv);

}  // namespace sijilon
