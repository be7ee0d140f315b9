// How a second start tells the launcher's own server from another program
// holding its port. The running copy keeps a random secret in a file of the
// user's profile folder that only that user can read, and answers a
// challenge at its own address with a keyed digest of a fresh nonce. A
// program that cannot read the user's files cannot answer, and an answer it
// recorded earlier fits no later nonce.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace sijilon {

// Where the running copy answers. Served files never start with a dot, so no
// file of the application can take this path.
inline constexpr std::string_view kProofPath = "/.sijilon/launcher";
// How long a second start waits for that answer.
inline constexpr std::chrono::seconds kProofTimeout{5};

// What the running server proves itself with.
struct Identity {
    std::string secret;       // empty: answer no challenge
    unsigned short port = 0;  // the port it serves, bound into every answer
};

// The secret of this user's launcher, kept in the file "launcher-secret" of
// the profile folder (made, with the folder, on first use). Nothing when it
// cannot be read or made safely; *error then says why.
std::optional<std::string> launcherSecret(const std::string& profileFolder, std::string* error);

// The answer to `nonce` (64 hexadecimal digits) for a server of `identity`.
std::string proofAnswer(const Identity& identity, std::string_view nonce);

// True when `nonce` is 64 lower-case hexadecimal digits.
bool validNonce(std::string_view nonce);

// Asks the server at `addr` ("host:port") to answer a fresh challenge and
// checks the answer against `secret`. False for anything else: no answer
// within `timeout`, another status, a wrong or stale answer.
bool isOurLauncher(const std::string& addr, const std::string& secret,
                   std::chrono::milliseconds timeout = kProofTimeout);

// The message shown when the port is held by another program.
std::string portTakenMessage(std::string_view addr);

}  // namespace sijilon
