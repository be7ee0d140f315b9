/*
 * Checks how a starting launcher finds out whether the program already on its port is one that
 * knows the same secret. The first tests cover the secret file: how it is made, how parallel
 * starts agree on it and when it is refused. The later ones run a real Server and a series of
 * StandIn listeners on loopback ports, and isOurLauncher has to accept the first and turn down the
 * others. Files and sockets are real, so each test works in a directory of its own, and the
 * servers let the system pick free ports.
 */
#include "identity.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include "server.hpp"

namespace sijilon {
namespace {

namespace fs = std::filesystem;
namespace net = boost::asio;
using tcp = net::ip::tcp;

// Gives each test an empty directory named after the process and the test, so that tests running
// side by side do not share a secret.
class Proof : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("sijilon-identity-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A crashed run may have left a directory behind under a process number that is now used
        // again.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // The profile folder itself is not created here, because launcherSecret has to make it and
        // set its permissions.
        profile_ = (dir_ / "SijilonOffice").string();
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_;
    std::string profile_;
};

// Keeps just the permission bits, without the file type. The struct starts out zeroed, so if stat
// fails the result is 0 and matches none of the modes expected here.
mode_t modeOf(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 0777;
}

TEST_F(Proof, SecretIsMadeOnceInAPrivateFileOfTheProfile) {
    std::string error;
    auto first = launcherSecret(profile_, &error);
    ASSERT_TRUE(first) << error;
    EXPECT_EQ(first->size(), 64u);
    EXPECT_EQ(modeOf(profile_), 0700u);
    EXPECT_EQ(modeOf(fs::path(profile_) / "launcher-secret"), 0600u);
    // The second call has to find the stored secret and return it, not make a new one.
    EXPECT_EQ(launcherSecret(profile_, &error), first);

    // Starts at the same moment all end up with the one secret.
    fs::remove_all(profile_);
    // Each thread writes to its own slot and the vector does not grow while they run, so no lock
    // is needed. The results are read after all threads are joined.
    std::vector<std::optional<std::string>> seen(8);
    std::vector<std::thread> starts;
    for (auto& s : seen) starts.emplace_back([&] { s = launcherSecret(profile_, nullptr); });
    for (auto& t : starts) t.join();
    // A failed start leaves an empty optional, which would count as a second value. If all eight
    // failed there would still be one distinct value, so the check that seen[0] holds something is
    // needed as well.
    std::set<std::optional<std::string>> distinct(seen.begin(), seen.end());
    EXPECT_EQ(distinct.size(), 1u);
    EXPECT_TRUE(seen[0]);
    EXPECT_EQ(std::distance(fs::directory_iterator(profile_), fs::directory_iterator()), 1)
        << "no file left aside";
}

TEST_F(Proof, SecretThatOthersCouldReadOrChangeIsNotTrusted) {
    const fs::path file = fs::path(profile_) / "launcher-secret";
    const std::pair<std::function<void()>, std::string_view> cases[] = {
        {[&] { fs::permissions(file, fs::perms::group_read, fs::perm_options::add); },
         "a file the group may read"},
        {[&] { fs::permissions(profile_, fs::perms::others_write, fs::perm_options::add); },
         "a folder others may write"},
        {[&] { std::ofstream(file, std::ios::trunc) << "short"; }, "a file that holds no secret"},
        {[&] {
             fs::remove(file);
             fs::create_symlink("/etc/hostname", file);
         },
         "a link elsewhere"},
    };
    // Each round begins with a fresh secret that was accepted and then spoils one thing, so the
    // refusal can be put down to that change. Clearing the profile removes a link from an earlier
    // round, not the file it points to.
    for (const auto& [spoil, what] : cases) {
        fs::remove_all(profile_);
        ASSERT_TRUE(launcherSecret(profile_, nullptr));
        spoil();
        std::string error;
        EXPECT_FALSE(launcherSecret(profile_, &error)) << what;
        EXPECT_NE(error, "") << what;
    }
}

// A program on the port that answers every request with `reply(request)`.
class StandIn {
public:
    explicit StandIn(std::function<std::string(const std::string&)> reply)
        : acceptor_(context_, tcp::endpoint(net::ip::make_address("127.0.0.1"), 0)),
          reply_(std::move(reply)),
          thread_([this] { serve(); }) {}
    // The thread uses the other members, so it must have ended before they are destroyed. While a
    // stalled reply is sleeping, the join waits for it, up to 800 ms.
    ~StandIn() {
        // Wakes the blocking accept (closing alone would not, on Linux).
        ::shutdown(acceptor_.native_handle(), SHUT_RDWR);
        thread_.join();
    }
    std::string addr() const {
        return "127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port());
    }

private:
    // Runs on its own thread and takes one connection at a time until accept fails, which is how
    // the destructor ends it.
    void serve() {
        while (true) {
            boost::system::error_code ec;
            tcp::socket socket = acceptor_.accept(ec);
            if (ec) return;
            net::streambuf in;
            // The blank line ends the request headers, and a GET has no body, so nothing more has
            // to be read before replying.
            net::read_until(socket, in, "\r\n\r\n", ec);
            std::string request(net::buffers_begin(in.data()), net::buffers_end(in.data()));
            std::string out = reply_(request);
            if (out.empty()) {  // stalls: says nothing and keeps the connection
                // Longer than the 500 ms the test allows isOurLauncher, so the caller has to give
                // up by itself. The socket is closed when this round of the loop ends.
                std::this_thread::sleep_for(std::chrono::milliseconds(800));
                continue;
            }
            // The error goes into ec and is ignored. A caller that has already hung up would
            // otherwise raise an exception in this thread and end the whole test program.
            net::write(socket, net::buffer(out), ec);
        }
    }

    net::io_context context_;
    tcp::acceptor acceptor_;
    std::function<std::string(const std::string&)> reply_;
    // Declared last because members are set up in this order: the thread starts serving at once
    // and needs the acceptor and the reply function ready.
    std::thread thread_;
};

std::string ok(std::string_view body) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + std::string(body);
}

TEST_F(Proof, OnlyTheLaunchersOwnServerPassesTheChallenge) {
    const std::string secret(64, '5');
    std::string error;
    auto server = Server::listen("127.0.0.1:0", &error);
    ASSERT_TRUE(server) << error;
    // The server listens first and gets its handler afterwards, because the proof includes the
    // port and port 0 is replaced by a real one only in listen.
    server->start(newHandler(FileTree(std::map<std::string, std::string_view, std::less<>>{
                                 {"index.html", "<p>start</p>"}}),
                             {secret, server->port()}),
                  nullptr);
    const std::string addr = "127.0.0.1:" + std::to_string(server->port());
    EXPECT_TRUE(isOurLauncher(addr, secret));
    EXPECT_TRUE(isOurLauncher("localhost:" + std::to_string(server->port()), secret));
    EXPECT_FALSE(isOurLauncher(addr, std::string(64, '6'))) << "another user's launcher";
    EXPECT_FALSE(isOurLauncher(addr, "")) << "no secret to check with";

    // What the real server answered once, replayed later by a stand-in.
    std::string recorded;
    {
        net::io_context io;
        tcp::socket s(io);
        s.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), server->port()));
        // The request is written by hand with a fixed nonce. "Connection: close" makes the server
        // end the connection, so the read below can run until end of file, which is reported
        // through ec.
        net::write(s, net::buffer("GET /.sijilon/launcher?nonce=" + std::string(64, 'c') +
                                  " HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n"));
        boost::system::error_code ec;
        net::streambuf in;
        net::read(s, in, ec);
        recorded.assign(net::buffers_begin(in.data()), net::buffers_end(in.data()));
    }
    // Makes sure the recording holds a genuine proof. Without this, the replay case could pass
    // merely because the recording was empty.
    ASSERT_NE(recorded.find(proofAnswer({secret, server->port()}, std::string(64, 'c'))),
              std::string::npos);

    const std::pair<std::function<std::string(const std::string&)>, std::string_view> strangers[] =
        {
            {[](const std::string&) { return ok("<!doctype html><title>مكتب سجيلون</title>"); },
             "a server answering everything with a page"},
            {[&](const std::string&) { return recorded; }, "a replay of a recorded answer"},
            {[](const std::string&) { return std::string("HTTP/1.1 404 Not Found\r\n\r\n"); },
             "a 404"},
            {[](const std::string&) { return std::string("garbage"); }, "garbage"},
            {[](const std::string&) { return std::string(); }, "silence"},
            {[&](const std::string& request) {
                 // Relays the challenge to the real launcher on its own port.
                 size_t at = request.find("nonce=");
                 // Skips the 6 characters of "nonce=" and takes the 64 of the nonce.
                 std::string nonce = request.substr(at + 6, 64);
                 return ok(proofAnswer({secret, server->port()}, nonce));
             },
             "a relay to the launcher on another port"},
        };
    // Every stranger gets a new StandIn on a new port, and the short time limit keeps the silent
    // one from holding up the test.
    for (const auto& [reply, what] : strangers) {
        StandIn standIn(reply);
        EXPECT_FALSE(isOurLauncher(standIn.addr(), secret, std::chrono::milliseconds(500))) << what;
    }
    EXPECT_FALSE(isOurLauncher("127.0.0.1:1", secret)) << "nothing listening";
    server->stop();
}

TEST_F(Proof, TheMessageNamesThePort) {
    // The wording is left free: the text has to name the port and contain a line break.
    std::string text = portTakenMessage("127.0.0.1:47831");
    EXPECT_NE(text.find("47831"), std::string::npos) << text;
    EXPECT_NE(text.find('\n'), std::string::npos) << text;
}

}  // namespace
}  // namespace sijilon
