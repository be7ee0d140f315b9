// The launcher's start-up: serve the embedded application on the loopback
// interface, open it in a browser window, keep serving while it is used.
// Every path ends with exit status 0.
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "assets.hpp"
#include "browser.hpp"
#include "build_settings.hpp"
#include "handler.hpp"
#include "identity.hpp"
#include "platform.hpp"
#include "relay.hpp"
#include "server.hpp"

namespace sijilon {
namespace {

constexpr std::string_view caption = "مكتب سجيلون";

void fail(std::string_view firstLine, const std::string& error) {
    message(caption, std::string(firstLine) + "\n" + error);
}

std::string noBrowserMessage() {
    return std::string("التطبيق محتاج متصفح Google Chrome أو Microsoft Edge.\n") +
           "حمّل Chrome من " + settings::chromeDownloadUrl + " وجرب تاني.";
}

// The token relay of the Drive backup's sign-in, answering at the window's
// own address. Its failures are logged by kind and the system's words only:
// never a code or a token.
std::shared_ptr<const Relay> tokenRelay(const Environment& env, const std::string& addr) {
    std::string note;
    auto relay = std::make_shared<Relay>();
    relay->settings = relaySettings(env, &note);
    if (!note.empty()) logError(note);
    relay->authority = addr;
    relay->post = [](const WebAddress& to, std::string_view form,
                     std::chrono::milliseconds timeout) {
        WebReply reply = postForm(to, form, timeout);
        if (reply.outcome != WebReply::Outcome::answered) logError("token relay: " + reply.detail);
        return reply;
    };
    return relay;
}

// Every way out goes through exitNow(): status 0, and no destructor runs
// while the server may still be answering.
[[noreturn]] void startUp() {
    const Environment& env = systemEnvironment();
    std::string error;

    // 1. The served root: the embedded "www" directory.
    std::optional<FileTree> root = embedded().sub("www", &error);
    if (!root) {
        fail("تعذر تحميل ملفات التطبيق.", error);
        exitNow();
    }

    // 2. The address, used as given.
    std::string addr = env.get("SIJILON_ADDR");
    if (addr.empty()) addr = defaultAddress;

    // 3. Serve in the background, answering the challenge of a later start
    //    with this user's secret. When the port is taken, open the window
    //    only on a server that proves itself a copy of this launcher of the
    //    same user: anything else listening there would receive the office's
    //    origin, and with it every record in the browser profile.
    const std::string profile = profileDir(env);
    std::string secretError;
    std::optional<std::string> secret = launcherSecret(profile, &secretError);
    std::unique_ptr<Server> server = Server::listen(addr, &error);
    if (server) {
        // Without a secret this copy serves all the same; a later start then
        // cannot recognise it and says so.
        if (!secret) logError(secretError);
        Identity identity{secret.value_or(""), server->port()};
        server->start(newHandler(*root, std::move(identity), tokenRelay(env, addr)),
                      [](const std::string& e) { logError(e); });
    } else if (!secret || !isOurLauncher(addr, *secret)) {
        message(caption, portTakenMessage(addr));
        exitNow();
    }

    // 4. The window's address.
    const std::string url = windowAddress(addr);

    // 5. The browser.
    std::optional<std::string> browser = findBrowser(env);
    if (!browser) {
        message(caption, noBrowserMessage());
        exitNow();
    }

    // 6, 7. Its own profile (step 3 computed it) and the command line.
    const std::vector<std::string> args = browserArgs(url, profile);

    // 8. Start it, noting the time.
    const auto started = std::chrono::steady_clock::now();
    std::unique_ptr<Process> process = startProcess(*browser, args, &error);
    if (!process) {
        fail("تعذر فتح نافذة التطبيق.", error);
        exitNow();
    }

    // 9. Wait for it to end.
    process->wait();

    // 10. A browser that ended at once handed the window to one already
    //     running with this profile: keep serving it for a while.
    if (shouldLinger(std::chrono::steady_clock::now() - started)) {
        std::this_thread::sleep_for(lingerTime);
    }
    // Exiting ends the serving task with the process, mid-answer or not.
    exitNow();
}

}  // namespace

int launch() {
    try {
        startUp();
    } catch (const std::exception& e) {
        logError(e.what());
    } catch (...) {
        logError("unexpected failure");
    }
    exitNow();
}

}  // namespace sijilon

int main() { return sijilon::launch(); }
