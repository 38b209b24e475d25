#pragma once
// The companion command line without networking: arguments to a plan, protocol texts, the
// classification of what the bridge answers, and the saved device tokens.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/json.h"

namespace zefra::companion {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitRefused = 2;
inline constexpr int kExitErrorReply = 3;
inline constexpr int kExitUsage = 64;

// Ends the program with its exit code and a line on stderr.
struct Exit {
    int code;
    std::string message;
};

inline constexpr std::uint16_t kDefaultPort = 48799;
inline constexpr int kDefaultWaitMs = 300;
inline constexpr const char* kRequestId = "cli-1";

enum class Command { Watch, Pair, Request, Help };

struct Plan {
    Command command = Command::Watch;
    std::optional<std::string> host;  // network device mode when set
    std::optional<std::uint16_t> port;
    bool hello = false;
    int wait_ms = kDefaultWaitMs;
    std::string pin;                   // pair only
    std::optional<std::string> label;  // pair only
    std::string request;               // Request only: the envelope's text
};

struct UsageError {
    std::string message;
};

// "--help" or "-h" anywhere (but as an option's value) asks for the usage text and nothing else.
std::variant<Plan, UsageError> parse_args(const std::vector<std::string>& args);

// What each command does: printed for --help, and after a usage error.
std::string usage();

// {"v":1,"t":…,"d":…} with an "id" when given.
std::string envelope(std::string_view type, const common::Json& data, const std::optional<std::string>& id);

std::string loopback_auth_message(std::string_view token);
std::string device_auth_message(std::string_view token);
std::string pair_message(std::string_view pin, const std::optional<std::string>& label);

// What one text from the bridge means to the command line.
struct LoopbackAuthRequired {};
struct AuthRequired {};
struct Authed {};
struct Paired {
    std::string token;
};
struct AuthFailed {
    std::string reason;
};
struct ErrorReply {
    std::string code;
    std::string message;
    std::optional<common::Json> ref_id;
};
struct OtherMessage {};

using Answer = std::variant<LoopbackAuthRequired, AuthRequired, Authed, Paired, AuthFailed, ErrorReply, OtherMessage>;

Answer classify(std::string_view text);

// True when `answer` is an error reply to the request with this id.
bool answers_request(const Answer& answer, std::string_view id);

// Saved device tokens: {"devices":[{"host":…,"token":…,"label":…},…]}, one per host.
std::optional<std::string> find_device_token(std::string_view file_text, std::string_view host);
std::string with_device_token(std::string_view file_text, std::string_view host, std::string_view token,
                              const std::optional<std::string>& label);

}  // namespace zefra::companion
