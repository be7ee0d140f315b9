// Linux (and macOS): messages go to the standard error, the browser is
// started with posix_spawn.
#include <fcntl.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <spawn.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform.hpp"

// Does the launcher's system work on POSIX: environment lookups, messages and log lines on
// standard error, starting a child, small private files, and sending one HTTP form. Functions
// report trouble through their return value, and those that take an error string accept a null
// pointer for it. The file functions fit together: files are created with mode 0600 and folders
// with 0700, which satisfies the checks made by isPrivate. postForm passes a single deadline to
// step for lookup, connect, TLS handshake, write and read, so time spent in one is gone for the
// next.
extern char** environ;

namespace sijilon {
namespace {

// A closed standard error must not end the launcher (and its exit status 0)
// through SIGPIPE; the child gets the default disposition back.
[[maybe_unused]] const bool sigpipeIgnored = [] {
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}();

// Best effort: a write may take only part of the text, so the loop drops what was taken and goes
// on; 60 of 100 bytes taken leaves 40. An interrupted call is repeated, any other failure silently
// discards the rest.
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

    // An unset variable and an empty one both come back as an empty string. The name is copied
    // because getenv needs a NUL terminator, which a string_view does not promise.
    std::string get(std::string_view name) const override {
        const char* value = std::getenv(std::string(name).c_str());
        return value ? value : "";
    }

    FileStatus stat(const std::string& path) const override {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) return {};
        // stat follows symbolic links, so the answer describes the target. For a folder X_OK means
        // that it may be entered, not run, so the third value has to be read together with the
        // second.
        return {true, S_ISDIR(st.st_mode), ::access(path.c_str(), X_OK) == 0};
    }

    std::string tempDir() const override {
        std::string dir = get("TMPDIR");
        return dir.empty() ? "/tmp" : dir;
    }
};

// Holds the pid of a child begun by startProcess; dropping the object does not end the child.
class PosixProcess final : public Process {
public:
    explicit PosixProcess(pid_t pid) : pid_(pid) {}

    void wait() override {
        int status = 0;
        // A signal handler can interrupt waitpid, hence the repeat on EINTR. Another error, such
        // as no such child, ends the loop as well, and the child's exit status is discarded.
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }

private:
    pid_t pid_;
};

}  // namespace

const Environment& systemEnvironment() {
    // Built at the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static const PosixEnvironment env;
    return env;
}

void message(std::string_view caption, std::string_view text) {
    // A NUL in either text drops the whole message, the same rule that widen enforces on Windows.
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
    // argv only borrows the characters of path and args, which must stay unchanged until
    // posix_spawn returns. path doubles as argv[0] and a null pointer ends the array, so two
    // arguments make four entries.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child carries out these actions in the order they were added: descriptors 0, 1 and 2 are
    // opened on /dev/null, replacing the launcher's own streams.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults, mask;
    sigemptyset(&defaults);
    // An ignored signal stays ignored across exec, so SIGPIPE must be named here for the child to
    // get it back. The empty mask starts the child with no signal blocked, whatever the calling
    // thread blocks.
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
    // The two signal sets stored in attr take effect only through these flags.
    posix_spawnattr_setflags(&attr, flags);

    pid_t pid = 0;
    // posix_spawn does not search PATH, so path must locate the program itself. It returns its
    // error code instead of setting errno, which is why strerror is given rc.
    int rc = ::posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        if (error) *error = "posix_spawn " + path + ": " + std::strerror(rc);
        return nullptr;
    }
    return std::make_unique<PosixProcess>(pid);
}

// getrandom may deliver fewer bytes than asked for, so the loop advances until size reaches 0.
// After false the buffer may be partly filled; a size of 0 succeeds at once.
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

// The default argument is evaluated at the call, so errno is captured before the string building
// here can change it.
std::string failure(std::string_view what, const std::string& path, int code = errno) {
    return std::string(what) + " " + path + ": " + std::strerror(code);
}

// Owned by this user, and nobody else may write it (a folder) or read it (a file).
bool isPrivate(const struct stat& st, bool folder) {
    // A file may carry no permission bit for group or others, a folder only no write bit: folder
    // mode 0755 passes since 0755 & 0022 is 0, 0775 fails on 0020, and a file with 0644 fails on
    // 0044.
    const mode_t others = folder ? (S_IWGRP | S_IWOTH) : (S_IRWXG | S_IRWXO);
    return st.st_uid == ::geteuid() && (st.st_mode & others) == 0;
}

}  // namespace

FileRead readPrivateFile(const std::string& file, std::string* text, std::string* error) {
    // O_NOFOLLOW makes a symbolic link in the last place of the path an error, reported as failed
    // and not as missing. The checks below use fstat on this descriptor, so they concern the very
    // file that is read, even if the name is changed meanwhile.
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
        // text must not be null, unlike error, and is touched only once the file has passed the
        // checks. An empty file counts as found with an empty text; 4096 bytes are still accepted,
        // 4097 are not.
        text->assign(static_cast<std::size_t>(st.st_size), '\0');
        std::size_t got = 0;
        while (got < text->size()) {
            ssize_t n = ::read(fd, text->data() + got, text->size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        // The file may have shrunk since fstat, so the text is cut to what arrived and no zero
        // padding remains.
        text->resize(got);
        result = FileRead::found;
    }
    ::close(fd);
    return result;
}

bool makePrivateFolder(const std::string& folder, std::string* error) {
    // Creates the parents from the top down; starting at 1 skips the leading slash. "/home/u/a/b"
    // tries "/home", "/home/u" and "/home/u/a". Failures are ignored because existing parents give
    // one too; a parent that is really lacking makes the last mkdir fail.
    for (size_t slash = folder.find('/', 1); slash != std::string::npos;
         slash = folder.find('/', slash + 1)) {
        ::mkdir(folder.substr(0, slash).c_str(), 0700);
    }
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        if (error) *error = failure("mkdir", folder);
        return false;
    }
    struct stat st {};
    // The folder may have been there before, so its owner and mode are checked in any case. lstat
    // does not follow a symbolic link, so a link to a folder is refused.
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !isPrivate(st, true)) {
        if (error) *error = folder + ": not a private folder of this user";
        return false;
    }
    return true;
}

// True means that a file stands under the name, not that it holds contents: one that was there
// first is kept. A caller that needs the effective text has to read the file back.
bool publishPrivateFile(const std::string& file, const std::string& contents, std::string* error) {
    char tag[8] = {};
    randomBytes(tag, sizeof tag);
    std::string aside = file + ".";
    // Each byte gives one hex digit from its low four bits, 0xA7 for instance gives 7, so the name
    // gains eight digits. The file is made beside its target because a hard link cannot cross file
    // systems.
    for (unsigned char c : tag) aside += "0123456789abcdef"[c & 15];
    aside += ".new";
    int fd = ::open(aside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (error) *error = failure("open", aside);
        return false;
    }
    // A short write counts as a failure, so link is reached only with complete contents. fsync
    // comes before link so that the final name does not appear ahead of the data.
    bool written =
        ::write(fd, contents.data(), contents.size()) == static_cast<ssize_t>(contents.size());
    written = ::fsync(fd) == 0 && written;
    ::close(fd);
    // link() never replaces a file that is there already.
    int linked = written ? ::link(aside.c_str(), file.c_str()) : -1;
    // Saved before unlink, which may overwrite errno. The value matters only when link was tried.
    int linkError = errno;
    ::unlink(aside.c_str());
    if (!written || (linked != 0 && linkError != EEXIST)) {
        if (error) *error = failure(written ? "link" : "write", file, written ? linkError : EIO);
        return false;
    }
    return true;
}

// Needs no work on this platform, so the socket is left as it is and no error text is set.
bool reservePort(std::uintptr_t, std::string*) { return true; }

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using Outcome = WebReply::Outcome;

// Runs the asynchronous operation begun by `start` until it completes or the
// deadline passes; then `cancel` ends it (the socket closed) and the error
// is "timed out".
template <class Start, class Cancel>
beast::error_code step(net::io_context& io, std::chrono::steady_clock::time_point deadline,
                       Start start, Cancel cancel) {
    // The callback given to start refers to these two locals, so it must have run, or been
    // dropped, before step returns.
    bool done = false;
    beast::error_code result;
    start([&](beast::error_code ec) {
        done = true;
        result = ec;
    });
    // An io_context that has run out of work stays stopped, and run_until would return at once
    // without this restart. The same holds before the second run.
    io.restart();
    io.run_until(deadline);
    if (done) return result;
    // Cancelling only makes the pending operation complete with an error; the second run lets its
    // handler finish while the locals still exist. The result is "timed out" even if the operation
    // succeeded in that moment.
    cancel();
    io.restart();
    io.run();
    return net::error::timed_out;
}

// The request and its answer over an open stream (plain or TLS).
template <class Stream>
WebReply exchange(net::io_context& io, Stream& stream,
                  std::chrono::steady_clock::time_point deadline, const WebAddress& to,
                  std::string_view form) {
    auto close = [&] {
        beast::error_code ignored;
        beast::get_lowest_layer(stream).socket().close(ignored);
    };
    WebReply reply;
    http::request<http::string_body> req{http::verb::post, to.path, 11};
    // The port is left out of Host when it is the scheme's default, and an IPv6 address gets
    // brackets: "::1" with port 8080 becomes "[::1]:8080".
    bool defaultPort = to.port == (to.secure ? 443 : 80);
    std::string host = to.host.find(':') != std::string::npos ? "[" + to.host + "]" : to.host;
    req.set(http::field::host, defaultPort ? host : host + ":" + std::to_string(to.port));
    req.set(http::field::content_type, "application/x-www-form-urlencoded");
    req.set(http::field::accept, "application/json");
    req.set(http::field::user_agent, "Sijilon");
    req.set(http::field::connection, "close");
    req.body() = form;
    // Sets Content-Length from the body, so it has to follow the assignment of the body.
    req.prepare_payload();
    beast::error_code ec = step(
        io, deadline,
        [&](auto done) {
            http::async_write(stream, req, [done](beast::error_code e, std::size_t) { done(e); });
        },
        close);
    // The form is overwritten once the write has ended, whether it succeeded or not; step has let
    // the write finish by then, so nothing still reads from it.
    std::fill(req.body().begin(), req.body().end(), '\0');
    if (ec) {
        reply.outcome = ec == net::error::timed_out ? Outcome::timedOut : Outcome::failed;
        reply.detail = "write: " + ec.message();
        return reply;
    }
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    // A body over 65536 bytes ends the read with an error, reported as failed.
    parser.body_limit(64 * 1024);
    ec = step(
        io, deadline,
        [&](auto done) {
            http::async_read(stream, buffer, parser,
                             [done](beast::error_code e, std::size_t) { done(e); });
        },
        close);
    if (ec) {
        reply.outcome = ec == net::error::timed_out ? Outcome::timedOut : Outcome::failed;
        reply.detail = "read: " + ec.message();
        return reply;
    }
    reply.outcome = Outcome::answered;
    reply.status = parser.get().result_int();
    reply.body = std::move(parser.get().body());
    close();
    return reply;
}

// Used for lookup, connect and handshake, where a reset still counts as unreachable. In exchange
// the same reset is reported as failed.
bool refusedOrUnreachable(const beast::error_code& ec) {
    namespace e = net::error;
    return ec == e::connection_refused || ec == e::network_unreachable ||
           ec == e::host_unreachable || ec == e::network_down || ec == e::host_not_found ||
           ec == e::host_not_found_try_again || ec == e::no_data || ec == e::connection_reset;
}

}  // namespace

WebReply postForm(const WebAddress& to, std::string_view form, std::chrono::milliseconds timeout) {
    // Fixed once for the whole call: with 10 seconds, a lookup of 3 leaves 7 for all that follows.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    WebReply reply;
    net::io_context io;
    tcp::resolver resolver(io);
    tcp::resolver::results_type endpoints;
    beast::error_code ec = step(
        io, deadline,
        [&](auto done) {
            resolver.async_resolve(to.host, std::to_string(to.port),
                                   [&, done](beast::error_code e, tcp::resolver::results_type r) {
                                       endpoints = std::move(r);
                                       done(e);
                                   });
        },
        [&] { resolver.cancel(); });
    auto failed = [&](std::string_view what, const beast::error_code& e) {
        reply.outcome = e == net::error::timed_out ? Outcome::timedOut
                        : refusedOrUnreachable(e)  ? Outcome::unreachable
                                                   : Outcome::failed;
        reply.detail = std::string(what) + " " + to.host + ": " + e.message();
        return reply;
    };
    if (ec) return failed("lookup", ec);

    auto connect = [&](beast::tcp_stream& tcpStream) {
        return step(
            io, deadline,
            [&](auto done) {
                tcpStream.async_connect(endpoints,
                                        [done](beast::error_code e, tcp::endpoint) { done(e); });
            },
            [&] { tcpStream.close(); });
    };

    if (!to.secure) {
        beast::tcp_stream stream(io);
        if ((ec = connect(stream))) return failed("connect", ec);
        return exchange(io, stream, deadline, to, form);
    }

    // The system's trusted roots (OpenSSL's default paths), the chain and the
    // name both verified.
    net::ssl::context tls(net::ssl::context::tls_client);
    // These settings belong to the context and are copied into the stream when it is created, so
    // they must be made before that.
    tls.set_default_verify_paths(ec);
    if (ec) return failed("trusted roots", ec);
    tls.set_verify_mode(net::ssl::verify_peer);
    SSL_CTX_set_min_proto_version(tls.native_handle(), TLS1_2_VERSION);
    beast::ssl_stream<beast::tcp_stream> stream(io, tls);
    SSL* ssl = stream.native_handle();
    X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
    // Parsing decides whether the host is an address or a name. A name is checked against the
    // certificate and also sent as SNI; an address is compared with the certificate's IP entries
    // and sent without SNI, which is defined for names only.
    beast::error_code notIp;
    net::ip::make_address(to.host, notIp);
    bool named = notIp ? X509_VERIFY_PARAM_set1_host(param, to.host.c_str(), 0) == 1 &&
                             SSL_set_tlsext_host_name(ssl, to.host.c_str()) == 1
                       : X509_VERIFY_PARAM_set1_ip_asc(param, to.host.c_str()) == 1;
    if (!named) return failed("tls name", net::error::invalid_argument);
    // Refuses certificate patterns such as "www*.example.org"; "*.example.org" still matches one
    // label.
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);

    if ((ec = connect(beast::get_lowest_layer(stream)))) return failed("connect", ec);
    ec = step(
        io, deadline,
        [&](auto done) {
            stream.async_handshake(net::ssl::stream_base::client,
                                   [done](beast::error_code e) { done(e); });
        },
        [&] { beast::get_lowest_layer(stream).close(); });
    if (ec) {
        // Tells a rejected certificate from a broken connection: the result stays X509_V_OK when
        // the handshake failed for another reason. A time-out keeps its own outcome.
        long verified = SSL_get_verify_result(ssl);
        if (ec != net::error::timed_out && verified != X509_V_OK) {
            reply.outcome = Outcome::untrusted;
            reply.detail = "tls " + to.host + ": " + X509_verify_cert_error_string(verified);
            return reply;
        }
        return failed("tls handshake", ec);
    }
    return exchange(io, stream, deadline, to, form);
}

// Ends at once with status 0, running no destructors and no atexit handlers.
void exitNow() { std::_Exit(0); }

}  // namespace sijilon
