#include "messages.h"

#include "common/json.h"
#include "text.h"

namespace zefra::bridge {
namespace {

using common::Json;

// The decoder's wording for a value's type. Values are not quoted: they may be secrets.
std::string type_name(const Json& v) {
    switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer";
    case Json::value_t::number_float: return "floating point";
    case Json::value_t::string: return "string";
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "unsupported value";
    }
}

// Parses without exceptions; a syntax error names the byte offset only, so a half-sent
// token never reaches the log.
std::variant<Json, ParseError> parse_object(std::string_view text, const char* expected) {
    Json doc;
    try {
        doc = Json::parse(text.begin(), text.end());
    } catch (const Json::parse_error& e) {
        return ParseError{"invalid JSON at byte " + std::to_string(e.byte)};
    } catch (const Json::exception&) {
        return ParseError{"invalid JSON: number out of range"};  // e.g. 1e99999
    }
    if (!doc.is_object()) return ParseError{"invalid type: " + type_name(doc) + ", expected " + expected};
    return doc;
}

std::optional<ParseError> string_field(const Json& doc, const char* key, std::string* out) {
    auto it = doc.find(key);
    if (it == doc.end()) return ParseError{std::string("missing field `") + key + "`"};
    if (!it->is_string()) return ParseError{"invalid type: " + type_name(*it) + ", expected a string"};
    *out = it->get<std::string>();
    return std::nullopt;
}

}  // namespace

std::variant<AuthMessage, ParseError> parse_auth_message(std::string_view text) {
    auto parsed = parse_object(text, "internally tagged enum AuthMessage");
    if (auto* err = std::get_if<ParseError>(&parsed)) return *err;
    const Json& doc = std::get<Json>(parsed);

    auto tag = doc.find("event");
    if (tag == doc.end()) return ParseError{"missing field `event`"};
    if (!tag->is_string()) return ParseError{"invalid type: " + type_name(*tag) + ", expected `auth` or `pair`"};
    const auto& event = tag->get_ref<const std::string&>();

    if (event == "auth") {
        AuthByToken msg;
        if (auto err = string_field(doc, "token", &msg.token)) return *err;
        return AuthMessage{std::move(msg)};
    }
    if (event == "pair") {
        PairRequest msg;
        if (auto err = string_field(doc, "pin", &msg.pin)) return *err;
        auto label = doc.find("label");
        if (label != doc.end() && !label->is_null()) {
            if (!label->is_string()) return ParseError{"invalid type: " + type_name(*label) + ", expected a string"};
            msg.label = label->get<std::string>();
        }
        return AuthMessage{std::move(msg)};
    }
    // The tag is echoed JSON-escaped and shortened: it is the peer's text, not ours.
    std::string shown = Json(event.substr(0, 64)).dump(-1, ' ', true, Json::error_handler_t::replace);
    return ParseError{"unknown variant " + shown + ", expected `auth` or `pair`"};
}

std::variant<LoopbackAuth, ParseError> parse_loopback_auth(std::string_view text) {
    auto parsed = parse_object(text, "struct LoopbackAuth");
    if (auto* err = std::get_if<ParseError>(&parsed)) return *err;
    LoopbackAuth msg;
    if (auto err = string_field(std::get<Json>(parsed), "token", &msg.token)) return *err;
    return msg;
}

std::optional<std::uint64_t> parse_intent(std::string_view text) {
    auto value = parse_u64_decimal(text);
    if (!value) return std::nullopt;
    return static_cast<std::uint64_t>(*value);
}

}  // namespace zefra::bridge
