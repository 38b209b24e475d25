// The session's last input time (GetLastInputInfo), kept by the system for every window.
#include <windows.h>

#include "idle/idle_source.h"

namespace zefra::idle {
namespace {

class WindowsIdleSource final : public IdleSource {
public:
    IdleReading idle_ms() override {
        LASTINPUTINFO info{};
        info.cbSize = sizeof(info);
        if (!::GetLastInputInfo(&info)) return IdleFailure{"GetLastInputInfo failed, error " + std::to_string(::GetLastError())};
        // Both are 32-bit tick counts: unsigned subtraction stays right across their wrap every 49.7 days.
        DWORD elapsed = ::GetTickCount() - info.dwTime;
        return static_cast<std::uint64_t>(elapsed);
    }
};

}  // namespace

std::unique_ptr<IdleSource> platform_idle_source() { return std::make_unique<WindowsIdleSource>(); }

}  // namespace zefra::idle
