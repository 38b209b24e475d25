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

const std::set<std::string, std::less<>> kRequestCommands = {"mode", "mic",     "mute",    "deafen", "ptt",
                                                             "room", "channel", "whisper", "volume", "gate"};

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

// The protocol's two switches keep historical names: "mute" flips the open-microphone mode and
// "deafen" mutes the microphone. The command line names them by what they do ("mode", "mic") and
// keeps the protocol's words, with their on/off, as aliases.
struct Switch {
    const char* request;  // "<request>.toggle", "<request>.set"
    const char* set_true;
    const char* set_false;
};

constexpr Switch kMode{"mute", "open", "ptt"};     // true: open microphone
constexpr Switch kMic{"deafen", "off", "on"};      // true: the microphone is muted
constexpr Switch kMuteAlias{"mute", "on", "off"};  // the protocol's own words
constexpr Switch kDeafenAlias{"deafen", "on", "off"};

std::optional<std::string> switch_request(const Switch& sw, const std::vector<std::string>& words) {
    if (words.size() != 2) return std::nullopt;
    const std::string base = sw.request;
    if (words[1] == "toggle") return request(base + ".toggle", Json::object());
    if (words[1] == sw.set_true) return request(base + ".set", Json{{"value", true}});
    if (words[1] == sw.set_false) return request(base + ".set", Json{{"value", false}});
    return std::nullopt;
}

std::optional<std::string> build_request(const std::vector<std::string>& w, const std::map<std::string, std::string>& opts) {
    const std::string& cmd = w[0];
    if (cmd == "mode") return switch_request(kMode, w);
    if (cmd == "mic") return switch_request(kMic, w);
    if (cmd == "mute") return switch_request(kMuteAlias, w);
    if (cmd == "deafen") return switch_request(kDeafenAlias, w);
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
           "       zefra-companion --help | -h\n"
           "\n"
           "Commands:\n"
           "  watch [--hello]             print every protocol message as one JSON line until the\n"
           "                              connection ends; --hello asks for the whole state first\n"
           "  pair --host HOST --pin NNNNNN [--label NAME]\n"
           "                              pair as a network device with the PIN the host shows, and\n"
           "                              save the device token\n"
           "  mode ptt|open|toggle        push-to-talk, or open microphone (the voice gate decides)\n"
           "  mic on|off|toggle           unmute (on) or mute (off) the microphone\n"
           "  ptt hold|release            hold or release push-to-talk, without its sounds\n"
           "  room join ID | room leave   join a voice room, or leave the current one\n"
           "  channel select ID           select one of the user's channels\n"
           "  whisper start|stop ROOM_ID  whisper to one room, or stop\n"
           "  whisper all start|stop      whisper to every other room of the channel, or stop\n"
           "  volume input VALUE          microphone gain, 0..2\n"
           "  volume output VALUE         playback volume, 0..1\n"
           "  volume user ID VALUE        one user's playback volume, 0..1.5\n"
           "  gate [--enabled true|false] [--threshold N]\n"
           "                              switch the voice gate, set its threshold (-60..0)\n"
           "\n"
           "Aliases with the protocol's request names (the same requests as before):\n"
           "  mute on|off|toggle          = mode open|ptt|toggle (\"mute\" flips open-microphone mode)\n"
           "  deafen on|off|toggle        = mic off|on|toggle (\"deafen\" mutes the microphone)\n"
           "\n"
           "Options:\n"
           "  --host HOST [--port N]      log in as a paired network device (port 48799 by default)\n"
           "                              instead of with this user's loopback token\n"
           "  --wait-ms N                 how long to wait for an error answer, 300 ms by default\n"
           "\n"
           "Exit codes: 0 done, 1 failure, 2 refused, 3 the request was answered with an error,\n"
           "64 bad arguments, 130 or 143 a watch ended by SIGINT or SIGTERM.\n";
}

std::variant<Plan, UsageError> parse_args(const std::vector<std::string>& args) {
    std::map<std::string, std::string> opts;
    std::vector<std::string> words;
    bool hello = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            Plan help;
            help.command = Command::Help;
            return help;
        }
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
    if (!built && kRequestCommands.count(cmd) == 0) return UsageError{"unknown command " + cmd};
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
