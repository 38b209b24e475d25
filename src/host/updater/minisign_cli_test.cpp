// The checker against the minisign tool: what `minisign -S` signs is accepted, and each change
// that `minisign -V` refuses is refused here too. The tool must be installed (Debian's package
// "minisign"); without it these tests fail.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include "updater/minisign.h"
#include "updater/minisign_test_support.h"
#include "updater/release.h"

namespace zefra::updater {
namespace {

namespace fs = std::filesystem;
using test_support::base64;

// Tests below rely on the version and platform in this text: one hands the same two values to
// check_trusted_comment, another searches for "0.49.0" to replace it.
constexpr const char* kComment = "timestamp:1767500000 file:zefra version:0.49.0 platform:linux-x86_64";

// Wraps a string as one shell word. Inside single quotes the shell treats only the quote itself
// specially, so each one closes the word, adds an escaped quote and opens it again: a'b becomes
// 'a'\''b'.
std::string quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Gives the command's exit code, or -1 when it could not be started or did not exit normally.
// Input comes from /dev/null, so a tool that asks a question gets end of file instead of hanging
// the test. A missing program gives the shell's 127, which callers see as plain failure.
int run(const std::string& command) {
    const int status = std::system((command + " </dev/null >/dev/null 2>&1").c_str());
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A failed ASSERT leaves only this helper; the calling test is marked failed but goes on.
void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    ASSERT_TRUE(out.good()) << path;
}

// A final line break adds no empty line, so "a\nb" and "a\nb\n" both give two lines. join_lines()
// ends each line with a break, which restores a file that had one at its end.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string join_lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    return text;
}

// Gives each test a directory of its own, holding two key pairs made by the tool ("key" and
// "other") and a file named "package" to sign. The helpers take bare file names and resolve them
// in that directory.
class MinisignCli : public ::testing::Test {
protected:
    // A fatal failure in here, also one inside make_keys() or write_file(), makes GoogleTest skip
    // the test body.
    void SetUp() override {
        ASSERT_EQ(run("minisign -v"), 0) << "the minisign tool is needed (Debian package minisign)";
        // The random suffix keeps tests that run at the same time out of each other's directory.
        dir_ = fs::temp_directory_path() / ("zefra-minisign-" + std::to_string(std::random_device{}()));
        fs::create_directories(dir_);
        make_keys("key");
        make_keys("other");
        // Big enough for several 64 KiB pieces, with a short last one.
        std::mt19937 random(7);
        // 300,001 bytes are four pieces of 65,536 and a last one of 37,857.
        std::string data(300'001, '\0');
        for (char& c : data) c = static_cast<char>(random());
        write_file(path("package"), data);
    }
    void TearDown() override {
        // With an error code remove_all() reports failure instead of throwing, so a directory that
        // can't be removed does not fail the test.
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    fs::path path(const std::string& name) const { return dir_ / name; }

    void make_keys(const std::string& name) {
        // -W makes a key without a password. It is needed because run() gives the tool no input to
        // read a password from.
        ASSERT_EQ(run("minisign -G -W -p " + quote(path(name + ".pub")) + " -s " + quote(path(name + ".key"))), 0);
    }

    // Signs `file` into `file`.minisig with the named key; `legacy` gives the "Ed" form.
    void cli_sign(const std::string& key, const std::string& file, bool legacy) {
        ASSERT_EQ(run("minisign -S " + std::string(legacy ? "-l " : "") + "-s " + quote(path(key + ".key")) + " -m " +
                      quote(path(file)) + " -x " + quote(path(file + ".minisig")) + " -t " + quote(kComment)),
                  0);
    }

    // Any exit code but 0 counts as a refusal, a missing file included. A test that expects a
    // refusal therefore needs a matching case that is accepted.
    bool cli_accepts(const std::string& pub, const std::string& file, const std::string& sig) {
        return run("minisign -V -p " + quote(path(pub)) + " -m " + quote(path(file)) + " -x " + quote(path(sig))) == 0;
    }

    // Nothing when our checker accepts; the pieces come as a download brings them.
    std::optional<std::string> ours(const std::string& pub, const std::string& file, const std::string& sig,
                                    std::string* trusted_comment = nullptr) {
        // An error from either parser or from the check comes back the same way, so callers see
        // only accepted or refused with a reason. `trusted_comment` is filled once finish() has
        // run, even if it refused, and stays untouched when parsing fails.
        auto key = parse_public_key(base64(read_file(path(pub))));
        if (auto* error = std::get_if<std::string>(&key)) return *error;
        auto signature = parse_signature(base64(read_file(path(sig))));
        if (auto* error = std::get_if<std::string>(&signature)) return *error;
        SignatureCheck check(std::get<PublicKey>(key), std::get<Signature>(signature));
        const std::string data = read_file(path(file));
        const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
        for (std::size_t at = 0; at < data.size(); at += 65536) check.update(bytes + at, std::min<std::size_t>(65536, data.size() - at));
        auto result = check.finish();
        if (trusted_comment) *trusted_comment = check.trusted_comment();
        return result;
    }

    fs::path dir_;
};

TEST_F(MinisignCli, ReadsTheToolsPublicKey) {
    const std::string file = read_file(path("key.pub"));
    EXPECT_EQ(base64(file).size(), 152U);
    auto key = parse_public_key(base64(file));
    ASSERT_TRUE(std::holds_alternative<PublicKey>(key)) << std::get<std::string>(key);
    // The comment line names the key id the way the checker prints it.
    EXPECT_EQ(lines_of(file).at(0), "untrusted comment: minisign public key " + key_id_hex(std::get<PublicKey>(key).key_id));
}

TEST_F(MinisignCli, AcceptsWhatTheToolSigns) {
    for (bool legacy : {false, true}) {
        cli_sign("key", "package", legacy);
        // Asking the tool first shows that the files are good, so a refusal by our checker below
        // is a real difference.
        ASSERT_TRUE(cli_accepts("key.pub", "package", "package.minisig"));
        std::string comment;
        EXPECT_EQ(ours("key.pub", "package", "package.minisig", &comment), std::nullopt) << (legacy ? "Ed" : "ED");
        EXPECT_EQ(comment, kComment);
        EXPECT_EQ(check_trusted_comment(comment, "0.49.0", "linux-x86_64"), std::nullopt);
        auto parsed = parse_signature(base64(read_file(path("package.minisig"))));
        ASSERT_TRUE(std::holds_alternative<Signature>(parsed));
        EXPECT_EQ(std::get<Signature>(parsed).prehashed, !legacy);
    }
}

// One bit of a Base64 line's bytes flipped: still valid Base64, no longer the same signature.
std::string flip_bit(const std::string& line, std::size_t byte) {
    std::string bytes = test_support::unbase64(line);
    // at() throws when `byte` lies past the end, so a wrong offset can't pass as a change.
    bytes.at(byte) = static_cast<char>(bytes.at(byte) ^ 0x01);
    return base64(bytes);
}

TEST_F(MinisignCli, RefusesWhatTheToolRefuses) {
    using Change = std::function<void(std::string& package, std::vector<std::string>& signature_lines)>;
    const struct {
        const char* what;
        const char* signer;
        Change apply;
    } changes[] = {
        {"a byte of the file flipped", "key", [](std::string& p, std::vector<std::string>&) { p[123'456] ^= 0x20; }},
        {"the file's last byte flipped", "key", [](std::string& p, std::vector<std::string>&) { p.back() ^= 0x01; }},
        {"the file one byte longer", "key", [](std::string& p, std::vector<std::string>&) { p += 'x'; }},
        {"a bit of the signature flipped", "key", [](std::string&, std::vector<std::string>& l) { l[1] = flip_bit(l[1], 40); }},
        {"the trusted comment changed", "key",
         [](std::string&, std::vector<std::string>& l) { l[2].replace(l[2].find("0.49.0"), 6, "0.50.0"); }},
        {"a bit of the comment's signature flipped", "key",
         [](std::string&, std::vector<std::string>& l) { l[3] = flip_bit(l[3], 5); }},
        {"signed with another key", "other", [](std::string&, std::vector<std::string>&) {}},
    };
    const std::string original = read_file(path("package"));
    for (bool legacy : {false, true}) {
        for (const auto& change : changes) {
            const std::string form = legacy ? " (Ed)" : " (ED)";
            write_file(path("package"), original);
            cli_sign(change.signer, "package", legacy);
            std::string package = original;
            std::vector<std::string> lines = lines_of(read_file(path("package.minisig")));
            ASSERT_EQ(lines.size(), 4U);
            change.apply(package, lines);
            // The changed copies get names of their own, which leaves "package" and its signature
            // intact for the accepting checks at the end of the loop.
            write_file(path("changed"), package);
            write_file(path("changed.minisig"), join_lines(lines));

            EXPECT_FALSE(cli_accepts("key.pub", "changed", "changed.minisig")) << "minisign accepted: " << change.what << form;
            const auto error = ours("key.pub", "changed", "changed.minisig");
            EXPECT_TRUE(error.has_value()) << "accepted: " << change.what << form;
            // The same signature, unchanged, passes with the signer's own key: only the change is refused.
            EXPECT_TRUE(cli_accepts(std::string(change.signer) + ".pub", "package", "package.minisig")) << change.what;
            EXPECT_EQ(ours(std::string(change.signer) + ".pub", "package", "package.minisig"), std::nullopt) << change.what;
        }
    }
}

// The other way round: the files the unit tests make are what the tool itself accepts, so those
// tests exercise real minisign files.
TEST_F(MinisignCli, TheToolAcceptsTheTestsOwnFiles) {
    const auto pair = test_support::make_key_pair();
    write_file(path("mine.pub"), test_support::public_key_file(pair));
    const std::string data = read_file(path("package"));
    for (bool prehashed : {true, false}) {
        auto parts = test_support::sign(pair, data, prehashed, kComment);
        write_file(path("package.minisig"), test_support::signature_file(parts));
        EXPECT_TRUE(cli_accepts("mine.pub", "package", "package.minisig")) << (prehashed ? "ED" : "Ed");
        EXPECT_EQ(ours("mine.pub", "package", "package.minisig"), std::nullopt);
        // The comment changes after signing and its signature is not made again, so the file's own
        // signature still holds and only the comment's fails.
        parts.trusted_comment += "!";
        write_file(path("package.minisig"), test_support::signature_file(parts));
        EXPECT_FALSE(cli_accepts("mine.pub", "package", "package.minisig"));
        EXPECT_TRUE(ours("mine.pub", "package", "package.minisig").has_value());
    }
}

}  // namespace
}  // namespace zefra::updater
