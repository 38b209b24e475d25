/*
 * Reads minisign public keys and signatures, each handed over as Base64 of the whole file, and
 * checks a package against them. Both parsers split the decoded text with Lines and return the
 * parsed value or an error text. SignatureCheck takes the two values, is fed the package through
 * update() and decides in finish(). "ED" signatures are checked over a running BLAKE2b-512 digest,
 * "Ed" ones over the package bytes, held in memory up to 1 GiB. Once result_ is set, more data is
 * ignored and finish() repeats its answer.
 */
#include "updater/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace zefra::updater {
namespace {

constexpr std::string_view kKeyError = "update public key: ";
constexpr std::string_view kSignatureError = "update signature: ";
// The space after the colon belongs to the prefix: a line that ends at the colon is refused.
constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

// Line buffers of the tool (fgets sizes, so one less character each); a longer line is split
// there and the file fails to load, so it is refused here outright.
constexpr std::size_t kCommentLineMax = 1024 - 1;
constexpr std::size_t kTrustedLineMax = 8192 - 1;
// Encoded length plus room for "\r\n": 42 key bytes give 56 + 2 = 58, 74 signature bytes 102, and
// 64 bytes 90. Lines counts the line break too, so the limits include it.
constexpr std::size_t base64_line_max(std::size_t bytes) { return (bytes + 2) / 3 * 4 + 1 + 2 - 1; }

// Algorithm, key id and key, cut out by the parser at offsets 0, 2 and 10; a signature has the
// same layout with 64 bytes at the end.
constexpr std::size_t kKeyBytes = 2 + 8 + 32;
constexpr std::size_t kSignatureBytes = 2 + 8 + 64;
constexpr std::size_t kGlobalSignatureBytes = 64;
constexpr std::size_t kDigestBytes = crypto_generichash_BYTES_MAX;  // BLAKE2b-512
// minisign refuses to load more than this for a legacy signature.
constexpr std::uint64_t kLegacyMaxBytes = std::uint64_t{1} << 30;

// Standard alphabet with padding. `ignore` lists characters skipped anywhere (line breaks of a
// wrapped encoding); nothing else may follow the encoded bytes.
std::optional<std::string> decode_base64(std::string_view text, const char* ignore) {
    // Room for the largest possible result, rounded up: 56 characters get 45 bytes, of which a key
    // uses 42. The real length is set after decoding.
    std::string bytes(text.size() / 4 * 3 + 3, '\0');
    std::size_t length = 0;
    // With a null end pointer libsodium fails when characters are left over, instead of reporting
    // where it stopped.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(),
                          ignore, &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
        return std::nullopt;
    }
    bytes.resize(length);
    return bytes;
}

// The lines of a key or signature file as the tool reads them: each through its '\n', then cut
// at the first '\r' or '\n' (its trim()).
class Lines {
public:
    // Keeps only a view, and the lines it hands out are views as well, so the decoded file must
    // outlive them all.
    explicit Lines(std::string_view text) : text_(text) {}

    enum class Status { Ok, Missing, TooLong };
    // From "abc\r\nxyz" the first call consumes 5 characters and yields "abc"; the second takes
    // the rest, "xyz", though no line break ends it. A line over the limit is not consumed.
    Status next(std::size_t max_chars, std::string_view& line) {
        // Text that ends in '\n' has no further line, so this reports Missing, while a blank line
        // in the middle is Ok and empty.
        if (pos_ >= text_.size()) return Status::Missing;
        std::string_view rest = text_.substr(pos_);
        const std::size_t newline = rest.find('\n');
        const std::size_t length = newline == std::string_view::npos ? rest.size() : newline + 1;
        if (length > max_chars) return Status::TooLong;
        pos_ += length;
        line = rest.substr(0, std::min(rest.find_first_of("\r\n"), length));
        return Status::Ok;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// Makes bytes from the input fit to show inside quotes: a line feed becomes \x0A. The quote and
// the backslash are escaped too, so the output can be read in one way only.
std::string printable(std::string_view bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            out += static_cast<char>(c);
        } else {
            static constexpr char kHex[] = "0123456789ABCDEF";
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

std::string algorithm_error(std::string_view prefix, std::string_view algorithm, std::string_view expected) {
    return std::string(prefix) + "unknown algorithm \"" + printable(algorithm) + "\" (expected " +
           std::string(expected) + ")";
}

// The array's size decides how much is copied, so `from` must hold at least N bytes; the callers
// check the decoded length first.
template <std::size_t N>
void copy_bytes(std::array<unsigned char, N>& to, std::string_view from) {
    std::memcpy(to.data(), from.data(), N);
}

std::optional<std::string> start_sodium() {
    // sodium_init returns 1 when the library is already set up, so only a negative result is a
    // failure and repeated calls do no harm.
    if (sodium_init() < 0) return "libsodium could not be initialised";
    return std::nullopt;
}

}  // namespace

std::string key_id_hex(const KeyId& id) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Inserting at the front turns the bytes around: an id that begins 12 34 gives text that ends
    // in "3412".
    for (unsigned char byte : id) out.insert(0, std::string{kHex[byte >> 4], kHex[byte & 0xF]});  // last byte first
    return out;
}

std::variant<PublicKey, std::string> parse_public_key(std::string_view base64_of_key_file) {
    const std::string fail(kKeyError);
    // There are two layers of Base64. The outer one may be wrapped, so line breaks are skipped;
    // the key line inside it is decoded with nothing skipped.
    auto file = decode_base64(base64_of_key_file, "\r\n");
    if (!file) return fail + "not valid Base64";
    // A zero byte would end a C string early, so the tool and this parser could see different
    // lines.
    if (file->find('\0') != std::string::npos) return fail + "the key file holds a zero byte";

    // The comment line names the key id for people; the tool reads past it without a look.
    Lines lines(*file);
    std::string_view line;
    switch (lines.next(kCommentLineMax, line)) {
        case Lines::Status::Missing: return fail + "the key file is empty";
        case Lines::Status::TooLong: return fail + "the comment line is too long";
        case Lines::Status::Ok: break;
    }
    switch (lines.next(base64_line_max(kKeyBytes), line)) {
        case Lines::Status::Missing: return fail + "no key line after the comment line";
        case Lines::Status::TooLong: return fail + "wrong length: the key line is too long";
        case Lines::Status::Ok: break;
    }
    auto key = decode_base64(line, nullptr);
    if (!key) return fail + "the key line is not valid Base64";
    // The exact length makes the slices below whole: 2 + 8 + 32 = 42.
    if (key->size() != kKeyBytes) {
        return fail + "wrong length: the key is " + std::to_string(key->size()) + " bytes, a minisign key " +
               std::to_string(kKeyBytes);
    }
    const std::string_view bytes(*key);
    // The "ED" form exists for signatures only, so a key that carries it is refused as well.
    if (bytes.substr(0, 2) != "Ed") return algorithm_error(kKeyError, bytes.substr(0, 2), "\"Ed\"");
    PublicKey parsed;
    copy_bytes(parsed.key_id, bytes.substr(2, 8));
    copy_bytes(parsed.key, bytes.substr(10, 32));
    return parsed;
}

// Takes the four lines in order: untrusted comment, signature, trusted comment, and the signature
// over that comment. This checks form only; whether either signature holds is not known until
// SignatureCheck::finish().
std::variant<Signature, std::string> parse_signature(std::string_view base64_of_sig_file) {
    const std::string fail(kSignatureError);
    auto file = decode_base64(base64_of_sig_file, "\r\n");
    if (!file) return fail + "not valid Base64";
    if (file->find('\0') != std::string::npos) return fail + "the signature file holds a zero byte";

    Lines lines(*file);
    std::string_view untrusted;
    std::string_view signature_line;
    std::string_view trusted_line;
    std::string_view global_line;
    switch (lines.next(kCommentLineMax, untrusted)) {
        case Lines::Status::Missing: return fail + "the signature file is empty";
        case Lines::Status::TooLong: return fail + "the untrusted comment is too long";
        case Lines::Status::Ok: break;
    }
    // Unlike the key file's comment line, this one must carry its prefix.
    if (!untrusted.starts_with(kUntrustedPrefix)) {
        return fail + "the first line does not start with \"" + std::string(kUntrustedPrefix) + "\"";
    }
    switch (lines.next(base64_line_max(kSignatureBytes), signature_line)) {
        case Lines::Status::Missing: return fail + "no signature line after the untrusted comment";
        case Lines::Status::TooLong: return fail + "wrong length: the signature line is too long";
        case Lines::Status::Ok: break;
    }
    switch (lines.next(kTrustedLineMax, trusted_line)) {
        case Lines::Status::Missing: return fail + "no trusted comment after the signature line";
        case Lines::Status::TooLong: return fail + "the trusted comment is too long";
        case Lines::Status::Ok: break;
    }
    if (!trusted_line.starts_with(kTrustedPrefix)) {
        return fail + "the third line does not start with \"" + std::string(kTrustedPrefix) + "\"";
    }
    switch (lines.next(base64_line_max(kGlobalSignatureBytes), global_line)) {
        case Lines::Status::Missing: return fail + "no signature of the trusted comment after it";
        case Lines::Status::TooLong: return fail + "wrong length: the trusted comment's signature line is too long";
        case Lines::Status::Ok: break;
    }
    // Whatever follows the fourth line is not read, as by the tool.

    auto signature = decode_base64(signature_line, nullptr);
    if (!signature) return fail + "the signature line is not valid Base64";
    // Must come before the slices below, which take 2 + 8 + 64 = 74 bytes.
    if (signature->size() != kSignatureBytes) {
        return fail + "wrong length: the signature is " + std::to_string(signature->size()) + " bytes, a minisign one " +
               std::to_string(kSignatureBytes);
    }
    Signature parsed;
    const std::string_view bytes(*signature);
    const std::string_view algorithm = bytes.substr(0, 2);
    // The case of the second letter picks the scheme: "ED" signs the package's digest, "Ed" the
    // package itself.
    if (algorithm == "ED") {
        parsed.prehashed = true;
    } else if (algorithm != "Ed") {
        return algorithm_error(kSignatureError, algorithm, "\"ED\" or \"Ed\"");
    }
    copy_bytes(parsed.key_id, bytes.substr(2, 8));
    copy_bytes(parsed.signature, bytes.substr(10, 64));

    auto global = decode_base64(global_line, nullptr);
    if (!global) return fail + "the trusted comment's signature is not valid Base64";
    if (global->size() != kGlobalSignatureBytes) {
        return fail + "wrong length: the trusted comment's signature is " + std::to_string(global->size()) +
               " bytes, not " + std::to_string(kGlobalSignatureBytes);
    }
    copy_bytes(parsed.global_signature, *global);
    // Kept byte for byte after the prefix, trailing spaces included, because finish() verifies a
    // signature over exactly these bytes.
    parsed.trusted_comment = std::string(trusted_line.substr(kTrustedPrefix.size()));
    return parsed;
}

// Holds the libsodium state behind a pointer, so users of the class need not know its type.
struct SignatureCheck::Hash {
    crypto_generichash_state state;
};

SignatureCheck::SignatureCheck(const PublicKey& key, Signature signature)
    : key_(key), signature_(std::move(signature)) {
    // A failed start is stored as the result: update() then does nothing and finish() returns this
    // error.
    if (auto error = start_sodium()) {
        result_ = std::string(kSignatureError) + *error;
        return;
    }
    // From here on a non-null hash_ marks the digest scheme; update() and finish() test it and not
    // the flag.
    if (signature_.prehashed) {
        hash_ = std::make_unique<Hash>();
        // No key is passed, which makes it a plain hash. The digest length must match the one
        // given to the final call in finish().
        crypto_generichash_init(&hash_->state, nullptr, 0, kDigestBytes);
    }
}

// Defaulted here, where Hash is complete, because the owning pointer must be able to delete it.
SignatureCheck::~SignatureCheck() = default;
SignatureCheck::SignatureCheck(SignatureCheck&& other) noexcept = default;
SignatureCheck& SignatureCheck::operator=(SignatureCheck&& other) noexcept = default;

void SignatureCheck::update(const unsigned char* data, std::size_t size) {
    if (result_ || size == 0) return;
    // Counts dropped bytes as well, so once over the limit the total stays over it and the buffer
    // is not filled again.
    size_ += size;
    if (hash_) {
        crypto_generichash_update(&hash_->state, data, size);
    } else if (size_ <= kLegacyMaxBytes) {
        // The legacy scheme signs the message itself, and verification wants it in one piece.
        // Exactly 1073741824 bytes are still accepted; one more empties the buffer.
        bytes_.insert(bytes_.end(), data, data + size);
    } else {
        // Swapping with an empty vector gives the memory back, which clear() need not do.
        std::vector<unsigned char>().swap(bytes_);  // over the limit: finish() refuses it anyway
    }
}

std::optional<std::string> SignatureCheck::finish() {
    if (result_) return *result_;
    auto decide = [this]() -> std::optional<std::string> {
        const std::string fail(kSignatureError);
        // Comparing the ids first gives a wrong key its own message, where the signature check
        // could only say that it failed.
        if (signature_.key_id != key_.key_id) {
            return fail + "made with another key: the signature's key id is " + key_id_hex(signature_.key_id) +
                   ", the public key's is " + key_id_hex(key_.key_id);
        }
        // Starts as a failure, so only a successful verification can make it 0.
        int verified = -1;
        if (hash_) {
            std::array<unsigned char, kDigestBytes> digest{};
            crypto_generichash_final(&hash_->state, digest.data(), digest.size());
            verified = crypto_sign_verify_detached(signature_.signature.data(), digest.data(), digest.size(),
                                                   key_.key.data());
        } else if (size_ > kLegacyMaxBytes) {
            return fail + "a legacy (\"Ed\") signature covers at most 1 GB, the package is larger";
        } else {
            // An empty vector may return a null data pointer; an empty package gets a valid
            // address with length 0 instead.
            static const unsigned char kNothing = 0;
            verified = crypto_sign_verify_detached(signature_.signature.data(), bytes_.empty() ? &kNothing : bytes_.data(),
                                                   bytes_.size(), key_.key.data());
        }
        if (verified != 0) return fail + "the signature does not verify";

        // The second signature covers the first one's 64 bytes followed by the comment, so a
        // 10-byte comment gives 74 bytes. This ties the comment to this package: one taken from
        // another signature file does not verify.
        std::vector<unsigned char> signed_comment(signature_.signature.begin(), signature_.signature.end());
        signed_comment.insert(signed_comment.end(), signature_.trusted_comment.begin(), signature_.trusted_comment.end());
        if (crypto_sign_verify_detached(signature_.global_signature.data(), signed_comment.data(), signed_comment.size(),
                                        key_.key.data()) != 0) {
            return fail + "the trusted comment's signature does not verify";
        }
        return std::nullopt;
    };
    // The result is stored before the hash and the buffer are released, so a second call returns
    // at the top and does not touch the finished hash state.
    result_ = decide();
    hash_.reset();
    std::vector<unsigned char>().swap(bytes_);
    return *result_;
}

}  // namespace zefra::updater
