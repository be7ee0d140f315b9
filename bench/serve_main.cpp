// The launcher's asset server alone, for bench/serve: it serves the embedded
// tree, plus the files of an optional directory (sizes the tree may lack),
// on the given address until it is killed.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <list>
#include <sstream>
#include <string>
#include <thread>

#include "assets.hpp"
#include "handler.hpp"
#include "server.hpp"

int main(int argc, char** argv) {
    using namespace sijilon;
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s host:port [extra-dir]\n", argv[0]);
        return 2;
    }
    auto files = embedded().sub("www")->files();
    std::list<std::string> extra;  // keeps the bytes the tree points at
    if (argc > 2) {
        namespace fs = std::filesystem;
        for (const auto& entry : fs::recursive_directory_iterator(argv[2])) {
            if (!entry.is_regular_file()) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            extra.push_back(bytes.str());
            files[fs::relative(entry.path(), argv[2]).generic_string()] = extra.back();
        }
    }
    std::string error;
    auto server = Server::listen(argv[1], &error);
    if (!server) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    server->start(newHandler(FileTree(std::move(files))),
                  [](const std::string& e) { std::fprintf(stderr, "%s\n", e.c_str()); });
    while (true) std::this_thread::sleep_for(std::chrono::hours(1));
}
