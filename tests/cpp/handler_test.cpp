/*
 * Exercises the request handler as a plain function, with no socket: a Request goes in, a Response
 * comes out, and its status, headers and body bytes are compared with literal tables. Many of the
 * tests go through get(), which asks one shared handler over a small in-memory tree; those that
 * need another tree, a secret or no start page build a handler of their own. The helpers for
 * paths, content types and inline scripts are also called directly, so a wrong row there points at
 * the helper and not at the handler. File bodies are string_views, so the text behind them has to
 * outlive the handler that serves it.
 */
#include "handler.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "csp.hpp"
#include "sha256.hpp"

namespace sijilon {
namespace {

using namespace std::string_view_literals;

constexpr std::string_view kIndex = "<!doctype html><title>start</title>";
constexpr std::string_view kApp = "console.log('app');";
// Each digit equals its own offset, so the expected body of a range can be read straight off the
// numbers: bytes 2-4 are "234".
constexpr std::string_view kDigits = "0123456789";
// The sv suffix counts the NUL bytes in. Built from a plain char pointer, the view would end at
// the leading NUL and be empty.
constexpr std::string_view kFont = "\0\1\0\0font tables"sv;
constexpr std::string_view kPng = "\x89PNG\r\n\x1A\n...."sv;

// Builds the tree from literals, which live as long as the program, so the views in it stay valid
// in any handler. Pass false to leave out the start page and see what happens when the fallback
// has nothing to fall back to.
FileTree fakeTree(bool withIndex = true) {
    // The names are picked for their edge cases: LICENSE and blob have no extension, photo.JPG has
    // one in capitals, and empty.css has a body of zero bytes. The transparent std::less<> lets
    // the map be searched with a string_view without building a std::string first.
    std::map<std::string, std::string_view, std::less<>> files{
        {"app.js", kApp},
        {"digits.txt", kDigits},
        {"manifest.webmanifest", R"({"name":"x"})"},
        {"oauth.html", "<html>back</html>"},
        {"fonts/Cairo.ttf", kFont},
        {"icons/icon-192.png", kPng},
        {"LICENSE", "plain words\n"},
        {"blob", "\x01\x02\x03"},
        {"photo.JPG", "\xFF\xD8\xFF..."},
        {"empty.css", ""},
    };
    if (withIndex) files.emplace("index.html", kIndex);
    return FileTree(std::move(files));
}

// Sends one request to the shared handler. An empty range or ifRange stands for a request without
// that header, so a test names just the parts it is about.
Response get(std::string_view target, std::string_view range = {}, std::string_view method = "GET",
             std::string_view ifRange = {}) {
    // Built on the first call and then shared by the tests in this program, so a test that needs
    // different files must make its own handler instead of changing this one.
    static const Handler handler = newHandler(fakeTree());
    Request req;
    req.method = method;
    req.target = target;
    req.range = range;
    req.ifRange = ifRange;
    return handler(req);
}

TEST(Handler, CleansPaths) {
    // Empty segments and "." vanish, ".." removes the segment before it, and at the root it
    // removes nothing. For "/a/b/../../.." the first two ".." drop b and a, the third finds
    // nothing left, and the result is "/". Names that merely contain dots, such as "..." or
    // "a..b", are kept.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", "/"},
        {"/", "/"},
        {"//", "/"},
        {"app.js", "/app.js"},
        {"/app.js", "/app.js"},
        {"//app.js", "/app.js"},
        {"/x/../app.js", "/app.js"},
        {"/./app.js", "/app.js"},
        {"/fonts/", "/fonts"},
        {"/fonts//Cairo.ttf/", "/fonts/Cairo.ttf"},
        {"/..", "/"},
        {"/../../app.js", "/app.js"},
        {"/a/b/../../..", "/"},
        {"/a/./b/.", "/a/b"},
        {"/...", "/..."},
        {"/a..b/c.", "/a..b/c."},
    };
    for (auto [given, want] : cases) EXPECT_EQ(cleanPath(given), want) << given;
}

TEST(Handler, ContentTypeByExtension) {
    // The last dot of the last segment decides, in any letter case: "/a.tar.gz" is gzip, while the
    // dot in "/dir.js/file" belongs to a directory and does not count. An empty result means the
    // extension tells nothing.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"/app.js", "text/javascript; charset=utf-8"},
        {"/APP.JS", "text/javascript; charset=utf-8"},
        {"/style.css", "text/css; charset=utf-8"},
        {"/index.html", "text/html; charset=utf-8"},
        {"/version.json", "application/json; charset=utf-8"},
        {"/manifest.webmanifest", "application/json; charset=utf-8"},
        {"/logo.png", "image/png"},
        {"/a.svg", "image/svg+xml"},
        {"/fonts/Cairo.ttf", "font/ttf"},
        {"/favicon.ico", "image/x-icon"},
        {"/p.jpg", "image/jpeg"},
        {"/p.Jpeg", "image/jpeg"},
        {"/f.woff2", "font/woff2"},
        {"/m.wasm", "application/wasm"},
        {"/notes.txt", "text/plain; charset=utf-8"},
        {"/a.tar.gz", "application/gzip"},
        {"/.css", "text/css; charset=utf-8"},
        {"/LICENSE", ""},
        {"/a.unknownext", ""},
        {"/dir.js/file", ""},
        {"/", ""},
    };
    for (auto [path, want] : cases) EXPECT_EQ(contentType(path), want) << path;
}

TEST(Handler, DetectsContentTypeFromFirstBytes) {
    // These are the answers for data without a telling name. Leading blanks before an HTML tag are
    // skipped, and a tag must match as a whole, so "<p>" is HTML but "<pre>" is plain text. Empty
    // data counts as text, while control bytes such as 1 and 2 make it binary. Rows with NUL bytes
    // inside need the sv suffix to keep their full length.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"  <!DOCTYPE html><p>", "text/html; charset=utf-8"},
        {"<p>hi</p>", "text/html; charset=utf-8"},
        {"<pre>", "text/plain; charset=utf-8"},
        {"<?xml version='1.0'?>", "text/xml; charset=utf-8"},
        {"%PDF-1.7", "application/pdf"},
        {kPng, "image/png"},
        {"GIF89a..", "image/gif"},
        {"\xFF\xD8\xFF\xE0", "image/jpeg"},
        {"RIFF\x10\0\0\0WEBPVP8 "sv, "image/webp"},
        {"PK\x03\x04rest", "application/zip"},
        {kFont, "font/ttf"},
        {"wOF2....", "font/woff2"},
        {"\0asm\1\0\0\0"sv, "application/wasm"},
        {"just words\n", "text/plain; charset=utf-8"},
        {"", "text/plain; charset=utf-8"},
        {"\x01\x02", "application/octet-stream"},
    };
    for (auto [data, want] : cases) EXPECT_EQ(detectContentType(data), want) << data;
}

// One target and the full answer expected for it. The length is not a field because the loop
// derives it from body, which keeps the two from drifting apart.
struct PathCase {
    std::string_view target;
    unsigned status;
    std::string_view body;
    std::string_view type;
};

TEST(Handler, ServesFilesAndFallsBackToStartPage) {
    // File lookup is case-sensitive although the content type is not: "/photo.JPG" is served as a
    // JPEG, but "/APP.JS" names no file and gets the start page. An escaped slash separates
    // directories like a plain one. A decoded NUL stays part of the name, so "/app.js%00" does not
    // match app.js.
    const PathCase cases[] = {
        {"/", 200, kIndex, "text/html; charset=utf-8"},
        {"/app.js", 200, kApp, "text/javascript; charset=utf-8"},
        {"/x/../app.js", 200, kApp, "text/javascript; charset=utf-8"},
        {"//app.js", 200, kApp, "text/javascript; charset=utf-8"},
        {"/../app.js", 200, kApp, "text/javascript; charset=utf-8"},
        {"/app.js/", 200, kApp, "text/javascript; charset=utf-8"},
        {"/app%2Ejs", 200, kApp, "text/javascript; charset=utf-8"},
        {"/%61pp.js", 200, kApp, "text/javascript; charset=utf-8"},
        {"/app.js?v=3", 200, kApp, "text/javascript; charset=utf-8"},
        {"http://127.0.0.1:47831/app.js", 200, kApp, "text/javascript; charset=utf-8"},
        {"/manifest.webmanifest", 200, R"({"name":"x"})", "application/json; charset=utf-8"},
        {"/fonts/Cairo.ttf", 200, kFont, "font/ttf"},
        {"/fonts%2FCairo.ttf", 200, kFont, "font/ttf"},
        {"/icons/icon-192.png", 200, kPng, "image/png"},
        {"/photo.JPG", 200, "\xFF\xD8\xFF...", "image/jpeg"},
        {"/empty.css", 200, "", "text/css; charset=utf-8"},
        // No extension and no table entry: the first bytes decide.
        {"/LICENSE", 200, "plain words\n", "text/plain; charset=utf-8"},
        {"/blob", 200, "\x01\x02\x03", "application/octet-stream"},
        // Whatever names no file gets the start page as HTML, extension or not.
        {"/clients", 200, kIndex, "text/html; charset=utf-8"},
        {"/privacy.html", 200, kIndex, "text/html; charset=utf-8"},
        {"/missing.js", 200, kIndex, "text/html; charset=utf-8"},
        {"/APP.JS", 200, kIndex, "text/html; charset=utf-8"},
        {"/Fonts/Cairo.ttf", 200, kIndex, "text/html; charset=utf-8"},
        // Directories name no file either: no redirect that the cleaning would undo.
        {"/fonts", 200, kIndex, "text/html; charset=utf-8"},
        {"/fonts/", 200, kIndex, "text/html; charset=utf-8"},
        {"/icons", 200, kIndex, "text/html; charset=utf-8"},
        {"/%00", 200, kIndex, "text/html; charset=utf-8"},
        {"/app.js%00", 200, kIndex, "text/html; charset=utf-8"},
        {"/app.js%00.png", 200, kIndex, "text/html; charset=utf-8"},
        {"/%2E%2E/%2E%2E/etc/passwd", 200, kIndex, "text/html; charset=utf-8"},
        {"/..%5C..%5Capp.js", 200, kIndex, "text/html; charset=utf-8"},
        // Broken escapes are refused, never passed on.
        {"/app%2", 400, "400 Bad Request\n", "text/plain; charset=utf-8"},
        {"/app%zzjs", 400, "400 Bad Request\n", "text/plain; charset=utf-8"},
        {"/%", 400, "400 Bad Request\n", "text/plain; charset=utf-8"},
        {"app.js", 400, "400 Bad Request\n", "text/plain; charset=utf-8"},
        {"*", 400, "400 Bad Request\n", "text/plain; charset=utf-8"},
    };
    for (const PathCase& c : cases) {
        // One set of checks serves files, fallbacks and refusals alike, so an error answer has to
        // carry the same caching and length headers as a file.
        Response res = get(c.target);
        EXPECT_EQ(res.status, c.status) << c.target;
        EXPECT_EQ(res.bodyBytes(), c.body) << c.target;
        EXPECT_EQ(res.header("Content-Type"), c.type) << c.target;
        EXPECT_EQ(res.header("Content-Length"), std::to_string(c.body.size())) << c.target;
        EXPECT_EQ(res.header("Cache-Control"), "no-store") << c.target;
        // Neither validator is sent, which is why a later If-Range has nothing it could match.
        EXPECT_EQ(res.header("Last-Modified"), "") << c.target;
        EXPECT_EQ(res.header("ETag"), "") << c.target;
    }
}

TEST(Handler, IndexHtmlRedirectsToDotSlash) {
    // The target is relative, so it resolves against the address the client asked for: "./" seen
    // from "/index.html" is "/". The query is carried over, as "?lang=ar" shows, and both escaped
    // and uncleaned spellings of the name are recognised.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"/index.html", "./"},
        {"/x/../index.html", "./"},
        {"/index%2Ehtml", "./"},
        {"/index.html?lang=ar", "./?lang=ar"},
        // "./" after a trailing slash would point back at the same address.
        {"/index.html/", "/"},
    };
    for (auto [target, location] : cases) {
        Response res = get(target);
        EXPECT_EQ(res.status, 301u) << target;
        EXPECT_EQ(res.header("Location"), location) << target;
        EXPECT_EQ(res.header("Content-Length"), "0") << target;
        EXPECT_EQ(res.header("Cache-Control"), "no-store") << target;
    }
}

TEST(Handler, HeadSendsHeadersWithoutBody) {
    // The targets cover a file, the start page, the fallback, a redirect and a bad request.
    // Comparing the whole header set with that of GET means Content-Length must still give the
    // size of the body that is left out.
    for (std::string_view target : {"/", "/app.js", "/clients", "/index.html", "/app%zz"}) {
        Response full = get(target), head = get(target, {}, "HEAD");
        EXPECT_EQ(head.status, full.status) << target;
        EXPECT_EQ(head.headers, full.headers) << target;
        EXPECT_EQ(head.bodyBytes(), "") << target;
    }
    // A range works for HEAD as well. Both ends are inclusive, so 2-4 is three bytes.
    Response part = get("/digits.txt", "bytes=2-4", "HEAD");
    EXPECT_EQ(part.status, 206u);
    EXPECT_EQ(part.header("Content-Range"), "bytes 2-4/10");
    EXPECT_EQ(part.header("Content-Length"), "3");
    EXPECT_EQ(part.bodyBytes(), "");
}

TEST(Handler, OtherMethodsAreNotAllowed) {
    // The target is an existing file, so the refusal can come from the method alone. Lowercase
    // "get" is in the list because method names are case-sensitive in HTTP.
    for (std::string_view method : {"POST", "PUT", "DELETE", "OPTIONS", "get"}) {
        Response res = get("/app.js", {}, method);
        EXPECT_EQ(res.status, 405u) << method;
        EXPECT_EQ(res.header("Allow"), "GET, HEAD") << method;
        EXPECT_EQ(res.header("Cache-Control"), "no-store") << method;
        EXPECT_EQ(res.bodyBytes(), "405 Method Not Allowed\n") << method;
    }
}

// An empty contentRange means that the answer must not carry a Content-Range value. For 416 rows,
// body is the error text and not file content.
struct RangeCase {
    std::string_view range;
    unsigned status;
    std::string_view contentRange;
    std::string_view body;
};

TEST(Handler, AnswersSingleByteRanges) {
    const RangeCase cases[] = {
        {"bytes=0-3", 206, "bytes 0-3/10", "0123"},
        {"bytes=5-", 206, "bytes 5-9/10", "56789"},
        {"bytes=-3", 206, "bytes 7-9/10", "789"},
        {"bytes=-20", 206, "bytes 0-9/10", "0123456789"},
        {"bytes=8-100", 206, "bytes 8-9/10", "89"},
        {"bytes=9-9", 206, "bytes 9-9/10", "9"},
        {"bytes= 1 - 2 ", 206, "bytes 1-2/10", "12"},
        // A range past the end is dropped when another one fits.
        {"bytes=0-1,20-30", 206, "bytes 0-1/10", "01"},
        {"bytes=10-", 416, "bytes */10", "416 Requested Range Not Satisfiable\n"},
        {"bytes=20-30", 416, "bytes */10", "416 Requested Range Not Satisfiable\n"},
        {"bytes=-0", 416, "bytes */10", "416 Requested Range Not Satisfiable\n"},
        {"bytes=abc", 416, "", "416 Requested Range Not Satisfiable\n"},
        {"bytes=5-2", 416, "", "416 Requested Range Not Satisfiable\n"},
        {"bytes=1", 416, "", "416 Requested Range Not Satisfiable\n"},
        {"bytes=--1", 416, "", "416 Requested Range Not Satisfiable\n"},
        {"bytes=99999999999999999999-", 416, "", "416 Requested Range Not Satisfiable\n"},
        // An unknown unit is ignored, and so is a range asking for more than the file.
        {"items=0-3", 200, "", "0123456789"},
        {"bytes=0-9,0-9", 200, "", "0123456789"},
        // More ranges than a handful: the whole file, however small each one.
        {"bytes=0-0,1-1,2-2,3-3,4-4,5-5,6-6,7-7,8-8", 200, "", "0123456789"},
        {"bytes=", 200, "", "0123456789"},
    };
    for (const RangeCase& c : cases) {
        Response res = get("/digits.txt", c.range);
        EXPECT_EQ(res.status, c.status) << c.range;
        EXPECT_EQ(res.header("Content-Range"), c.contentRange) << c.range;
        EXPECT_EQ(res.bodyBytes(), c.body) << c.range;
        EXPECT_EQ(res.header("Content-Length"), std::to_string(c.body.size())) << c.range;
        EXPECT_EQ(res.header("Cache-Control"), "no-store") << c.range;
        // The error text has its own type, which must not be taken over from the file that was
        // asked for. The digits are plain text too, so this row set would not show a mix-up
        // between them.
        if (c.status == 416) {
            EXPECT_EQ(res.header("Content-Type"), "text/plain; charset=utf-8") << c.range;
        }
    }
    // An If-Range cannot match (no validators are sent), so the whole file comes back.
    Response whole = get("/digits.txt", "bytes=0-3", "GET", "\"anything\"");
    // The same range without If-Range gives 206 and "0123" in the table above, so the 200 here is
    // due to the If-Range value.
    EXPECT_EQ(whole.status, 200u);
    EXPECT_EQ(whole.bodyBytes(), kDigits);
}

TEST(Handler, AnswersSeveralRangesAsMultipart) {
    Response res = get("/digits.txt", "bytes=0-1,5-6");
    ASSERT_EQ(res.status, 206u);
    std::string_view type = res.header("Content-Type");
    constexpr std::string_view prefix = "multipart/byteranges; boundary=";
    ASSERT_TRUE(type.starts_with(prefix)) << type;
    // The boundary is read from the answer because a test cannot know it beforehand. The copy is
    // then used to build the exact body expected.
    std::string boundary(type.substr(prefix.size()));
    // Every part repeats its own range and the type of the file, then a blank line and the bytes.
    // The line break before a later delimiter belongs to that delimiter and not to the data, and
    // the closing one ends in two extra dashes.
    std::string want = "--" + boundary +
                       "\r\nContent-Range: bytes 0-1/10\r\nContent-Type: text/plain; "
                       "charset=utf-8\r\n\r\n01\r\n--" +
                       boundary +
                       "\r\nContent-Range: bytes 5-6/10\r\nContent-Type: text/plain; "
                       "charset=utf-8\r\n\r\n56\r\n--" +
                       boundary + "--\r\n";
    EXPECT_EQ(res.bodyBytes(), want);
    // The length covers delimiters and part headers as well, not just the four bytes of file data.
    EXPECT_EQ(res.header("Content-Length"), std::to_string(want.size()));
    EXPECT_EQ(res.header("Cache-Control"), "no-store");

    // Just the length is compared with the GET answer, so the boundary may differ between the two
    // answers as long as it is equally long.
    Response head = get("/digits.txt", "bytes=0-1,5-6", "HEAD");
    EXPECT_EQ(head.status, 206u);
    EXPECT_EQ(head.header("Content-Length"), std::to_string(want.size()));
    EXPECT_EQ(head.bodyBytes(), "");
}

TEST(Handler, ManyRangesGetTheWholeFile) {
    std::string header = "bytes=0-0";
    // Together with the first range this makes 13000 ranges of one byte each. They pass both
    // limits, the count and the total size, since 13000 bytes are far more than the 10 in the
    // file.
    for (int i = 1; i < 13000; ++i) {
        const char digit = static_cast<char>('0' + i % 10);
        // The digit is made a char beforehand because braces refuse the narrowing from int that
        // the sum would need. For i = 13 the loop appends ",3-3".
        header += {',', digit, '-', digit};
    }
    Response res = get("/digits.txt", header);
    EXPECT_EQ(res.status, 200u);
    EXPECT_EQ(res.bodyBytes(), kDigits);

    // Eight ranges of one byte ask for 8 of 10 bytes and are still answered in parts, even out of
    // order. The table of single ranges has nine such ranges, 9 bytes in all, and gets the whole
    // file, so the limit lies exactly between them.
    std::string handful = "bytes=0-0,2-2,4-4,6-6,8-8,1-1,3-3,5-5";  // kMaxRanges of them
    EXPECT_EQ(get("/digits.txt", handful).status, 206u);
}

TEST(Handler, RangesApplyToTheStartPageFallback) {
    // The fallback is handled like a file that was asked for by name: the range is cut from the
    // start page, and 0-4 gives its first five bytes, "<!doc".
    Response res = get("/clients", "bytes=0-4");
    EXPECT_EQ(res.status, 206u);
    EXPECT_EQ(res.bodyBytes(), kIndex.substr(0, 5));
    EXPECT_EQ(res.header("Content-Type"), "text/html; charset=utf-8");
}

TEST(Handler, TreeWithoutStartPageAnswersNotFound) {
    Handler handler = newHandler(fakeTree(false));
    Request req;
    // The method is left at its default, which the handler must accept as a GET; otherwise both
    // answers below would be 405.
    req.target = "/clients";
    Response res = handler(req);
    EXPECT_EQ(res.status, 404u);
    EXPECT_EQ(res.header("Cache-Control"), "no-store");
    // A real file is still served, so the missing start page affects the fallback and not the rest
    // of the tree.
    req.target = "/app.js";
    EXPECT_EQ(handler(req).status, 200u);
}

}  // namespace
}  // namespace sijilon

namespace sijilon {
namespace {

// Builds the source expression that a Content-Security-Policy uses to allow one inline script. The
// single quotes are part of the syntax, and the hash is taken over the exact script text, so one
// changed blank gives another value.
std::string hashSource(std::string_view script) {
    return "'sha256-" + toBase64(sha256(script)) + "'";
}

TEST(Csp, FindsTheInlineScriptsOfAPage) {
    // Script text comes back untrimmed, line breaks included, because the browser hashes precisely
    // what stands between the tags. A script with a real src attribute is left out, but data-src,
    // or "src=" inside a quoted title, does not make it external. Scripts in HTML comments are
    // skipped, and an empty inline script still yields one empty entry.
    const std::pair<std::string_view, std::vector<std::string_view>> cases[] = {
        {"<script>a()</script>", {"a()"}},
        {"<SCRIPT type=\"text/javascript\">\nb()\n</SCRIPT >", {"\nb()\n"}},
        {"<script src=\"app.js\"></script><script>c()</script>", {"c()"}},
        {"<script defer src=x.js></script>", {}},
        {"<script data-src=\"x\">d()</script>", {"d()"}},
        {"<script title='has src= inside'>e()</script>", {"e()"}},
        {"<!-- <script>old()</script> --><script>f()</script>", {"f()"}},
        {"<scripts>no</scripts><p>text</p>", {}},
        {"<script></script>", {""}},
    };
    for (const auto& [html, want] : cases) EXPECT_EQ(inlineScripts(html), want) << html;
}

TEST(Csp, PagesCarryTheirOwnScriptHashesAndEveryAnswerNosniff) {
    constexpr std::string_view theme = "document.documentElement.dataset.t = 1;";
    // The tree keeps just a view of this string, so it is declared before the handler and is
    // destroyed after it.
    const std::string index = "<!doctype html><script>" + std::string(theme) +
                              "</script><script src=\"app.js\"></script>";
    std::map<std::string, std::string_view, std::less<>> files{
        {"index.html", index},
        {"oauth.html", "<script>back()</script>"},
        {"app.js", "x()"},
    };
    Handler handler = newHandler(FileTree(std::move(files)));
    auto ask = [&](std::string_view target, std::string_view method = "GET") {
        Request req;
        req.target = target;
        req.method = method;
        return handler(req);
    };
    // The last two name no file and get the start page, so they must carry the policy of that page
    // too.
    for (std::string_view target : {"/", "/clients", "/privacy.html"}) {
        // Copies the header while the temporary Response still exists, which is until the end of
        // this statement.
        std::string policy(ask(target).header("Content-Security-Policy"));
        // The semicolon right after the hash makes the match strict: the inline script adds one
        // hash to 'self', and the external app.js adds nothing.
        EXPECT_NE(policy.find("script-src 'self' " + hashSource(theme) + ";"), std::string::npos)
            << target << ": " << policy;
        EXPECT_NE(policy.find("frame-ancestors 'none'"), std::string::npos) << policy;
        EXPECT_NE(policy.find("img-src 'self' data: blob:;"), std::string::npos) << policy;
        EXPECT_EQ(policy.find("unsafe-eval"), std::string::npos) << policy;
    }
    std::string oauth(ask("/oauth.html").header("Content-Security-Policy"));
    EXPECT_NE(oauth.find("script-src 'self' " + hashSource("back()") + ";"), std::string::npos)
        << oauth;
    EXPECT_EQ(oauth.find(hashSource(theme)), std::string::npos) << "each page allows its own only";

    // The policy belongs to HTML pages. A script file and an empty redirect go without one.
    for (std::string_view target : {"/app.js", "/index.html"}) {
        EXPECT_EQ(ask(target).header("Content-Security-Policy"), "") << target;
    }
    // The first entry spells out std::pair so that the element type is known and the others can be
    // plain braces. The rows include a redirect, a refused method and a bad escape, so the header
    // has to be set on error paths as well.
    for (auto [target, method] : {std::pair{"/", "GET"},
                                  {"/app.js", "GET"},
                                  {"/index.html", "GET"},
                                  {"/", "HEAD"},
                                  {"/", "POST"},
                                  {"/%zz", "GET"}}) {
        EXPECT_EQ(ask(target, method).header("X-Content-Type-Options"), "nosniff")
            << method << " " << target;
    }
}

TEST(Handler, AnswersTheChallengeOfASecondStartOnlyWithASecret) {
    const std::string nonce(64, 'a');
    // The secret comes first, then the port. Both go into the proof, as the comparisons below show
    // by changing one at a time.
    const Identity identity{"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef",
                            47831};
    Handler handler = newHandler(fakeTree(), identity);
    auto ask = [&](Handler& h, std::string_view target) {
        Request req;
        req.target = target;
        return h(req);
    };
    Response res = ask(handler, "/.sijilon/launcher?nonce=" + nonce);
    EXPECT_EQ(res.status, 200u);
    // The expected proof is computed with the same function the handler's header offers, so this
    // checks how the answer is wrapped, including the final newline, and not the formula itself.
    EXPECT_EQ(res.bodyBytes(), proofAnswer(identity, nonce) + "\n");
    EXPECT_EQ(res.header("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(res.header("Cache-Control"), "no-store");
    // Another port, another nonce or another secret: another answer.
    EXPECT_NE(proofAnswer({identity.secret, 47832}, nonce), proofAnswer(identity, nonce));
    EXPECT_NE(proofAnswer(identity, std::string(64, 'b')), proofAnswer(identity, nonce));
    EXPECT_NE(proofAnswer({std::string(64, '0'), 47831}, nonce), proofAnswer(identity, nonce));

    // With a secret set, a missing, empty or malformed nonce is refused with 400 and does not fall
    // through to the start page.
    for (std::string_view bad : {"", "?nonce=", "?nonce=abc", "?nonce=ZZZZ"}) {
        EXPECT_EQ(ask(handler, std::string(kProofPath).append(bad)).status, 400u) << bad;
    }
    // Without a secret the path is a path like any other: the start page.
    Handler plain = newHandler(fakeTree());
    Response none = ask(plain, "/.sijilon/launcher?nonce=" + nonce);
    EXPECT_EQ(none.status, 200u);
    EXPECT_EQ(none.bodyBytes(), kIndex);
}

}  // namespace
}  // namespace sijilon
