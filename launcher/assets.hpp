// The file tree embedded into the executable at build time.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace sijilon {

// A read-only tree of files keyed by slash-separated relative paths
// ("index.html", "fonts/Cairo.ttf"). Directories are implied by the paths.
class FileTree {
public:
    FileTree() = default;
    explicit FileTree(std::map<std::string, std::string_view, std::less<>> files);

    // The bytes of the file at `path`, or nothing when no file has that path.
    std::optional<std::string_view> file(std::string_view path) const;
    // True when `path` names a directory of the tree ("" is the root).
    bool isDir(std::string_view path) const;
    // The subtree under directory `dir`; an error text when there is none.
    std::optional<FileTree> sub(std::string_view dir, std::string* error = nullptr) const;

    const std::map<std::string, std::string_view, std::less<>>& files() const { return files_; }

private:
    std::map<std::string, std::string_view, std::less<>> files_;
};

// Everything embedded at build time; its paths start with "www/".
const FileTree& embedded();

}  // namespace sijilon
