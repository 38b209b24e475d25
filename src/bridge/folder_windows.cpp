// The bridge folder on Windows: "zefra" in the user's roaming application data, the known folder
// that follows a roaming profile.
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "folder.h"

namespace zefra::bridge {

std::filesystem::path default_bridge_folder() {
    PWSTR roaming = nullptr;
    HRESULT hr = ::SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &roaming);
    std::filesystem::path folder;
    if (SUCCEEDED(hr) && roaming && *roaming) folder = std::filesystem::path(roaming) / L"zefra";
    ::CoTaskMemFree(roaming);  // also on failure, where it may be set
    // Without the known folder: relative to the working directory, as on other systems.
    if (folder.empty()) folder = L"zefra";
    return folder;
}

}  // namespace zefra::bridge
