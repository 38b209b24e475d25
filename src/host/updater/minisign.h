#pragma once
// minisign signatures (Ed25519), read and checked the way the minisign tool itself does, so that
// a package the release process signed with `minisign -S` is accepted exactly when `minisign -V`
// would accept it. Pure: the caller brings the bytes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zefra::updater {

using KeyId = std::array<unsigned char, 8>;

struct PublicKey {
    KeyId key_id{};
    std::array<unsigned char, 32> key{};  // Ed25519
};

struct Signature {
    // "ED": signed over the BLAKE2b-512 digest of the bytes; "Ed" (legacy): over the bytes.
    bool prehashed = false;
    KeyId key_id{};
    std::array<unsigned char, 64> signature{};
    std::string trusted_comment;
    std::array<unsigned char, 64> global_signature{};  // over signature || trusted comment
};

// A key id as minisign prints it: the 8 bytes read as a little-endian number, 16 upper-case
// hexadecimal digits.
std::string key_id_hex(const KeyId& id);

// The Base64 of the whole public-key file (its comment line and its key line), as the build
// passes it.
std::variant<PublicKey, std::string> parse_public_key(std::string_view base64_of_key_file);

// The Base64 of the whole .minisig file, as the release record carries it.
std::variant<Signature, std::string> parse_signature(std::string_view base64_of_sig_file);

// Checks a signature over bytes that arrive in pieces. A prehashed signature hashes them as they
// come; a legacy one keeps them all (up to 1 GB, minisign's own limit for that form).
class SignatureCheck {
public:
    SignatureCheck(const PublicKey& key, Signature signature);
    ~SignatureCheck();
    SignatureCheck(SignatureCheck&& other) noexcept;
    SignatureCheck& operator=(SignatureCheck&& other) noexcept;
    SignatureCheck(const SignatureCheck&) = delete;
    SignatureCheck& operator=(const SignatureCheck&) = delete;

    // Ignored after finish().
    void update(const unsigned char* data, std::size_t size);
    // Nothing when the bytes, the key and the trusted comment all verify; otherwise why not, in
    // the tool's order: key id, signature, then the trusted comment's signature. Asking again
    // gives the same answer.
    std::optional<std::string> finish();
    // Only to be trusted once finish() has found the signature valid.
    const std::string& trusted_comment() const { return signature_.trusted_comment; }

private:
    struct Hash;

    PublicKey key_;
    Signature signature_;
    std::unique_ptr<Hash> hash_;        // prehashed
    std::vector<unsigned char> bytes_;  // legacy
    std::uint64_t size_ = 0;
    std::optional<std::optional<std::string>> result_;
};

}  // namespace zefra::updater
