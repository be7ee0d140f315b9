/*
 * Decides which browser to start, with which arguments and profile folder, and how paths and a
 * command line are spelled on a given system. findBrowser takes a usable override first, then
 * picks a search by the environment's system; each search builds a list of folders and lets
 * firstFound probe them through Environment::stat. Candidate and profile paths go through
 * joinPath, which leaves the cleaning to cleanSystemPath. The system is a run-time value, so the
 * rules of one can be exercised on another.
 */
#include "browser.hpp"

#include <array>

namespace sijilon {
namespace {

// Windows: relative browser paths (Chrome first) and the roots they sit under.
constexpr std::array windowsBrowsers = {
    std::string_view{"Google\\Chrome\\Application\\chrome.exe"},
    std::string_view{"Microsoft\\Edge\\Application\\msedge.exe"},
};
// Names of environment variables, not folders: searchWindows resolves them, and their order is the
// order in which folders are tried for each browser.
constexpr std::array windowsRoots = {
    std::string_view{"ProgramFiles"},
    std::string_view{"ProgramFiles(x86)"},
    std::string_view{"LocalAppData"},
};

// Elsewhere: command names looked up on PATH, Chrome first, then Chromium
// (what Linux distributions ship), then Edge.
constexpr std::array pathBrowsers = {
    std::string_view{"google-chrome"},  std::string_view{"google-chrome-stable"},
    std::string_view{"chromium"},       std::string_view{"chromium-browser"},
    std::string_view{"microsoft-edge"}, std::string_view{"microsoft-edge-stable"},
};

// macOS: application bundles, under /Applications or ~/Applications.
constexpr std::array macBrowsers = {
    std::string_view{"Google Chrome.app/Contents/MacOS/Google Chrome"},
    std::string_view{"Microsoft Edge.app/Contents/MacOS/Microsoft Edge"},
    std::string_view{"Chromium.app/Contents/MacOS/Chromium"},
};

constexpr std::string_view noBrowser = "no chromium browser found";

bool isFile(const FileStatus& st) { return st.exists && !st.isDir; }
// The search on PATH and in macOS bundles wants the execute right as well, so a file without it is
// passed over and the search goes on.
bool isProgram(const FileStatus& st) { return isFile(st) && st.executable; }

// The first of `names` found under any of `dirs`. The outer loop is over the
// names, so an earlier browser under any folder beats a later one.
template <size_t N>
std::optional<std::string> firstFound(const Environment& env, OsFamily os,
                                      const std::array<std::string_view, N>& names,
                                      const std::vector<std::string>& dirs,
                                      bool (*usable)(const FileStatus&)) {
    for (auto name : names) {
        for (const auto& dir : dirs) {
            // joinPath drops empty parts, so an empty folder would leave a relative candidate; the
            // callers keep empty entries out of `dirs`.
            std::string candidate = joinPath(os, {dir, name});
            if (usable(env.stat(candidate))) return candidate;
        }
    }
    return std::nullopt;
}

std::optional<std::string> searchWindows(const Environment& env) {
    std::vector<std::string> roots;
    for (auto name : windowsRoots) {
        std::string root = env.get(name);
        if (!root.empty()) roots.push_back(std::move(root));
    }
    return firstFound(env, OsFamily::windows, windowsBrowsers, roots, isFile);
}

std::optional<std::string> searchPath(const Environment& env) {
    std::vector<std::string> dirs;
    std::string path = env.get("PATH");
    // For "/a:/b" the entries span 0 to 2 and 3 to 5; then start becomes 6, past the size of 5,
    // and the loop ends. The last entry needs no colon after it.
    for (size_t start = 0; start <= path.size();) {
        size_t end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        std::string dir = path.substr(start, end - start);
        // Empty and relative entries name the working directory: never a
        // place to pick a browser from.
        if (!dir.empty() && dir.front() == '/') dirs.push_back(std::move(dir));
        start = end + 1;
    }
    return firstFound(env, OsFamily::posix, pathBrowsers, dirs, isProgram);
}

std::optional<std::string> searchMac(const Environment& env) {
    std::vector<std::string> roots = {"/Applications"};
    if (std::string home = env.get("HOME"); !home.empty()) {
        roots.push_back(joinPath(OsFamily::macos, {home, "Applications"}));
    }
    // Bundles go first, so a command on PATH is considered only when neither Applications folder
    // holds a listed browser.
    if (auto found = firstFound(env, OsFamily::macos, macBrowsers, roots, isProgram)) return found;
    return searchPath(env);
}

char separator(OsFamily os) { return os == OsFamily::windows ? '\\' : '/'; }

bool isSep(OsFamily os, char c) { return c == '/' || (os == OsFamily::windows && c == '\\'); }

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Length of the drive ("C:") or share ("\\host\share") prefix of a Windows path.
size_t volumeLength(std::string_view p) {
    if (p.size() >= 2 && p[1] == ':' && isLetter(p[0])) return 2;
    auto sep = [](char c) { return c == '\\' || c == '/'; };
    // The third character must not be a separator, so three leading separators make an ordinary
    // rooted path and not a share.
    if (p.size() >= 3 && sep(p[0]) && sep(p[1]) && !sep(p[2])) {
        size_t i = 2;
        while (i < p.size() && !sep(p[i])) ++i;  // host
        if (i < p.size()) {
            ++i;
            while (i < p.size() && !sep(p[i])) ++i;  // share
        }
        // For "\\host\share\x" this is 12, up to the end of "share"; for "\\host" alone the whole
        // text is the prefix.
        return i;
    }
    return 0;
}

}  // namespace

std::optional<std::string> findBrowser(const Environment& env, std::string* error) {
    // An unusable SIJILON_BROWSER is ignored without a word.
    if (std::string chosen = env.get("SIJILON_BROWSER"); !chosen.empty()) {
        // The override needs only to be an existing file, whatever its execute right; otherwise
        // control falls through to the normal search.
        if (isFile(env.stat(chosen))) return chosen;
    }
    std::optional<std::string> found;
    switch (env.os()) {
        case OsFamily::windows:
            found = searchWindows(env);
            break;
        case OsFamily::posix:
            found = searchPath(env);
            break;
        case OsFamily::macos:
            found = searchMac(env);
            break;
    }
    // On success *error is left as it was, so the caller must look at the result and not at the
    // text.
    if (!found && error) *error = noBrowser;
    return found;
}

std::string profileDir(const Environment& env) {
    const OsFamily os = env.os();
    std::string parent;
    switch (os) {
        case OsFamily::windows:
            parent = env.get("LocalAppData");
            if (parent.empty()) parent = env.get("AppData");
            break;
        case OsFamily::posix:
            parent = env.get("XDG_DATA_HOME");
            // A relative XDG_DATA_HOME is invalid and must be ignored.
            if (!parent.empty() && parent.front() != '/') parent.clear();
            if (parent.empty()) {
                if (std::string home = env.get("HOME"); !home.empty()) {
                    parent = joinPath(os, {home, ".local/share"});
                }
            }
            break;
        case OsFamily::macos:
            if (std::string home = env.get("HOME"); !home.empty()) {
                parent = joinPath(os, {home, "Library/Application Support"});
            }
            break;
    }
    // Reached on each system when its variables give nothing. With an empty parent joinPath would
    // return the bare folder name, relative to the working directory.
    if (parent.empty()) parent = env.tempDir();
    return joinPath(os, {parent, profileFolderName});
}

std::string windowAddress(std::string_view addr) { return "http://" + std::string(addr) + "/"; }

// Each element is one whole argument, so a profile path with spaces stays unquoted here; quoting
// is the work of windowsCommandLine.
std::vector<std::string> browserArgs(std::string_view windowUrl, std::string_view profile) {
    return {
        "--app=" + std::string(windowUrl),
        "--window-size=1180,820",
        "--user-data-dir=" + std::string(profile),
        "--no-first-run",
        "--no-default-browser-check",
    };
}

// The comparison is strict: a run of exactly shortRun does not linger.
bool shouldLinger(std::chrono::steady_clock::duration ran) { return ran < shortRun; }

std::string cleanSystemPath(OsFamily os, std::string_view path) {
    const char sep = separator(os);
    size_t vol = os == OsFamily::windows ? volumeLength(path) : 0;
    std::string out(path.substr(0, vol));
    if (os == OsFamily::windows) {
        // Only the prefix needs its slashes rewritten, since the separators of the rest are
        // dropped and put back when the parts are joined.
        for (char& c : out) {
            if (c == '/') c = '\\';
        }
    }
    std::string_view rest = path.substr(vol);
    // "C:a" has a drive but is not rooted, so it must come out without a separator after the
    // colon.
    const bool rooted = !rest.empty() && isSep(os, rest.front());

    std::vector<std::string_view> parts;
    for (size_t i = 0; i < rest.size();) {
        while (i < rest.size() && isSep(os, rest[i])) ++i;
        size_t j = i;
        while (j < rest.size() && !isSep(os, rest[j])) ++j;
        std::string_view part = rest.substr(i, j - i);
        i = j;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // A kept ".." cannot be cancelled by the next one. The relative "a/../../b" pushes and
            // pops "a", keeps the second ".." and gives "../b", while "/a/../../b" gives "/b".
            if (!parts.empty() && parts.back() != "..") {
                parts.pop_back();
                continue;
            }
            if (rooted) continue;  // nothing above the root
        }
        parts.push_back(part);
    }

    if (rooted) out += sep;
    for (size_t k = 0; k < parts.size(); ++k) {
        if (k) out += sep;
        out += parts[k];
    }
    // An empty path, or a relative one that cancels out such as "a/..", becomes "." so that it
    // still names a folder.
    if (out.empty()) out.push_back('.');
    return out;
}

std::string joinPath(OsFamily os, std::initializer_list<std::string_view> parts) {
    std::string joined;
    for (auto part : parts) {
        if (part.empty()) continue;
        if (!joined.empty()) joined += separator(os);
        joined += part;
    }
    // With no non-empty part the result is "", where cleanSystemPath would have turned it into
    // ".".
    return joined.empty() ? joined : cleanSystemPath(os, joined);
}

std::string windowsCommandLine(const std::vector<std::string>& argv) {
    std::string line;
    for (const auto& arg : argv) {
        if (!line.empty()) line += ' ';
        // An empty argument has to be quoted too, or it would vanish from the line and shift those
        // after it.
        if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) {
            line += arg;
            continue;
        }
        // Backslashes are literal unless they precede a quote; those before a
        // quote (or the closing quote) are doubled.
        line += '"';
        size_t backslashes = 0;
        for (char c : arg) {
            if (c == '\\') {
                ++backslashes;
                continue;
            }
            if (c == '"') {
                // A pending run is doubled and one more backslash escapes the quote itself: one
                // backslash before a quote becomes three.
                line.append(backslashes * 2 + 1, '\\');
            } else {
                line.append(backslashes, '\\');
            }
            backslashes = 0;
            line += c;
        }
        // A trailing backslash, as in "C:\my dir\", is doubled here; a single one would escape the
        // closing quote and run into the next argument.
        line.append(backslashes * 2, '\\');
        line += '"';
    }
    return line;
}

}  // namespace sijilon
