/*
 * Reads named values out of a command's JSON arguments and checks their types. Each reader fetches
 * its value through field and hands a mismatch to wrong_type. Both report by throwing InvalidArgs
 * with the key, so a handler that decodes all its arguments first has changed nothing when it is
 * refused.
 */
#include "commands/args.h"

namespace zefra::args {

std::string describe_value(const Json& value) {
    switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
    case Json::value_t::number_float: return "floating point `" + value.dump() + "`";
    case Json::value_t::string: return "string " + value.dump();
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "unsupported value";
    }
}

namespace {

// Arguments that are not an object, null included, count as a missing field. A key that is present
// with the value null passes here and fails the caller's type test. The reference points into args
// and must not outlive it.
const Json& field(const Json& args, const char* key) {
    if (!args.is_object() || !args.contains(key)) throw InvalidArgs{key, std::string("missing field `") + key + "`"};
    return args.at(key);
}

[[noreturn]] void wrong_type(const char* key, const Json& value, const char* expected) {
    throw InvalidArgs{key, "invalid type: " + describe_value(value) + ", expected " + expected};
}

}  // namespace

std::string string(const Json& args, const char* key) {
    const Json& v = field(args, key);
    if (!v.is_string()) wrong_type(key, v, "a string");
    return v.get<std::string>();
}

bool boolean(const Json& args, const char* key) {
    const Json& v = field(args, key);
    if (!v.is_boolean()) wrong_type(key, v, "a boolean");
    return v.get<bool>();
}

double number(const Json& args, const char* key) {
    const Json& v = field(args, key);
    // Integers pass as well and are converted to double.
    if (!v.is_number()) wrong_type(key, v, "a number");
    return v.get<double>();
}

std::vector<std::string> string_list(const Json& args, const char* key) {
    const Json& v = field(args, key);
    if (!v.is_array()) wrong_type(key, v, "a sequence");
    std::vector<std::string> out;
    out.reserve(v.size());
    for (const Json& item : v) {
        // One bad item refuses the whole list. The error names the list's key and describes the
        // item, without its position.
        if (!item.is_string()) wrong_type(key, item, "a string");
        out.push_back(item.get<std::string>());
    }
    return out;
}

}  // namespace zefra::args
