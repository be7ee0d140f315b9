// The HTTP listener and its connections; nothing about files.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "handler.hpp"

namespace sijilon {

class Server {
public:
    // Binds and listens on "host:port". On failure returns null and sets *error.
    static std::unique_ptr<Server> listen(const std::string& addr, std::string* error);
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
