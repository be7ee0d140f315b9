// The launcher's start-up: serve the embedded application on the loopback
// interface, open it in a browser window, keep serving while it is used.
// Every path ends with exit status 0.
#include <chrono>
#include <exception>
#include <memory>
#include <string>
#include <thread>

#include "assets.hpp"
#include "browser.hpp"
#include "build_settings.hpp"
#include "handler.hpp"
#include "platform.hpp"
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

    // 3. Serve in the background. When the port is taken (normally by another
    //    copy of the launcher) serve nothing and say nothing: the window below
    //    shows whatever answers there.
    std::unique_ptr<Server> server = Server::listen(addr, &error);
    if (server) server->start(newHandler(*root), [](const std::string& e) { logError(e); });

    // 4. The window's address.
    const std::string url = windowAddress(addr);

    // 5. The browser.
    std::optional<std::string> browser = findBrowser(env);
    if (!browser) {
        message(caption, noBrowserMessage());
        exitNow();
    }

    // 6, 7. Its own profile and the command line.
    const std::vector<std::string> args = browserArgs(url, profileDir(env));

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
