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
    // Serves `handler` on a background task. If serving stops with an error,
    // `onError` receives its text once.
    virtual void start(Handler handler, std::function<void(const std::string&)> onError) = 0;
    // The port actually bound (useful with port 0 in tests).
    virtual unsigned short port() const = 0;
    // Stops serving and joins the background task (tests only; the launcher just exits).
    virtual void stop() = 0;
};

}  // namespace sijilon
