#pragma once
// The program's names for the JSON library's two document types.
#include <nlohmann/json.hpp>

namespace zefra::common {

// Documents that are only read: files and messages as they arrive.
using Json = nlohmann::json;
// Documents the program builds: object keys stay in the order they were set, which is the
// order peers and files see.
using OrderedJson = nlohmann::ordered_json;

}  // namespace zefra::common
