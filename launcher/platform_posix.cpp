// Linux (and macOS): messages go to the standard error, the browser is
// started with posix_spawn.
#include <fcntl.h>
#include <spawn.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform.hpp"

extern char** environ;

namespace sijilon {
namespace {

// A closed standard error must not end the launcher (and its exit status 0)
// through SIGPIPE; the child gets the default disposition back.
[[maybe_unused]] const bool sigpipeIgnored = [] {
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}();

void writeStderr(std::string_view text) {
    while (!text.empty()) {
        ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text.remove_prefix(static_cast<size_t>(n));
    }
}

class PosixEnvironment final : public Environment {
public:
    OsFamily os() const override {
#ifdef __APPLE__
        return OsFamily::macos;
#else
        return OsFamily::posix;
#endif
    }

    std::string get(std::string_view name) const override {
        const char* value = std::getenv(std::string(name).c_str());
        return value ? value : "";
    }

    FileStatus stat(const std::string& path) const override {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) return {};
        return {true, S_ISDIR(st.st_mode), ::access(path.c_str(), X_OK) == 0};
    }

    std::string tempDir() const override {
        std::string dir = get("TMPDIR");
        return dir.empty() ? "/tmp" : dir;
    }
};

class PosixProcess final : public Process {
public:
    explicit PosixProcess(pid_t pid) : pid_(pid) {}

    void wait() override {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }

private:
    pid_t pid_;
};

}  // namespace

const Environment& systemEnvironment() {
    static const PosixEnvironment env;
    return env;
}

void message(std::string_view caption, std::string_view text) {
    if (caption.find('\0') != std::string_view::npos || text.find('\0') != std::string_view::npos) {
        return;
    }
    std::string out;
    out.append(caption).append("\n").append(text).append("\n");
    writeStderr(out);
}

void logError(std::string_view text) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    writeStderr(logLine(local, text));
}

std::unique_ptr<Process> startProcess(const std::string& path, const std::vector<std::string>& args,
                                      std::string* error) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults, mask;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigemptyset(&mask);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &mask);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    // The listening socket and every other descriptor stay with the launcher:
    // a browser that outlives it must not keep the port bound.
#ifdef __APPLE__
    flags |= POSIX_SPAWN_CLOEXEC_DEFAULT;
#else
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
#endif
    posix_spawnattr_setflags(&attr, flags);

    pid_t pid = 0;
    int rc = ::posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        if (error) *error = "posix_spawn " + path + ": " + std::strerror(rc);
        return nullptr;
    }
    return std::make_unique<PosixProcess>(pid);
}

bool randomBytes(char* out, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::getrandom(out, size, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        out += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

namespace {

std::string failure(std::string_view what, const std::string& path, int code = errno) {
    return std::string(what) + " " + path + ": " + std::strerror(code);
}

// Owned by this user, and nobody else may write it (a folder) or read it (a file).
bool isPrivate(const struct stat& st, bool folder) {
    const mode_t others = folder ? (S_IWGRP | S_IWOTH) : (S_IRWXG | S_IRWXO);
    return st.st_uid == ::geteuid() && (st.st_mode & others) == 0;
}

}  // namespace

FileRead readPrivateFile(const std::string& file, std::string* text, std::string* error) {
    int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return FileRead::missing;
        if (error) *error = failure("open", file);
        return FileRead::failed;
    }
    struct stat st {};
    FileRead result = FileRead::failed;
    if (::fstat(fd, &st) != 0) {
        if (error) *error = failure("fstat", file);
    } else if (!S_ISREG(st.st_mode) || !isPrivate(st, false) || st.st_size > 4096) {
        if (error) *error = file + ": not a private file of this user";
    } else {
        text->assign(static_cast<std::size_t>(st.st_size), '\0');
        std::size_t got = 0;
        while (got < text->size()) {
            ssize_t n = ::read(fd, text->data() + got, text->size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        text->resize(got);
        result = FileRead::found;
    }
    ::close(fd);
    return result;
}

bool makePrivateFolder(const std::string& folder, std::string* error) {
    for (size_t slash = folder.find('/', 1); slash != std::string::npos;
         slash = folder.find('/', slash + 1)) {
        ::mkdir(folder.substr(0, slash).c_str(), 0700);
    }
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        if (error) *error = failure("mkdir", folder);
        return false;
    }
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !isPrivate(st, true)) {
        if (error) *error = folder + ": not a private folder of this user";
        return false;
    }
    return true;
}

bool publishPrivateFile(const std::string& file, const std::string& contents, std::string* error) {
    char tag[8] = {};
    randomBytes(tag, sizeof tag);
    std::string aside = file + ".";
    for (unsigned char c : tag) aside += "0123456789abcdef"[c & 15];
    aside += ".new";
    int fd = ::open(aside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (error) *error = failure("open", aside);
        return false;
    }
    bool written =
        ::write(fd, contents.data(), contents.size()) == static_cast<ssize_t>(contents.size());
    written = ::fsync(fd) == 0 && written;
    ::close(fd);
    // link() never replaces a file that is there already.
    int linked = written ? ::link(aside.c_str(), file.c_str()) : -1;
    int linkError = errno;
    ::unlink(aside.c_str());
    if (!written || (linked != 0 && linkError != EEXIST)) {
        if (error) *error = failure(written ? "link" : "write", file, written ? linkError : EIO);
        return false;
    }
    return true;
}

bool reservePort(std::uintptr_t, std::string*) { return true; }

void exitNow() { std::_Exit(0); }

}  // namespace sijilon
