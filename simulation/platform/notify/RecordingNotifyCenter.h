// An in-process Darwin notify centre for tests: it records every post and delivers each one to
// this process's observers on the main run loop, as the real centre would.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/notify/DarwinNotifyCenter.h"

namespace platform {

class RecordingNotifyCenter final : public DarwinNotifyCenter {
 public:
  RecordingNotifyCenter() = default;
  ~RecordingNotifyCenter() override { endObservations(); }

  Expected<void> post(std::string_view name) override;
  ObserverId addObserver(std::string_view name, Callback callback) override;
  void removeObserver(ObserverId id) override;

  // Every name posted, in order.
  const std::vector<std::string>& posted() const { return posted_; }
  void clear() { posted_.clear(); }

 private:
  struct Observer {
    std::string name;
    Callback callback;
  };
  // Deliveries queued on the loop check this, so a centre replaced before they run is not touched.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::vector<std::string> posted_;
  std::map<ObserverId, Observer> observers_;
};

}  // namespace platform
