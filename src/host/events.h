#pragma once
// Host-to-window events. Implementations must be callable from any thread: the bridge
// and input threads emit through it, the shell delivers on its main thread.
#include <string>

#include "common/json.h"

namespace zefra {

using Json = common::OrderedJson;

class EventSink {
public:
    virtual ~EventSink() = default;
    // Delivered to every open window that listens for `name`.
    virtual void emit_event(const std::string& name, const Json& payload) = 0;
};

}  // namespace zefra
