// The HTTP listener and its connections; nothing about files.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "handler.hpp"

namespace sijilon {

// What one client may take of the server. A browser needs little of each;
// a client that stalls, trickles or floods is cut off before it holds up the
// application window.
struct ServerLimits {
    // From a request's first byte to its end, head and any body.
    std::chrono::milliseconds requestDeadline{std::chrono::seconds(10)};
    // A connection with no request under way, before its first or between two.
    std::chrono::milliseconds idleLimit{std::chrono::seconds(60)};
    // Writing one answer to a client that does not read it.
    std::chrono::milliseconds writeDeadline{std::chrono::seconds(30)};
    // Making an answer that waits on the network (the token relay, whose own
    // time-out is shorter).
    std::chrono::milliseconds pendingDeadline{std::chrono::seconds(30)};
    // Open connections at most. At the cap a new connection takes the place
    // of the oldest one that has no answer on its way, so a new client (the
    // application window reconnecting) always gets in. Far below the common
    // 1,024-descriptor limit of a process.
    std::size_t maxConnections = 256;
};

class Server {
public:
    // Binds and listens on "host:port", the port kept for this server alone
    // (no other socket may bind it while it is open). On failure returns
    // null and sets *error.
    static std::unique_ptr<Server> listen(const std::string& addr, std::string* error,
                                          ServerLimits limits = {});
    virtual ~Server() = default;
    // Serves `handler` on background threads: many connections at once, each
    // kept alive between requests; a malformed request gets 400 and its
    // connection is closed. If accepting stops with an error, `onError`
    // receives its text once; connections already open are still served.
    virtual void start(Handler handler, std::function<void(const std::string&)> onError) = 0;
    // The port actually bound (useful with port 0 in tests).
    virtual unsigned short port() const = 0;
    // Stops serving and joins the background threads (tests only; the launcher just exits).
    virtual void stop() = 0;
};

}  // namespace sijilon
