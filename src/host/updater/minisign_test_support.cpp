#include "updater/minisign_test_support.h"

#include <sodium.h>

#include <stdexcept>
#include <vector>

namespace zefra::updater::test_support {
namespace {

void start() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
}

}  // namespace

std::string base64(const unsigned char* bytes, std::size_t size) {
    std::string text(sodium_base64_encoded_len(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
    text.pop_back();  // the terminating zero
    return text;
}

std::string base64(std::string_view bytes) {
    return base64(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

std::string unbase64(std::string_view text) {
    std::string bytes(text.size() / 4 * 3 + 3, '\0');
    std::size_t length = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(), nullptr,
                          &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
        throw std::invalid_argument("not Base64: " + std::string(text));
    }
    bytes.resize(length);
    return bytes;
}

KeyPair make_key_pair(const KeyId& id) {
    start();
    KeyPair key;
    key.id = id;
    crypto_sign_keypair(key.public_key.data(), key.secret_key.data());
    return key;
}

KeyPair make_key_pair() {
    start();
    KeyId id;
    randombytes_buf(id.data(), id.size());
    return make_key_pair(id);
}

std::string public_key_file(const KeyPair& key) {
    std::string blob = "Ed";
    blob.append(reinterpret_cast<const char*>(key.id.data()), key.id.size());
    blob.append(reinterpret_cast<const char*>(key.public_key.data()), key.public_key.size());
    return "untrusted comment: minisign public key " + key_id_hex(key.id) + "\n" + base64(blob) + "\n";
}

SignatureParts sign(const KeyPair& key, std::string_view data, bool prehashed, std::string_view trusted_comment) {
    start();
    SignatureParts parts;
    parts.algorithm = prehashed ? "ED" : "Ed";
    parts.key_id = key.id;
    parts.trusted_comment = std::string(trusted_comment);
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    if (prehashed) {
        std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
        crypto_generichash(digest.data(), digest.size(), bytes, data.size(), nullptr, 0);
        crypto_sign_detached(parts.signature.data(), nullptr, digest.data(), digest.size(), key.secret_key.data());
    } else {
        crypto_sign_detached(parts.signature.data(), nullptr, bytes, data.size(), key.secret_key.data());
    }
    std::vector<unsigned char> signed_comment(parts.signature.begin(), parts.signature.end());
    signed_comment.insert(signed_comment.end(), parts.trusted_comment.begin(), parts.trusted_comment.end());
    crypto_sign_detached(parts.global_signature.data(), nullptr, signed_comment.data(), signed_comment.size(),
                         key.secret_key.data());
    return parts;
}

std::string signature_file(const SignatureParts& parts) {
    std::string blob = parts.algorithm;
    blob.append(reinterpret_cast<const char*>(parts.key_id.data()), parts.key_id.size());
    blob.append(reinterpret_cast<const char*>(parts.signature.data()), parts.signature.size());
    return "untrusted comment: " + parts.untrusted_comment + "\n" + base64(blob) + "\ntrusted comment: " +
           parts.trusted_comment + "\n" + base64(parts.global_signature.data(), parts.global_signature.size()) + "\n";
}

}  // namespace zefra::updater::test_support
