/*
 * Checks the token relay with no network behind it: how settings, web addresses and JSON are read,
 * how a page's JSON becomes a form, and how a reply becomes the page's answer. Most request tests
 * start from the accepted request that post() builds and spoil one part of it. The relay works in
 * two steps: relayRequest checks the request and, if it passes, returns a Response with `pending`
 * set, and the outgoing call happens when `pending` is run. Recorded takes the place of that call
 * and keeps what was sent. Request holds string views, so a body must outlive the request made
 * from it.
 */
#include "relay.hpp"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace sijilon {
namespace {

using namespace std::string_view_literals;

// The relay's own host and port, against which host, origin and redirect_uri are checked. The same
// address is written out again in post(), exchangeBody() and the expected forms, so a change here
// has to be made there too.
constexpr std::string_view kAuthority = "127.0.0.1:47831";
// Long enough, and of plain enough characters, to pass as a code_verifier; RefusesEveryOtherShape
// shows that "short" and this value with "*" appended do not pass.
const std::string kVerifier(64, 'v');

// An Environment fed from a map, so that relaySettings sees the variables a test hands it and
// nothing set on the machine. The other overrides return fixed values.
class Vars final : public Environment {
public:
    explicit Vars(std::map<std::string, std::string> vars) : vars_(std::move(vars)) {}
    OsFamily os() const override { return OsFamily::posix; }
    std::string get(std::string_view name) const override {
        // The map's comparator takes std::string, so the view has to be copied for the lookup. An
        // unset name reads as "", the same as a name set to an empty value.
        auto it = vars_.find(std::string(name));
        return it == vars_.end() ? "" : it->second;
    }
    FileStatus stat(const std::string&) const override { return {}; }
    std::string tempDir() const override { return "/tmp"; }

private:
    std::map<std::string, std::string> vars_;
};

RelaySettings testSettings() {
    RelaySettings s;
    s.endpoint = *parseWebAddress("http://127.0.0.1:9/token");
    s.clientId = "id-1.apps.googleusercontent.com";
    s.clientSecret = "secret";
    return s;
}

// A relay whose calls are recorded and answered with `reply`.
struct Recorded {
    std::vector<std::pair<std::string, std::string>> calls;  // host+path, form
    // The default answer is a 200 with a JSON object, which relayAnswer passes through; tests
    // about other answers overwrite it before running `pending`.
    WebReply reply{WebReply::Outcome::answered, 200, R"({"access_token":"a"})", ""};

    // The post function captures `this`, so the Recorded has to stay in place and outlive any call
    // made through the relay. The settings come by value, which lets a test alter its own copy
    // first.
    std::shared_ptr<Relay> relay(RelaySettings settings = testSettings()) {
        auto r = std::make_shared<Relay>();
        r->settings = std::move(settings);
        r->authority = std::string(kAuthority);
        r->post = [this](const WebAddress& to, std::string_view form, std::chrono::milliseconds) {
            calls.emplace_back(to.host + ":" + std::to_string(to.port) + to.path,
                               std::string(form));
            // Read at the time of the call, so a change to `reply` after relay() still takes
            // effect.
            return reply;
        };
        return r;
    }
};

// Builds a body for the code exchange. The default code holds a slash, a space and a plus, three
// characters that a form must encode. The code is pasted in without JSON escaping, so a quote or
// backslash in it would change the body's shape.
std::string exchangeBody(std::string_view code = "4/0Ab c+d") {
    return R"({"code":")" + std::string(code) + R"(","code_verifier":")" + kVerifier +
           R"(","redirect_uri":"http://127.0.0.1:47831/oauth.html"})";
}

// A request that passes the relay's checks as long as the body does. The fields are views: the
// caller's body must stay alive until the request has been handled, so pass a named string or a
// literal.
Request post(std::string_view body) {
    Request req;
    req.method = "POST";
    req.target = "/api/token";
    req.host = kAuthority;
    req.origin = "http://127.0.0.1:47831";
    req.contentType = "application/json";
    req.body = body;
    return req;
}

TEST(Relay, SettingsTakeAStandInOnlyOnTheLoopbackInterface) {
    // An empty environment gives the built-in settings. They also serve as the yardstick for
    // refused addresses further down, so the test holds whatever client identifier the build
    // carries.
    RelaySettings built = relaySettings(Vars({}));
    EXPECT_TRUE(built.endpoint.secure);
    EXPECT_EQ(built.endpoint.host, "oauth2.googleapis.com");
    EXPECT_EQ(built.endpoint.port, 443);
    EXPECT_EQ(built.endpoint.path, "/token");
    EXPECT_EQ(built.timeout, std::chrono::seconds(15));

    const std::map<std::string, std::string> test = {
        {"SIJILON_OAUTH_CLIENT_ID", "test-id"},
        {"SIJILON_OAUTH_CLIENT_SECRET", "test-secret"},
        {"SIJILON_TOKEN_TIMEOUT_MS", "1500"},
    };
    // Accepted are numeric loopback addresses: anything in 127.x.x.x, with http or https, and the
    // IPv6 form in brackets. The client and the timeout then come from the environment as well,
    // and the note stays empty.
    for (std::string url :
         {"http://127.0.0.1:8080/token", "https://127.9.8.7/t?x=1", "http://[::1]:9/"}) {
        auto vars = test;
        vars["SIJILON_TOKEN_URL"] = url;
        std::string note;
        RelaySettings s = relaySettings(Vars(vars), &note);
        EXPECT_EQ(note, "") << url;
        EXPECT_TRUE(isLoopbackIp(s.endpoint.host)) << url;
        EXPECT_EQ(s.clientId, "test-id") << url;
        EXPECT_EQ(s.clientSecret, "test-secret") << url;
        EXPECT_EQ(s.timeout, std::chrono::milliseconds(1500)) << url;
    }
    // Refused are names, even localhost, numeric addresses outside loopback, a name that merely
    // begins like one ("127.0.0.1.example"), another scheme, user information and a missing
    // scheme. The built-in endpoint, client identifier and timeout then stay together, and the
    // note is filled.
    for (std::string url : {"http://localhost:8080/token", "https://oauth2.example/token",
                            "http://10.0.0.1/token", "http://127.0.0.1.example/",
                            "ftp://127.0.0.1/", "http://user@127.0.0.1/", "127.0.0.1:80"}) {
        auto vars = test;
        vars["SIJILON_TOKEN_URL"] = url;
        std::string note;
        RelaySettings s = relaySettings(Vars(vars), &note);
        EXPECT_NE(note, "") << url;
        EXPECT_EQ(s.endpoint.host, "oauth2.googleapis.com") << url;
        EXPECT_EQ(s.clientId, built.clientId)
            << "the test client goes only with a stand-in: " << url;
        EXPECT_EQ(s.timeout, std::chrono::seconds(15)) << url;
    }
}

TEST(Relay, ParsesWebAddresses) {
    // The scheme is matched without regard to letter case, and a missing port becomes 443 for
    // https.
    auto a = parseWebAddress("HTTPS://oauth2.googleapis.com/token");
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->secure);
    EXPECT_EQ(a->port, 443);
    // The brackets are dropped from the host, and a query directly after the port gets a path of
    // "/", so "?q=1" becomes "/?q=1".
    a = parseWebAddress("http://[::1]:8443?q=1");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->host, "::1");
    EXPECT_EQ(a->port, 8443);
    EXPECT_EQ(a->path, "/?q=1");
    // Among these are an empty host, the ports 0 and 65536 on either side of the valid range, a
    // port that is no number, a space in the host, an unclosed bracket and a fragment.
    for (auto bad : {"", "http://", "http://:80/", "http://h:0/", "http://h:65536/", "http://h:x/",
                     "http://h /", "http://[::1/", "http://h/#f", "mailto:x"}) {
        EXPECT_FALSE(parseWebAddress(bad)) << bad;
    }
    // The check wants four decimal parts of at most 255 with the first being 127. "0127.0.0.1" is
    // refused because of its leading zero, which some address parsers read as octal.
    for (auto [host, loopback] : {std::pair{"127.0.0.1", true},
                                  {"127.255.0.9", true},
                                  {"::1", true},
                                  {"128.0.0.1", false},
                                  {"127.0.0", false},
                                  {"127.0.0.256", false},
                                  {"localhost", false},
                                  {"0127.0.0.1", false}}) {
        EXPECT_EQ(isLoopbackIp(host), loopback) << host;
    }
}

TEST(Relay, TurnsBothShapesIntoGooglesFormsWithTheClient) {
    RelaySettings s = testSettings();
    // The whole string is compared, so the order of the fields counts: the grant type, the page's
    // values, then the relay's client. A space is written %20 and a plus %2B, so "4/0Ab c+d"
    // becomes "4%2F0Ab%20c%2Bd".
    EXPECT_EQ(tokenForm(exchangeBody(), s, kAuthority),
              "grant_type=authorization_code&code=4%2F0Ab%20c%2Bd&code_verifier=" + kVerifier +
                  "&redirect_uri=http%3A%2F%2F127.0.0.1%3A47831%2Foauth.html"
                  "&client_id=id-1.apps.googleusercontent.com&client_secret=secret");
    // White space and the order of the keys in the JSON do not matter. The value is unescaped
    // before it is encoded: "1\/\/0x" is read as "1//0x" and sent as "1%2F%2F0x".
    EXPECT_EQ(tokenForm(R"( { "refresh_token" : "1\/\/0x", "grant_type":"refresh_token" } )", s,
                        kAuthority),
              "grant_type=refresh_token&refresh_token=1%2F%2F0x"
              "&client_id=id-1.apps.googleusercontent.com&client_secret=secret");
}

TEST(Relay, RefusesEveryOtherShape) {
    RelaySettings s = testSettings();
    const std::string v = kVerifier;
    const std::string back = "http://127.0.0.1:47831/oauth.html";
    const std::string cases[] = {
        "",
        "null",
        "[]",
        "{}",
        R"({"grant_type":"refresh_token"})",
        R"({"grant_type":"refresh_token","refresh_token":""})",
        R"({"grant_type":"refresh_token","refresh_token":"a\nb"})",
        R"({"grant_type":"password","refresh_token":"r"})",
        R"({"grant_type":"refresh_token","refresh_token":"r","x":"1"})",
        R"({"grant_type":"refresh_token","refresh_token":"r","refresh_token":"s"})",
        R"({"grant_type":"refresh_token","refresh_token":1})",
        R"({"grant_type":"refresh_token","refresh_token":["r"]})",
        R"({"grant_type":"refresh_token","refresh_token":"r"} {})",
        R"({"grant_type":"refresh_token","refresh_token":"r",})",
        R"({"code":"c","code_verifier":")" + v + R"("})",
        R"({"code":"c","code_verifier":"short","redirect_uri":")" + back + R"("})",
        R"({"code":"c","code_verifier":")" + v + "*" + R"(","redirect_uri":")" + back + R"("})",
        R"({"code":"c","code_verifier":")" + v +
            R"(","redirect_uri":"http://127.0.0.1:1/oauth.html"})",
        R"({"code":"c","code_verifier":")" + v + R"(","redirect_uri":"https://evil.example/"})",
        R"({"code":"c\u0000","code_verifier":")" + v + R"(","redirect_uri":")" + back + R"("})",
        R"({"code":"c","code_verifier":")" + v + R"(","redirect_uri":")" + back +
            R"(","grant_type":"refresh_token","refresh_token":"r"})",
    };
    for (const std::string& body : cases) EXPECT_FALSE(tokenForm(body, s, kAuthority)) << body;
}

TEST(Relay, ReadsJsonStrictly) {
    auto m = flatJsonObject(R"({"a":"\u00e9\ud83d\ude00\n\"\\\/","b":"ع"})");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->at("a"), "\xC3\xA9\xF0\x9F\x98\x80\n\"\\/");
    EXPECT_EQ(m->at("b"), "ع");
    // Half a surrogate pair in either order, an unknown escape, a cut-off UTF-8 sequence, the
    // overlong form C0 AF of a slash, a raw tab, single quotes and a missing closing brace.
    for (std::string_view bad :
         {R"({"a":"\ud83d"})", R"({"a":"\ude00"})", R"({"a":"\x"})", "{\"a\":\"\xC3\"}",
          "{\"a\":\"\xC0\xAF\"}", "{\"a\":\"\t\"}", R"({'a':"b"})", R"({"a":"b")"}) {
        EXPECT_FALSE(flatJsonObject(bad)) << bad;
    }
    // Unlike the page's requests, an object here may hold numbers, literals, arrays and further
    // objects.
    for (std::string_view good : {R"({})", R"( {"a":[1,-2.5e+3,true,false,null,{"b":{}}]} )",
                                  R"({"error":"invalid_grant","error_description":"Bad"})"}) {
        EXPECT_TRUE(isJsonObject(good)) << good;
    }
    for (std::string_view bad : {"", "[]", "\"x\"", "<html>", "{\"a\":01}", "{\"a\":1.}",
                                 "{\"a\":tru}", "{} {}", "{\"a\":1,}"}) {
        EXPECT_FALSE(isJsonObject(bad)) << bad;
    }
    // Well-formed JSON with balanced brackets, so the refusal comes from a limit on nesting and
    // not from the syntax.
    std::string deep(100, '[');
    EXPECT_FALSE(isJsonObject("{\"a\":" + deep + std::string(100, ']') + "}"));
}

TEST(Relay, RefusesRequestsNotFromThePageBeforeAnythingIsSent) {
    Recorded rec;
    auto relay = rec.relay();
    const std::string body = exchangeBody();
    struct Case {
        const char* what;
        // A pointer to the one field a case replaces, so that the rest of the request stays
        // acceptable and the status can be put down to that field.
        std::string_view Request::*field;
        std::string_view value;
        unsigned status;
    };
    // One byte over the limit. Blank text is no JSON object either and would give 400, so the
    // expected 413 also shows that the size is checked before the content. The case below keeps a
    // view of this string.
    const std::string big(kRelayBodyLimit + 1, ' ');
    const Case cases[] = {
        {"another host", &Request::host, "evil.example:47831", 403},
        {"the port left out", &Request::host, "127.0.0.1", 403},
        {"no origin", &Request::origin, "", 403},
        {"a foreign origin", &Request::origin, "https://evil.example", 403},
        {"an https origin", &Request::origin, "https://127.0.0.1:47831", 403},
        {"an opaque origin", &Request::origin, "null", 403},
        {"a form", &Request::contentType, "application/x-www-form-urlencoded", 400},
        {"no type", &Request::contentType, "", 400},
        {"too large", &Request::body, big, 413},
        {"not JSON", &Request::body, "code=1", 400},
    };
    for (const Case& c : cases) {
        Request req = post(body);
        req.*(c.field) = c.value;
        Response res = relayRequest(*relay, req);
        EXPECT_EQ(res.status, c.status) << c.what;
        EXPECT_FALSE(res.pending) << c.what;
        EXPECT_EQ(res.header("Content-Type"), "application/json") << c.what;
        EXPECT_EQ(res.header("Cache-Control"), "no-store") << c.what;
    }
    // With `pending` unset in each case there is nothing left to run later, so an empty list here
    // means nothing was sent.
    EXPECT_TRUE(rec.calls.empty());

    // Letter case of the host and a charset do not matter.
    Request req = post(body);
    req.host = "127.0.0.1:47831";
    req.contentType = "Application/JSON; charset=utf-8";
    EXPECT_TRUE(relayRequest(*relay, req).pending);
}

TEST(Relay, ABuildWithoutAClientSendsNothing) {
    Recorded rec;
    RelaySettings s = testSettings();
    // The body is a valid one, so the 503 comes from the empty client identifier alone.
    s.clientId = "";
    std::string body = exchangeBody();
    Response res = relayRequest(*rec.relay(s), post(body));
    EXPECT_EQ(res.status, 503u);
    EXPECT_FALSE(res.pending);
    EXPECT_NE(res.bodyBytes().find("\"error\":\"not_configured\""), std::string_view::npos);
}

TEST(Relay, PendingWorkSendsTheFormAndAnswersWithGooglesAnswer) {
    Recorded rec;
    // A refusal in JSON is an answer like any other: its status 400 and its body go to the page
    // unchanged instead of becoming a 502.
    rec.reply = {WebReply::Outcome::answered, 400, R"({"error":"invalid_grant"})", ""};
    std::string body = R"({"grant_type":"refresh_token","refresh_token":"r-1"})";
    // The relay's last shared_ptr here is a temporary that ends with this statement, while
    // `pending` runs afterwards. The pending work must therefore own or copy what it needs from
    // the relay.
    Response res = relayRequest(*rec.relay(), post(body));
    ASSERT_TRUE(res.pending);
    Response answer = res.pending();
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(rec.calls[0].first, "127.0.0.1:9/token");
    EXPECT_EQ(rec.calls[0].second,
              "grant_type=refresh_token&refresh_token=r-1&client_id=id-1.apps.googleusercontent.com"
              "&client_secret=secret");
    EXPECT_EQ(answer.status, 400u);
    EXPECT_EQ(answer.bodyBytes(), R"({"error":"invalid_grant"})");
    EXPECT_EQ(answer.header("Content-Type"), "application/json");
    EXPECT_EQ(answer.header("Cache-Control"), "no-store");
    EXPECT_EQ(answer.header("Content-Length"), "25");
}

TEST(Relay, MapsEveryFailureToAJsonErrorWithAnArabicDescription) {
    using O = WebReply::Outcome;
    // What decides is whether an answered reply holds a JSON object: if not, it becomes 502
    // whether its status was 200 or 500. An empty third column marks the reply that is passed on
    // as it is.
    const std::tuple<WebReply, unsigned, std::string_view> cases[] = {
        {{O::answered, 200, R"({"access_token":"a","expires_in":3599})", ""}, 200, ""},
        {{O::answered, 200, "<html>sign in</html>", ""}, 502, "invalid_response"},
        {{O::answered, 500, "", ""}, 502, "invalid_response"},
        {{O::answered, 200, "[1]", ""}, 502, "invalid_response"},
        {{O::timedOut, 0, "", "SYSTEM-WORDS"}, 504, "timeout"},
        {{O::unreachable, 0, "", "SYSTEM-WORDS"}, 502, "network"},
        {{O::untrusted, 0, "", "SYSTEM-WORDS"}, 502, "untrusted"},
        {{O::failed, 0, "", "SYSTEM-WORDS"}, 502, "failed"},
    };
    for (const auto& [reply, status, error] : cases) {
        Response res = relayAnswer(reply);
        EXPECT_EQ(res.status, status) << reply.body;
        EXPECT_EQ(res.header("Content-Type"), "application/json");
        EXPECT_EQ(res.header("Cache-Control"), "no-store");
        std::string_view text = res.bodyBytes();
        EXPECT_TRUE(isJsonObject(text)) << text;
        if (error.empty()) {
            EXPECT_EQ(text, reply.body);
            continue;
        }
        EXPECT_NE(text.find("\"error\":\"" + std::string(error) + "\""), std::string_view::npos)
            << text;
        // Arabic letters in the description (UTF-8 lead bytes 0xD8 to 0xDB).
        auto description = flatJsonObject(text)->at("error_description");
        // 0xD8 leads the letters U+0600 to U+063F, among them alef (D8 A7), so one such letter is
        // enough.
        EXPECT_NE(description.find('\xD8'), std::string::npos) << description;
        EXPECT_EQ(text.find("SYSTEM-WORDS"), std::string_view::npos)
            << "the system's words stay in the log";
    }
}

TEST(Relay, HandlerRoutesOnlyPostOfTheExactPath) {
    std::map<std::string, std::string_view, std::less<>> files{{"index.html", "<p>start</p>"}};
    Recorded rec;
    // Two handlers over the same files, one with a relay and one without; without one, a POST to
    // the token path gets 405 like a POST elsewhere.
    Handler withRelay = newHandler(FileTree(files), {}, rec.relay());
    Handler without = newHandler(FileTree(files));
    const std::string body = R"({"grant_type":"refresh_token","refresh_token":"r"})";

    EXPECT_TRUE(withRelay(post(body)).pending);
    Response none = without(post(body));
    EXPECT_EQ(none.status, 405u);
    EXPECT_FALSE(none.pending);
    // The target is compared as written. "/api/../api/token" would name the same path once its
    // dots were resolved, but it is refused, as are a trailing slash and other letter case.
    for (std::string_view target : {"/api/token/", "/API/token", "/api/../api/token"}) {
        Request req = post(body);
        req.target = target;
        EXPECT_EQ(withRelay(req).status, 405u) << target;
    }
    // The path belongs to the relay for POST; a GET of it goes to the file tree, where an unknown
    // path gets the start page.
    Request get = post("");
    get.method = "GET";
    Response page = withRelay(get);
    EXPECT_EQ(page.status, 200u);
    EXPECT_EQ(page.bodyBytes(), "<p>start</p>");
    Request put = post(body);
    put.method = "PUT";
    Response refused = withRelay(put);
    EXPECT_EQ(refused.status, 405u);
    EXPECT_EQ(refused.header("Allow"), "GET, HEAD, POST");
    // The accepted POST above returned pending work that was not run, so even that one has sent
    // nothing.
    EXPECT_TRUE(rec.calls.empty());
}

TEST(Relay, ThePageGetsTheRelaysClientIdentifier) {
    // The tree holds its own oauth-client.js, and the handler must answer with the relay's
    // identifier in its place.
    std::map<std::string, std::string_view, std::less<>> files{
        {"index.html", "<p>start</p>"},
        {"oauth-client.js", "window.SIJILON_OAUTH_CLIENT_ID = 'stale';"}};
    Recorded rec;
    RelaySettings s = testSettings();
    s.clientId = "id-</script>\"x";
    Handler handler = newHandler(FileTree(files), {}, rec.relay(s));
    Request req;
    req.target = "/oauth-client.js";
    Response res = handler(req);
    EXPECT_EQ(res.status, 200u);
    EXPECT_EQ(res.header("Content-Type"), "text/javascript; charset=utf-8");
    EXPECT_NE(
        res.bodyBytes().find(R"(window.SIJILON_OAUTH_CLIENT_ID = "id-\u003c/script\u003e\"x";)"),
        std::string_view::npos)
        << res.bodyBytes();
    // With no client the script still assigns the variable, as an empty string.
    EXPECT_NE(clientScript("").find("window.SIJILON_OAUTH_CLIENT_ID = \"\";"), std::string::npos);
}

}  // namespace
}  // namespace sijilon
