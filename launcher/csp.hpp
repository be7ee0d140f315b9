// The Content-Security-Policy of the application's pages, in one place.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sijilon {

// The text of every inline <script> element of `html` (those without a src
// attribute), as the browser hashes it.
std::vector<std::string_view> inlineScripts(std::string_view html);

// The policy for the page `html`: its own inline scripts allowed by their
// SHA-256 hashes, the application's files, and the outside addresses the
// page talks to (Google's sign-in and Drive endpoints, the product's site).
std::string contentSecurityPolicy(std::string_view html);

}  // namespace sijilon
