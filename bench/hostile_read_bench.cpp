// Reading the files a reader should refuse or read at scale, through the pane's own read:
// hostile files that must cost little (entity expansion, deep nesting, a shared-reference bomb
// just under the node limit) and history logs of 1 MB and 100 MB, whose bytes_per_second shows
// whether the time grows in proportion to the size.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/plist/BinaryPropertyListGuard.h"
#include "platform/plist/PropertyListFile.h"
#include "tests/support/HostileFiles.h"

namespace {

namespace fs = std::filesystem;

// Writes bytes to a temporary file that lives as long as the benchmark.
class Fixture {
 public:
  explicit Fixture(const std::string& bytes)
      : path_(fs::temp_directory_path() /
              ("zephlo-hostile-" + std::to_string(::getpid()) + ".plist")) {
    std::ofstream(path_, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  ~Fixture() { fs::remove(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

int deepestBombUnderTheNodeLimit() {
  int depth = 0;
  while ((std::uint64_t{1} << (depth + 2)) - 1 <= platform::kMaxBinaryPropertyListNodes) ++depth;
  return depth;
}

void readEach(benchmark::State& state, const std::string& bytes) {
  Fixture file(bytes);
  for (auto _ : state) benchmark::DoNotOptimize(platform::loadPropertyListFile(file.path()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(bytes.size()));
}

void BM_EntityExpansionRead(benchmark::State& state) {
  readEach(state, zephlo::hostile::entityExpansion());
}
void BM_NestedXmlRead(benchmark::State& state) {
  readEach(state, zephlo::hostile::nestedXml(static_cast<int>(state.range(0))));
}
void BM_ReferenceBombRead(benchmark::State& state) {
  readEach(state, zephlo::hostile::sharedReferenceBomb(deepestBombUnderTheNodeLimit()));
}
// Lines of 67 bytes: 15,650 is 1 MB.
void BM_HistoryLogRead(benchmark::State& state) {
  readEach(state, zephlo::hostile::historyLog(static_cast<size_t>(state.range(0))));
}

BENCHMARK(BM_EntityExpansionRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NestedXmlRead)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceBombRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistoryLogRead)->Arg(15650)->Arg(1565000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
