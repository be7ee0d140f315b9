// What the launcher needs from the operating system. The build compiles one
// implementation: platform_win32.cpp or platform_posix.cpp.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "browser.hpp"
#include "relay.hpp"

namespace sijilon {

// The start-up sequence, in main.cpp. The program's entry point calls it:
// main(), or on Windows the Unicode graphical entry point wWinMain.
int launch();

// The running process's environment and file system.
const Environment& systemEnvironment();

// Shows `text` under `caption` and returns once the user has read it: a modal
// message box on Windows, the standard error elsewhere. Shows nothing when
// either text holds a NUL character.
void message(std::string_view caption, std::string_view text);

// Writes one line to the standard error, prefixed with the local date and time.
void logError(std::string_view text);

// A started child process.
class Process {
public:
    virtual ~Process() = default;
    // Blocks until the process has ended; its exit status is of no interest.
    virtual void wait() = 0;
};

// Starts the executable at `path` with `args` (not including the program
// itself): no shell, the launcher's environment and working directory, the
// standard streams connected to nothing, no other handle inherited. On
// failure returns null and sets *error to the system's description.
std::unique_ptr<Process> startProcess(const std::string& path, const std::vector<std::string>& args,
                                      std::string* error);

// Fills `out` with `size` bytes from the system's cryptographic generator;
// false when it has none to give.
bool randomBytes(char* out, std::size_t size);

// Files only the current user may read or change. On POSIX that is checked
// (owner, no access for others); on Windows they lie in the user's own
// LocalAppData (else AppData, else the user's temporary folder), whose access
// list already keeps other accounts out, and the files inherit it.
enum class FileRead { found, missing, failed };

// Makes `folder` (and those above it) where missing; false (and *error set)
// when it cannot be made or another user could change what is in it.
bool makePrivateFolder(const std::string& folder, std::string* error);

// Reads `file` into *text when it exists and is private (and small).
FileRead readPrivateFile(const std::string& file, std::string* text, std::string* error);

// Writes `contents` aside, then puts it at `file` unless a file is already
// there, which is never replaced; readers never see half of it. True when
// `file` exists afterwards, written by this call or before it.
bool publishPrivateFile(const std::string& file, const std::string& contents, std::string* error);

// Asks that no other socket may bind the port of the listening socket
// `socket` while it is open (SO_EXCLUSIVEADDRUSE on Windows; POSIX systems
// refuse such a bind anyway). On failure returns false and sets *error.
bool reservePort(std::uintptr_t socket, std::string* error);

// Posts `form` as application/x-www-form-urlencoded to `to` and reads the
// answer, all within `timeout`. Over https the server's certificate chain is
// verified against the system's trusted roots, and its name against `to.host`.
// No redirect is followed. Blocks: call it away from the serving threads.
WebReply postForm(const WebAddress& to, std::string_view form, std::chrono::milliseconds timeout);

// Ends the process at once with status 0: the serving task goes with it, no
// destructors run while it may still be answering.
[[noreturn]] void exitNow();

// "YYYY/MM/DD HH:MM:SS text\n", the text kept on one line.
inline std::string logLine(const std::tm& t, std::string_view text) {
    char stamp[96];
    std::snprintf(stamp, sizeof stamp, "%04d/%02d/%02d %02d:%02d:%02d ", t.tm_year + 1900,
                  t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    std::string line = stamp;
    for (char c : text) line += (c == '\n' || c == '\r') ? ' ' : c;
    line += '\n';
    return line;
}

}  // namespace sijilon
