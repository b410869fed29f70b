#include "platform/dispatch/dispatch.h"

#include "platform/dispatch/RunLoop.h"

dispatch_time_t dispatch_time(dispatch_time_t when, std::int64_t deltaNanoseconds) {
  if (when == DISPATCH_TIME_NOW) when = platform::RunLoop::main().clock().now().count();
  return when + deltaNanoseconds;
}

dispatch_queue_t dispatch_get_main_queue() { return &platform::RunLoop::main(); }

void dispatch_after(dispatch_time_t when, dispatch_queue_t queue, dispatch_block_t block) {
  queue->scheduleAt(platform::Nanoseconds(when), std::move(block));
}

void dispatch_async(dispatch_queue_t queue, dispatch_block_t block) {
  queue->post(std::move(block));
}
