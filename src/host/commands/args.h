#pragma once
// Typed access to a command's named arguments. A missing or mistyped argument throws
// InvalidArgs, which the dispatcher reports without running the rest of the handler.
#include <string>
#include <vector>

#include "commands/command.h"

namespace zefra::args {

std::string string(const Json& args, const char* key);
bool boolean(const Json& args, const char* key);
double number(const Json& args, const char* key);
std::vector<std::string> string_list(const Json& args, const char* key);

// "string \"abc\"", "integer 5", "null", … in the decoder's wording.
std::string describe_value(const Json& value);

}  // namespace zefra::args
