#pragma once
#include <string>
#include <string_view>

namespace zefra::assets {

// MIME type from the content's signature (pictures, sound, video, fonts), empty when none
// is recognised.
std::string sniff_mime(std::string_view content);

// MIME type from the file extension table; unknown extensions give "text/html", no extension
// "application/octet-stream".
std::string mime_from_extension(std::string_view path);

// Signature first (never for ".svg", which is text), then the extension.
std::string mime_type(std::string_view path, std::string_view content);

}  // namespace zefra::assets
