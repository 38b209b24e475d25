#pragma once
// The update check's rules: the release record, versions, the endpoint and download addresses,
// and what the signed trusted comment must say. Pure functions; the updater does the requests.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zefra::updater {

// A semantic version (semver.org 2.0).
struct SemVer {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> prerelease;  // the dot-separated identifiers after "-"
    std::string build;                    // after "+"; no part of the precedence
};

std::optional<SemVer> parse_semver(std::string_view text);

// Negative, zero or positive as `a` has lower, equal or higher precedence than `b`.
int compare(const SemVer& a, const SemVer& b);

struct Release {
    std::string version, notes, pub_date, url, signature;
    bool with_elevated_task = false;
};

// The endpoint's answer; `platform_key` picks the entry of "platforms" when the record has them.
// Errors start with "update check: ".
std::variant<Release, std::string> parse_release(std::string_view json_text, std::string_view platform_key);

// Whether the release is newer than the running program; an invalid version is an error.
std::variant<bool, std::string> is_newer(std::string_view release_version, std::string_view running_version);

// Every "{{current_version}}", "{{target}}" and "{{arch}}" replaced.
std::string expand_endpoint(std::string_view url, std::string_view current_version, std::string_view target,
                            std::string_view arch);

// Nothing when the updater may fetch from `url`: https to any host, plain http only to this
// computer (127.0.0.0/8, [::1], localhost). Otherwise the rule it breaks.
std::optional<std::string> check_url(std::string_view url);

// The feed signs each package with a trusted comment of whitespace-separated tokens that holds
// exactly one "version:<v>" and one "platform:<key>". Both must name what the record offers, or
// an old signed package could be offered again as a new one.
std::optional<std::string> check_trusted_comment(std::string_view comment, std::string_view version,
                                                 std::string_view platform_key);

// "linux-" and this build's processor ("linux-x86_64").
std::string linux_platform_key();

}  // namespace zefra::updater
