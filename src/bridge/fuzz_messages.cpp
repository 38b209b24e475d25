// libFuzzer target: whatever a companion sends first, and whatever the interface passes as an
// intent, must parse without crashing, and what parses must mean what it says.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "messages.h"
#include "text.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    using namespace zefra::bridge;

    auto auth = parse_auth_message(text);
    if (auto* msg = std::get_if<AuthMessage>(&auth)) {
        // Strings that came out of JSON are valid UTF-8.
        if (auto* login = std::get_if<AuthByToken>(msg)) check(is_valid_utf8(login->token));
        if (auto* pair = std::get_if<PairRequest>(msg)) {
            check(is_valid_utf8(pair->pin));
            check(!pair->label || is_valid_utf8(*pair->label));
        }
    } else {
        check(is_valid_utf8(std::get<ParseError>(auth).message));  // safe to log as it is
    }

    auto loopback = parse_loopback_auth(text);
    if (auto* msg = std::get_if<LoopbackAuth>(&loopback)) check(is_valid_utf8(msg->token));

    // An accepted intent text is the number's digits, at most with a "+" and leading zeros.
    if (auto number = parse_intent(text)) {
        std::string_view digits = text;
        if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
        while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
        check(digits == std::to_string(*number));
    } else {
        bool all_digits = !text.empty();
        std::string_view rest = text;
        if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);
        all_digits = !rest.empty();
        for (char c : rest) all_digits &= c >= '0' && c <= '9';
        std::size_t significant = rest.find_first_not_of('0');
        // Refused only for a wrong shape or more than 20 significant digits / past 2^64-1.
        check(!all_digits || (significant != std::string_view::npos && rest.size() - significant >= 20));
    }

    if (is_valid_utf8(text)) {
        auto trimmed = trim_unicode_space(text);
        check(is_valid_utf8(trimmed));
        check(trimmed.data() >= text.data() && trimmed.data() + trimmed.size() <= text.data() + text.size());
    }
    return 0;
}
