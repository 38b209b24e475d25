#pragma once
// Shared by the system readers' tests: read the count, and wait for a quiet
// spell.
#include <chrono>
#include <cstdint>
#include <optional>
#include <thread>
#include <variant>

#include <gtest/gtest.h>

#include "idle/idle_source.h"

namespace zefra::idle::testing {

inline std::uint64_t read_ms(IdleSource &source) {
  auto r = source.idle_ms();
  if (auto *f = std::get_if<IdleFailure>(&r))
    ADD_FAILURE() << f->description;
  return std::holds_alternative<std::uint64_t>(r) ? std::get<std::uint64_t>(r)
                                                  : 0;
}

// Waits until nothing has happened for at least `quiet_ms`, then answers the
// count.
inline std::optional<std::uint64_t> after_quiet(IdleSource &source,
                                                std::uint64_t quiet_ms) {
  for (int i = 0; i < 200; ++i) {
    auto ms = read_ms(source);
    if (ms >= quiet_ms)
      return ms;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return std::nullopt;
}

} // namespace zefra::idle::testing
