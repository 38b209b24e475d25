#pragma once
// One command call: named JSON arguments in, a JSON result or a plain error string out.
#include <functional>
#include <string>
#include <utility>

#include "common/json.h"

namespace zefra {

// Ordered: objects keep the key order they are built in, as peers and files see it.
using Json = common::OrderedJson;

struct CommandResult {
    bool ok = true;
    Json value;         // result when ok (null for commands without a result)
    std::string error;  // error string when !ok

    static CommandResult success(Json v = nullptr) { return {true, std::move(v), {}}; }
    static CommandResult failure(std::string e) { return {false, nullptr, std::move(e)}; }
};

// Thrown by argument decoding; the dispatcher turns it into the invalid-args rejection
// before the handler has done anything.
struct InvalidArgs {
    std::string key;
    std::string description;
};

using CommandHandler = std::function<CommandResult(const Json& args)>;

}  // namespace zefra
