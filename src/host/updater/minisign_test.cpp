/*
 * Tests the key id text, the two parsers and SignatureCheck without the minisign tool, on files
 * built in memory. The usual path is: make a key pair, sign some data, write the parts out as a
 * minisign file, wrap that in Base64, parse it, then feed the data to a SignatureCheck in pieces
 * and look at finish(). Tests of refusals damage one stage of that path and compare the start of
 * the error text, so they also pin down which rule caught the damage. Each test makes its own
 * keys, and nothing is carried from one test to the next.
 */
#include "updater/minisign.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <functional>

#include "updater/minisign_test_support.h"

namespace zefra::updater {
namespace {

using namespace std::string_literals;
using test_support::base64;
using test_support::KeyPair;
using test_support::make_key_pair;
using test_support::public_key_file;
using test_support::sign;
using test_support::signature_file;
using test_support::SignatureParts;

// RefusesEveryChange looks up "0.49.0" in this text to replace it, so that version has to stay in
// it.
constexpr const char* kComment = "timestamp:1767500000 file:zefra version:0.49.0 platform:linux-x86_64";

// The bytes differ on each run, so tests built on them compare outcomes and never a fixed
// signature or digest.
std::string bytes_of(std::size_t size) {
    std::string data(size, '\0');
    randombytes_buf(data.data(), data.size());
    return data;
}

// Goes through the real parser instead of filling in a PublicKey by hand. If parsing fails, the
// reason is recorded first and std::get then throws, which ends the test with the cause already in
// the log.
PublicKey key_of(const KeyPair& pair) {
    auto parsed = parse_public_key(base64(public_key_file(pair)));
    if (auto* error = std::get_if<std::string>(&parsed)) ADD_FAILURE() << *error;
    return std::get<PublicKey>(parsed);
}

// Writes the parts out just as they stand, without signing again. A test can therefore alter a
// field after sign() and get a well-formed file whose signatures no longer match. Fails the same
// way as key_of().
Signature signature_of(const SignatureParts& parts) {
    auto parsed = parse_signature(base64(signature_file(parts)));
    if (auto* error = std::get_if<std::string>(&parsed)) ADD_FAILURE() << *error;
    return std::get<Signature>(parsed);
}

// Fed in pieces of `chunk` bytes, as a download hands them over.
std::optional<std::string> check(const PublicKey& key, const Signature& signature, std::string_view data,
                                 std::size_t chunk = 65536) {
    SignatureCheck check(key, signature);
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    // Empty data never enters the loop, so finish() is then asked without a single update().
    // `chunk` must not be 0, or `at` would never advance; one larger than the data gives a single
    // piece.
    for (std::size_t at = 0; at < data.size(); at += chunk) check.update(bytes + at, std::min(chunk, data.size() - at));
    return check.finish();
}

// When the input was accepted this returns "(accepted)", which matches no expected error. A
// wrongly accepted case thus fails the comparison with a readable message instead of throwing from
// std::get.
std::string error_of(const std::variant<PublicKey, std::string>& parsed) {
    return std::holds_alternative<std::string>(parsed) ? std::get<std::string>(parsed) : "(accepted)";
}
std::string error_of(const std::variant<Signature, std::string>& parsed) {
    return std::holds_alternative<std::string>(parsed) ? std::get<std::string>(parsed) : "(accepted)";
}

// The bytes behind the key line: 2 of algorithm, 8 of key id, 32 of key, 42 in all. They are
// returned before Base64 so that tests can cut them, lengthen them or name another algorithm.
std::string key_blob(std::string_view algorithm, const KeyPair& pair) {
    std::string blob(algorithm);
    blob.append(reinterpret_cast<const char*>(pair.id.data()), pair.id.size());
    blob.append(reinterpret_cast<const char*>(pair.public_key.data()), pair.public_key.size());
    return blob;
}

// The bytes behind the signature line: 2 of algorithm, 8 of key id, 64 of signature, 74 in all.
// The trusted comment and its signature are on lines of their own and are not part of this.
std::string signature_blob(const SignatureParts& parts) {
    std::string blob = parts.algorithm;
    blob.append(reinterpret_cast<const char*>(parts.key_id.data()), parts.key_id.size());
    blob.append(reinterpret_cast<const char*>(parts.signature.data()), parts.signature.size());
    return blob;
}

TEST(MinisignKeyId, PrintedAsTheToolPrintsIt) {
    // The lowest byte comes first in the array and last in the text, so 0x08 at the end leads the
    // printed number.
    EXPECT_EQ(key_id_hex({0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}), "0807060504030201");
    EXPECT_EQ(key_id_hex({0xAB, 0, 0, 0, 0, 0, 0, 0x0C}), "0C000000000000AB");  // zero-padded, upper case
}

TEST(MinisignPublicKey, ReadsTheKeyFileInItsForms) {
    const KeyPair pair = make_key_pair();
    const std::string file = public_key_file(pair);
    std::string crlf = file;
    // Turns each "\n" into "\r\n". The insertion moves the line break to at + 1, so the search
    // goes on from at + 2; starting one earlier would find the same break again and never end.
    for (std::size_t at = crlf.find('\n'); at != std::string::npos; at = crlf.find('\n', at + 2)) crlf.insert(at, "\r");
    std::string wrapped = base64(file);
    // Puts a break after every 76 characters. The step is 77 because each inserted break takes a
    // place too: the 152 characters get one at 76, and the next position, 153, is already the end.
    for (std::size_t at = 76; at < wrapped.size(); at += 77) wrapped.insert(at, "\n");
    const std::string forms[] = {
        base64(file),
        base64(crlf),
        base64(file.substr(0, file.size() - 1)),  // no line break at the end
        base64(file + "more text after the key\n"),
        wrapped + "\r\n",                           // as base64(1) wraps it
        base64("untrusted comment: any text at all\n" + base64(key_blob("Ed", pair)) + "\n"),
    };
    // All forms carry the same key, so each must give the same id and key bytes, whatever the
    // comment says or follows the key line.
    for (const std::string& form : forms) {
        auto parsed = parse_public_key(form);
        ASSERT_TRUE(std::holds_alternative<PublicKey>(parsed)) << error_of(parsed) << " for " << form;
        EXPECT_EQ(std::get<PublicKey>(parsed).key_id, pair.id);
        EXPECT_EQ(std::get<PublicKey>(parsed).key, pair.public_key);
    }
    // What the tool measured: 152 characters for a whole key file.
    EXPECT_EQ(base64(file).size(), 152U);
}

TEST(MinisignPublicKey, RefusesWhatIsNoKey) {
    const KeyPair pair = make_key_pair();
    const std::string comment = "untrusted comment: minisign public key " + key_id_hex(pair.id) + "\n";
    const std::string valid = base64(public_key_file(pair));
    const std::string blob = key_blob("Ed", pair);
    // `error` is only the start of the expected message. The whole file is 113 bytes, so its
    // Base64 ends in one "=", and cutting that off breaks it. The 42-byte key fills its 56
    // characters without padding, so 55 are invalid, while 41 bytes still decode and fail on
    // length instead. Without a comment line the key line is taken for the comment, so the key is
    // what is reported missing. The "s" after "\0\n" keeps the zero byte, at which a plain literal
    // would end.
    const struct {
        std::string input;
        std::string error;
    } cases[] = {
        {"not Base64 at all!", "update public key: not valid Base64"},
        {valid.substr(0, valid.size() - 1), "update public key: not valid Base64"},  // its "=" cut off
        {valid + "A", "update public key: not valid Base64"},
        {valid + " ", "update public key: not valid Base64"},
        {"", "update public key: the key file is empty"},
        {base64(base64(blob) + "\n"), "update public key: no key line after the comment line"},  // no comment
        {base64(comment), "update public key: no key line after the comment line"},
        {base64(comment + "*not Base64*\n"), "update public key: the key line is not valid Base64"},
        {base64(comment + base64(blob).substr(0, 55) + "\n"), "update public key: the key line is not valid Base64"},
        {base64(comment + base64(blob.substr(0, 41)) + "\n"), "update public key: wrong length: the key is 41 bytes"},
        {base64(comment + base64(blob + "x") + "\n"), "update public key: wrong length"},
        {base64(comment + base64("") + "\n"), "update public key: wrong length: the key is 0 bytes"},
        {base64(comment + base64(key_blob("ED", pair)) + "\n"), "update public key: unknown algorithm \"ED\""},
        {base64(comment + base64(key_blob("\x01z", pair)) + "\n"), "update public key: unknown algorithm \"\\x01z\""},
        {base64("untrusted comment: " + std::string(1100, 'c') + "\n" + base64(blob) + "\n"),
         "update public key: the comment line is too long"},
        {base64(comment + base64(blob) + "\0\n"s), "update public key: the key file holds a zero byte"},
    };
    for (const auto& c : cases) {
        const std::string error = error_of(parse_public_key(c.input));
        EXPECT_TRUE(error.starts_with(c.error)) << "got: " << error << "\nwanted: " << c.error;
    }
    // The key line alone (what `minisign -P` takes) rather than the whole file: its bytes are
    // random, so which rule catches it varies, but it is never a key.
    for (int i = 0; i < 50; ++i) {
        // Only the prefix shared by the parser's errors is compared. Each round makes a new key
        // pair, so the 50 rounds try different bytes.
        EXPECT_TRUE(error_of(parse_public_key(base64(key_blob("Ed", make_key_pair())))).starts_with("update public key: "));
    }
}

TEST(MinisignSignature, ReadsBothFormsAsTheToolWritesThem) {
    const KeyPair pair = make_key_pair();
    for (bool prehashed : {true, false}) {
        const SignatureParts parts = sign(pair, "package", prehashed, kComment);
        const std::string file = signature_file(parts);
        std::string crlf = file;
        for (std::size_t at = crlf.find('\n'); at != std::string::npos; at = crlf.find('\n', at + 2)) crlf.insert(at, "\r");
        // The last line may lack its break, and text after the fourth line is ignored. In the
        // "\r\n" form the trusted comment must come out without its "\r": the comparison with
        // kComment below is exact, and the comment's signature covers the exact text.
        for (const std::string& form : {file, crlf, file.substr(0, file.size() - 1), file + "a fifth line is not read\n"}) {
            auto parsed = parse_signature(base64(form));
            ASSERT_TRUE(std::holds_alternative<Signature>(parsed)) << error_of(parsed);
            const Signature& s = std::get<Signature>(parsed);
            EXPECT_EQ(s.prehashed, prehashed);
            EXPECT_EQ(s.key_id, pair.id);
            EXPECT_EQ(s.signature, parts.signature);
            EXPECT_EQ(s.global_signature, parts.global_signature);
            EXPECT_EQ(s.trusted_comment, kComment);
        }
    }
}

TEST(MinisignSignature, RefusesWhatIsNoSignature) {
    const KeyPair pair = make_key_pair();
    const SignatureParts parts = sign(pair, "package", true, kComment);
    const std::string sig_line = base64(signature_blob(parts));
    const std::string global_line = base64(parts.global_signature.data(), parts.global_signature.size());
    // Builds a file from four lines given separately, so a case can spoil one of them and keep the
    // other three valid. The error then has to come from the spoiled line.
    auto file = [](const std::string& untrusted, const std::string& sig, const std::string& trusted, const std::string& global) {
        return untrusted + "\n" + sig + "\n" + trusted + "\n" + global + "\n";
    };
    const std::string untrusted = "untrusted comment: signature from minisign secret key";
    const std::string trusted = std::string("trusted comment: ") + kComment;
    SignatureParts legacy_named = parts;
    legacy_named.algorithm = "EE";
    // Algorithm names are compared with case: "ED" and "Ed" are known, "ed" is not.
    SignatureParts lower_case = parts;
    lower_case.algorithm = "ed";
    // Most cases keep a file valid up to one fault, and `error` is the start of the message for
    // it. For the length cases, 74 and 75 bytes both take 100 Base64 characters, so the extra byte
    // shows only after decoding and is reported as 75 bytes. With three extra bytes the line grows
    // to 104 characters and is refused as too long. Leaving out the first line moves the signature
    // line into its place, so the missing prefix is reported. Removing one character from the
    // signature line leaves 99, not a multiple of four.
    const struct {
        std::string input;
        std::string error;
    } cases[] = {
        {"%%%", "update signature: not valid Base64"},
        {base64(signature_file(parts)) + "=", "update signature: not valid Base64"},
        {"", "update signature: the signature file is empty"},
        {base64(file("untrusted comment:no space", sig_line, trusted, global_line)),
         "update signature: the first line does not start with \"untrusted comment: \""},
        {base64(file("Untrusted comment: x", sig_line, trusted, global_line)), "update signature: the first line"},
        {base64(sig_line + "\n" + trusted + "\n" + global_line + "\n"), "update signature: the first line"},
        {base64(untrusted + "\n"), "update signature: no signature line after the untrusted comment"},
        {base64(untrusted + "\n" + sig_line + "\n"), "update signature: no trusted comment after the signature line"},
        {base64(untrusted + "\n" + sig_line + "\n" + trusted + "\n"),
         "update signature: no signature of the trusted comment after it"},
        {base64(file(untrusted, sig_line, kComment, global_line)),
         "update signature: the third line does not start with \"trusted comment: \""},
        {base64(file(untrusted, sig_line.substr(1), trusted, global_line)),
         "update signature: the signature line is not valid Base64"},
        {base64(file(untrusted, base64(signature_blob(parts).substr(0, 73)), trusted, global_line)),
         "update signature: wrong length: the signature is 73 bytes"},
        {base64(file(untrusted, base64(signature_blob(parts) + "x"), trusted, global_line)),
         "update signature: wrong length: the signature is 75 bytes"},
        {base64(file(untrusted, base64(signature_blob(parts) + "xyz"), trusted, global_line)),
         "update signature: wrong length: the signature line is too long"},
        {base64(file(untrusted, base64(signature_blob(legacy_named)), trusted, global_line)),
         "update signature: unknown algorithm \"EE\""},
        {base64(file(untrusted, base64(signature_blob(lower_case)), trusted, global_line)),
         "update signature: unknown algorithm \"ed\""},
        {base64(file(untrusted, sig_line, trusted, "not-base64")),
         "update signature: the trusted comment's signature is not valid Base64"},
        {base64(file(untrusted, sig_line, trusted, base64(std::string(63, 's')))),
         "update signature: wrong length: the trusted comment's signature is 63 bytes"},
        {base64(file(untrusted, sig_line, trusted, "")), "update signature: wrong length: the trusted comment's signature is 0"},
        {base64(file(untrusted, sig_line, "trusted comment: " + std::string(9000, 't'), global_line)),
         "update signature: the trusted comment is too long"},
        {base64(file(untrusted + std::string(1100, 'u'), sig_line, trusted, global_line)),
         "update signature: the untrusted comment is too long"},
        {base64(file(untrusted, sig_line, trusted + "\0"s, global_line)), "update signature: the signature file holds a zero byte"},
    };
    for (const auto& c : cases) {
        // The variant picks the error_of() overload, so the same check works here as for public
        // keys.
        const std::string error = error_of(parse_signature(c.input));
        EXPECT_TRUE(error.starts_with(c.error)) << "got: " << error << "\nwanted: " << c.error;
    }
}

TEST(SignatureCheck, AcceptsBothFormsHoweverTheBytesArrive) {
    const KeyPair pair = make_key_pair();
    const PublicKey key = key_of(pair);
    for (bool prehashed : {true, false}) {
        // The sizes cover no data, one byte, exactly one 65,536-byte piece, and three such pieces
        // plus 3,395 bytes.
        for (const std::string& data : {""s, "x"s, bytes_of(65536), bytes_of(200'003)}) {
            const Signature signature = signature_of(sign(pair, data, prehashed, kComment));
            // Pieces of 7 bytes don't divide BLAKE2b's 128-byte blocks, so updates cross block
            // borders. data.size() + 1 hands everything over at once and is never 0, even for
            // empty data.
            for (std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{65536}, data.size() + 1}) {
                // Leaves out only the 200,003-byte case, which would need as many calls; 65,536
                // bytes still go in one at a time.
                if (chunk == 1 && data.size() > 70'000) continue;
                EXPECT_EQ(check(key, signature, data, chunk), std::nullopt)
                    << (prehashed ? "ED" : "Ed") << ", " << data.size() << " bytes in pieces of " << chunk;
            }
        }
    }
    // finish() is not called here, so this shows only that the parsed comment is handed out, not
    // that it was verified.
    SignatureCheck trusted(key, signature_of(sign(pair, "abc", true, kComment)));
    EXPECT_EQ(trusted.trusted_comment(), kComment);
}

TEST(SignatureCheck, RefusesEveryChange) {
    const KeyPair pair = make_key_pair();
    const KeyPair other = make_key_pair();
    // A different key with the same id: the key id comparison lets it through, so only the Ed25519
    // check can refuse it.
    const KeyPair same_id = make_key_pair(pair.id);
    const std::string data = bytes_of(100'000);
    const std::string not_verified = "update signature: the signature does not verify";
    const std::string comment_not_verified = "update signature: the trusted comment's signature does not verify";
    using Change = std::function<void(std::string& data, SignatureParts& parts)>;
    const Change nothing = [](std::string&, SignatureParts&) {};
    // Each change is made after signing. Changes to the file, the signature or the form fail on
    // the first signature; changes to the comment or to its signature leave that one valid and
    // fail on the second. Switching the form has a signature made over the digest checked against
    // the plain bytes, or the reverse. A changed key id is refused although the signature bytes
    // themselves are untouched.
    const struct {
        const char* what;
        const KeyPair* signer;
        Change change;
        std::string error;
    } cases[] = {
        {"first byte of the file flipped", &pair, [](std::string& d, SignatureParts&) { d[0] ^= 1; }, not_verified},
        {"a middle byte flipped", &pair, [](std::string& d, SignatureParts&) { d[d.size() / 2] = static_cast<char>(d[d.size() / 2] ^ 0x80); }, not_verified},
        {"last byte flipped", &pair, [](std::string& d, SignatureParts&) { d.back() ^= 1; }, not_verified},
        {"a byte added", &pair, [](std::string& d, SignatureParts&) { d += '\0'; }, not_verified},
        {"last byte missing", &pair, [](std::string& d, SignatureParts&) { d.pop_back(); }, not_verified},
        {"signature bit flipped", &pair, [](std::string&, SignatureParts& p) { p.signature[0] ^= 1; }, not_verified},
        {"signature's last byte", &pair, [](std::string&, SignatureParts& p) { p.signature[63] ^= 0x40; }, not_verified},
        {"form switched", &pair, [](std::string&, SignatureParts& p) { p.algorithm = p.algorithm == "ED" ? "Ed" : "ED"; },
         not_verified},
        {"trusted comment changed", &pair,
         [](std::string&, SignatureParts& p) { p.trusted_comment.replace(p.trusted_comment.find("0.49.0"), 6, "0.50.0"); },
         comment_not_verified},
        {"trusted comment longer", &pair, [](std::string&, SignatureParts& p) { p.trusted_comment += " "; },
         comment_not_verified},
        {"trusted comment emptied", &pair, [](std::string&, SignatureParts& p) { p.trusted_comment.clear(); },
         comment_not_verified},
        {"global signature bit flipped", &pair, [](std::string&, SignatureParts& p) { p.global_signature[10] ^= 4; },
         comment_not_verified},
        {"signed with another key", &other, nothing,
         "update signature: made with another key: the signature's key id is " + key_id_hex(other.id) +
             ", the public key's is " + key_id_hex(pair.id)},
        {"another key under the same key id", &same_id, nothing, not_verified},
        {"key id of the signature changed", &pair, [](std::string&, SignatureParts& p) { p.key_id[7] ^= 1; },
         "update signature: made with another key"},
    };
    const PublicKey key = key_of(pair);
    for (bool prehashed : {true, false}) {
        // Unchanged, each signature passes: the refusals below come from the change alone.
        for (const KeyPair* signer : {&pair, &other}) {
            // Only the signature made by `pair` is expected to pass; the one by `other` is refused
            // even with nothing changed, because `key` belongs to `pair`.
            const auto plain = check(key, signature_of(sign(*signer, data, prehashed, kComment)), data);
            EXPECT_EQ(plain.has_value(), signer != &pair);
        }
        for (const auto& c : cases) {
            std::string offered = data;
            // Signs the original data, then changes a copy of it or the parts. Nothing is signed
            // again afterwards, so the mismatch reaches the checker.
            SignatureParts parts = sign(*c.signer, data, prehashed, kComment);
            c.change(offered, parts);
            const auto error = check(key, signature_of(parts), offered);
            // Has to be an ASSERT: the next line reads through `error`, which is empty if the
            // change was accepted.
            ASSERT_TRUE(error.has_value()) << c.what << (prehashed ? " (ED)" : " (Ed)") << " was accepted";
            EXPECT_TRUE(error->starts_with(c.error)) << c.what << ": " << *error;
        }
    }
}

// Everything is wrong at once: another signer, a damaged signature of the comment and different
// bytes. The key id must be what is reported, since a wrong key explains the other failures and is
// the most useful thing to tell.
TEST(SignatureCheck, KeyIdComesBeforeTheBytes) {
    const KeyPair pair = make_key_pair();
    const KeyPair other = make_key_pair();
    SignatureParts parts = sign(other, "package", true, kComment);
    parts.global_signature[0] ^= 1;
    const auto error = check(key_of(pair), signature_of(parts), "changed package");
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->starts_with("update signature: made with another key")) << *error;
}

TEST(SignatureCheck, KeepsItsAnswerAndSurvivesAMoveMidStream) {
    const KeyPair pair = make_key_pair();
    const std::string data = bytes_of(10'000);
    for (bool prehashed : {true, false}) {
        SignatureCheck first(key_of(pair), signature_of(sign(pair, data, prehashed, kComment)));
        const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
        // Splits the data 4,000 and 6,000 around the move, so what was taken in before it has to
        // travel along: the running hash for "ED", the collected bytes for "Ed". `first` is not
        // used again afterwards.
        first.update(bytes, 4000);
        SignatureCheck moved(std::move(first));
        moved.update(bytes + 4000, data.size() - 4000);
        EXPECT_EQ(moved.finish(), std::nullopt);
        moved.update(bytes, 1);  // after the answer: no effect
        // Had the extra byte been counted, the data would no longer match and this would be a
        // refusal.
        EXPECT_EQ(moved.finish(), std::nullopt);
        EXPECT_EQ(moved.trusted_comment(), kComment);

        SignatureCheck bad(key_of(pair), signature_of(sign(pair, data, prehashed, kComment)));
        // Only 10 of the 10,000 signed bytes arrive, so the signature can't match, as with a
        // download that broke off.
        bad.update(bytes, 10);
        const auto error = bad.finish();
        ASSERT_TRUE(error.has_value());
        // Compares the whole text, so a refusal must keep its reason and not just stay a refusal.
        EXPECT_EQ(bad.finish(), error);
    }
}

}  // namespace
}  // namespace zefra::updater
