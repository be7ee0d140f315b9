/*
 * Runs the server on loopback ports and checks the bytes, headers and closing of connections that
 * a client sees. The Server fixture listens, starts the handler over the embedded files and
 * collects reported errors; StrictServer does the same with short deadlines and a small cap, and
 * the relay test sets up a server of its own. The server works on its own threads, so state shared
 * with its callbacks is guarded by a mutex and waited for with a condition variable. Client blocks
 * on its reads, so an answer that does not come holds the test up instead of failing it.
 */
#include "server.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "relay.hpp"

namespace {

using sijilon::embedded;
using sijilon::FileTree;
using sijilon::newHandler;
namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

// Built once and kept until the program ends, so views into it can be held freely. The prefix
// "www" is dropped, which makes the paths read like "index.html".
const FileTree& www() {
    static const FileTree tree = *embedded().sub("www");
    return tree;
}

// The path must name an embedded file, because the result of the lookup is dereferenced unchecked.
std::string_view file(std::string_view path) { return *www().file(path); }

// A copy of one parsed response, independent of the parser and the connection it came from.
struct Reply {
    unsigned status = 0;
    unsigned version = 0;
    http::fields headers;
    std::string body;

    // A header that was not sent reads as "", which is how tests check that one is absent.
    std::string header(http::field f) const { return std::string(headers[f]); }
};

// A plain HTTP/1.x client on one connection, speaking raw bytes when asked.
class Client {
public:
    // Connects at once and throws if that fails. The calls on this socket are synchronous, so the
    // io_context does not have to be run. A successful connect means that the system has completed
    // the handshake, not yet that the server has accepted the connection.
    explicit Client(unsigned short port) : socket_(context_) {
        socket_.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
    }

    void send(std::string_view bytes) { net::write(socket_, net::buffer(bytes)); }

    // The target is sent exactly as given, with no encoding, so tests can pass malformed ones.
    // Each header line in `extra` must bring its own \r\n, since the blank line that ends the head
    // follows directly.
    void get(std::string_view target, std::string_view extra = "", std::string_view method = "GET",
             std::string_view version = "HTTP/1.1") {
        send(std::string(method) + " " + std::string(target) + " " + std::string(version) +
             "\r\nHost: 127.0.0.1\r\n" + std::string(extra) + "\r\n");
    }

    // Bytes that arrive beyond one response stay in buffer_ for the next call, which is what lets
    // two answers sent back to back be read one after the other.
    Reply read(bool head = false) {
        http::response_parser<http::string_body> parser;
        // The answer to a HEAD request announces a Content-Length but carries no body. Without
        // `head` set, the parser would wait for bytes that do not come.
        parser.skip(head);
        // Raises Beast's default body limit to 64 MiB, so that a large embedded file is not
        // refused on the client's side.
        parser.body_limit(64 * 1024 * 1024);
        http::read(socket_, buffer_, parser);
        Reply r;
        auto& msg = parser.get();
        r.status = msg.result_int();
        r.version = msg.version();
        r.headers = msg.base();
        r.body = msg.body();
        return r;
    }

    // True when the server has closed the connection (after any unread bytes).
    bool closedByServer() {
        beast::error_code ec;
        char c;
        // Bytes still in the buffer count as data, so the result is then false without a look at
        // the socket. Otherwise this blocks until a byte or the end arrives; a reset gives an
        // error other than eof and so also false.
        size_t n = buffer_.size() > 0 ? 1 : net::read(socket_, net::buffer(&c, 1), ec);
        return n == 0 && ec == net::error::eof;
    }

    // The same, without waiting: has the server closed it by now?
    bool closedNow() {
        char c;
        // The peek leaves any data in place, and without waiting an open but quiet connection
        // gives -1 with EAGAIN. A return of 0 is an orderly close; ECONNRESET is an abrupt one.
        ssize_t n = ::recv(socket_.native_handle(), &c, 1, MSG_PEEK | MSG_DONTWAIT);
        return n == 0 || (n < 0 && errno == ECONNRESET);
    }

    // Sends, and says whether the server still took the bytes.
    bool trySend(std::string_view bytes) {
        beast::error_code ec;
        // Success means that the local system took the bytes, not that the server read them. A
        // failed write is returned as false instead of thrown, since a test may well be writing to
        // a connection the server has dropped.
        net::write(socket_, net::buffer(bytes), ec);
        return !ec;
    }

    // Reads until the server closes or resets the connection; returns the bytes read.
    size_t drain() {
        // Counts what earlier reads left in the buffer, then adds each chunk and throws its
        // content away. Any error ends the loop, be it eof or a reset, but a server that keeps the
        // connection open would keep it waiting.
        size_t total = buffer_.size();
        std::array<char, 65536> chunk;
        beast::error_code ec;
        while (!ec) total += socket_.read_some(net::buffer(chunk), ec);
        return total;
    }

private:
    net::io_context context_;
    tcp::socket socket_;
    beast::flat_buffer buffer_;
};

// The suite is the server; the class under test is sijilon::Server.
class Server : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        // Port 0 lets the system choose a free port, so tests can run side by side; port() tells
        // which one it was.
        server_ = sijilon::Server::listen("127.0.0.1:0", &error);
        ASSERT_TRUE(server_) << error;
        server_->start(newHandler(www()), [this](const std::string& text) {
            // Runs on one of the server's threads, while the test reads errors_ on its own, hence
            // the lock.
            std::lock_guard lock(mutex_);
            errors_.push_back(text);
            changed_.notify_all();
        });
    }

    void TearDown() override {
        // GoogleTest calls TearDown even after a failed SetUp, so the pointer may be null. The
        // stop has to come here: server_ is declared first and thus destroyed last, after the
        // mutex and the list that its error callback uses.
        if (server_) server_->stop();
    }

    unsigned short port() const { return server_->port(); }

    std::unique_ptr<sijilon::Server> server_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> errors_;
};

TEST_F(Server, ServesTheEmbeddedTree) {
    Client c(port());
    std::string_view index = file("index.html");

    c.get("/");
    Reply root = c.read();
    EXPECT_EQ(root.status, 200u);
    EXPECT_EQ(root.body, index);
    EXPECT_EQ(root.header(http::field::content_type), "text/html; charset=utf-8");
    EXPECT_EQ(root.header(http::field::cache_control), "no-store");
    EXPECT_EQ(root.header(http::field::content_length), std::to_string(index.size()));
    // The embedded files are sent without a modification time or an entity tag, so a browser has
    // nothing to revalidate with.
    EXPECT_EQ(root.header(http::field::last_modified), "");
    EXPECT_EQ(root.header(http::field::etag), "");
    EXPECT_NE(root.header(http::field::date), "");

    // Unknown paths, folders, a name in other letter case, a NUL and an encoded climb out of the
    // tree are all answered with the start page and 200, not with 404.
    for (std::string_view target : {"/clients", "/terms.html", "/fonts", "/fonts/", "/icons",
                                    "/INDEX.HTML", "/%00", "/..%2F..%2Fetc%2Fpasswd"}) {
        c.get(target);
        Reply r = c.read();
        EXPECT_EQ(r.status, 200u) << target;
        EXPECT_EQ(r.body, index) << target;
        EXPECT_EQ(r.header(http::field::content_type), "text/html; charset=utf-8") << target;
    }

    // The dots are resolved within the target and the query is left out of the lookup, so this
    // finds version.json.
    c.get("/x/../version.json?check=1");
    Reply version = c.read();
    EXPECT_EQ(version.status, 200u);
    EXPECT_EQ(version.body, file("version.json"));
    EXPECT_EQ(version.header(http::field::content_type), "application/json; charset=utf-8");

    c.get("/index.html");
    Reply moved = c.read();
    EXPECT_EQ(moved.status, 301u);
    EXPECT_EQ(moved.header(http::field::location), "./");
    EXPECT_EQ(moved.header(http::field::cache_control), "no-store");

    c.get("/", "", "HEAD");
    Reply head = c.read(true);
    EXPECT_EQ(head.status, 200u);
    EXPECT_EQ(head.header(http::field::content_length), std::to_string(index.size()));
    EXPECT_EQ(head.body, "");

    // Both ends of a range are included, so 0-9 is ten bytes.
    c.get("/", "Range: bytes=0-9\r\n");
    Reply part = c.read();
    EXPECT_EQ(part.status, 206u);
    EXPECT_EQ(part.body, index.substr(0, 10));
    EXPECT_EQ(part.header(http::field::content_range), "bytes 0-9/" + std::to_string(index.size()));

    c.get("/", "Range: bytes=99999999-\r\n");
    Reply beyond = c.read();
    EXPECT_EQ(beyond.status, 416u);
    EXPECT_EQ(beyond.header(http::field::content_range), "bytes */" + std::to_string(index.size()));
    EXPECT_EQ(beyond.header(http::field::cache_control), "no-store");

    // "%zz" is no valid escape. The request is still well-formed HTTP, so the connection stays
    // open, unlike after the broken requests in MalformedRequestGets400AndServerGoesOn.
    c.get("/app%zz");
    EXPECT_EQ(c.read().status, 400u);

    // The five body bytes have to be consumed although the method is refused; otherwise "hello"
    // would be taken for the start of the next request, and the last GET would fail.
    c.send("POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhello");
    Reply post = c.read();
    EXPECT_EQ(post.status, 405u);
    EXPECT_EQ(post.header(http::field::allow), "GET, HEAD");

    // Every one of those answers came over the same connection.
    c.get("/");
    EXPECT_EQ(c.read().status, 200u);
}

TEST_F(Server, SendsTheLargestFileWhole) {
    std::string_view path, bytes;
    for (const auto& [name, content] : www().files()) {
        // With >= instead of > the path gets set even if the first file is empty; among files of
        // equal size the last one wins.
        if (content.size() >= bytes.size()) path = name, bytes = content;
    }
    Client c(port());
    c.get("/" + std::string(path));
    Reply r = c.read();
    EXPECT_EQ(r.status, 200u);
    EXPECT_EQ(r.body.size(), bytes.size()) << path;
    // Compared inside EXPECT_TRUE so that a mismatch does not print the whole file.
    EXPECT_TRUE(r.body == bytes) << path;
}

TEST_F(Server, KeepsConnectionsAlive) {
    std::string_view index = file("index.html");
    Client c(port());
    // Two requests written at once are answered in order on the same connection.
    c.send(
        "GET / HTTP/1.1\r\nHost: a\r\n\r\n"
        "GET /version.json HTTP/1.1\r\nHost: a\r\n\r\n");
    EXPECT_EQ(c.read().body, index);
    EXPECT_EQ(c.read().body, file("version.json"));
    c.get("/");
    EXPECT_EQ(c.read().body, index);

    // HTTP/1.0 keeps the connection only when asked to.
    Client old(port());
    // HTTP/1.0 closes after one answer by default, so the header asks for the opposite, and the
    // server has to confirm it in its reply.
    old.get("/", "Connection: keep-alive\r\n", "GET", "HTTP/1.0");
    Reply kept = old.read();
    EXPECT_EQ(kept.status, 200u);
    EXPECT_EQ(kept.header(http::field::connection), "keep-alive");
    // The same connection, now without the header: the answer is still complete, says "close", and
    // the end of the stream follows.
    old.get("/", "", "GET", "HTTP/1.0");
    Reply last = old.read();
    EXPECT_EQ(last.body, index);
    EXPECT_EQ(last.header(http::field::connection), "close");
    EXPECT_TRUE(old.closedByServer());

    Client closing(port());
    closing.get("/", "Connection: close\r\n");
    EXPECT_EQ(closing.read().header(http::field::connection), "close");
    EXPECT_TRUE(closing.closedByServer());
}

TEST_F(Server, MalformedRequestGets400AndServerGoesOn) {
    // Status 431 is for a head that is too large, reached here with header lines of 17 KiB and of
    // 70 KiB; 413 is for a body, judged by the announced length, since two of these requests send
    // none of it. A small body on a GET gets 413, while the small POST in ServesTheEmbeddedTree
    // gets 405.
    const std::pair<std::string, unsigned> cases[] = {
        {"GARBAGE\r\n\r\n", 400},
        {"GET / HTTP/1.1\r\nHost: a\r\nbad header line\r\n\r\n", 400},
        {"GET / HTTP/1.1\r\n\r\n", 400},  // no Host
        {"GET / HTTP/2.0\r\nHost: a\r\n\r\n", 400},
        {"GET / HTTP/1.1\r\nHost: a\r\nX: " + std::string(70 * 1024, 'x') + "\r\n\r\n", 431},
        {"GET / HTTP/1.1\r\nHost: a\r\nX: " + std::string(17 * 1024, 'x') + "\r\n\r\n", 431},
        {"GET / HTTP/1.1\r\nHost: a\r\nContent-Length: 99999999\r\n\r\n", 413},
        // GET and HEAD take no body, however small; nothing of it is read.
        {"GET / HTTP/1.1\r\nHost: a\r\nContent-Length: 5\r\n\r\nhello", 413},
        {"GET / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
         413},
        {"POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 70000\r\n\r\n", 413},
    };
    for (const auto& [bytes, status] : cases) {
        Client bad(port());
        bad.send(bytes);
        Reply r = bad.read();
        EXPECT_EQ(r.status, status) << bytes.substr(0, 40);
        EXPECT_EQ(r.header(http::field::cache_control), "no-store");
        EXPECT_EQ(r.header(http::field::connection), "close");
        // This wants an orderly end: a reset would fail it, and a socket closed with unread input
        // commonly sends one, so the server has to take care how it closes after a refused
        // request.
        EXPECT_TRUE(bad.closedByServer()) << bytes.substr(0, 40);

        Client good(port());
        good.get("/");
        EXPECT_EQ(good.read().status, 200u);
    }
}

TEST_F(Server, AnswersManyClientsAtOnce) {
    constexpr int kClients = 200;
    std::vector<std::unique_ptr<Client>> clients;
    // The clients stay in the vector, which keeps all 200 connections open at the same time.
    for (int i = 0; i < kClients; ++i) clients.push_back(std::make_unique<Client>(port()));
    // Every connection is open and has asked before any answer is read.
    for (int i = 0; i < kClients; ++i) clients[i]->get(i % 2 ? "/" : "/version.json");
    int answered = 0;
    for (int i = 0; i < kClients; ++i) {
        Reply r = clients[i]->read();
        // Odd numbers asked for the start page and even ones for version.json, so an answer sent
        // to the wrong connection would show.
        EXPECT_EQ(r.body, file(i % 2 ? "index.html" : "version.json")) << i;
        answered += r.status == 200;
    }
    EXPECT_EQ(answered, kClients);
}

// A server with short deadlines and a small cap, so that the tests of
// stalled and flooding clients take a moment only.
class StrictServer : public Server {
protected:
    // Replaces the base SetUp instead of extending it, because the limits must be given when the
    // server starts to listen. No error callback is set, so errors_ stays empty in these tests;
    // the inherited TearDown still stops the server.
    void SetUp() override {
        std::string error;
        sijilon::ServerLimits limits;
        limits.requestDeadline = std::chrono::milliseconds(400);
        limits.idleLimit = std::chrono::milliseconds(600);
        limits.writeDeadline = std::chrono::milliseconds(400);
        limits.maxConnections = 16;
        server_ = sijilon::Server::listen("127.0.0.1:0", &error, limits);
        ASSERT_TRUE(server_) << error;
        server_->start(newHandler(www()), nullptr);
    }
};

TEST_F(StrictServer, ClosesStalledClientsAfterTheDeadlineWhileServingOthers) {
    // One says nothing, one stops in the middle of its request head, one
    // trickles a byte at a time, one asks once and then keeps the connection idle.
    Client silent(port());
    Client kept(port());
    kept.get("/version.json");
    EXPECT_EQ(kept.read().status, 200u);
    Client stalled(port());
    stalled.send("GET / HTTP/1.1\r\nHo");
    Client trickling(port());
    const auto start = std::chrono::steady_clock::now();
    // 31 bytes at 40 ms each take about 1.2 s, three times the request deadline of 400 ms, and the
    // blank line that would end the head is left out. The client is closed only if the deadline
    // covers the whole head and does not start anew with each byte.
    for (char c : std::string_view("GET / HTTP/1.1\r\nHost: a\r\nX: 1\r\n")) {
        if (!trickling.trySend(std::string_view(&c, 1))) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    Client other(port());
    other.get("/");
    // Answered while the slow connections may still be waiting for their end.
    EXPECT_EQ(other.read().status, 200u);

    for (Client* c : {&silent, &kept, &stalled, &trickling}) EXPECT_TRUE(c->closedByServer());
    // Far above the limits of 400 and 600 ms, so a busy machine does not fail the test but a
    // deadline that is not kept does.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST_F(StrictServer, ClosesAClientThatDoesNotReadItsAnswers) {
    std::string_view font = file("fonts/Cairo.ttf");
    Client reader(port());
    std::string requests;
    // Each request is 42 bytes, about 17 KB in all, which can be sent in one go even if the server
    // stops reading; the answers are 400 whole fonts.
    for (int i = 0; i < 400; ++i) requests += "GET /fonts/Cairo.ttf HTTP/1.1\r\nHost: a\r\n\r\n";
    reader.send(requests);
    // Far more than the socket buffers hold, never read within the deadline.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    // Takes what was still in the socket buffers, up to the close. Less than 400 bodies, even with
    // the headers counted in, shows that the write deadline of 400 ms ended the connection during
    // the sleep.
    size_t received = reader.drain();
    EXPECT_LT(received, 400 * font.size()) << "the server should have given up";

    Client other(port());
    other.get("/");
    EXPECT_EQ(other.read().status, 200u);
}

TEST_F(StrictServer, AFloodOfIdleConnectionsLeavesRoomForANewClient) {
    std::vector<std::unique_ptr<Client>> flood;
    // 100 connections against a cap of 16. They send nothing, which makes them the ones to give
    // way.
    for (int i = 0; i < 100; ++i) flood.push_back(std::make_unique<Client>(port()));
    // The window's connection, opened after the flood, is answered at once.
    Client window(port());
    window.get("/");
    EXPECT_EQ(window.read().status, 200u);
    // The oldest idle ones made room; the server holds no more than its cap.
    size_t closed = 0;
    // The closes reach the clients with some delay, so the count is repeated for up to 100 rounds
    // of 20 ms. It starts from zero each time because closedNow() tells the present state. At
    // least 100 - 16 = 84 must be closed.
    for (int attempt = 0; attempt < 100 && closed < 100u - 16u; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        closed = 0;
        for (auto& c : flood) closed += c->closedNow();
    }
    EXPECT_GE(closed, 100u - 16u);
}

TEST_F(Server, ListeningOnABusyPortFails) {
    std::string error;
    // The fixture's server still holds this port, so listen must return null and name the failing
    // call.
    auto second = sijilon::Server::listen("127.0.0.1:" + std::to_string(port()), &error);
    EXPECT_EQ(second, nullptr);
    EXPECT_NE(error.find("bind"), std::string::npos) << error;

    // Cleared so that the text checked next can come from this call alone: an address without a
    // port is refused with a reason.
    error.clear();
    EXPECT_EQ(sijilon::Server::listen("127.0.0.1", &error), nullptr);
    EXPECT_NE(error, "");

    // A host name is resolved before listening. This server is dropped without stop(), so ending
    // its work is left to its destructor.
    auto named = sijilon::Server::listen("localhost:0", &error);
    ASSERT_TRUE(named) << error;
    named->start(newHandler(www()), nullptr);
    Client c(named->port());  // connects to 127.0.0.1
    c.get("/");
    EXPECT_EQ(c.read().status, 200u);
}

TEST_F(Server, ReportsAcceptorFailureOnce) {
    // Break the listening socket from outside, as the system might.
    int listening = -1;
    // The server does not hand out its descriptor, so the test looks through those the process has
    // open. The port tells this listening socket from any other.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        int fd = std::stoi(entry.path().filename().string());
        int accepting = 0;
        socklen_t size = sizeof accepting;
        sockaddr_storage address{};
        socklen_t addressSize = sizeof address;
        // The order matters: getsockopt fails for descriptors that are no sockets, so the address
        // is asked for listening sockets alone. The port is stored in network byte order, hence
        // ntohs.
        if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &accepting, &size) == 0 && accepting &&
            getsockname(fd, reinterpret_cast<sockaddr*>(&address), &addressSize) == 0 &&
            ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port) == port()) {
            listening = fd;
        }
    }
    ASSERT_GE(listening, 0);
    // On Linux this makes accept fail while the descriptor stays open, so the server still owns it
    // and can close it. Closing it here would free its number for reuse.
    ASSERT_EQ(shutdown(listening, SHUT_RDWR), 0);

    std::unique_lock lock(mutex_);
    // The condition is checked before waiting, so a report that came in ahead of this line is not
    // missed. The lock stays held while the list is read, and is released before TearDown stops
    // the server.
    ASSERT_TRUE(
        changed_.wait_for(lock, std::chrono::seconds(10), [&] { return !errors_.empty(); }));
    EXPECT_EQ(errors_.size(), 1u);
    EXPECT_NE(errors_[0].find("accept"), std::string::npos) << errors_[0];
}

}  // namespace

namespace {

// While the token relay waits on Google, every serving thread goes on
// serving: the call runs on the server's workers.
TEST(ServerRelay, AWaitingRelayCallHoldsUpNoOtherRequest) {
    // The relay is made between listen and start: its authority needs the port chosen by listen,
    // and the handler given to start needs the relay.
    std::string error;
    auto server = sijilon::Server::listen("127.0.0.1:0", &error);
    ASSERT_TRUE(server) << error;
    const std::string authority = "127.0.0.1:" + std::to_string(server->port());
    std::mutex mutex;
    std::condition_variable cv;
    int calls = 0;
    bool release = false;
    auto relay = std::make_shared<sijilon::Relay>();
    // An empty identifier would be answered with 503 before any call was made.
    relay->settings.clientId = "id";
    relay->authority = authority;
    // Stands still inside the call until the test sets `release`. One condition variable serves
    // both directions: the worker announces its arrival through `calls`, then waits for its own
    // flag.
    relay->post = [&](const sijilon::WebAddress&, std::string_view, std::chrono::milliseconds) {
        std::unique_lock lock(mutex);
        ++calls;
        cv.notify_all();
        cv.wait(lock, [&] { return release; });
        return sijilon::WebReply{sijilon::WebReply::Outcome::answered, 200,
                                 R"({"access_token":"a"})", ""};
    };
    server->start(newHandler(www(), {}, relay), nullptr);

    const std::string body = R"({"grant_type":"refresh_token","refresh_token":"r"})";
    Client waiting(server->port());
    // Host and Origin must both match the relay's authority, or the request would end with 403 and
    // the call would not be reached.
    waiting.send("POST /api/token HTTP/1.1\r\nHost: " + authority + "\r\nOrigin: http://" +
                 authority + "\r\nContent-Type: application/json\r\nContent-Length: " +
                 std::to_string(body.size()) + "\r\n\r\n" + body);
    {
        std::unique_lock lock(mutex);
        // Makes sure that the call is under way; without this the requests below might be answered
        // before it began and prove nothing.
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return calls == 1; }));
    }
    // More connections than serving threads, each answered while the call waits.
    for (int i = 0; i < 12; ++i) {
        Client other(server->port());
        other.get("/version.json");
        EXPECT_EQ(other.read().status, 200u) << i;
    }
    {
        std::lock_guard lock(mutex);
        // Set under the lock, so the worker cannot miss the change between checking the flag and
        // going to sleep.
        release = true;
    }
    cv.notify_all();
    // The first answer on this connection, which has been open since before the other twelve were
    // served.
    Reply answer = waiting.read();
    EXPECT_EQ(answer.status, 200u);
    EXPECT_EQ(answer.body, R"({"access_token":"a"})");
    EXPECT_EQ(answer.header(http::field::cache_control), "no-store");
    // The connection goes on serving after its relayed answer.
    waiting.get("/version.json");
    EXPECT_EQ(waiting.read().status, 200u);
    // The relay's post function refers to the mutex, the condition variable and the flags, which
    // are declared after the server and so destroyed before it. Stopping here ends the work while
    // they still exist.
    server->stop();
}

}  // namespace
