#include "csp.hpp"

#include "build_settings.hpp"
#include "sha256.hpp"

namespace sijilon {
namespace {

// What the page may load and talk to besides its own files. A module that
// needs another outside address adds it here (and to the README's list).
std::string outsideConnections() {
    const std::string site = settings::siteUrl;
    return
        // Google: the token exchange and its revocation (the sign-in itself
        // opens in a window of its own, which no policy of this page governs),
        // and the Drive API, uploads included.
        "https://oauth2.googleapis.com/token https://oauth2.googleapis.com/revoke "
        "https://www.googleapis.com/drive/v3/ https://www.googleapis.com/upload/drive/v3/ "
        // The product's site: the version record, the office messages, the token relay.
        + site + "/app/version.json " + site + "/api/broadcast " + site + "/api/token";
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Position of `needle` (lower case) in `hay` from `from`, ignoring letter case.
std::size_t findNoCase(std::string_view hay, std::string_view needle, std::size_t from) {
    for (std::size_t i = from; i + needle.size() <= hay.size(); ++i) {
        std::size_t k = 0;
        while (k < needle.size() && lower(hay[i + k]) == needle[k]) ++k;
        if (k == needle.size()) return i;
    }
    return std::string_view::npos;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// True when the attributes of a start tag include one named `name`.
bool hasAttribute(std::string_view attributes, std::string_view name) {
    std::size_t i = 0;
    while (i < attributes.size()) {
        while (i < attributes.size() && (isSpace(attributes[i]) || attributes[i] == '/')) ++i;
        std::size_t start = i;
        while (i < attributes.size() && !isSpace(attributes[i]) && attributes[i] != '=' &&
               attributes[i] != '/') {
            ++i;
        }
        std::string attr;
        for (char c : attributes.substr(start, i - start)) attr += lower(c);
        if (attr == name) return true;
        while (i < attributes.size() && isSpace(attributes[i])) ++i;
        if (i < attributes.size() && attributes[i] == '=') {
            ++i;
            while (i < attributes.size() && isSpace(attributes[i])) ++i;
            if (i < attributes.size() && (attributes[i] == '"' || attributes[i] == '\'')) {
                std::size_t close = attributes.find(attributes[i], i + 1);
                i = close == std::string_view::npos ? attributes.size() : close + 1;
            } else {
                while (i < attributes.size() && !isSpace(attributes[i])) ++i;
            }
        }
        if (i == start) ++i;
    }
    return false;
}

}  // namespace

std::vector<std::string_view> inlineScripts(std::string_view html) {
    std::vector<std::string_view> scripts;
    std::size_t i = 0;
    while (true) {
        std::size_t comment = html.find("<!--", i);
        std::size_t tag = findNoCase(html, "<script", i);
        if (tag == std::string_view::npos) break;
        if (comment < tag) {  // a commented-out script runs nowhere
            std::size_t end = html.find("-->", comment + 4);
            if (end == std::string_view::npos) break;
            i = end + 3;
            continue;
        }
        std::size_t nameEnd = tag + 7;
        if (nameEnd < html.size() && !isSpace(html[nameEnd]) && html[nameEnd] != '>' &&
            html[nameEnd] != '/') {
            i = nameEnd;  // <scripts> or the like
            continue;
        }
        std::size_t close = html.find('>', nameEnd);
        if (close == std::string_view::npos) break;
        std::size_t end = findNoCase(html, "</script", close + 1);
        if (end == std::string_view::npos) break;
        if (!hasAttribute(html.substr(nameEnd, close - nameEnd), "src")) {
            scripts.push_back(html.substr(close + 1, end - close - 1));
        }
        i = end + 8;
    }
    return scripts;
}

std::string contentSecurityPolicy(std::string_view html) {
    std::string scripts = "'self'";
    for (std::string_view script : inlineScripts(html)) {
        scripts += " 'sha256-" + toBase64(sha256(script)) + "'";
    }
    return "default-src 'self'; "
           "script-src " +
           scripts +
           "; "
           // The screens set style attributes in their markup (widths, colours),
           // which only 'unsafe-inline' allows; style cannot run script.
           "style-src 'self' 'unsafe-inline'; "
           "img-src 'self' data: blob:; "
           "connect-src 'self' data: blob: " +
           outsideConnections() +
           "; "
           "object-src 'none'; "
           "base-uri 'none'; "
           "form-action 'self'; "
           "frame-ancestors 'none'";
}

}  // namespace sijilon
