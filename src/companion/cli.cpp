#include "cli.h"

#include <charconv>
#include <cmath>
#include <map>
#include <set>

namespace zefra::companion {

using common::Json;
using common::OrderedJson;

namespace {

// Options that take a value; "--hello" is the only flag.
const std::set<std::string, std::less<>> kValueOptions = {"--host",  "--port",    "--wait-ms", "--pin",
                                                          "--label", "--enabled", "--threshold"};

std::optional<long long> parse_int(std::string_view text) {
    long long value = 0;
    const auto* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc{} || ptr != end) return std::nullopt;
    return value;
}

std::optional<double> parse_number(std::string_view text) {
    double value = 0;
    const auto* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc{} || ptr != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<bool> parse_bool(std::string_view text) {
    if (text == "true") return true;
    if (text == "false") return false;
    return std::nullopt;
}

bool is_pin(std::string_view text) {
    if (text.size() != 6) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

std::string request(std::string_view type, const Json& data) { return envelope(type, data, std::string(kRequestId)); }

// toggle|on|off for the two switches that share one shape.
std::optional<std::string> switch_request(std::string_view base, const std::vector<std::string>& words) {
    if (words.size() != 2) return std::nullopt;
    if (words[1] == "toggle") return request(std::string(base) + ".toggle", Json::object());
    if (words[1] == "on") return request(std::string(base) + ".set", Json{{"value", true}});
    if (words[1] == "off") return request(std::string(base) + ".set", Json{{"value", false}});
    return std::nullopt;
}

std::optional<std::string> build_request(const std::vector<std::string>& w, const std::map<std::string, std::string>& opts) {
    const std::string& cmd = w[0];
    if (cmd == "mute") return switch_request("mute", w);
    if (cmd == "deafen") return switch_request("deafen", w);
    if (cmd == "ptt" && w.size() == 2) {
        if (w[1] == "hold") return request("ptt.set", Json{{"held", true}});
        if (w[1] == "release") return request("ptt.set", Json{{"held", false}});
        return std::nullopt;
    }
    if (cmd == "room") {
        if (w.size() == 3 && w[1] == "join") return request("room.join", Json{{"roomId", w[2]}});
        if (w.size() == 2 && w[1] == "leave") return request("room.leave", Json::object());
        return std::nullopt;
    }
    if (cmd == "channel" && w.size() == 3 && w[1] == "select") return request("channel.select", Json{{"channelId", w[2]}});
    if (cmd == "whisper" && w.size() == 3) {
        if (w[1] == "all" && w[2] == "start") return request("whisper.all.start", Json::object());
        if (w[1] == "all" && w[2] == "stop") return request("whisper.all.stop", Json::object());
        if (w[1] == "start") return request("whisper.start", Json{{"roomId", w[2]}});
        if (w[1] == "stop") return request("whisper.stop", Json{{"roomId", w[2]}});
        return std::nullopt;
    }
    if (cmd == "volume") {
        if (w.size() == 3 && (w[1] == "input" || w[1] == "output")) {
            auto value = parse_number(w[2]);
            if (!value) return std::nullopt;
            return request("volume." + w[1] + ".set", Json{{"value", *value}});
        }
        if (w.size() == 4 && w[1] == "user") {
            auto value = parse_number(w[3]);
            if (!value) return std::nullopt;
            return request("volume.user.set", Json{{"userId", w[2]}, {"value", *value}});
        }
        return std::nullopt;
    }
    if (cmd == "gate" && w.size() == 1) {
        Json d = Json::object();
        if (auto it = opts.find("--enabled"); it != opts.end()) {
            auto enabled = parse_bool(it->second);
            if (!enabled) return std::nullopt;
            d["enabled"] = *enabled;
        }
        if (auto it = opts.find("--threshold"); it != opts.end()) {
            auto threshold = parse_number(it->second);
            if (!threshold) return std::nullopt;
            d["threshold"] = *threshold;
        }
        if (d.empty()) return std::nullopt;
        return request("gate.set", d);
    }
    return std::nullopt;
}

}  // namespace

std::string usage() {
    return "usage: zefra-companion [--host HOST [--port N]] [--wait-ms N] COMMAND\n"
           "  watch [--hello]\n"
           "  pair --host HOST --pin NNNNNN [--label NAME]\n"
           "  mute toggle|on|off\n"
           "  deafen toggle|on|off\n"
           "  ptt hold|release\n"
           "  room join ID | room leave\n"
           "  channel select ID\n"
           "  whisper start|stop ROOM_ID | whisper all start|stop\n"
           "  volume input|output VALUE | volume user ID VALUE\n"
           "  gate [--enabled true|false] [--threshold N]\n";
}

std::variant<Plan, UsageError> parse_args(const std::vector<std::string>& args) {
    std::map<std::string, std::string> opts;
    std::vector<std::string> words;
    bool hello = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--hello") {
            hello = true;
        } else if (kValueOptions.count(arg) != 0) {
            if (i + 1 >= args.size()) return UsageError{arg + " needs a value"};
            if (opts.count(arg) != 0) return UsageError{arg + " given twice"};
            opts[arg] = args[++i];
        } else if (arg.rfind("--", 0) == 0) {
            return UsageError{"unknown option " + arg};
        } else {
            words.push_back(arg);
        }
    }
    if (words.empty()) return UsageError{"no command"};

    Plan plan;
    plan.hello = hello;
    if (auto it = opts.find("--host"); it != opts.end()) {
        if (it->second.empty()) return UsageError{"--host needs an address"};
        plan.host = it->second;
    }
    if (auto it = opts.find("--port"); it != opts.end()) {
        auto port = parse_int(it->second);
        if (!port || *port < 1 || *port > 65535) return UsageError{"--port must be 1..65535"};
        if (!plan.host) return UsageError{"--port only goes with --host"};
        plan.port = static_cast<std::uint16_t>(*port);
    }
    if (auto it = opts.find("--wait-ms"); it != opts.end()) {
        auto wait = parse_int(it->second);
        if (!wait || *wait < 0 || *wait > 600000) return UsageError{"--wait-ms must be 0..600000"};
        plan.wait_ms = static_cast<int>(*wait);
    }

    const std::string& cmd = words[0];
    const bool gate = cmd == "gate";
    if (!gate && (opts.count("--enabled") != 0 || opts.count("--threshold") != 0))
        return UsageError{"--enabled and --threshold belong to gate"};
    if (cmd != "pair" && (opts.count("--pin") != 0 || opts.count("--label") != 0))
        return UsageError{"--pin and --label belong to pair"};
    if (cmd != "watch" && hello) return UsageError{"--hello belongs to watch"};

    if (cmd == "watch") {
        if (words.size() != 1) return UsageError{"watch takes no arguments"};
        plan.command = Command::Watch;
        return plan;
    }
    if (cmd == "pair") {
        if (words.size() != 1) return UsageError{"pair takes only options"};
        if (!plan.host) return UsageError{"pair needs --host"};
        auto pin = opts.find("--pin");
        if (pin == opts.end() || !is_pin(pin->second)) return UsageError{"pair needs --pin with six digits"};
        plan.command = Command::Pair;
        plan.pin = pin->second;
        if (auto label = opts.find("--label"); label != opts.end()) plan.label = label->second;
        return plan;
    }
    auto built = build_request(words, opts);
    if (!built) return UsageError{"bad arguments for " + cmd};
    plan.command = Command::Request;
    plan.request = *built;
    return plan;
}

std::string envelope(std::string_view type, const Json& data, const std::optional<std::string>& id) {
    OrderedJson out;
    out["v"] = 1;
    out["t"] = type;
    out["d"] = OrderedJson::parse(data.dump());
    if (id) out["id"] = *id;
    return out.dump();
}

std::string loopback_auth_message(std::string_view token) { return OrderedJson{{"token", token}}.dump(); }

std::string device_auth_message(std::string_view token) {
    OrderedJson out;
    out["event"] = "auth";
    out["token"] = token;
    return out.dump();
}

std::string pair_message(std::string_view pin, const std::optional<std::string>& label) {
    OrderedJson out;
    out["event"] = "pair";
    out["pin"] = pin;
    out["label"] = label ? OrderedJson(*label) : OrderedJson(nullptr);
    return out.dump();
}

Answer classify(std::string_view text) {
    Json j = Json::parse(text, nullptr, false);
    if (!j.is_object()) return OtherMessage{};
    if (auto ev = j.find("event"); ev != j.end() && ev->is_string()) {
        const auto& name = ev->get_ref<const std::string&>();
        if (name == "loopback-auth-required") return LoopbackAuthRequired{};
        if (name == "auth-required") return AuthRequired{};
        if (name == "authed") return Authed{};
        if (name == "paired") {
            auto token = j.find("token");
            if (token != j.end() && token->is_string()) return Paired{token->get<std::string>()};
            return OtherMessage{};
        }
        if (name == "auth-failed") {
            auto reason = j.find("reason");
            return AuthFailed{reason != j.end() && reason->is_string() ? reason->get<std::string>() : "unknown"};
        }
        return OtherMessage{};
    }
    auto t = j.find("t");
    auto d = j.find("d");
    if (j.value("v", Json()) != Json(1) || t == j.end() || *t != "error" || d == j.end() || !d->is_object())
        return OtherMessage{};
    ErrorReply reply;
    reply.code = d->value("code", Json()).is_string() ? d->at("code").get<std::string>() : "";
    reply.message = d->value("message", Json()).is_string() ? d->at("message").get<std::string>() : "";
    if (auto ref = d->find("refId"); ref != d->end()) reply.ref_id = *ref;
    return reply;
}

bool answers_request(const Answer& answer, std::string_view id) {
    const auto* reply = std::get_if<ErrorReply>(&answer);
    return reply && reply->ref_id && *reply->ref_id == Json(std::string(id));
}

std::optional<std::string> find_device_token(std::string_view file_text, std::string_view host) {
    Json j = Json::parse(file_text, nullptr, false);
    if (!j.is_object() || !j.contains("devices") || !j["devices"].is_array()) return std::nullopt;
    for (const auto& device : j["devices"]) {
        if (!device.is_object()) continue;
        auto h = device.find("host");
        auto token = device.find("token");
        if (h != device.end() && *h == Json(std::string(host)) && token != device.end() && token->is_string() &&
            !token->get_ref<const std::string&>().empty())
            return token->get<std::string>();
    }
    return std::nullopt;
}

std::string with_device_token(std::string_view file_text, std::string_view host, std::string_view token,
                              const std::optional<std::string>& label) {
    OrderedJson j = OrderedJson::parse(file_text, nullptr, false);
    OrderedJson devices = OrderedJson::array();
    if (j.is_object() && j.contains("devices") && j["devices"].is_array())
        for (auto& device : j["devices"])
            if (!(device.is_object() && device.value("host", OrderedJson()) == OrderedJson(std::string(host))))
                devices.push_back(device);
    OrderedJson entry;
    entry["host"] = host;
    entry["token"] = token;
    entry["label"] = label ? OrderedJson(*label) : OrderedJson(nullptr);
    devices.push_back(entry);
    OrderedJson out;
    out["devices"] = devices;
    return out.dump(2);
}

}  // namespace zefra::companion
