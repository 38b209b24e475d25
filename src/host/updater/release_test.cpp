/*
 * Checks the release rules through their public functions, mostly with tables of inputs and the
 * answers they must give. Calls go straight to the functions with literal text, so no network,
 * files or fixtures are involved and the tests can run in any order. Failure messages are part of
 * what is checked, in full or by a fixed piece, so rewording one in the code means changing the
 * tables too. Most loops stream the input into the assertion, which shows the row that failed.
 */
#include "updater/release.h"

#include <gtest/gtest.h>

#include "updater/build_arch.h"

namespace zefra::updater {
namespace {

// Gives the tests one string to print or compare for either outcome. An accepted record becomes
// "(accepted)", which starts with none of the expected errors, so a record that should have been
// refused fails its row instead of throwing from std::get.
std::string error_of(const std::variant<Release, std::string>& parsed) {
    return std::holds_alternative<std::string>(parsed) ? std::get<std::string>(parsed) : "(accepted)";
}

TEST(SemVer, ReadsTheFullForm) {
    // One text exercises each part at once: a dash inside an identifier ("x-y" stays whole), a
    // pre-release split at its dots, and a build kept as one string with the leading zeros a
    // numeric pre-release identifier may not have.
    auto v = parse_semver("1.22.333-rc.1.x-y+build.007");
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->major, 1U);
    EXPECT_EQ(v->minor, 22U);
    EXPECT_EQ(v->patch, 333U);
    EXPECT_EQ(v->prerelease, (std::vector<std::string>{"rc", "1", "x-y"}));
    EXPECT_EQ(v->build, "build.007");

    // The edges of what is accepted. "1.0.0--" has the single identifier "-", "0A" may start with
    // a zero because it is not all digits, and 18446744073709551615 is the largest value a 64-bit
    // field holds. The last entry has dashes in its build part, which must not be read as a
    // pre-release.
    const char* valid[] = {"0.0.0", "0.48.0", "10.20.30", "1.0.0-alpha", "1.0.0-0.3.7", "1.0.0-x.7.z.92",
                           "1.0.0-alpha+001", "1.0.0+20130313144700", "1.0.0-beta+exp.sha.5114f85", "1.0.0--",
                           "1.0.0-0A.is.legal", "18446744073709551615.0.0", "1.0.0+0.build.1-rc.10000aaa-kk-0.1"};
    for (const char* text : valid) EXPECT_TRUE(parse_semver(text).has_value()) << text;

    // Near misses, each breaking a rule: too few or too many numbers, leading zeros, empty
    // identifiers, blanks at either end, characters outside the identifier set.
    // 18446744073709551616 is one past the 64-bit limit. "1.2.3-+" has an empty pre-release and an
    // empty build, and "1.-2.3" loses everything after its dash, leaving "1." with two parts.
    const char* invalid[] = {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.02.3", "1.2.03", "v1.2.3", " 1.2.3", "1.2.3 ",
                             "1.2.3-", "1.2.3+", "1.2.3-01", "1.2.3-rc..1", "1.2.3-rc.", "1.2.3+a..b",
                             "1.2.3-a_b", "1.2.3+a b", "-1.2.3", "1.-2.3", "1.2.3-+", "a.b.c",
                             "18446744073709551616.0.0", "1.2.3-alpha+beta+gamma", "1..3", "1.2.3\n"};
    for (const char* text : invalid) EXPECT_FALSE(parse_semver(text).has_value()) << '"' << text << '"';
}

// The list must stay strictly ascending, because the expected result is worked out from the
// positions alone. The 23-digit identifier does not fit in 64 bits, so it passes only while
// numeric identifiers are compared without conversion.
TEST(SemVer, OrdersByPrecedence) {
    // From lowest to highest, as semver.org lists them, and a few more.
    const char* ascending[] = {"0.9.9", "1.0.0-0", "1.0.0-9", "1.0.0-10", "1.0.0-99999999999999999999999",
                               "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
                               "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0", "1.0.1", "1.1.0",
                               "1.10.0", "2.0.0", "10.0.0"};
    const std::size_t n = std::size(ascending);
    for (std::size_t i = 0; i < n; ++i) {
        // Each pair is compared in both directions and each entry with itself, which also shows
        // that swapping the arguments flips the sign.
        for (std::size_t j = 0; j < n; ++j) {
            // The optionals are dereferenced unchecked, so an entry added to the list has to be a
            // valid version.
            const int order = compare(*parse_semver(ascending[i]), *parse_semver(ascending[j]));
            const int wanted = i < j ? -1 : (i == j ? 0 : 1);
            // Reduced to its sign, since compare promises only negative, zero or positive.
            EXPECT_EQ(order < 0 ? -1 : (order == 0 ? 0 : 1), wanted) << ascending[i] << " vs " << ascending[j];
        }
    }
    EXPECT_EQ(compare(*parse_semver("1.0.0+a"), *parse_semver("1.0.0+b")), 0);  // build is not part of it
    EXPECT_EQ(compare(*parse_semver("1.0.0-rc.1+a"), *parse_semver("1.0.0-rc.1")), 0);
    EXPECT_LT(compare(*parse_semver("1.0.0-B"), *parse_semver("1.0.0-a")), 0);  // ASCII order
}

// Covers the cases where text order or plain number order would mislead. "0.48.0-rc.1" is below
// the running "0.48.0" while "0.48.1-rc.1" is above it, and a new build part alone does not make a
// release newer. Invalid versions must come back as errors, not as false, and the message says
// which side was wrong.
TEST(IsNewer, ComparesAgainstTheRunningVersion) {
    const struct {
        const char* offered;
        const char* running;
        std::variant<bool, std::string> answer;
    } cases[] = {
        {"0.49.0", "0.48.0", true},
        {"0.48.0", "0.48.0", false},
        {"0.48.0+rebuilt", "0.48.0", false},
        {"0.47.9", "0.48.0", false},
        {"0.48.1-rc.1", "0.48.0", true},
        {"0.48.0-rc.1", "0.48.0", false},
        {"1.0.0", "0.48.0", true},
        {"0.100.0", "0.48.0", true},  // not text order
        {"v0.49.0", "0.48.0", std::string("update check: the release version \"v0.49.0\" is not a semantic version")},
        {"0.49.0", "", std::string("update check: the running version \"\" is not a semantic version")},
    };
    for (const auto& c : cases) EXPECT_EQ(is_newer(c.offered, c.running), c.answer) << c.offered << " over " << c.running;
}

TEST(ParseRelease, TakesThisPlatformsEntry) {
    // The top-level url and signature differ from those in the entries, so a result taken from the
    // wrong place shows up. Only the windows entry sets with_elevated_task, which lets the two
    // lookups below tell a read flag from the default.
    const std::string record = R"({
        "version": "0.49.0", "notes": "Novedades", "pub_date": "2026-01-04T10:00:00Z",
        "url": "https://ignored.example/top", "signature": "top-level is ignored with platforms",
        "platforms": {
            "windows-x86_64": {"url": "https://dl.example/zefra.msi", "signature": "V0lO", "with_elevated_task": true},
            "linux-x86_64": {"url": "https://dl.example/zefra", "signature": "TElO"}
        }})";
    auto parsed = parse_release(record, "linux-x86_64");
    ASSERT_TRUE(std::holds_alternative<Release>(parsed)) << error_of(parsed);
    const Release& r = std::get<Release>(parsed);
    EXPECT_EQ(r.version, "0.49.0");
    EXPECT_EQ(r.notes, "Novedades");
    EXPECT_EQ(r.pub_date, "2026-01-04T10:00:00Z");
    EXPECT_EQ(r.url, "https://dl.example/zefra");
    EXPECT_EQ(r.signature, "TElO");
    // The linux entry has no such field, so this is the default of Release, and it also shows that
    // the other entry's true did not leak in.
    EXPECT_FALSE(r.with_elevated_task);

    // The same record with another key: the choice follows the argument, not the machine the test
    // runs on.
    auto windows = parse_release(record, "windows-x86_64");
    ASSERT_TRUE(std::holds_alternative<Release>(windows)) << error_of(windows);
    EXPECT_EQ(std::get<Release>(windows).url, "https://dl.example/zefra.msi");
    EXPECT_TRUE(std::get<Release>(windows).with_elevated_task);
}

TEST(ParseRelease, WithoutPlatformsTakesTheRecordsOwnFields) {
    // "notes" is null and "pub_date" is absent; both must end as empty strings without an error.
    auto parsed = parse_release(R"({"version":"1.0.0","url":"https://x.example/p","signature":"U0lH",
                                    "with_elevated_task":false,"notes":null})",
                                "linux-x86_64");
    ASSERT_TRUE(std::holds_alternative<Release>(parsed)) << error_of(parsed);
    const Release& r = std::get<Release>(parsed);
    EXPECT_EQ(r.url, "https://x.example/p");
    EXPECT_EQ(r.signature, "U0lH");
    EXPECT_EQ(r.notes, "");
    EXPECT_EQ(r.pub_date, "");
}

TEST(ParseRelease, NamesWhatIsWrong) {
    // The rows follow the order of the checks in parse_release, and a record that breaks several
    // rules reports the first one met. The row with a top-level url and signature but only a
    // windows entry shows there is no fallback to the record's own fields. "Linux-x86_64" shows
    // that keys are matched by case. The last row holds the byte 0xFF, which never occurs in
    // UTF-8, and the parser must report it as invalid JSON.
    const struct {
        const char* json;
        const char* error;
    } cases[] = {
        {"", "update check: the release record is not valid JSON"},
        {"{\"version\": \"1.0.0\",", "update check: the release record is not valid JSON (at byte"},
        {"<html>502 Bad Gateway</html>", "update check: the release record is not valid JSON"},
        {"[\"1.0.0\"]", "update check: the release record is not a JSON object"},
        {"\"1.0.0\"", "update check: the release record is not a JSON object"},
        {R"({"url":"https://a/b","signature":"s"})", "update check: the release record has no \"version\""},
        {R"({"version":1,"url":"https://a/b","signature":"s"})", "update check: \"version\" is not a string"},
        {R"({"version":"latest","url":"https://a/b","signature":"s"})",
         "update check: the release version \"latest\" is not a semantic version"},
        {R"({"version":"1.0.0","notes":["a"],"url":"https://a/b","signature":"s"})",
         "update check: \"notes\" is not a string"},
        {R"({"version":"1.0.0","pub_date":1767500000,"url":"https://a/b","signature":"s"})",
         "update check: \"pub_date\" is not a string"},
        {R"({"version":"1.0.0","signature":"s"})", "update check: the release record has no \"url\""},
        {R"({"version":"1.0.0","url":"https://a/b"})", "update check: the release record has no \"signature\""},
        {R"({"version":"1.0.0","url":null,"signature":"s"})",
         "update check: \"url\" of the release record is not a string"},
        {R"({"version":"1.0.0","url":"https://a/b","signature":{"b64":"s"}})",
         "update check: \"signature\" of the release record is not a string"},
        {R"({"version":"1.0.0","url":"https://a/b","signature":"s","with_elevated_task":"yes"})",
         "update check: \"with_elevated_task\" of the release record is not true or false"},
        {R"({"version":"1.0.0","platforms":[]})", "update check: \"platforms\" is not an object"},
        {R"({"version":"1.0.0","url":"https://a/b","signature":"s","platforms":{"windows-x86_64":{"url":"u","signature":"s"}}})",
         "update check: the platform \"linux-x86_64\" was not found on the response's \"platforms\" object"},
        {R"({"version":"1.0.0","platforms":{"Linux-x86_64":{"url":"u","signature":"s"}}})",
         "update check: the platform \"linux-x86_64\" was not found"},
        {R"({"version":"1.0.0","platforms":{"linux-x86_64":"https://a/b"}})",
         "update check: the \"linux-x86_64\" entry of \"platforms\" is not an object"},
        {R"({"version":"1.0.0","platforms":{"linux-x86_64":{"signature":"s"}}})",
         "update check: the \"linux-x86_64\" entry has no \"url\""},
        {R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"https://a/b"}}})",
         "update check: the \"linux-x86_64\" entry has no \"signature\""},
        {R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"https://a/b","signature":7}}})",
         "update check: \"signature\" of the \"linux-x86_64\" entry is not a string"},
        {R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"https://a/b","signature":"s","with_elevated_task":1}}})",
         "update check: \"with_elevated_task\" of the \"linux-x86_64\" entry is not true or false"},
        {"{\"version\":\"1.0.0\",\"notes\":\"\xFF\",\"url\":\"https://a/b\",\"signature\":\"s\"}",
         "update check: the release record is not valid JSON"},
    };
    for (const auto& c : cases) {
        const std::string error = error_of(parse_release(c.json, "linux-x86_64"));
        // Only the start is compared, because the JSON errors end with a byte position that comes
        // from the parser.
        EXPECT_TRUE(error.starts_with(c.error)) << c.json << "\ngot: " << error << "\nwanted: " << c.error;
    }
}

TEST(ExpandEndpoint, ReplacesEveryPlaceholder) {
    // Unknown or unfinished placeholders have to come through unchanged, character by character,
    // since the code copies a brace and carries on when no name fits. Repeated and adjacent ones,
    // such as "{{target}}{{target}}", are each replaced.
    const struct {
        const char* url;
        const char* expanded;
    } cases[] = {
        {"https://svc.example/api/updates/latest", "https://svc.example/api/updates/latest"},
        {"https://s/{{target}}/{{arch}}/{{current_version}}", "https://s/linux/x86_64/0.48.0"},
        {"https://s/{{arch}}-{{arch}}?v={{current_version}}&t={{target}}{{target}}",
         "https://s/x86_64-x86_64?v=0.48.0&t=linuxlinux"},
        {"https://s/{{Arch}}/{{arch}/{arch}}", "https://s/{{Arch}}/{{arch}/{arch}}"},  // only the exact names
    };
    for (const auto& c : cases) EXPECT_EQ(expand_endpoint(c.url, "0.48.0", "linux", "x86_64"), c.expanded) << c.url;
    // A value holding a placeholder is not expanded again.
    EXPECT_EQ(expand_endpoint("{{target}}|{{arch}}", "v", "{{arch}}", "a"), "{{arch}}|a");
}

TEST(CheckUrl, HttpsAnywhereHttpOnlyToThisComputer) {
    // The https rows show that host, port and user information do not matter once the scheme is
    // https, in either case. The http rows are the ones that depend on finding the real host: what
    // precedes "@" is skipped, and a "#" or "?" ends the host before any later address is seen.
    const char* allowed[] = {
        "https://updates.example.com/api/updates/latest",
        "HTTPS://UPDATES.EXAMPLE.COM/x",
        "https://updates.example.com:8443",
        "https://user:pw@updates.example.com/x",
        "https://[2001:db8::1]:443/x",
        "http://127.0.0.1:8787/api/updates/latest",
        "http://127.255.10.3/x",
        "HTTP://LocalHost:8787/files/zefra",
        "http://localhost",
        "http://[::1]:8787/x",
        "http://evil.example@127.0.0.1/x",  // the user information is not the host
        "http://127.0.0.1#@evil.example",   // a fragment ends the host
        "http://127.0.0.1/?next=http://evil.example",
    };
    for (const char* url : allowed) EXPECT_EQ(check_url(url), std::nullopt) << url;

    const struct {
        const char* url;
        const char* error;
    } refused[] = {
        {"http://updates.example.com/x", "plain http is allowed only to this computer"},
        {"http://127.0.0.1@evil.example/x", "plain http is allowed only to this computer (127.0.0.0/8, [::1] or localhost), not to evil.example"},
        {"http://127.0.0.1.evil.example/x", "not to 127.0.0.1.evil.example"},
        {"http://localhost.evil.example/x", "not to localhost.evil.example"},
        {"http://128.0.0.1/x", "not to 128.0.0.1"},
        {"http://10.0.0.5:8787/x", "not to 10.0.0.5"},
        {"http://127.0.0.256/x", "not to 127.0.0.256"},
        {"http://0177.0.0.1/x", "not to 0177.0.0.1"},
        {"http://127.1/x", "not to 127.1"},
        {"http://[::2]/x", "not to [::2]"},
        {"http://[::ffff:8.8.8.8]/x", "not to [::ffff:8.8.8.8]"},
        {"http://a@b@127.0.0.1/x", "the address has more than one \"@\" before its host"},
        {"http://evil.example\\@127.0.0.1/x", "the address holds a space, a control character or a backslash"},
        {"http://127.0.0.1 .evil.example/", "the address holds a space"},
        {"http://127.0.0.1\t/", "the address holds a space"},
        {"ftp://127.0.0.1/x", "the scheme \"ftp\" is not allowed"},
        {"file:///etc/passwd", "the scheme \"file\" is not allowed"},
        {"javascript:alert(1)", "the scheme \"javascript\" is not allowed"},
        {"//127.0.0.1/x", "not an absolute address with a scheme"},
        {"127.0.0.1:8787/x", "not an absolute address with a scheme"},
        {"files/zefra-0.49.0", "not an absolute address with a scheme"},
        {"", "not an absolute address with a scheme"},
        {"https:updates.example.com/x", "no \"//\" and host after \"https:\""},
        {"https:///x", "the address has no host"},
        {"https://:443/x", "the address has no host"},
        {"http://@/x", "the address has no host"},
        {"https://[::1/x", "the address has an unclosed \"[\""},
        {"https://[::1]x/", "the address has text after its host's \"]\""},
        {"http://localhost:99999/x", "the port \"99999\" is not a number from 0 to 65535"},
        {"http://localhost:80a/x", "the port \"80a\""},
        {"http://localhost:8787:1/x", "the port \"8787:1\""},
    };
    for (const auto& c : refused) {
        const auto error = check_url(c.url);
        // ASSERT ends the test here, because the next line dereferences the error.
        ASSERT_TRUE(error.has_value()) << c.url << " was allowed";
        // Searched anywhere in the message, unlike the release record errors, because the refused
        // host stands at its end and is the part that matters in many rows.
        EXPECT_NE(error->find(c.error), std::string::npos) << c.url << "\ngot: " << *error << "\nwanted: " << c.error;
    }
}

TEST(CheckTrustedComment, TheSignedVersionAndPlatformMustMatch) {
    // All rows are checked against version 0.49.0 and platform linux-x86_64. "version: 0.49.0" is
    // cut at the blank into "version:" and a loose "0.49.0", so one version is counted but it is
    // empty, hence the two spaces in the expected message. "file:zefra-version:0.49.0" and
    // "VERSION:0.49.0" do not count, since a token must start with the exact name. With neither
    // name present, the missing version is reported first.
    const struct {
        const char* comment;
        std::optional<std::string> error;
    } cases[] = {
        {"timestamp:1767500000 file:zefra version:0.49.0 platform:linux-x86_64", std::nullopt},
        {"platform:linux-x86_64\tversion:0.49.0", std::nullopt},  // any order, any blank
        {"  version:0.49.0   platform:linux-x86_64  ", std::nullopt},
        {"timestamp:1767500000 file:zefra version:0.47.0 platform:linux-x86_64",
         "update signature: the signed version 0.47.0 does not match the offered 0.49.0"},
        {"version:0.49.0 platform:linux-aarch64",
         "update signature: the signed platform linux-aarch64 does not match this program's linux-x86_64"},
        {"version:0.49.0 platform:windows-x86_64",
         "update signature: the signed platform windows-x86_64 does not match this program's linux-x86_64"},
        {"timestamp:1767500000\tfile:zefra", "update signature: the signed comment must name one version, it names 0"},
        {"", "update signature: the signed comment must name one version, it names 0"},
        {"version:0.49.0", "update signature: the signed comment must name one platform, it names 0"},
        {"version:0.49.0 version:0.49.0 platform:linux-x86_64",
         "update signature: the signed comment must name one version, it names 2"},
        {"version:0.47.0 version:0.49.0 platform:linux-x86_64",
         "update signature: the signed comment must name one version, it names 2"},
        {"version:0.49.0 platform:linux-x86_64 platform:linux-x86_64",
         "update signature: the signed comment must name one platform, it names 2"},
        {"version: 0.49.0 platform:linux-x86_64", "update signature: the signed version  does not match the offered 0.49.0"},
        {"version:0.49.0+build platform:linux-x86_64",
         "update signature: the signed version 0.49.0+build does not match the offered 0.49.0"},
        {"file:zefra-version:0.49.0 platform:linux-x86_64",
         "update signature: the signed comment must name one version, it names 0"},
        {"VERSION:0.49.0 platform:linux-x86_64", "update signature: the signed comment must name one version, it names 0"},
        {"versions:0.49.0 platform:linux-x86_64", "update signature: the signed comment must name one version, it names 0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(check_trusted_comment(c.comment, "0.49.0", "linux-x86_64"), c.error) << '"' << c.comment << '"';
    }
}

TEST(LinuxPlatformKey, NamesThisBuildsProcessor) {
    // This repeats how the function builds the key, so by itself it would accept any name in
    // kBuildArch. The literals below tie that name to the processor the compiler targets; on other
    // processors only this line runs.
    EXPECT_EQ(linux_platform_key(), std::string("linux-") + kBuildArch.name);
#if defined(__x86_64__)
    EXPECT_EQ(linux_platform_key(), "linux-x86_64");
#elif defined(__aarch64__)
    EXPECT_EQ(linux_platform_key(), "linux-aarch64");
#endif
}

}  // namespace
}  // namespace zefra::updater
