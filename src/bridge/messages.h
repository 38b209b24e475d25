#pragma once
// First messages of a companion connection, and the LAN intent's text form. Kept free of
// networking so the parsers can be fuzzed on their own.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace zefra::bridge {

// Network device: {"event":"auth","token":"…"}.
struct AuthByToken {
    std::string token;
};

// Network device: {"event":"pair","pin":"…","label":"…"|null}; "label" may be left out.
struct PairRequest {
    std::string pin;
    std::optional<std::string> label;
};

// Loopback companion: {"token":"…"}.
struct LoopbackAuth {
    std::string token;
};

// Why a first message was refused as "bad-format". Never quotes a token or a PIN.
struct ParseError {
    std::string message;
};

using AuthMessage = std::variant<AuthByToken, PairRequest>;

// Unknown fields are ignored in both shapes.
std::variant<AuthMessage, ParseError> parse_auth_message(std::string_view text);
std::variant<LoopbackAuth, ParseError> parse_loopback_auth(std::string_view text);

// The intent's text: an unsigned 64-bit decimal with an optional leading "+".
std::optional<std::uint64_t> parse_intent(std::string_view text);

}  // namespace zefra::bridge
