/*
 * Reads a release record from JSON, ranks its version against the running one, and checks
 * addresses and the signed comment by text rules, with no state shared between calls. A check
 * reports failure as a value: an optional string is empty on success and holds the message
 * otherwise, while a variant holds either the result or the message. parse_release uses
 * parse_semver to refuse a bad version early; is_newer parses both versions itself and hands them
 * to compare. parse_release applies neither check_url nor check_trusted_comment, so a caller has
 * to run them on the url and the comment.
 */
#include "updater/release.h"

#include <algorithm>
#include <charconv>

#include "common/json.h"
#include "updater/build_arch.h"

namespace zefra::updater {
namespace {

using common::Json;

constexpr std::string_view kCheckError = "update check: ";
constexpr std::string_view kSignatureError = "update signature: ";

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
// Empty text does not count as digits. The callers of no_leading_zero test this first, which keeps
// it from calling front() on an empty view.
bool all_digits(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), is_digit); }

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    // The sizes have to match first: std::equal gets no end for b and would read past a shorter
    // one.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    // The parts are views into text and live no longer than its characters. Empty parts are kept,
    // so "a..b" gives "a", "" and "b", and empty text gives one empty part; the callers refuse
    // malformed versions and hosts by finding those.
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + 1);
    }
}

// [0-9A-Za-z-]+
bool is_identifier(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return is_digit(c) || is_alpha(c) || c == '-'; });
}

bool no_leading_zero(std::string_view digits) { return digits.size() == 1 || digits.front() != '0'; }

std::optional<std::uint64_t> version_number(std::string_view s) {
    if (!all_digits(s) || !no_leading_zero(s)) return std::nullopt;
    std::uint64_t value = 0;
    // from_chars reports a value beyond 64 bits as an error instead of wrapping:
    // 18446744073709551615 is read, 18446744073709551616 is refused.
    auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (error != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

// Expects identifiers that parse_semver has accepted. With leading zeros the length test would
// mislead: "007" would rank above "10".
int compare_identifiers(std::string_view a, std::string_view b) {
    const bool a_number = all_digits(a);
    const bool b_number = all_digits(b);
    if (a_number && b_number) {
        // Without leading zeros the longer number is the larger one; any length is allowed.
        if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
        // Digits of equal length sort as text just as they do as numbers, so nothing is converted
        // and nothing can overflow.
        return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
    }
    if (a_number != b_number) return a_number ? -1 : 1;  // numbers rank below names
    // Byte order: "B" ranks below "a", and a name that is a prefix of another ranks below it.
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

std::string in_quotes(std::string_view s) { return "\"" + std::string(s) + "\""; }

// An optional text field: absent or null leaves `to` empty.
std::optional<std::string> read_optional_text(const Json& record, const char* field, std::string& to) {
    // The returned optional carries the error, not the text; the text goes to `to`, which stays
    // untouched on an error.
    auto it = record.find(field);
    if (it == record.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) return std::string(kCheckError) + in_quotes(field) + " is not a string";
    to = it->get<std::string>();
    return std::nullopt;
}

// "url", "signature" and "with_elevated_task" from a platform entry or the record itself.
std::optional<std::string> read_package(const Json& from, const std::string& where, Release& release) {
    // Both fields are required. Unlike the optional ones, a null here is an error, because it is
    // present but not a string.
    for (const auto& [field, to] : {std::pair{"url", &release.url}, std::pair{"signature", &release.signature}}) {
        auto it = from.find(field);
        if (it == from.end()) return std::string(kCheckError) + where + " has no " + in_quotes(field);
        if (!it->is_string()) return std::string(kCheckError) + in_quotes(field) + " of " + where + " is not a string";
        *to = it->get<std::string>();
    }
    // Absent and null both keep the false that Release starts with. Numbers and strings are
    // refused rather than read as a truth value, so 1 and "yes" are errors.
    auto task = from.find("with_elevated_task");
    if (task != from.end() && !task->is_null()) {
        if (!task->is_boolean()) {
            return std::string(kCheckError) + "\"with_elevated_task\" of " + where + " is not true or false";
        }
        release.with_elevated_task = task->get<bool>();
    }
    return std::nullopt;
}

bool is_loopback_ipv4(std::string_view host) {
    const auto parts = split(host, '.');
    if (parts.size() != 4) return false;
    for (std::string_view part : parts) {
        // Leading zeros read as octal elsewhere: such a host is not taken for loopback.
        auto value = version_number(part);
        if (!value || *value > 255) return false;
    }
    return parts[0] == "127";
}

// The host must match as a whole, so "localhost.evil.example" fails. The IPv6 address is compared
// with its brackets because check_url leaves them on, and other spellings of it are not
// recognised.
bool is_loopback(std::string_view host) {
    return equal_ignoring_case(host, "localhost") || host == "[::1]" || is_loopback_ipv4(host);
}

std::optional<std::string> check_port(std::string_view port) {
    if (port.empty()) return std::nullopt;
    // The order matters: stoul runs only on one to five digits, at most 99999, so it cannot throw.
    if (!all_digits(port) || port.size() > 5 || std::stoul(std::string(port)) > 65535) {
        return "the port " + in_quotes(port) + " is not a number from 0 to 65535";
    }
    return std::nullopt;
}

// Every token "<name>:<value>" of a whitespace-separated text.
std::vector<std::string_view> values_of(std::string_view text, std::string_view name) {
    std::vector<std::string_view> values;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t start = text.find_first_not_of(" \t\n\v\f\r", at);
        if (start == std::string_view::npos) break;
        std::size_t end = text.find_first_of(" \t\n\v\f\r", start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view token = text.substr(start, end - start);
        // The size test comes first so that token[name.size()] exists. The colon must follow the
        // name directly: "versions:1" does not count as "version", while "version:" counts with an
        // empty value.
        if (token.size() > name.size() && token.starts_with(name) && token[name.size()] == ':') {
            values.push_back(token.substr(name.size() + 1));
        }
        at = end;
    }
    return values;
}

}  // namespace

std::optional<SemVer> parse_semver(std::string_view text) {
    SemVer version;
    // The build part is cut off before the search for a dash, because it may hold dashes itself:
    // in "1.0.0+a-b" there is no pre-release.
    const std::size_t plus = text.find('+');
    if (plus != std::string_view::npos) {
        const std::string_view build = text.substr(plus + 1);
        const auto identifiers = split(build, '.');
        // Build identifiers may have leading zeros, so "build.007" passes. A second "+" fails
        // here, as it is not an identifier character.
        if (!std::all_of(identifiers.begin(), identifiers.end(), is_identifier)) return std::nullopt;
        version.build = std::string(build);
        text = text.substr(0, plus);
    }
    // The first dash separates and later ones belong to the identifiers: "1.0.0--" has the
    // pre-release "-". A leading dash, as in "-1.2.3", leaves an empty core that fails the count
    // of three below.
    const std::size_t dash = text.find('-');
    if (dash != std::string_view::npos) {
        for (std::string_view identifier : split(text.substr(dash + 1), '.')) {
            if (!is_identifier(identifier)) return std::nullopt;
            if (all_digits(identifier) && !no_leading_zero(identifier)) return std::nullopt;
            version.prerelease.emplace_back(identifier);
        }
        text = text.substr(0, dash);
    }
    const auto core = split(text, '.');
    if (core.size() != 3) return std::nullopt;
    auto major = version_number(core[0]);
    auto minor = version_number(core[1]);
    auto patch = version_number(core[2]);
    if (!major || !minor || !patch) return std::nullopt;
    version.major = *major;
    version.minor = *minor;
    version.patch = *patch;
    return version;
}

int compare(const SemVer& a, const SemVer& b) {
    for (auto [x, y] : {std::pair{a.major, b.major}, std::pair{a.minor, b.minor}, std::pair{a.patch, b.patch}}) {
        if (x != y) return x < y ? -1 : 1;
    }
    // A pre-release ranks below the release itself.
    if (a.prerelease.empty() != b.prerelease.empty()) return a.prerelease.empty() ? 1 : -1;
    // The shared identifiers decide first. If they all match, the longer list ranks higher:
    // "1.0.0-alpha" is below "1.0.0-alpha.1".
    const std::size_t common = std::min(a.prerelease.size(), b.prerelease.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (int order = compare_identifiers(a.prerelease[i], b.prerelease[i])) return order;
    }
    if (a.prerelease.size() == b.prerelease.size()) return 0;
    return a.prerelease.size() < b.prerelease.size() ? -1 : 1;
}

std::variant<Release, std::string> parse_release(std::string_view json_text, std::string_view platform_key) {
    const std::string fail(kCheckError);
    Json record;
    try {
        record = Json::parse(json_text);
    } catch (const Json::parse_error& e) {
        return fail + "the release record is not valid JSON (at byte " + std::to_string(e.byte) + ")";
    }
    if (!record.is_object()) return fail + "the release record is not a JSON object";

    Release release;
    auto version = record.find("version");
    if (version == record.end()) return fail + "the release record has no \"version\"";
    if (!version->is_string()) return fail + "\"version\" is not a string";
    release.version = version->get<std::string>();
    // Only the validity is used here; the version stays as text because check_trusted_comment
    // compares text.
    if (!parse_semver(release.version)) {
        return fail + "the release version " + in_quotes(release.version) + " is not a semantic version";
    }
    if (auto error = read_optional_text(record, "notes", release.notes)) return *error;
    if (auto error = read_optional_text(record, "pub_date", release.pub_date)) return *error;

    // Once "platforms" is present, even as null, the record's own url and signature are no longer
    // read. A missing platform is then an error, not a fallback to them.
    auto platforms = record.find("platforms");
    if (platforms == record.end()) {
        if (auto error = read_package(record, "the release record", release)) return *error;
        return release;
    }
    if (!platforms->is_object()) return fail + "\"platforms\" is not an object";
    auto entry = platforms->find(std::string(platform_key));
    if (entry == platforms->end()) {
        return fail + "the platform " + in_quotes(platform_key) + " was not found on the response's \"platforms\" object";
    }
    const std::string where = "the " + in_quotes(platform_key) + " entry";
    if (!entry->is_object()) return fail + where + " of \"platforms\" is not an object";
    if (auto error = read_package(*entry, where, release)) return *error;
    return release;
}

std::variant<bool, std::string> is_newer(std::string_view release_version, std::string_view running_version) {
    auto offered = parse_semver(release_version);
    if (!offered) {
        return std::string(kCheckError) + "the release version " + in_quotes(release_version) + " is not a semantic version";
    }
    auto running = parse_semver(running_version);
    if (!running) {
        return std::string(kCheckError) + "the running version " + in_quotes(running_version) + " is not a semantic version";
    }
    // Strictly higher precedence is needed, so the same version with another build part is not
    // newer. A held false is a valid answer, distinct from the error string.
    return compare(*offered, *running) > 0;
}

std::string expand_endpoint(std::string_view url, std::string_view current_version, std::string_view target,
                            std::string_view arch) {
    const std::pair<std::string_view, std::string_view> placeholders[] = {
        {"{{current_version}}", current_version}, {"{{target}}", target}, {"{{arch}}", arch}};
    // One pass from left to right: a value that itself holds a placeholder stays as it is.
    std::string expanded;
    std::size_t at = 0;
    while (at < url.size()) {
        const std::size_t open = url.find("{{", at);
        if (open == std::string::npos) break;
        expanded.append(url, at, open - at);
        at = open;
        bool replaced = false;
        for (const auto& [placeholder, value] : placeholders) {
            if (url.substr(open).starts_with(placeholder)) {
                expanded += value;
                at += placeholder.size();
                replaced = true;
                break;
            }
        }
        // Only one brace is copied, so that a placeholder starting at the second one is still
        // found: "{{{arch}}" with "a" becomes "{a".
        if (!replaced) {
            expanded += '{';
            ++at;
        }
    }
    expanded.append(url, at);
    return expanded;
}

std::optional<std::string> check_url(std::string_view url) {
    // Characters no address carries unescaped; a parser that is more lenient than this one
    // (a backslash read as "/") could otherwise see another host.
    if (std::any_of(url.begin(), url.end(), [](char c) {
            // Where char is signed, bytes from 0x80 up are negative and would pass as control
            // characters without the cast.
            const auto u = static_cast<unsigned char>(c);
            return u <= 0x20 || u == 0x7F || c == '\\';
        })) {
        return "the address holds a space, a control character or a backslash";
    }
    const std::size_t colon = url.find(':');
    const std::string_view scheme = url.substr(0, colon == std::string_view::npos ? 0 : colon);
    const bool scheme_ok = !scheme.empty() && is_alpha(scheme.front()) &&
                           std::all_of(scheme.begin(), scheme.end(), [](char c) {
                               return is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.';
                           });
    if (!scheme_ok) return "not an absolute address with a scheme (https://…): " + std::string(url);
    const bool https = equal_ignoring_case(scheme, "https");
    if (!https && !equal_ignoring_case(scheme, "http")) {
        return "the scheme " + in_quotes(scheme) + " is not allowed: only https, or http to this computer";
    }
    std::string_view rest = url.substr(colon + 1);
    if (!rest.starts_with("//")) return "no \"//\" and host after " + in_quotes(std::string(scheme) + ":");
    rest.remove_prefix(2);

    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    const std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
        if (authority.substr(0, at).find('@') != std::string_view::npos) {
            return "the address has more than one \"@\" before its host";
        }
        authority.remove_prefix(at + 1);  // the user information; the host follows it
    }
    std::string_view host = authority;
    std::string_view port;
    // Brackets are handled first because an IPv6 address has colons of its own, which the branch
    // below would take for the start of a port.
    if (authority.starts_with('[')) {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) return "the address has an unclosed \"[\" in its host";
        host = authority.substr(0, close + 1);
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty() && !after.starts_with(':')) return "the address has text after its host's \"]\"";
        if (!after.empty()) port = after.substr(1);
    } else if (const std::size_t port_colon = authority.find(':'); port_colon != std::string_view::npos) {
        host = authority.substr(0, port_colon);
        // Everything after the first colon is the port, so "localhost:8787:1" gives "8787:1" and
        // fails check_port.
        port = authority.substr(port_colon + 1);
    }
    if (host.empty() || host == "[]") return "the address has no host: " + std::string(url);
    if (auto error = check_port(port)) return error;
    // The scheme is https or http by now, so only http depends on the host. Host and port faults
    // have already been refused for both.
    if (https || is_loopback(host)) return std::nullopt;
    return "plain http is allowed only to this computer (127.0.0.0/8, [::1] or localhost), not to " + std::string(host);
}

std::optional<std::string> check_trusted_comment(std::string_view comment, std::string_view version,
                                                 std::string_view platform_key) {
    const std::string fail(kSignatureError);
    const auto versions = values_of(comment, "version");
    const auto platforms = values_of(comment, "platform");
    // Two equal versions are refused too, so there is never a choice of which one counts.
    if (versions.size() != 1) {
        return fail + "the signed comment must name one version, it names " + std::to_string(versions.size());
    }
    if (platforms.size() != 1) {
        return fail + "the signed comment must name one platform, it names " + std::to_string(platforms.size());
    }
    // Exact text, not precedence: "0.49.0+build" does not match "0.49.0", although compare calls
    // them equal.
    if (versions[0] != version) {
        return fail + "the signed version " + std::string(versions[0]) + " does not match the offered " + std::string(version);
    }
    if (platforms[0] != platform_key) {
        return fail + "the signed platform " + std::string(platforms[0]) + " does not match this program's " +
               std::string(platform_key);
    }
    return std::nullopt;
}

std::string linux_platform_key() { return std::string("linux-") + kBuildArch.name; }

}  // namespace zefra::updater
