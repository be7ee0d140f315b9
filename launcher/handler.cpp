/*
 * Turns one parsed request into one response over an in-memory file tree, without touching a
 * socket. newHandler prepares a Site once, with the policy of each page worked out in advance, and
 * the function it returns shares that Site read-only between calls. A request passes through
 * handle to answer, which splits the target, diverts the relay and proof paths, then decodes and
 * cleans the path and picks a file or the start page. serveFile and serveContent fill in the rest.
 * A body is either an owned string or a view, and a view must not outlive the handler or the bytes
 * behind the tree.
 */
#include "handler.hpp"

#include <array>
#include <charconv>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <unordered_map>

#include "csp.hpp"
#include "relay.hpp"

namespace sijilon {
namespace {

constexpr std::string_view kHtml = "text/html; charset=utf-8";
// Written without a leading slash because it serves as a key of the tree; request paths carry one
// that has to be cut off first.
constexpr std::string_view kIndexName = "index.html";

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// ---- content types ---------------------------------------------------------

struct TypeRow {
    // A file extension in kTypes, but the leading bytes of the data in the table of
    // detectContentType. Extensions must be lower case with their dot, since contentType lowers
    // the path's letters and not the table's.
    std::string_view ext;
    std::string_view type;
};

// The application's own choices come first; the rest are the types common
// platforms give (Go's mime table, Debian's mime.types, the Windows registry).
constexpr TypeRow kTypes[] = {
    {".js", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".html", "text/html; charset=utf-8"},
    {".json", "application/json; charset=utf-8"},
    {".webmanifest", "application/json; charset=utf-8"},
    {".png", "image/png"},
    {".svg", "image/svg+xml"},
    {".ttf", "font/ttf"},

    {".htm", "text/html; charset=utf-8"},
    {".mjs", "text/javascript; charset=utf-8"},
    {".txt", "text/plain; charset=utf-8"},
    {".csv", "text/csv; charset=utf-8"},
    {".xml", "text/xml; charset=utf-8"},
    {".md", "text/markdown; charset=utf-8"},
    {".ics", "text/calendar; charset=utf-8"},
    {".xhtml", "application/xhtml+xml"},
    {".jsonld", "application/ld+json"},
    {".pdf", "application/pdf"},
    {".wasm", "application/wasm"},
    {".zip", "application/zip"},
    {".gz", "application/gzip"},
    {".tar", "application/x-tar"},
    {".7z", "application/x-7z-compressed"},
    {".rtf", "application/rtf"},
    {".doc", "application/msword"},
    {".docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {".xls", "application/vnd.ms-excel"},
    {".xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {".ppt", "application/vnd.ms-powerpoint"},
    {".pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
    {".odt", "application/vnd.oasis.opendocument.text"},
    {".ods", "application/vnd.oasis.opendocument.spreadsheet"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".gif", "image/gif"},
    {".webp", "image/webp"},
    {".avif", "image/avif"},
    {".bmp", "image/bmp"},
    {".ico", "image/x-icon"},
    {".tif", "image/tiff"},
    {".tiff", "image/tiff"},
    {".woff", "font/woff"},
    {".woff2", "font/woff2"},
    {".otf", "font/otf"},
    {".ttc", "font/collection"},
    {".eot", "application/vnd.ms-fontobject"},
    {".mp3", "audio/mpeg"},
    {".wav", "audio/wav"},
    {".ogg", "audio/ogg"},
    {".oga", "audio/ogg"},
    {".m4a", "audio/mp4"},
    {".weba", "audio/webm"},
    {".mp4", "video/mp4"},
    {".webm", "video/webm"},
    {".ogv", "video/ogg"},
};

// ---- the request target ----------------------------------------------------

// Splits the target into its path and query. Accepts the origin form
// ("/a?b") and the absolute form ("http://host/a?b"); nothing else.
bool splitTarget(std::string_view target, std::string_view& path, std::string_view& query) {
    // The query is cut off first, so a "://" inside it cannot be taken for the end of a scheme.
    size_t q = target.find('?');
    path = target.substr(0, q);
    query = q == std::string_view::npos ? std::string_view() : target.substr(q + 1);
    if (path.starts_with('/')) return true;
    size_t scheme = path.find("://");
    if (scheme == 0 || scheme == std::string_view::npos) return false;
    for (char c : path.substr(0, scheme)) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '+' || c == '-' || c == '.';
        if (!ok) return false;
    }
    std::string_view rest = path.substr(scheme + 3);
    size_t slash = rest.find('/');
    path = slash == std::string_view::npos ? std::string_view("/") : rest.substr(slash);
    return true;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One malformed escape rejects the whole text. A "+" stays a plus sign, as it should in a path.
std::optional<std::string> percentDecode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        // Both digits must lie inside the text: "%4" fails here, while "%41" gives 4 * 16 + 1 =
        // 65, the letter "A".
        if (i + 2 >= s.size()) return std::nullopt;
        int hi = hexValue(s[i + 1]), lo = hexValue(s[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

// ---- responses -------------------------------------------------------------

void setLength(Response& res, size_t n) { res.set("Content-Length", std::to_string(n)); }

// Short generic text, never details of the request.
Response& fail(Response& res, unsigned status, std::string_view reason) {
    res.status = status;
    res.erase("Content-Range");
    res.set("Content-Type", "text/plain; charset=utf-8");
    std::string text = std::to_string(status) + " " + std::string(reason) + "\n";
    setLength(res, text.size());
    res.body = std::move(text);
    return res;
}

// ---- byte ranges -----------------------------------------------------------

struct ByteRange {
    // parseRanges stores only ranges with a length of at least 1 that lie inside the file;
    // contentRange and the substr calls rely on this.
    uint64_t start = 0, length = 0;
};

// Both `invalid` and `noOverlap` end in a 416 answer, but only the second tells the client the
// file's size. `whole` covers a missing header as well as one that is ignored.
enum class RangeResult { whole, ranges, invalid, noOverlap };

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool parseNumber(std::string_view s, uint64_t& out) {
    if (s.empty()) return false;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    // The end check refuses trailing text such as "12x", and a number too large for 64 bits comes
    // back as an error. Signs and leading spaces fail too, since from_chars accepts neither here.
    return ec == std::errc() && end == s.data() + s.size();
}

// A "Range" header against a file of `size` bytes. Ranges that start past the
// end are dropped; when nothing is left the range is not satisfiable.
RangeResult parseRanges(std::string_view header, uint64_t size, std::vector<ByteRange>& out) {
    if (header.empty()) return RangeResult::whole;
    constexpr std::string_view unit = "bytes=";
    // Another unit is not understood, and then the header is ignored.
    if (!header.starts_with(unit)) return RangeResult::whole;
    // Remembers that a well-formed range was dropped. This tells "bytes=900-" on a 500-byte file,
    // which is unsatisfiable, from a list of nothing but commas, which gets the whole file.
    bool noOverlap = false;
    std::string_view list = header.substr(unit.size());
    while (true) {
        size_t comma = list.find(',');
        std::string_view item = trim(list.substr(0, comma));
        if (!item.empty()) {
            size_t dash = item.find('-');
            if (dash == std::string_view::npos) return RangeResult::invalid;
            std::string_view first = trim(item.substr(0, dash)), last = trim(item.substr(dash + 1));
            ByteRange r;
            if (first.empty()) {
                // The last N bytes; the last 0 bytes are no bytes at all.
                uint64_t n;
                if (!parseNumber(last, n)) return RangeResult::invalid;
                if (n == 0 || size == 0) {
                    noOverlap = true;
                } else {
                    // Asking for more than there is gives the whole file as one range. For a size
                    // of 1000, "-300" becomes start 700 and length 300.
                    if (n > size) n = size;
                    out.push_back({size - n, n});
                }
            } else {
                if (!parseNumber(first, r.start)) return RangeResult::invalid;
                // An open range such as "900-" runs to the last byte. For an empty file this wraps
                // to the largest value, but then any start is at or past the size, so the range is
                // dropped before `end` is used for a length.
                uint64_t end = size - 1;
                if (!last.empty()) {
                    // Order is tested before clipping, so "5-3" makes the whole header invalid,
                    // even when both numbers lie past the end of the file.
                    if (!parseNumber(last, end) || end < r.start) return RangeResult::invalid;
                }
                if (r.start >= size) {
                    noOverlap = true;
                } else {
                    // "900-2000" on 1000 bytes is cut to an end of 999, giving a length of 100.
                    // The clipping also keeps the + 1 below from overflowing.
                    if (end >= size) end = size - 1;
                    r.length = end - r.start + 1;
                    out.push_back(r);
                }
            }
        }
        // Many small ranges cost the server more than the whole file.
        if (out.size() > kMaxRanges) {
            // The count is tested after each item, so parsing stops here and later items are not
            // looked at, malformed or not.
            out.clear();
            return RangeResult::whole;
        }
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    if (out.empty()) return noOverlap ? RangeResult::noOverlap : RangeResult::whole;
    return RangeResult::ranges;
}

std::string contentRange(const ByteRange& r, uint64_t size) {
    // The header names the last byte inclusively: start 900 with length 100 of 1000 reads "bytes
    // 900-999/1000".
    return "bytes " + std::to_string(r.start) + "-" + std::to_string(r.start + r.length - 1) + "/" +
           std::to_string(size);
}

std::string newBoundary() {
    // One generator per thread, seeded on first use, so concurrent requests need no lock.
    thread_local std::mt19937_64 random{std::random_device{}()};
    static constexpr char digits[] = "0123456789abcdef";
    std::string b;
    for (int word = 0; word < 2; ++word) {
        uint64_t v = random();
        // Each digit takes the lowest four bits, so 16 steps use up one 64-bit word and two words
        // make 32 characters.
        for (int i = 0; i < 16; ++i, v >>= 4) b += digits[v & 15];
    }
    return b;
}

// The file's bytes as the client asked for them: whole, one range, or several
// ranges as multipart/byteranges.
void serveContent(std::string_view content, const Request& req, Response& res) {
    // An own copy, because each part of a multipart answer repeats the file's type while the
    // response's header is replaced by the multipart one.
    std::string type(res.header("Content-Type"));
    if (type.empty()) {
        type = detectContentType(content);
        res.set("Content-Type", type);
    }
    // The files carry no validators, so an "If-Range" never matches: whole file.
    std::string_view rangeHeader = req.ifRange.empty() ? req.range : std::string_view();
    std::vector<ByteRange> ranges;
    switch (parseRanges(rangeHeader, content.size(), ranges)) {
        case RangeResult::invalid:
            fail(res, 416, "Requested Range Not Satisfiable");
            return;
        case RangeResult::noOverlap:
            fail(res, 416, "Requested Range Not Satisfiable");
            // Must follow fail, which erases this header.
            res.set("Content-Range", "bytes */" + std::to_string(content.size()));
            return;
        case RangeResult::whole:
        case RangeResult::ranges:
            break;
    }
    // Overlapping ranges asking for more than the file are not worth a multipart answer either.
    uint64_t asked = 0;
    // "0-599,400-999" on 1000 bytes asks for 600 + 600 = 1200, so the list is cleared and the
    // whole file goes out with status 200.
    for (const ByteRange& r : ranges) asked += r.length;
    if (asked > content.size()) ranges.clear();

    res.set("Accept-Ranges", "bytes");
    if (ranges.empty()) {
        res.status = 200;
        // A whole file and a single range are sent as views into the tree, without copying; only
        // the multipart answer builds its own string.
        res.body = content;
    } else if (ranges.size() == 1) {
        res.status = 206;
        res.set("Content-Range", contentRange(ranges[0], content.size()));
        res.body = content.substr(ranges[0].start, ranges[0].length);
    } else {
        res.status = 206;
        std::string boundary = newBoundary();
        std::string body;
        for (const ByteRange& r : ranges) {
            // The line break belongs to the delimiter and not to the part before it, so the first
            // delimiter goes without one.
            body += body.empty() ? "--" : "\r\n--";
            body += boundary;
            body += "\r\nContent-Range: " + contentRange(r, content.size());
            body += "\r\nContent-Type: " + type + "\r\n\r\n";
            body += content.substr(r.start, r.length);
        }
        body += "\r\n--" + boundary + "--\r\n";
        res.set("Content-Type", "multipart/byteranges; boundary=" + boundary);
        res.body = std::move(body);
    }
    // Measured on the body actually chosen. For HEAD, handle empties the body afterwards and this
    // length stays.
    setLength(res, res.bodyBytes().size());
}

// The static file server over `tree`, for an already cleaned `served` path.
void serveFile(const FileTree& tree, std::string_view served, std::string_view decodedPath,
               std::string_view query, const Request& req, Response& res) {
    if (served.ends_with("/index.html")) {
        // "./" names the directory only when the address ends in the file's
        // name; after "/index.html/" it would name the same address again.
        std::string location = "./";
        // "/index.html/" is cleaned to "/index.html"; cutting the 10 characters of the file name
        // leaves "/" as an absolute location.
        if (!decodedPath.ends_with("/index.html")) {
            location = served.substr(0, served.size() - kIndexName.size());
        }
        // The query is carried over, so that parameters sent to the long address survive the
        // redirect.
        if (!query.empty()) {
            location += '?';
            location += query;
        }
        res.status = 301;
        res.set("Location", std::move(location));
        setLength(res, 0);
        return;
    }
    std::optional<std::string_view> content =
        served == "/" ? tree.file(kIndexName) : tree.file(served.substr(1));
    if (!content) {
        // Reached only when the tree has no index.html at its root: answer has already checked
        // that any other served path exists.
        fail(res, 404, "Not Found");
        return;
    }
    serveContent(*content, req, res);
}

// What a handler holds: the tree, each page's policy, the server's identity.
struct Site {
    FileTree tree;
    std::unordered_map<std::string, std::string> policies;  // by file path in the tree
    Identity identity;
    std::shared_ptr<const Relay> relay;
    std::string clientScript;  // the tree's view of kClientScriptPath points here
};

bool isPage(std::string_view path) {
    constexpr std::string_view ext = ".html";
    return path.size() >= ext.size() &&
           equalsIgnoreCase(path.substr(path.size() - ext.size()), ext);
}

// The value of `name` in a query ("a=1&b=2"), as sent.
std::string_view queryValue(std::string_view query, std::string_view name) {
    while (!query.empty()) {
        size_t amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        // The "=" must follow the name directly, so looking for "nonce" passes over "nonce2=x".
        // The first matching pair wins, and an absent name gives the same empty result as an empty
        // value.
        if (pair.size() > name.size() && pair.starts_with(name) && pair[name.size()] == '=') {
            return pair.substr(name.size() + 1);
        }
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return {};
}

// The challenge of a second start: the digest of its nonce, as plain text.
Response& prove(const Identity& identity, std::string_view query, Response& res) {
    std::string_view nonce = queryValue(query, "nonce");
    // The nonce is checked before any digest is computed from it.
    if (!validNonce(nonce)) return fail(res, 400, "Bad Request");
    std::string text = proofAnswer(identity, nonce) + "\n";
    res.set("Content-Type", "text/plain; charset=utf-8");
    setLength(res, text.size());
    res.body = std::move(text);
    return res;
}

Response answer(const Site& site, const Request& req) {
    const FileTree& tree = site.tree;
    Response res;
    // Set before the first branch, so that errors and redirects built on this response carry it
    // too. A relayed POST returns a response of its own instead.
    res.set("Cache-Control", "no-store");
    std::string_view rawPath, query;
    bool targetOk = splitTarget(req.target, rawPath, query);
    // Compared in raw form, before decoding; a percent-encoded spelling of this path is treated as
    // a file request.
    bool relayPath = site.relay && targetOk && rawPath == kTokenPath;
    if (relayPath && req.method == "POST") return relayRequest(*site.relay, req);
    // The method is judged before the target, so a POST with a malformed target gets 405 and not
    // 400.
    if (req.method != "GET" && req.method != "HEAD") {
        res.set("Allow", relayPath ? "GET, HEAD, POST" : "GET, HEAD");
        return fail(res, 405, "Method Not Allowed");
    }
    if (!targetOk) return fail(res, 400, "Bad Request");
    // Without a secret there is nothing to prove, and this path goes on like any other.
    if (rawPath == kProofPath && !site.identity.secret.empty()) {
        return prove(site.identity, query, res);
    }
    // Decoding has to come before cleaning: "%2e%2e" must already be ".." when cleanPath resolves
    // the segments.
    std::optional<std::string> decoded = percentDecode(rawPath);
    if (!decoded) return fail(res, 400, "Bad Request");

    std::string requested = cleanPath(*decoded);
    // Only files count: a directory names no page either, and gets the start page.
    std::string_view served = "/";
    // `served` may point into `requested`, which has to live until the response is filled in. An
    // unknown path such as "/missing" leaves it at "/" and gets the start page with status 200.
    if (requested != "/" && tree.file(std::string_view(requested).substr(1))) served = requested;

    // An unknown extension gives an empty type; the header then stays unset, and serveContent
    // takes a type from the bytes.
    std::string type = served == "/" ? std::string(kHtml) : contentType(requested);
    if (!type.empty()) res.set("Content-Type", std::move(type));

    serveFile(tree, served, *decoded, query, req, res);
    if (res.status == 200 || res.status == 206) {
        // The policies are keyed like the tree, without the leading slash, so "/" has to be looked
        // up as index.html.
        auto policy = site.policies.find(served == "/" ? std::string(kIndexName)
                                                       : std::string(served.substr(1)));
        if (policy != site.policies.end()) res.set("Content-Security-Policy", policy->second);
    }
    return res;
}

Response handle(const Site& site, const Request& req) {
    // Wrapping answer in one place means that each of its early returns, the relay's included,
    // gets the steps below.
    Response res = answer(site, req);
    // The browser takes every answer for what its type says, never a guess.
    res.set("X-Content-Type-Options", "nosniff");
    // HEAD runs the same code and only leaves out the body, errors included.
    if (req.method == "HEAD") res.body = std::string_view();
    return res;
}

}  // namespace

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // Folds the ASCII letters only and does not depend on the locale, which suits header names
        // and tags.
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

std::string_view Response::bodyBytes() const {
    // The result points into this response, so it ends with the response or with the next change
    // of its body.
    if (auto* text = std::get_if<std::string>(&body)) return *text;
    return std::get<std::string_view>(body);
}

std::string_view Response::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        // A view into the stored value, which a later set or erase may invalidate; copy it if it
        // is needed beyond that.
        if (equalsIgnoreCase(key, name)) return value;
    }
    return {};
}

void Response::set(std::string_view name, std::string value) {
    for (auto& [key, old] : headers) {
        if (equalsIgnoreCase(key, name)) {
            // Replacing in place keeps a header from appearing twice, whatever its letter case;
            // the spelling stored first is the one that stays.
            old = std::move(value);
            return;
        }
    }
    headers.emplace_back(std::string(name), std::move(value));
}

void Response::erase(std::string_view name) {
    std::erase_if(headers, [&](const auto& h) { return equalsIgnoreCase(h.first, name); });
}

Handler newHandler(const FileTree& root, Identity identity, std::shared_ptr<const Relay> relay) {
    // Allocated before it is filled because its tree will hold a view of its own clientScript: the
    // Site must stay at one address. Moving the shared pointer into the function below does not
    // move the Site.
    auto site = std::make_shared<Site>();
    site->tree = root;
    site->identity = std::move(identity);
    if (relay) {
        // The page's client identifier is the relay's own: the two cannot differ.
        site->clientScript = clientScript(relay->settings.clientId);
        // A copy of the map, so the caller's tree stays unchanged; the file bytes are not copied.
        auto files = root.files();
        // Replaces a file the tree may already have at this path, where emplace would keep the old
        // one. The script must be in its final place before the view is taken.
        files.insert_or_assign(std::string(kClientScriptPath),
                               std::string_view(site->clientScript));
        site->tree = FileTree(std::move(files));
        site->relay = std::move(relay);
    }
    for (const auto& [path, content] : root.files()) {
        // Hashing a page's inline scripts happens once, here, and not on each request; this holds
        // because the tree does not change while the handler exists.
        if (isPage(path)) site->policies.emplace(path, contentSecurityPolicy(content));
    }
    // Copies of the function share one Site and keep it alive; it is const, so calls have nothing
    // in it to overwrite.
    return [site = std::shared_ptr<const Site>(std::move(site))](const Request& req) {
        return handle(*site, req);
    };
}

std::string contentType(std::string_view cleanedPath) {
    size_t i = cleanedPath.size();
    while (i > 0 && cleanedPath[i - 1] != '/' && cleanedPath[i - 1] != '.') --i;
    // The scan back stopped at a slash or at the start, so the last segment has no dot:
    // "/a.b/readme" has no extension, while "/x.tar.GZ" gives ".gz".
    if (i == 0 || cleanedPath[i - 1] != '.') return {};
    std::string ext;
    for (char c : cleanedPath.substr(i - 1)) ext += lower(c);
    for (const TypeRow& row : kTypes) {
        if (row.ext == ext) return std::string(row.type);
    }
    return {};
}

// The result is "/" or a path with a leading slash and no trailing one, without empty, "." or ".."
// segments. "/a/./b//../c/" gives "/a/c".
std::string cleanPath(std::string_view path) {
    if (path.starts_with('/')) path.remove_prefix(1);
    std::vector<std::string_view> segments;
    while (true) {
        size_t slash = path.find('/');
        std::string_view segment = path.substr(0, slash);
        if (segment == "..") {
            // At the root there is nothing left to remove and ".." is dropped, so "/../../a" gives
            // "/a" and no result climbs above the tree.
            if (!segments.empty()) segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    if (segments.empty()) return "/";
    std::string out;
    for (std::string_view s : segments) {
        out += '/';
        out += s;
    }
    return out;
}

std::string detectContentType(std::string_view data) {
    // Only the first 512 bytes are examined, which bounds the work for a large file; shorter data
    // is taken whole.
    data = data.substr(0, 512);
    auto starts = [&](std::string_view sig) { return data.starts_with(sig); };

    // Markup may follow white space; tags are matched without regard to case.
    std::string_view text = data;
    while (!text.empty() &&
           (text.front() == '\t' || text.front() == '\n' || text.front() == '\x0c' ||
            text.front() == '\r' || text.front() == ' ')) {
        text.remove_prefix(1);
    }
    static constexpr std::string_view htmlTags[] = {"<!DOCTYPE HTML",
                                                    "<HTML",
                                                    "<HEAD",
                                                    "<SCRIPT",
                                                    "<IFRAME",
                                                    "<H1",
                                                    "<DIV",
                                                    "<FONT",
                                                    "<TABLE",
                                                    "<A",
                                                    "<STYLE",
                                                    "<TITLE",
                                                    "<B",
                                                    "<BODY",
                                                    "<BR",
                                                    "<P",
                                                    "<!--"};
    for (std::string_view tag : htmlTags) {
        // The character after the tag has to end its name, so "<A" does not match "<article>". The
        // strict size test ensures that this character exists.
        if (text.size() > tag.size() && equalsIgnoreCase(text.substr(0, tag.size()), tag) &&
            (text[tag.size()] == ' ' || text[tag.size()] == '>')) {
            return std::string(kHtml);
        }
    }
    if (text.starts_with("<?xml")) return "text/xml; charset=utf-8";

    // Signatures are tested against the untrimmed data. Those containing zero bytes need an
    // explicit length, since a view made from a plain literal would end at the first zero.
    static constexpr TypeRow magic[] = {
        {"%PDF-", "application/pdf"},
        {"%!PS-Adobe-", "application/postscript"},
        {"\xFE\xFF", "text/plain; charset=utf-16be"},
        {"\xFF\xFE", "text/plain; charset=utf-16le"},
        {"\xEF\xBB\xBF", "text/plain; charset=utf-8"},
        {"GIF87a", "image/gif"},
        {"GIF89a", "image/gif"},
        {"\x89PNG\r\n\x1A\n", "image/png"},
        {"\xFF\xD8\xFF", "image/jpeg"},
        {"BM", "image/bmp"},
        {std::string_view("\0\0\1\0", 4), "image/x-icon"},
        {std::string_view("\0\0\2\0", 4), "image/x-icon"},
        {"OggS", "application/ogg"},
        {"ID3", "audio/mpeg"},
        {"\x1A\x45\xDF\xA3", "video/webm"},
        {std::string_view("\0\1\0\0", 4), "font/ttf"},
        {"OTTO", "font/otf"},
        {"ttcf", "font/collection"},
        {"wOFF", "font/woff"},
        {"wOF2", "font/woff2"},
        {"\x1F\x8B\x08", "application/x-gzip"},
        {"PK\x03\x04", "application/zip"},
        {std::string_view("Rar!\x1A\x07\x00", 7), "application/x-rar-compressed"},
        {std::string_view("Rar!\x1A\x07\x01\x00", 8), "application/x-rar-compressed"},
        {std::string_view("\0asm", 4), "application/wasm"},
    };
    for (const TypeRow& row : magic) {
        if (starts(row.ext)) return std::string(row.type);
    }
    // The four bytes after "RIFF" are a size, and the kind sits at 8 to 11, hence the 12 bytes
    // required. An unlisted kind goes on to the byte test below.
    if (starts("RIFF") && data.size() >= 12) {
        std::string_view kind = data.substr(8, 4);
        if (kind == "WEBP") return "image/webp";
        if (kind == "WAVE") return "audio/wave";
        if (kind == "AVI ") return "video/avi";
    }
    // The bytes are read as unsigned so that values from 0x80 up, as in UTF-8 text, do not turn
    // negative and pass for control bytes. Tab, line feed, form feed, carriage return and escape
    // are allowed in text.
    for (unsigned char c : data) {
        if (c <= 0x08 || c == 0x0B || (c >= 0x0E && c <= 0x1A) || (c >= 0x1C && c <= 0x1F)) {
            return "application/octet-stream";
        }
    }
    // Empty data ends here too, as plain text.
    return "text/plain; charset=utf-8";
}

}  // namespace sijilon
