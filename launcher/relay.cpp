/*
 * Turns a sign-in request from the page into a form post to Google's token endpoint, and turns the
 * outcome back into JSON for the page. relayRequest checks where the request came from, its size
 * and its type, then tokenForm parses the body with JsonReader and builds the form, adding the
 * client's identifier and secret. The network call is not made here: it is packed into the
 * response's `pending` function, which the server runs on a worker thread and whose result
 * relayAnswer shapes. Nothing is shared between requests, since the settings are worked out
 * beforehand by relaySettings and only read afterwards.
 */
#include "relay.hpp"

#include <charconv>

#include "build_settings.hpp"

namespace sijilon {
namespace {

// relaySettings dereferences the parsed result without a check, so this must stay an address that
// parseWebAddress accepts.
constexpr std::string_view kGoogleTokenUrl = "https://oauth2.googleapis.com/token";

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Overwrites text that held a code or a token before its memory is let go.
void wipe(std::string& s) {
    // Writes through a volatile pointer may not be dropped as dead stores, though the text is
    // never read again. The clear comes last because it sets size(), the loop's bound, to zero.
    volatile char* p = s.data();
    for (size_t i = 0; i < s.size(); ++i) p[i] = 0;
    s.clear();
}

// ---- JSON -----------------------------------------------------------------

// A strict reader of RFC 8259 text: the page's requests and Google's answers.
class JsonReader {
public:
    // Keeps only a view, so the text must outlive the reader.
    explicit JsonReader(std::string_view text) : s_(text) {}

    // A value can be well formed and still have text after it, so callers reading a whole document
    // must ask this once the value is read.
    bool atEnd() {
        space();
        return i_ == s_.size();
    }

    // One value of any kind, nested at most `depth` deep.
    bool value(int depth = 32) {
        // Each container passes depth - 1 to its members, which bounds the recursion on hostile
        // nesting. At depth 1 an array can only be empty: "[1]" asks for value(0) and fails.
        if (depth == 0) return false;
        space();
        if (i_ >= s_.size()) return false;
        char c = s_[i_];
        if (c == '{') return object(depth);
        if (c == '[') return array(depth);
        if (c == '"') return string(nullptr);
        if (c == '-' || (c >= '0' && c <= '9')) return number();
        return literal("true") || literal("false") || literal("null");
    }

    // With `flat` each member must be a string and is stored decoded; without it members may be of
    // any kind and are only checked. On failure `flat` may already hold some members, so the
    // caller must drop it.
    bool object(int depth, std::map<std::string, std::string>* flat = nullptr) {
        space();
        if (!take('{')) return false;
        space();
        // The empty object is settled before the loop. Inside it a name must follow each comma, so
        // {"a":"b",} is refused.
        if (take('}')) return true;
        while (true) {
            space();
            std::string name;
            if (!string(&name)) return false;
            space();
            if (!take(':')) return false;
            space();
            if (flat) {
                std::string text;
                if (i_ >= s_.size() || s_[i_] != '"' || !string(&text)) return false;
                // emplace reports a name already present, which makes a repeated member an error
                // instead of letting one of the two values win silently. Without `flat`, repeats
                // are not noticed.
                if (!flat->emplace(std::move(name), std::move(text)).second) return false;
            } else if (!value(depth - 1)) {
                return false;
            }
            space();
            if (take('}')) return true;
            if (!take(',')) return false;
        }
    }

private:
    bool array(int depth) {
        take('[');
        space();
        if (take(']')) return true;
        while (true) {
            if (!value(depth - 1)) return false;
            space();
            if (take(']')) return true;
            if (!take(',')) return false;
        }
    }

    bool number() {
        size_t start = i_;
        take('-');
        // A leading zero stands alone. For "01" this reads "0" and succeeds, and the caller then
        // fails on the "1", which is neither a separator nor the end.
        if (take('0')) {
        } else if (!digits()) {
            return false;
        }
        if (take('.') && !digits()) return false;
        if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
            ++i_;
            if (!take('+')) take('-');
            if (!digits()) return false;
        }
        return i_ > start;
    }

    bool digits() {
        size_t start = i_;
        while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
        return i_ > start;
    }

    bool literal(std::string_view word) {
        // substr shortens itself near the end of the text, so a cut-off word just compares
        // unequal. The position moves only on a match.
        if (s_.substr(i_, word.size()) != word) return false;
        i_ += word.size();
        return true;
    }

    // Reads four hex digits as 0 to 0xFFFF, or gives -1. The position may have moved on failure,
    // which does no harm because the whole read is then given up.
    int hex4() {
        if (i_ + 4 > s_.size()) return -1;
        int v = 0;
        for (int k = 0; k < 4; ++k) {
            char c = s_[i_++];
            int d = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
            if (d < 0) return -1;
            v = v * 16 + d;
        }
        return v;
    }

    // Expects a code point already checked by string(): no surrogate and at most 0x10FFFF. For
    // example 0xE9 takes the two-byte branch and gives C3 A9.
    static void appendUtf8(std::string& out, unsigned cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    // Length of the UTF-8 sequence at i_, 0 when it is not a valid one.
    size_t utf8Length() const {
        auto byte = [&](size_t k) { return static_cast<unsigned char>(s_[i_ + k]); };
        unsigned char c = byte(0);
        // The lead byte's high bits give the length: 110 means two bytes, 1110 three, 11110 four.
        // A stray continuation byte (10...) gives 0. The bounds check below must come before any
        // later byte is read.
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i_ + n > s_.size()) return 0;
        unsigned cp = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
        for (size_t k = 1; k < n; ++k) {
            if ((byte(k) & 0xC0) != 0x80) return 0;
            cp = (cp << 6) | (byte(k) & 0x3F);
        }
        // Smallest code point allowed for each length, indexed by n, to refuse overlong forms: C0
        // 80 decodes to 0, below 0x80. The test after it also refuses surrogates and values past
        // 0x10FFFF.
        static constexpr unsigned least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
        return n;
    }

    // Reads a quoted string, appending its decoded text to `out`, or only checking it when `out`
    // is null. Running out of text before the closing quote is a failure.
    bool string(std::string* out) {
        if (!take('"')) return false;
        while (i_ < s_.size()) {
            char c = s_[i_];
            if (c == '"') {
                ++i_;
                return true;
            }
            // Control characters must be written as escapes, so a raw line break inside a string
            // is refused.
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c != '\\') {
                size_t n = utf8Length();
                if (n == 0) return false;
                if (out) out->append(s_.substr(i_, n));
                i_ += n;
                continue;
            }
            ++i_;
            if (i_ >= s_.size()) return false;
            char e = s_[i_++];
            // The two texts match by position: "n" is at index 5 of `from`, and index 5 of `to` is
            // the line feed. Keep them in step.
            static constexpr std::string_view from = "\"\\/bfnrt", to = "\"\\/\b\f\n\r\t";
            if (size_t k = from.find(e); k != std::string_view::npos) {
                if (out) *out += to[k];
                continue;
            }
            if (e != 'u') return false;
            int cp = hex4();
            if (cp < 0) return false;
            // A low surrogate may only come second in a pair, so one met here has no partner.
            if (cp >= 0xDC00 && cp <= 0xDFFF) return false;
            if (cp >= 0xD800 && cp <= 0xDBFF) {
                if (!literal("\\u")) return false;
                int low = hex4();
                if (low < 0xDC00 || low > 0xDFFF) return false;
                // Joins the pair's two 10-bit halves: D83D and DE00 give 0x10000 + 0xF400 + 0x200
                // = 0x1F600. A failed hex4 gives -1, which the range test above has already
                // refused.
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            }
            if (out) appendUtf8(*out, static_cast<unsigned>(cp));
        }
        return false;
    }

    void space() {
        while (i_ < s_.size() &&
               (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) {
            ++i_;
        }
    }

    bool take(char c) {
        if (i_ < s_.size() && s_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }

    std::string_view s_;
    // Never passes s_.size(); literal() relies on this, as substr throws for a start beyond the
    // end.
    size_t i_ = 0;
};

// A JSON string literal, safe inside a script element too.
std::string jsonString(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        // Bytes from 0x80 up are negative where char is signed. Compared as unsigned they are not
        // taken for control characters, so the Arabic messages pass through as plain UTF-8.
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || c == '<' || c == '>' || c == '&') {
            static constexpr char digits[] = "0123456789abcdef";
            out += "\\u00";
            out += digits[u >> 4];
            out += digits[u & 15];
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// ---- answers --------------------------------------------------------------

Response json(unsigned status, std::string body) {
    Response res;
    res.status = status;
    res.set("Content-Type", "application/json");
    res.set("Cache-Control", "no-store");
    res.set("X-Content-Type-Options", "nosniff");
    // The length must be read before the body is moved from.
    res.set("Content-Length", std::to_string(body.size()));
    res.body = std::move(body);
    return res;
}

// The page shows `description` inside its own sentence: "ما قدرتش أكمل الربط (…). جرب تاني."
Response error(unsigned status, std::string_view code, std::string_view description) {
    return json(status, "{\"error\":" + jsonString(code) +
                            ",\"error_description\":" + jsonString(description) + "}");
}

// ---- the page's request ---------------------------------------------------

// Printable ASCII: what Google's codes and tokens are made of. A space is
// let through: the return page reads a "+" of its address as one.
bool printable(std::string_view s, size_t max = 2048) {
    if (s.empty() || s.size() > max) return false;
    for (char c : s) {
        // Bytes of 0x80 and up fail on either kind of char: as signed they are negative and below
        // 0x20, as unsigned they are above 0x7F.
        if (c < 0x20 || c >= 0x7F) return false;
    }
    return true;
}

// RFC 7636: 43 to 128 unreserved characters.
bool validVerifier(std::string_view s) {
    if (s.size() < 43 || s.size() > 128) return false;
    for (char c : s) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  c == '-' || c == '.' || c == '_' || c == '~';
        if (!ok) return false;
    }
    return true;
}

bool isJsonType(std::string_view contentType) {
    // Parameters are cut off first, so "application/json; charset=utf-8" passes. Without a
    // semicolon, find gives npos and substr keeps the whole text.
    std::string_view type = trim(contentType.substr(0, contentType.find(';')));
    return equalsIgnoreCase(type, "application/json");
}

}  // namespace

// Accepts "::1" and four-part decimal addresses starting with 127. Names, "localhost" included,
// are refused, as what they resolve to cannot be known from the text.
bool isLoopbackIp(std::string_view host) {
    if (host == "::1") return true;
    int parts = 0;
    unsigned first = 0;
    while (true) {
        size_t dot = host.find('.');
        std::string_view part = host.substr(0, dot);
        unsigned v = 0;
        auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), v);
        if (part.empty() || part.size() > 3 || ec != std::errc() ||
            end != part.data() + part.size() || v > 255) {
            return false;
        }
        if (parts++ == 0) first = v;
        if (dot == std::string_view::npos) break;
        host.remove_prefix(dot + 1);
    }
    // The count matters as well as the first part: "127.1" has the right start but only two parts,
    // and is refused.
    return parts == 4 && first == 127;
}

std::optional<WebAddress> parseWebAddress(std::string_view url) {
    WebAddress out;
    size_t colon = url.find("://");
    if (colon == std::string_view::npos) return std::nullopt;
    std::string_view scheme = url.substr(0, colon);
    if (equalsIgnoreCase(scheme, "https")) {
        out.secure = true;
        out.port = 443;
    } else if (equalsIgnoreCase(scheme, "http")) {
        out.secure = false;
        out.port = 80;
    } else {
        return std::nullopt;
    }
    std::string_view rest = url.substr(colon + 3);
    for (char c : rest) {
        // Spaces and control characters are refused across host, port and path alike, so no line
        // break can be carried into a request built from them. Fragments are refused too.
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F || c == '#') return std::nullopt;
    }
    size_t slash = rest.find_first_of("/?");
    std::string_view authority = rest.substr(0, slash);
    out.path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
    if (out.path.front() == '?') out.path = "/" + out.path;
    if (authority.find('@') != std::string_view::npos) return std::nullopt;
    std::string_view host = authority, port;
    // An IPv6 address has colons of its own, so its port is looked for only after the closing
    // bracket. The brackets are left out of `host`.
    if (authority.starts_with('[')) {
        size_t close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = authority.substr(1, close - 1);
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return std::nullopt;
            port = after.substr(1);
        }
    } else if (size_t c = authority.rfind(':'); c != std::string_view::npos) {
        host = authority.substr(0, c);
        port = authority.substr(c + 1);
    }
    if (host.empty()) return std::nullopt;
    if (!port.empty()) {
        unsigned p = 0;
        auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), p);
        if (ec != std::errc() || end != port.data() + port.size() || p == 0 || p > 65535) {
            return std::nullopt;
        }
        out.port = static_cast<unsigned short>(p);
    }
    out.host = std::string(host);
    return out;
}

RelaySettings relaySettings(const Environment& env, std::string* note) {
    RelaySettings s;
    s.endpoint = *parseWebAddress(kGoogleTokenUrl);
    s.clientId = settings::oauthClientId;
    s.clientSecret = settings::oauthClientSecret;
    std::string url = env.get("SIJILON_TOKEN_URL");
    if (url.empty()) return s;
    std::optional<WebAddress> standIn = parseWebAddress(url);
    // Each override below depends on passing this test, so a refused address leaves identifier,
    // secret and timeout as built too.
    if (!standIn || !isLoopbackIp(standIn->host)) {
        if (note) *note = "SIJILON_TOKEN_URL ignored: only a loopback IP address may stand in";
        return s;
    }
    s.endpoint = *standIn;
    if (std::string id = env.get("SIJILON_OAUTH_CLIENT_ID"); !id.empty()) s.clientId = id;
    if (std::string secret = env.get("SIJILON_OAUTH_CLIENT_SECRET"); !secret.empty()) {
        s.clientSecret = secret;
    }
    std::string ms = env.get("SIJILON_TOKEN_TIMEOUT_MS");
    unsigned v = 0;
    auto [end, ec] = std::from_chars(ms.data(), ms.data() + ms.size(), v);
    // Empty, zero, overflowing or partly numeric text such as "500ms" leaves the default timeout
    // in place.
    if (!ms.empty() && ec == std::errc() && end == ms.data() + ms.size() && v > 0) {
        s.timeout = std::chrono::milliseconds(v);
    }
    return s;
}

std::optional<std::map<std::string, std::string>> flatJsonObject(std::string_view text) {
    JsonReader reader(text);
    std::map<std::string, std::string> members;
    // The depth is not used in flat mode, where nested values are refused outright. atEnd turns
    // away text after the closing brace.
    if (!reader.object(2, &members) || !reader.atEnd()) return std::nullopt;
    return members;
}

bool isJsonObject(std::string_view text) {
    JsonReader reader(text);
    return reader.object(32) && reader.atEnd();
}

std::string formEncode(std::string_view value) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (char c : value) {
        unsigned char u = static_cast<unsigned char>(c);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~') {
            out += c;
        } else {
            // Everything outside the unreserved set is written as a percent and two hex digits:
            // "/" is 0x2F and becomes %2F, and a space becomes %20, not "+".
            out += '%';
            out += digits[u >> 4];
            out += digits[u & 15];
        }
    }
    return out;
}

std::optional<std::string> tokenForm(std::string_view json, const RelaySettings& settings,
                                     std::string_view authority) {
    std::optional<std::map<std::string, std::string>> m = flatJsonObject(json);
    if (!m) return std::nullopt;
    auto has = [&](std::initializer_list<std::string_view> names) {
        // Equal sizes plus every name found means exactly these members, so an extra one is
        // refused. This holds only while the names listed are distinct.
        if (m->size() != names.size()) return false;
        for (std::string_view n : names) {
            if (m->find(std::string(n)) == m->end()) return false;
        }
        return true;
    };
    std::string form;
    auto add = [&](std::string_view name, std::string_view value) {
        if (!form.empty()) form += '&';
        form += name;
        form += '=';
        form += formEncode(value);
    };
    if (has({"code", "code_verifier", "redirect_uri"})) {
        const std::string& code = m->at("code");
        const std::string& verifier = m->at("code_verifier");
        const std::string& redirect = m->at("redirect_uri");
        // Google sends the code back only to the application's own return page.
        std::string ownReturnPage = "http://" + std::string(authority) + "/oauth.html";
        // Everything is checked before the first add, so a refused request never gets a partly
        // built form. The redirect is compared without regard to case but sent on in the page's
        // own spelling.
        if (!printable(code) || !validVerifier(verifier) ||
            !equalsIgnoreCase(redirect, ownReturnPage)) {
            return std::nullopt;
        }
        add("grant_type", "authorization_code");
        add("code", code);
        add("code_verifier", verifier);
        add("redirect_uri", redirect);
    } else if (has({"grant_type", "refresh_token"})) {
        const std::string& token = m->at("refresh_token");
        if (m->at("grant_type") != "refresh_token" || !printable(token)) return std::nullopt;
        add("grant_type", "refresh_token");
        add("refresh_token", token);
    } else {
        return std::nullopt;
    }
    // Added from the settings for both shapes. The page cannot supply its own, because a body with
    // members by these names fails the exact match above.
    add("client_id", settings.clientId);
    add("client_secret", settings.clientSecret);
    // The form has its own encoded copies by now, so the decoded values can be overwritten.
    for (auto& [name, value] : *m) wipe(value);
    return form;
}

Response relayAnswer(const WebReply& reply) {
    using O = WebReply::Outcome;
    switch (reply.outcome) {
        case O::answered:
            // Google's own answer, its errors included, goes to the page as it came.
            if (reply.status >= 100 && reply.status <= 599 && isJsonObject(reply.body)) {
                return json(reply.status, reply.body);
            }
            return error(502, "invalid_response", "رد جوجل مش مفهوم");
        case O::timedOut:
            return error(504, "timeout", "جوجل ما ردتش في الوقت");
        case O::unreachable:
            return error(502, "network", "مفيش اتصال بجوجل، اتأكد من النت");
        case O::untrusted:
            return error(502, "untrusted", "شهادة أمان جوجل مش سليمة، الاتصال اتقفل");
        case O::failed:
            break;
    }
    // Reached from `failed`, and by any value the switch does not name.
    return error(502, "failed", "ما قدرتش أوصل لجوجل");
}

Response relayRequest(const Relay& relay, const Request& req) {
    // Checked before the body is looked at, so a request from another page learns nothing about
    // whether its body was acceptable. An absent Origin is refused as well, since it cannot equal
    // the expected text.
    if (!equalsIgnoreCase(req.host, relay.authority) ||
        !equalsIgnoreCase(req.origin, "http://" + relay.authority)) {
        return error(403, "forbidden", "الطلب ده مش من صفحة البرنامج");
    }
    if (req.body.size() > kRelayBodyLimit) {
        return error(413, "invalid_request", "الطلب أكبر من المسموح");
    }
    std::optional<std::string> form;
    if (isJsonType(req.contentType)) form = tokenForm(req.body, relay.settings, relay.authority);
    if (!form) return error(400, "invalid_request", "الطلب مش بالشكل المطلوب");
    // Tested after the form is built, so a malformed request gets 400 even when no client is
    // configured. The form already holds the code or token, hence the wipe.
    if (relay.settings.clientId.empty()) {
        wipe(*form);
        return error(503, "not_configured", "النسخة دي من البرنامج مش متوصلة بجوجل درايف");
    }
    Response res;
    // The function runs later on another thread, when `req` and the views in it may be gone, so it
    // takes copies of what it needs and owns the form. It is mutable so that it can wipe that
    // form, and is therefore meant to run once.
    res.pending = [post = relay.post, to = relay.settings.endpoint,
                   timeout = relay.settings.timeout, form = std::move(*form)]() mutable {
        WebReply reply = post(to, form, timeout);
        wipe(form);
        // The answer gets its own copy of the body, so it must be made before the reply is wiped.
        Response answer = relayAnswer(reply);
        wipe(reply.body);
        return answer;
    };
    return res;
}

std::string clientScript(std::string_view clientId) {
    // Only the identifier goes to the page; the secret stays in the launcher. jsonString supplies
    // the quotes, so an empty identifier still gives a valid script that assigns "".
    return "// The Google sign-in's client identifier, from the launcher's build settings.\n"
           "window.SIJILON_OAUTH_CLIENT_ID = " +
           jsonString(clientId) + ";\n";
}

}  // namespace sijilon
