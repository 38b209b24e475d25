#include "bridge.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>

#include "common/asio_compat.h"
#include "common/secret.h"
#include "port.h"

namespace zefra::bridge {

using namespace common::asio_compat;

// Lets stop_bridge find the io_context while the bridge thread runs it.
struct Runtime {
    std::mutex mutex;
    std::condition_variable changed;
    asio::io_context* context = nullptr;
    bool stop_requested = false;
    bool finished = false;
};

std::shared_ptr<BridgeState> prepare_bridge(std::shared_ptr<EventSink> events, BridgeOptions options) {
    common::init_sodium();
    auto state = std::make_shared<BridgeState>(std::move(events), std::move(options));
    ensure_loopback_token(state->options.folder, state->options.log);
    return state;
}

namespace {

void run_until_stopped(asio::io_context& context, const Log& log) {
    for (;;) {
        try {
            context.run();
            return;
        } catch (const std::exception& e) {
            log(format_line("[bridge] runtime task failed: {}", e.what()));
        }
    }
}

void run_bridge_thread(const std::shared_ptr<BridgeState>& state, const std::shared_ptr<Runtime>& runtime) {
    const Log& log = state->options.log;
    auto finish = [&] {
        std::lock_guard lock(runtime->mutex);
        runtime->context = nullptr;
        runtime->finished = true;
        runtime->changed.notify_all();
    };

    std::optional<asio::io_context> context;
    try {
        context.emplace();
    } catch (const std::exception& e) {
        // The bridge stays off; its state stays registered and the commands keep answering.
        log(format_line("[bridge] failed to build async runtime: {}", e.what()));
        finish();
        return;
    }
    {
        std::lock_guard lock(runtime->mutex);
        runtime->context = &*context;
        if (runtime->stop_requested) context->stop();
    }

    // The runtime ends with the listener loop.
    asio::co_spawn(asio::make_strand(*context), run_listener(state),
                   [&context](const std::exception_ptr&) { context->stop(); });

    unsigned threads = state->options.worker_threads ? state->options.worker_threads
                                                     : std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::thread> workers;
    for (unsigned i = 1; i < threads; ++i) {
        try {
            workers.emplace_back([&] { run_until_stopped(*context, log); });
        } catch (const std::system_error& e) {
            log(format_line("[bridge] runtime worker not started: {}", e.what()));
            break;
        }
    }
    run_until_stopped(*context, log);
    for (auto& w : workers) w.join();

    // No more wake-ups into this runtime, then close every socket and drop every task.
    state->restart.set_waker(nullptr);
    state->outbound->silence();
    {
        std::lock_guard lock(runtime->mutex);
        runtime->context = nullptr;
    }
    context.reset();
    finish();
}

}  // namespace

std::shared_ptr<BridgeState> start_bridge(std::shared_ptr<EventSink> events, BridgeOptions options) {
    auto state = prepare_bridge(std::move(events), std::move(options));
    auto runtime = std::make_shared<Runtime>();
    state->runtime = runtime;
    try {
        std::thread(run_bridge_thread, state, runtime).detach();
    } catch (const std::system_error& e) {
        throw BridgeThreadError(e.code(), "bridge thread");
    }
    return state;
}

void stop_bridge(const std::shared_ptr<BridgeState>& state) {
    if (!state || !state->runtime) return;
    auto& rt = *state->runtime;
    std::unique_lock lock(rt.mutex);
    rt.stop_requested = true;
    if (rt.context) rt.context->stop();
    rt.changed.wait(lock, [&] { return rt.finished; });
}

}  // namespace zefra::bridge
