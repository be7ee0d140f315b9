// The request handler: a pure function from an HTTP request to its response.
//
// In front of a plain static file server it cleans the path, answers every
// path that names no file with the start page, fixes the content type and
// forbids caching. The file server part follows the usual rules: the root
// serves index.html, ".../index.html" redirects to "./", byte ranges, HEAD.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "assets.hpp"
#include "identity.hpp"

namespace sijilon {

// The parts of a request the handler looks at. The views must outlive the call.
struct Request {
    std::string_view method = "GET";
    std::string_view target = "/";  // as sent: the path, possibly percent-encoded, and a query
    std::string_view range;         // the "Range" header, empty when absent
    std::string_view ifRange;       // the "If-Range" header, empty when absent
    // Read by the token relay only.
    std::string_view host;         // the "Host" header
    std::string_view origin;       // the "Origin" header, empty when absent
    std::string_view contentType;  // the "Content-Type" header
    std::string_view body;
};

struct Response {
    unsigned status = 200;
    // Sent in this order; "Content-Length" is always among them.
    std::vector<std::pair<std::string, std::string>> headers;
    // A slice of an embedded file, sent without copying, or text made for this
    // response. Empty for HEAD, whose "Content-Length" still gives the GET size.
    std::variant<std::string_view, std::string> body;
    // When set, the answer is not this one but what this returns: work that
    // waits on the network (the token relay), run by the server away from
    // the threads that serve the other requests.
    std::function<Response()> pending;

    std::string_view bodyBytes() const;
    // The value of header `name` (letter case ignored), empty when absent.
    std::string_view header(std::string_view name) const;
    // Sets header `name`, replacing an earlier value.
    void set(std::string_view name, std::string value);
    void erase(std::string_view name);
};

using Handler = std::function<Response(const Request&)>;

struct Relay;

// The handler over `root`; it keeps its own copy of the (small) index. With
// an identity that holds a secret it also answers the challenge at
// kProofPath, with which a second start recognises this server. With a relay
// it answers POST /api/token (relay.hpp) and serves the page's sign-in
// settings (kClientScriptPath) made from the relay's client identifier.
//
// Every answer carries "X-Content-Type-Options: nosniff"; pages (HTML)
// carry their Content-Security-Policy, made once here from each page's own
// inline scripts.
Handler newHandler(const FileTree& root, Identity identity = {},
                   std::shared_ptr<const Relay> relay = nullptr);

// More ranges than this in one request are answered with the whole file.
inline constexpr std::size_t kMaxRanges = 8;

// The content type for a cleaned request path, from its extension; empty when unknown.
std::string contentType(std::string_view cleanedPath);

// "/" + path without one leading "/", cleaned lexically: no repeated slashes,
// no "." segments, ".." removes the segment before it (never above the root),
// no trailing slash. The root is "/".
std::string cleanPath(std::string_view path);

// True when the two texts are equal but for the letter case of A to Z.
bool equalsIgnoreCase(std::string_view a, std::string_view b);

// The content type guessed from the first bytes of a file, for files whose
// extension tells nothing; "application/octet-stream" when nothing fits.
std::string detectContentType(std::string_view data);

}  // namespace sijilon
