// The quick NTFS scan from start to finish on a real image: open the volume,
// sweep its whole MFT, place the folders and write the scan log, as
// `pictorix-cli scan --quick` does. The image comes from
// PICTORIX_BENCH_MFT_IMAGE (bench/make-large-mft.sh builds one with 100,000
// MFT records); without it the program says so and runs nothing. Scan logs
// go to a temporary data folder that is emptied after every scan.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "ntfs/CFastNtfsRecovery.h"
#include "platform/FileSystem.h"
#include "platform/Status.h"

namespace pictorix {
namespace {

std::string& ImagePath() {
  static std::string path;
  return path;
}

std::string& DataFolder() {
  static std::string folder;
  return folder;
}

void QuickNtfsScan(benchmark::State& state) {
  ntfs::QuickScanCounters counters;
  for (auto _ : state) {
    {
      CFastNtfsRecovery engine;
      if (engine.OpenImage(ImagePath(), u'B') != kSuccess) {
        state.SkipWithError("the image holds no NTFS volume the engine can open");
        break;
      }
      if (engine.Scan("") != kSuccess) {
        state.SkipWithError("the quick scan failed");
        break;
      }
      counters = engine.LastScanCounters();
    }
    state.PauseTiming();
    RemoveTree(DataFolder() + "/VeltroPictorix");
    state.ResumeTiming();
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["mft_records"] = static_cast<double>(counters.recordsSwept);
  state.counters["deleted_listed"] = static_cast<double>(counters.deletedFiles);
  state.counters["folders"] = static_cast<double>(counters.folders + counters.lostFolders);
  state.counters["damaged"] = static_cast<double>(counters.damagedRecords);
  state.counters["records_per_second"] =
      benchmark::Counter(static_cast<double>(counters.recordsSwept) * iterations, benchmark::Counter::kIsRate);
}

}  // namespace
}  // namespace pictorix

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const char* image = std::getenv("PICTORIX_BENCH_MFT_IMAGE");
  if (image == nullptr || *image == '\0') {
    std::printf("PICTORIX_BENCH_MFT_IMAGE is not set: no image to scan, nothing run.\n"
                "Build one with bench/make-large-mft.sh IMAGE, or run bench/quick-ntfs.sh.\n");
    return 0;
  }
  if (!std::filesystem::is_regular_file(image)) {
    std::fprintf(stderr, "PICTORIX_BENCH_MFT_IMAGE: no such file: %s\n", image);
    return 1;
  }
  pictorix::ImagePath() = image;
  // A private data folder for the scan logs, never the user's; set before
  // the scan history is first asked for its folder.
  std::error_code error;
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  const std::filesystem::path data =
      std::filesystem::temp_directory_path(error) / ("pictorix-bench-" + std::to_string(stamp));
  std::filesystem::create_directories(data, error);
  if (error) {
    std::fprintf(stderr, "cannot make a temporary folder %s: %s\n", data.c_str(), error.message().c_str());
    return 1;
  }
  pictorix::DataFolder() = data.string();
  ::setenv("XDG_DATA_HOME", data.c_str(), 1);

  benchmark::RegisterBenchmark("QuickNtfsScan", pictorix::QuickNtfsScan)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->MinTime(2.0);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(data, error);
  return 0;
}
