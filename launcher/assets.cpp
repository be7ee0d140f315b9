/*
 * Looks files up in one sorted map of full paths; a directory is only a shared key prefix, which
 * isDir and sub find by a range search.
 */
#include "assets.hpp"

namespace sijilon {

FileTree::FileTree(std::map<std::string, std::string_view, std::less<>> files)
    : files_(std::move(files)) {}

std::optional<std::string_view> FileTree::file(std::string_view path) const {
    auto it = files_.find(path);
    if (it == files_.end()) return std::nullopt;
    return it->second;
}

bool FileTree::isDir(std::string_view path) const {
    if (path.empty()) return true;
    std::string prefix(path);
    prefix += '/';
    // The slash in the prefix keeps "www" from matching "wwwx/a"; the first key not below "www/"
    // settles the question.
    auto it = files_.lower_bound(prefix);
    return it != files_.end() && it->first.compare(0, prefix.size(), prefix) == 0;
}

std::optional<FileTree> FileTree::sub(std::string_view dir, std::string* error) const {
    if (dir.empty() || !isDir(dir)) {
        if (error) *error = "embedded directory \"" + std::string(dir) + "\" not found";
        return std::nullopt;
    }
    std::string prefix(dir);
    prefix += '/';
    std::map<std::string, std::string_view, std::less<>> out;
    for (auto it = files_.lower_bound(prefix);
         it != files_.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it) {
        // Only views are copied, so the subtree needs the same storage alive as this tree.
        out.emplace(it->first.substr(prefix.size()), it->second);
    }
    return FileTree(std::move(out));
}

}  // namespace sijilon
