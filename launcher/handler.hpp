// The request handler: a pure function from an HTTP request to its response.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "assets.hpp"

namespace sijilon {

struct Request;   // defined below by the handler's author
struct Response;

using Handler = std::function<Response(const Request&)>;

Handler newHandler(const FileTree& root);
std::string contentType(std::string_view cleanedPath);

}  // namespace sijilon
