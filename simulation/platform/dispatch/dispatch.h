// libdispatch as far as the system uses it: delayed work on the main queue.
//
// The main queue is the main RunLoop; times are that loop's Clock, so a test's manual clock
// drives them.
#pragma once

#include <cstdint>
#include <functional>

namespace platform {
class RunLoop;
}

using dispatch_time_t = std::int64_t;  // nanoseconds on the main run loop's clock
using dispatch_queue_t = platform::RunLoop*;
using dispatch_block_t = std::function<void()>;

inline constexpr dispatch_time_t DISPATCH_TIME_NOW = 0;
inline constexpr std::int64_t NSEC_PER_SEC = 1000000000;
inline constexpr std::int64_t NSEC_PER_MSEC = 1000000;

dispatch_time_t dispatch_time(dispatch_time_t when, std::int64_t deltaNanoseconds);
dispatch_queue_t dispatch_get_main_queue();
void dispatch_after(dispatch_time_t when, dispatch_queue_t queue, dispatch_block_t block);
void dispatch_async(dispatch_queue_t queue, dispatch_block_t block);
