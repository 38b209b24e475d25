#pragma once
// Small text helpers shared by the file readers and the message parsers.
#include <optional>
#include <string>
#include <string_view>

namespace zefra::bridge {

bool is_valid_utf8(std::string_view bytes);

// Trims Unicode white space at both ends; `text` must be valid UTF-8.
std::string_view trim_unicode_space(std::string_view text);

// Strict unsigned 64-bit decimal: an optional leading "+", then one or more ASCII digits.
// Empty text, a lone sign, any other character or overflow give nothing.
std::optional<unsigned long long> parse_u64_decimal(std::string_view text);

}  // namespace zefra::bridge
