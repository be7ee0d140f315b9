/*
 * Creates or loads the per-user secret, computes the keyed digest that proves possession of it,
 * and sends the challenge as a small HTTP client. The serving side and the asking side both go
 * through proofAnswer, so the two digests agree only when secret, port and nonce all match. The
 * exchange runs on a private io_context inside one blocking call, with a timer that ends it when
 * the peer stalls.
 */
#include "identity.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>

#include "browser.hpp"
#include "platform.hpp"
#include "sha256.hpp"

namespace sijilon {
namespace {

namespace net = boost::asio;
using tcp = net::ip::tcp;

constexpr std::string_view kSecretFile = "launcher-secret";
constexpr std::size_t kSecretBytes = 32;
// Separates these digests from any other use of the same key.
constexpr std::string_view kProofLabel = "sijilon launcher proof 1\n";

// Returns two digits per byte, so 32 bytes give 64 characters.
std::optional<std::string> freshHex(std::size_t bytes) {
    std::string raw(bytes, '\0');
    if (!randomBytes(raw.data(), raw.size())) return std::nullopt;
    return toHex(raw);
}

// Accepts lower case only, and an empty text passes, so callers check the length as well.
bool isHex(std::string_view s) {
    for (char c : s) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

// Searching from the right keeps the colons of an IPv6 host out of the port: "[::1]:8080" gives
// "8080". Without a colon the result is empty.
std::string_view portOf(std::string_view addr) {
    std::size_t colon = addr.rfind(':');
    return colon == std::string_view::npos ? std::string_view() : addr.substr(colon + 1);
}

// The body of a "200 OK" answer, when the bytes are one.
std::optional<std::string_view> okBody(std::string_view answer) {
    std::size_t end = answer.find("\r\n\r\n");
    if (end == std::string_view::npos) return std::nullopt;
    if (!answer.starts_with("HTTP/1.1 200 ") && !answer.starts_with("HTTP/1.0 200 ")) {
        return std::nullopt;
    }
    // The view points into the caller's answer, which must outlive it. Trailing line breaks are
    // dropped so that the digest compares equal with or without them.
    std::string_view body = answer.substr(end + 4);
    while (!body.empty() && (body.back() == '\n' || body.back() == '\r')) body.remove_suffix(1);
    return body;
}

}  // namespace

std::optional<std::string> launcherSecret(const std::string& profileFolder, std::string* error) {
    std::optional<std::string> fresh = freshHex(kSecretBytes);
    if (!fresh) {
        if (error) *error = "no random bytes from the system";
        return std::nullopt;
    }
    const std::string file = joinPath(systemEnvironment().os(), {profileFolder, kSecretFile});
    if (!makePrivateFolder(profileFolder, error)) return std::nullopt;
    // The first start makes it; every later one, or one at the same moment,
    // reads the one that is there.
    std::string secret;
    FileRead read = readPrivateFile(file, &secret, error);
    if (read == FileRead::missing) {
        // Publishing never replaces a file, so when two starts race, one secret wins. Reading the
        // file again, rather than returning the fresh value, gives both the winner's secret.
        if (!publishPrivateFile(file, *fresh, error)) return std::nullopt;
        read = readPrivateFile(file, &secret, error);
    }
    if (read != FileRead::found) return std::nullopt;
    // A file cut short or written by something else holds no secret of ours.
    if (secret.size() != kSecretBytes * 2 || !isHex(secret)) {
        if (error) *error = file + ": not a launcher secret";
        return std::nullopt;
    }
    return secret;
}

bool validNonce(std::string_view nonce) { return nonce.size() == 64 && isHex(nonce); }

// For port 8080 the digested message is the label line, then "8080", a line break and the nonce.
// Changing this layout stops running copies of the earlier layout from being recognised.
std::string proofAnswer(const Identity& identity, std::string_view nonce) {
    std::string message(kProofLabel);
    message += std::to_string(identity.port);
    message += '\n';
    message += nonce;
    return toHex(hmacSha256(identity.secret, message));
}

bool isOurLauncher(const std::string& addr, const std::string& secret,
                   std::chrono::milliseconds timeout) {
    std::size_t colon = addr.rfind(':');
    if (secret.empty() || colon == std::string::npos) return false;
    std::string host = addr.substr(0, colon), service = addr.substr(colon + 1);
    // The resolver takes an IPv6 address without its URL brackets: "[::1]" becomes "::1".
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    std::optional<std::string> nonce = freshHex(32);
    if (!nonce) return false;

    net::io_context context;
    tcp::resolver resolver(context);
    boost::system::error_code ec;
    auto endpoints = resolver.resolve(host, service, ec);
    if (ec || endpoints.empty()) return false;

    tcp::socket socket(context);
    net::steady_timer deadline(context);
    // "Connection: close" makes the end of the stream mark the end of the answer, so no length
    // header needs parsing.
    const std::string request = "GET " + std::string(kProofPath) + "?nonce=" + *nonce +
                                " HTTP/1.1\r\nHost: " + addr + "\r\nConnection: close\r\n\r\n";
    std::string answer;
    std::array<char, 4096> chunk;
    bool done = false;
    unsigned short port = 0;

    // The handlers hold references to these locals, which is sound because they run only inside
    // context.run() below, before the function returns.
    std::function<void()> readMore = [&] {
        socket.async_read_some(net::buffer(chunk), [&](boost::system::error_code e, std::size_t n) {
            answer.append(chunk.data(), n);
            // A few hundred bytes make the whole answer; more is not ours.
            if (e || answer.size() > 16 * 1024) {
                // A clean end of stream counts as complete, while an aborted read does not. An
                // oversized answer also sets this and is turned away by the size check after the
                // run.
                done = !e || e == net::error::eof;
                deadline.cancel();
                return;
            }
            readMore();
        });
    };
    net::async_connect(socket, endpoints,
                       [&](boost::system::error_code e, const tcp::endpoint& at) {
                           if (e) {
                               deadline.cancel();
                               return;
                           }
                           // The port actually connected to goes into the expected digest,
                           // matching the number the server puts into its own.
                           port = at.port();
                           net::async_write(socket, net::buffer(request),
                                            [&](boost::system::error_code w, std::size_t) {
                                                if (w) {
                                                    deadline.cancel();
                                                    return;
                                                }
                                                readMore();
                                            });
                       });
    deadline.expires_after(timeout);
    // Runs on expiry and on cancel alike. Closing the socket aborts whatever operation is still
    // pending, so run() can return with done still false after a timeout.
    deadline.async_wait([&](boost::system::error_code) {
        boost::system::error_code ignored;
        socket.close(ignored);
    });
    context.run();
    if (!done || answer.size() > 16 * 1024) return false;

    std::optional<std::string_view> body = okBody(answer);
    if (!body) return false;
    return equalInConstantTime(*body, proofAnswer({secret, port}, *nonce));
}

std::string portTakenMessage(std::string_view addr) {
    std::string port(portOf(addr));
    return "رقم المنفذ " + port +
           " على الجهاز ده مستخدم من برنامج تاني، فمكتب سجيلون مش هيفتح عليه عشان يحافظ على بيانات "
           "مكتبك.\nاقفل البرنامج ده أو أعد تشغيل الجهاز، وبعدين افتح مكتب سجيلون تاني.";
}

}  // namespace sijilon
