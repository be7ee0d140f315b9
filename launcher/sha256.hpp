// SHA-256 and HMAC-SHA-256, small and self-contained: the Windows build links
// no cryptographic library, and the launcher needs only these two.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace sijilon {

using Digest = std::array<std::uint8_t, 32>;

Digest sha256(std::string_view data);
Digest hmacSha256(std::string_view key, std::string_view message);

// Lower-case hexadecimal.
std::string toHex(std::string_view bytes);
inline std::string toHex(const Digest& d) {
    return toHex(std::string_view(reinterpret_cast<const char*>(d.data()), d.size()));
}

// Standard base64 with padding.
std::string toBase64(std::string_view bytes);
inline std::string toBase64(const Digest& d) {
    return toBase64(std::string_view(reinterpret_cast<const char*>(d.data()), d.size()));
}

// True when `a` and `b` are equal, in a time that does not depend on where
// they first differ.
bool equalInConstantTime(std::string_view a, std::string_view b);

}  // namespace sijilon
