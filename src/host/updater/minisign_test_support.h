#pragma once
// For tests and the benchmark: minisign key and signature files made with libsodium, in the
// tool's own format, with every part of a signature open to change before it is written.
#include <array>
#include <string>
#include <string_view>

#include "updater/minisign.h"

namespace zefra::updater::test_support {

struct KeyPair {
    KeyId id{};
    std::array<unsigned char, 32> public_key{};
    std::array<unsigned char, 64> secret_key{};
};

KeyPair make_key_pair();                  // a random key id
KeyPair make_key_pair(const KeyId& id);  // another key under a chosen id

// The two lines minisign writes to a public-key file.
std::string public_key_file(const KeyPair& key);

struct SignatureParts {
    std::string untrusted_comment = "signature from minisign secret key";
    std::string algorithm;  // "ED" or "Ed"
    KeyId key_id{};
    std::array<unsigned char, 64> signature{};
    std::string trusted_comment;
    std::array<unsigned char, 64> global_signature{};
};

// Signed as `minisign -S` does it (prehashed: "ED"; otherwise the legacy "Ed").
SignatureParts sign(const KeyPair& key, std::string_view data, bool prehashed, std::string_view trusted_comment);

// The four lines of a .minisig file.
std::string signature_file(const SignatureParts& parts);

std::string base64(std::string_view bytes);
std::string base64(const unsigned char* bytes, std::size_t size);
// Throws std::invalid_argument for text that is not padded standard Base64.
std::string unbase64(std::string_view text);

}  // namespace zefra::updater::test_support
