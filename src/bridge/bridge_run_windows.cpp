// The bridge alone, as the host starts it, for companions run from outside (the Linux
// companion check of scripts/windows-test.sh): its lines on stderr, its events on stdout as
// "event <name> <payload>", until its standard input ends.
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>

#include "bridge.h"

namespace {

class PrintedEvents final : public zefra::EventSink {
public:
    void emit_event(const std::string& name, const zefra::Json& payload) override {
        std::lock_guard lock(mutex_);
        std::cout << "event " << name << ' ' << payload.dump() << std::endl;
    }

private:
    std::mutex mutex_;
};

}  // namespace

int main() {
    auto state = zefra::bridge::start_bridge(std::make_shared<PrintedEvents>());
    for (std::string line; std::getline(std::cin, line);) {
    }
    zefra::bridge::stop_bridge(state);
    return 0;
}
