#include "server.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/beast/http/string_body.hpp>
#include <chrono>
#include <cstdio>
#include <list>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <vector>

#include "platform.hpp"

namespace sijilon {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using ErrorHandler = std::function<void(const std::string&)>;

// A browser's request head is well under 4 KB (this origin sets no cookies);
// anything far above is refused rather than buffered.
constexpr size_t kHeaderLimit = 16 * 1024;
// GET and HEAD take no body at all; the token relay's POST a small one
// (it refuses more than kRelayBodyLimit); other methods are refused anyway,
// once their (small) body is read so that the connection can go on.
constexpr size_t kBodyLimit = 64 * 1024;
// How long a closing connection waits for the client to read its last answer.
constexpr auto kLinger = std::chrono::milliseconds(500);

std::string_view view(beast::string_view s) { return {s.data(), s.size()}; }

// The "Date" header's value, formatted at most once a second per thread.
std::string_view httpDate() {
    using namespace std::chrono;
    thread_local std::string text;
    thread_local sys_seconds last{};
    sys_seconds now = floor<seconds>(system_clock::now());
    if (now != last || text.empty()) {
        static constexpr const char* dayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
        static constexpr const char* monthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        sys_days day = floor<days>(now);
        year_month_day date{day};
        hh_mm_ss time{now - day};
        char buf[40];
        std::snprintf(buf, sizeof buf, "%s, %02u %s %04d %02d:%02d:%02d GMT",
                      dayNames[weekday{day}.c_encoding()], static_cast<unsigned>(date.day()),
                      monthNames[static_cast<unsigned>(date.month()) - 1],
                      static_cast<int>(date.year()), static_cast<int>(time.hours().count()),
                      static_cast<int>(time.minutes().count()),
                      static_cast<int>(time.seconds().count()));
        text = buf;
        last = now;
    }
    return text;
}

// The server's own answer when there is no request to hand to the handler.
Response errorResponse(unsigned status) {
    Response res;
    res.status = status;
    std::string text = std::to_string(status) + " " +
                       std::string(view(http::obsolete_reason(http::int_to_status(status)))) + "\n";
    res.set("Cache-Control", "no-store");
    res.set("Content-Type", "text/plain; charset=utf-8");
    res.set("X-Content-Type-Options", "nosniff");
    res.set("Content-Length", std::to_string(text.size()));
    res.body = std::move(text);
    return res;
}

class Connection;

// The open connections, oldest first, shared by the server's threads.
class Registry {
public:
    explicit Registry(size_t cap) : cap_(cap) {}

    std::list<std::weak_ptr<Connection>>::iterator add(std::weak_ptr<Connection> c) {
        std::lock_guard lock(mutex_);
        return live_.insert(live_.end(), std::move(c));
    }
    void remove(std::list<std::weak_ptr<Connection>>::iterator it) {
        std::lock_guard lock(mutex_);
        live_.erase(it);
    }
    // At the cap, closes the oldest connection that has no answer on its way
    // (one that waits for a request first, then one still sending its request).
    void makeRoom();

private:
    std::mutex mutex_;
    std::list<std::weak_ptr<Connection>> live_;
    size_t cap_;
};

// One client connection: wait for a request, read it, answer it, repeat
// while the client keeps the connection alive. All of its work runs on one
// thread; one timer holds the deadline of whatever it is doing.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    // `waiting`: the answer is being made away from this thread (pending work).
    enum State { idle, reading, waiting, writing, closed };

    Connection(tcp::socket socket, std::shared_ptr<const Handler> handler,
               std::shared_ptr<Registry> registry, const ServerLimits& limits,
               net::thread_pool::executor_type workers)
        : socket_(std::move(socket)),
          timer_(socket_.get_executor()),
          handler_(std::move(handler)),
          registry_(std::move(registry)),
          limits_(limits),
          workers_(workers) {}

    ~Connection() {
        if (registered_) registry_->remove(place_);
    }

    // Counts the connection among the open ones; on the accepting thread, so
    // that a burst of new connections is counted as it comes in.
    void enlist() {
        place_ = registry_->add(weak_from_this());
        registered_ = true;
    }

    void start() { waitForRequest(); }

    State state() const { return state_.load(std::memory_order_relaxed); }

    // Closes the connection from any thread.
    void evict() {
        state_ = closed;
        net::post(socket_.get_executor(), [self = shared_from_this()] { self->close(); });
    }

private:
    // Arms the one deadline; whatever it was set for before no longer counts.
    void deadline(std::chrono::milliseconds after) {
        unsigned generation = ++generation_;
        timer_.expires_after(after);
        timer_.async_wait([self = shared_from_this(), generation](beast::error_code ec) {
            if (!ec && generation == self->generation_) self->close();
        });
    }

    // Between requests only the idle limit runs; the request's own deadline
    // starts with its first byte.
    void waitForRequest() {
        if (state_ == closed) return;
        if (buffer_.size() > 0) return readRequest();
        state_ = idle;
        deadline(limits_.idleLimit);
        socket_.async_read_some(buffer_.prepare(4096),
                                [self = shared_from_this()](beast::error_code ec, size_t n) {
                                    if (ec) return self->close();
                                    self->buffer_.commit(n);
                                    self->readRequest();
                                });
    }

    void readRequest() {
        if (state_ == closed) return;
        state_ = reading;
        deadline(limits_.requestDeadline);
        parser_.emplace();
        parser_->header_limit(kHeaderLimit);
        parser_->body_limit(kBodyLimit);
        http::async_read_header(
            socket_, buffer_, *parser_,
            [self = shared_from_this()](beast::error_code ec, size_t) { self->onHeader(ec); });
    }

    void onHeader(beast::error_code ec) {
        if (ec) return onRequest(ec);
        const auto& msg = parser_->get();
        bool bodiless = msg.method() == http::verb::get || msg.method() == http::verb::head;
        if (bodiless && (parser_->chunked() || parser_->content_length().value_or(0) > 0)) {
            Response res = errorResponse(413);
            if (msg.method() == http::verb::head) res.body = std::string_view();
            return send(std::move(res), false, 11);
        }
        if (parser_->is_done()) return onRequest({});
        http::async_read(
            socket_, buffer_, *parser_,
            [self = shared_from_this()](beast::error_code e, size_t) { self->onRequest(e); });
    }

    void onRequest(beast::error_code ec) {
        if (ec) {
            static const auto& httpErrors = make_error_code(http::error::end_of_stream).category();
            // The client went away, between requests or in the middle of one.
            if (ec.category() != httpErrors || ec == http::error::end_of_stream ||
                ec == http::error::partial_message) {
                return close();
            }
            if (ec == http::error::header_limit) return send(errorResponse(431), false, 11);
            if (ec == http::error::body_limit) return send(errorResponse(413), false, 11);
            return send(errorResponse(400), false, 11);
        }
        const auto& msg = parser_->get();
        if (msg.version() == 11 && msg.find(http::field::host) == msg.end()) {
            Response res = errorResponse(400);
            if (msg.method() == http::verb::head) res.body = std::string_view();
            return send(std::move(res), false, 11);
        }
        Request req;
        req.method = view(msg.method_string());
        req.target = view(msg.target());
        req.range = view(msg[http::field::range]);
        req.ifRange = view(msg[http::field::if_range]);
        req.host = view(msg[http::field::host]);
        req.origin = view(msg[http::field::origin]);
        req.contentType = view(msg[http::field::content_type]);
        req.body = msg.body();
        Response res;
        try {
            res = (*handler_)(req);
        } catch (...) {
            return send(errorResponse(500), false, msg.version());
        }
        if (res.pending) return wait(std::move(res.pending), msg.keep_alive(), msg.version());
        send(std::move(res), msg.keep_alive(), msg.version());
    }

    // Work that waits on the network runs on the server's workers, so this
    // thread goes on serving its other connections meanwhile.
    void wait(std::function<Response()> work, bool keepAlive, unsigned version) {
        state_ = waiting;
        deadline(limits_.pendingDeadline);
        net::post(workers_, [self = shared_from_this(), work = std::move(work), keepAlive,
                             version]() mutable {
            Response answer;
            try {
                answer = work();
            } catch (...) {
                answer = errorResponse(500);
                keepAlive = false;
            }
            work = nullptr;  // what it held (a code, a token) goes now
            net::post(self->socket_.get_executor(),
                      [self, answer = std::move(answer), keepAlive, version]() mutable {
                          self->send(std::move(answer), keepAlive, version);
                      });
        });
    }

    void send(Response res, bool keepAlive, unsigned version) {
        if (state_ == closed) return;
        state_ = writing;
        deadline(limits_.writeDeadline);
        response_ = std::move(res);
        keepAlive_ = keepAlive;
        head_.clear();
        head_ += "HTTP/1.1 ";
        head_ += std::to_string(response_.status);
        head_ += ' ';
        head_ += view(http::obsolete_reason(http::int_to_status(response_.status)));
        head_ += "\r\n";
        for (const auto& [name, value] : response_.headers) {
            head_ += name;
            head_ += ": ";
            head_ += value;
            head_ += "\r\n";
        }
        head_ += "Date: ";
        head_ += httpDate();
        head_ += "\r\n";
        if (!keepAlive_) {
            head_ += "Connection: close\r\n";
        } else if (version == 10) {
            head_ += "Connection: keep-alive\r\n";
        }
        head_ += "\r\n";
        std::string_view body = response_.bodyBytes();
        // The body goes out straight from where it lies (mostly the embedded file).
        std::array<net::const_buffer, 2> buffers{net::buffer(head_),
                                                 net::buffer(body.data(), body.size())};
        net::async_write(socket_, buffers,
                         [self = shared_from_this()](beast::error_code ec, std::size_t) {
                             if (ec) return self->close();
                             // The answer (a slice of a file, or made text) is no longer needed.
                             self->response_ = Response();
                             self->parser_.reset();
                             if (self->keepAlive_) return self->waitForRequest();
                             self->linger();
                         });
    }

    // Closes our side, then waits briefly for the client's close so that
    // the answer is not cut off by a reset over unread input.
    void linger() {
        beast::error_code ignored;
        socket_.shutdown(tcp::socket::shutdown_send, ignored);
        deadline(kLinger);
        drain();
    }

    void drain() {
        socket_.async_read_some(net::buffer(scratch_),
                                [self = shared_from_this()](beast::error_code ec, std::size_t) {
                                    if (ec) return self->close();
                                    self->drain();
                                });
    }

    void close() {
        state_ = closed;
        ++generation_;
        beast::error_code ignored;
        timer_.cancel();
        socket_.close(ignored);
    }

    tcp::socket socket_;
    net::steady_timer timer_;
    std::shared_ptr<const Handler> handler_;
    std::shared_ptr<Registry> registry_;
    const ServerLimits limits_;
    net::thread_pool::executor_type workers_;
    std::list<std::weak_ptr<Connection>>::iterator place_;
    bool registered_ = false;
    std::atomic<State> state_{idle};
    unsigned generation_ = 0;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    Response response_;
    std::string head_;
    bool keepAlive_ = false;
    std::array<char, 4096> scratch_;
};

void Registry::makeRoom() {
    // Declared before the lock: a connection whose last owner is this list
    // ends (and leaves the registry) only once the lock is released.
    std::vector<std::shared_ptr<Connection>> open;
    Connection* victim = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (live_.size() < cap_) return;
        for (const auto& weak : live_) {
            if (auto c = weak.lock()) open.push_back(std::move(c));
        }
        for (Connection::State wanted : {Connection::idle, Connection::reading}) {
            for (const auto& c : open) {
                if (c->state() == wanted) {
                    victim = c.get();
                    break;
                }
            }
            if (victim) break;
        }
    }
    if (victim) victim->evict();
}

// Errors of accept() that pass: the next accept may well succeed.
bool temporary(const beast::error_code& ec) {
    namespace e = net::error;
    return ec == e::connection_aborted || ec == e::connection_reset || ec == e::interrupted ||
           ec == e::try_again || ec == e::would_block || ec == e::timed_out ||
           ec == e::no_buffer_space || ec == e::no_memory || ec == e::no_descriptors ||
           ec == std::errc::too_many_files_open_in_system || ec == e::network_down ||
           ec == e::network_unreachable || ec == e::host_unreachable;
}

// Each thread runs its own io_context and owns the connections handed to it,
// so connections need no locks; the first context also runs the acceptor.
class AsioServer final : public Server {
public:
    AsioServer(unsigned threads, ServerLimits limits)
        : limits_(limits), registry_(std::make_shared<Registry>(limits.maxConnections)) {
        for (unsigned i = 0; i < threads; ++i) {
            contexts_.push_back(std::make_unique<net::io_context>(1));
            guards_.emplace_back(contexts_.back()->get_executor());
        }
        acceptor_.emplace(*contexts_[0]);
        backoff_.emplace(*contexts_[0]);
    }

    ~AsioServer() override { stop(); }

    bool open(const tcp::endpoint& endpoint, std::string& what, beast::error_code& ec) {
        what = "socket";
        acceptor_->open(endpoint.protocol(), ec);
        if (ec) return false;
        // On POSIX this only lets a restarted server bind beside connections
        // still in TIME_WAIT. Windows would let a second server take a port
        // in use, and the launcher relies on that failing, so not there.
        if constexpr (std::is_same_v<tcp::acceptor::native_handle_type, int>) {
            acceptor_->set_option(tcp::acceptor::reuse_address(true), ec);
        }
        // No other program may bind the port beside us (Windows would let it).
        std::string reserveError;
        if (!reservePort(static_cast<std::uintptr_t>(acceptor_->native_handle()), &reserveError)) {
            what = reserveError;
            ec = net::error::access_denied;
            return false;
        }
        what = "bind";
        acceptor_->bind(endpoint, ec);
        if (ec) return false;
        what = "listen";
        acceptor_->listen(net::socket_base::max_listen_connections, ec);
        if (ec) return false;
        port_ = acceptor_->local_endpoint(ec).port();
        address_ = endpoint.address().to_string() + ":" + std::to_string(port_);
        return !ec;
    }

    void start(Handler handler, ErrorHandler onError) override {
        if (started_) return;
        started_ = true;
        handler_ = std::make_shared<const Handler>(std::move(handler));
        onError_ = std::move(onError);
        net::post(*contexts_[0], [this] { accept(); });
        for (auto& context : contexts_) {
            threads_.emplace_back([&context] {
                // A handler that throws must not end the thread and with it
                // every connection it holds.
                while (true) {
                    try {
                        context->run();
                        return;
                    } catch (...) {
                    }
                }
            });
        }
    }

    unsigned short port() const override { return port_; }

    void stop() override {
        if (stopped_) return;
        stopped_ = true;
        for (auto& context : contexts_) context->stop();
        for (auto& thread : threads_) thread.join();
        threads_.clear();
        workers_.stop();
        workers_.join();
    }

private:
    void accept() {
        net::io_context& owner = *contexts_[next_++ % contexts_.size()];
        acceptor_->async_accept(owner, [this](beast::error_code ec, tcp::socket socket) {
            if (!ec) {
                delay_ = std::chrono::milliseconds(0);
                // Answers go out whole at once; Nagle would hold back their
                // last segment until the client's delayed acknowledgement.
                beast::error_code ignored;
                socket.set_option(tcp::no_delay(true), ignored);
                registry_->makeRoom();
                auto executor = socket.get_executor();
                auto connection = std::make_shared<Connection>(
                    std::move(socket), handler_, registry_, limits_, workers_.get_executor());
                connection->enlist();
                net::post(executor, [connection] { connection->start(); });
                return accept();
            }
            if (ec == net::error::operation_aborted) return;
            if (temporary(ec)) {
                delay_ = std::clamp(delay_ * 2, std::chrono::milliseconds(5),
                                    std::chrono::milliseconds(1000));
                backoff_->expires_after(delay_);
                backoff_->async_wait([this](beast::error_code waitError) {
                    if (!waitError) accept();
                });
                return;
            }
            // Accepting is over; the connections already open go on.
            if (onError_) onError_("accept tcp " + address_ + ": " + ec.message());
        });
    }

    const ServerLimits limits_;
    std::shared_ptr<Registry> registry_;
    std::vector<std::unique_ptr<net::io_context>> contexts_;
    std::vector<net::executor_work_guard<net::io_context::executor_type>> guards_;
    // Pending work of the answers (the token relay's calls): two at a time,
    // more wait their turn.
    net::thread_pool workers_{2};
    std::optional<tcp::acceptor> acceptor_;
    std::optional<net::steady_timer> backoff_;
    std::vector<std::thread> threads_;
    std::shared_ptr<const Handler> handler_;
    ErrorHandler onError_;
    std::chrono::milliseconds delay_{0};
    size_t next_ = 0;
    unsigned short port_ = 0;
    std::string address_;
    bool started_ = false;
    bool stopped_ = false;
};

// A browser opens at most six connections to one server; four threads
// serve those, and on a benchmark of 64 connections they did better than
// eight (which compete with the client for the same cores).
unsigned threadCount() {
    unsigned n = std::thread::hardware_concurrency();
    return std::clamp(n, 1u, 4u);
}

}  // namespace

std::unique_ptr<Server> Server::listen(const std::string& addr, std::string* error,
                                       ServerLimits limits) {
    auto fail = [&](const std::string& what) {
        if (error) *error = "listen tcp " + addr + ": " + what;
        return nullptr;
    };
    size_t colon = addr.rfind(':');
    if (colon == std::string::npos) return fail("missing port in address");
    std::string host = addr.substr(0, colon), service = addr.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }

    auto server = std::make_unique<AsioServer>(threadCount(), limits);
    beast::error_code ec;
    net::io_context lookup;
    tcp::resolver resolver(lookup);
    auto endpoints = resolver.resolve(host, service, tcp::resolver::passive, ec);
    if (ec) return fail("lookup: " + ec.message());
    if (endpoints.empty()) return fail("lookup: no address");
    // A name such as "localhost" may stand for both families; take IPv4 then.
    tcp::endpoint endpoint = endpoints.begin()->endpoint();
    for (const auto& entry : endpoints) {
        if (entry.endpoint().address().is_v4()) {
            endpoint = entry.endpoint();
            break;
        }
    }
    std::string what;
    if (!server->open(endpoint, what, ec)) return fail(what + ": " + ec.message());
    return server;
}

}  // namespace sijilon
