// How the page server's thread has work done on the main run loop, where the device lives, and
// waits for it without holding up its other connections.
#pragma once

#include <boost/asio/async_result.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

#include "hosts/zephlo/sim/PageHttp.h"
#include "platform/dispatch/RunLoop.h"

namespace zephlo::host::page {

// Runs `work` on the main run loop and completes on the server's thread with its result (or
// the exception it threw). The server's loop keeps running meanwhile.
template <typename T, typename Token>
auto onMain(std::function<T()> work, Token&& token) {
  return asio::async_initiate<Token, void(std::exception_ptr, T)>(
      [](auto handler, std::function<T()> work) {
        using Handler = decltype(handler);
        struct Job {
          Handler handler;
          asio::executor_work_guard<asio::associated_executor_t<Handler>> guard;
          std::function<T()> work;
        };
        // The guard keeps the server's loop from ending while the work is on its way.
        auto guard = asio::make_work_guard(handler);
        auto job =
            std::make_shared<Job>(Job{std::move(handler), std::move(guard), std::move(work)});
        platform::RunLoop::main().post([job] {
          std::exception_ptr error;
          T result{};
          try {
            result = job->work();
          } catch (...) {
            error = std::current_exception();
          }
          auto executor = job->guard.get_executor();
          asio::post(executor, [job, error, result = std::move(result)]() mutable {
            job->handler(error, std::move(result));
          });
        });
      },
      token, std::move(work));
}

}  // namespace zephlo::host::page
