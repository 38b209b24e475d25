#pragma once
#include <string>
#include <string_view>

namespace zefra::assets {

// The request's path as a table key candidate: query and fragment dropped, one trailing "/"
// dropped, percent-decoded (invalid UTF-8 becomes U+FFFD). The leading "/" is kept.
std::string normalize_request_path(std::string_view raw);

// Replaces every ill-formed UTF-8 sequence by U+FFFD (maximal subparts, as browsers do).
std::string utf8_lossy(std::string_view bytes);

}  // namespace zefra::assets
