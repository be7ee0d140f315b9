/*
 * Checks the hashing, HMAC, Base64 and comparison helpers against fixed expected values. Each
 * table-driven test feeds its inputs through a helper and compares the text result, with digests
 * turned into lowercase hex by toHex first. The tests share no state, so they can run in any
 * order.
 */
#include "sha256.hpp"

#include <gtest/gtest.h>

#include <string>

namespace sijilon {
namespace {

// Turns each pair of hex digits into one byte, so "0102" gives the two bytes 1 and 2. A pair that
// doesn't start with a hex digit makes std::stoi throw, which fails the test.
std::string bytes(std::string_view hex) {
    std::string out;
    // Testing i + 1 keeps both digits in range and, unlike size() - 1, can't wrap around on empty
    // input; an odd last digit is dropped.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    }
    return out;
}

// Padding adds one marker byte and an eight-byte length: 55 + 1 + 8 = 64 just fills a block, while
// 56 spills into a second.
TEST(Sha256, KnownDigests) {
    // FIPS 180-4 examples, plus lengths around the padding boundary.
    const std::pair<std::string, std::string_view> cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrl"
         "mnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
    };
    for (const auto& [message, want] : cases) {
        // Reports the length, not the message, because one case is a million bytes long.
        EXPECT_EQ(toHex(sha256(message)), want) << message.size() << " bytes";
    }
}

TEST(Sha256, HmacOfRfc4231) {
    struct Case {
        std::string key, data;
        std::string_view want;
    };
    const Case cases[] = {
        {std::string(20, '\x0b'), "Hi There",
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"Jefe", "what do ya want for nothing?",
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {std::string(20, '\xaa'), std::string(50, '\xdd'),
         "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {bytes("0102030405060708090a0b0c0d0e0f10111213141516171819"), std::string(50, '\xcd'),
         "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        // A key longer than the block is hashed first.
        {std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {std::string(131, '\xaa'),
         "This is a test using a larger than block-size key and a larger than block-size data. "
         "The key needs to be hashed before being used by the HMAC algorithm.",
         "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
    };
    for (const Case& c : cases) EXPECT_EQ(toHex(hmacSha256(c.key, c.data)), c.want) << c.data;
}

TEST(Sha256, Base64AndComparison) {
    // The lengths cover two, one and no padding characters. The last case has high-bit bytes,
    // whose six-bit groups 63, 63, 59, 61 give "//79".
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
        {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"\xff\xfe\xfd", "//79"},
    };
    for (auto [given, want] : cases) EXPECT_EQ(toBase64(given), want) << given;
    EXPECT_TRUE(equalInConstantTime("abc", "abc"));
    EXPECT_FALSE(equalInConstantTime("abc", "abd"));
    // A matching prefix must not count as equal when the lengths differ.
    EXPECT_FALSE(equalInConstantTime("abc", "ab"));
}

}  // namespace
}  // namespace sijilon
