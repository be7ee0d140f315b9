// The token relay at POST /api/token: the page's sign-in exchanges its
// authorization code, and later refreshes its access token, through the
// launcher, which adds the OAuth client's identifier and secret and forwards
// the request to Google's token endpoint.
//
// Everything here but the outgoing call is pure: checking that the request
// comes from the application's own page, turning it into Google's form, and
// turning Google's answer (or the failure to get one) into the page's JSON.
// The call itself is the platform's (postForm in platform.hpp) and runs off
// the serving threads.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "browser.hpp"
#include "handler.hpp"

namespace sijilon {

inline constexpr std::string_view kTokenPath = "/api/token";
// The page's sign-in settings, served beside index.html.
inline constexpr std::string_view kClientScriptPath = "oauth-client.js";
// The page's two requests are a few hundred bytes.
inline constexpr std::size_t kRelayBodyLimit = 4096;
inline constexpr std::chrono::milliseconds kTokenTimeout{15000};

// Where the token requests go: "https://oauth2.googleapis.com/token".
struct WebAddress {
    bool secure = true;
    std::string host;  // a name or an IP address, without brackets
    unsigned short port = 443;
    std::string path = "/";
};

// What became of one outgoing request.
struct WebReply {
    enum class Outcome {
        answered,     // status and body below
        timedOut,     // no whole answer within the time allowed
        unreachable,  // no network, the name unknown, the connection refused
        untrusted,    // the certificate chain or host name did not verify
        failed,       // anything else (a broken answer, an internal error)
    };
    Outcome outcome = Outcome::failed;
    unsigned status = 0;
    std::string body;
    std::string detail;  // the system's words for a failure, for the log
};

// Posts `form` (application/x-www-form-urlencoded) to `to`.
using FormPoster = std::function<WebReply(const WebAddress& to, std::string_view form,
                                          std::chrono::milliseconds timeout)>;

struct RelaySettings {
    WebAddress endpoint;
    std::string clientId;
    std::string clientSecret;
    std::chrono::milliseconds timeout = kTokenTimeout;
};

// The build's settings, unless the tests point the token endpoint at a stand-in
// with SIJILON_TOKEN_URL: accepted only for a loopback address given as an IP
// (http or https), and only then are SIJILON_OAUTH_CLIENT_ID,
// SIJILON_OAUTH_CLIENT_SECRET and SIJILON_TOKEN_TIMEOUT_MS read too. A value
// refused sets *note (for the log) and leaves the build's settings.
RelaySettings relaySettings(const Environment& env, std::string* note = nullptr);

// "scheme://host[:port]/path" for http and https; nothing for anything else.
std::optional<WebAddress> parseWebAddress(std::string_view url);
bool isLoopbackIp(std::string_view host);

// What the handler needs to relay.
struct Relay {
    RelaySettings settings;
    // "host:port" as the window's address names the server: the only Host
    // accepted, and with "http://" in front the only Origin.
    std::string authority;
    FormPoster post;
};

// The answer to POST /api/token: a refusal at once, or (when the request is
// sound) a Response whose `pending` makes the call and maps its answer.
Response relayRequest(const Relay& relay, const Request& req);

// Google's form for a request body of the page's, or nothing when the body
// is not exactly one of the two shapes.
std::optional<std::string> tokenForm(std::string_view json, const RelaySettings& settings,
                                     std::string_view authority);

// The page's answer for what came back from Google.
Response relayAnswer(const WebReply& reply);

// The script that gives the page the client identifier.
std::string clientScript(std::string_view clientId);

// A JSON object whose members are all strings; nothing for anything else
// (other JSON, a repeated member, bad escapes, invalid UTF-8).
std::optional<std::map<std::string, std::string>> flatJsonObject(std::string_view text);
// True when `text` is one JSON object (any members), white space around it allowed.
bool isJsonObject(std::string_view text);

// application/x-www-form-urlencoded encoding of one value.
std::string formEncode(std::string_view value);

}  // namespace sijilon
