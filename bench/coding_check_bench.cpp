// The cost of the --verify check (CheckCoding, src/fax/coding_check.h) per file, on a corpus
// made by tests/corpus/make_corpus.sh: one benchmark per file, then the median, the 90th
// percentile and the largest of the per-file times. The target binds the median: at most 1 ms.
//
//   coding_check_bench [CORPUS_DIR] [benchmark options]
//
// CORPUS_DIR defaults to the committed subset tests/data/corpus; a whole corpus is made by
// `tests/corpus/make_corpus.sh DIR`. Each file is judged on its first 25001 bytes, as the run
// samples it. Degenerate samples of the whole sampled length (zeros, ones, noise, nothing but
// end-of-line codes) are timed beside the corpus as the kind "degenerate": none may take more
// than 10 ms, however many end-of-line codes it holds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "fax/t4/coding_check.h"

namespace {

std::vector<std::uint8_t> Sample(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
  if (bytes.size() > vestralo::kCodingCheckSampleLimit) {
    bytes.resize(vestralo::kCodingCheckSampleLimit);
  }
  return bytes;
}

// Prints what the console reporter prints, and keeps each benchmark's time per call.
class PerFileReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && run.error_message.empty()) {
        // The file's kind: its name up to the first '-' (mr, mh, t6, tiff, random, ...).
        const std::string name = run.run_name.function_name;
        const std::size_t from = name.find('/') + 1;
        times_.push_back(
            {name.substr(from, name.find('-', from) - from),
             run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1000.0});
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  struct Time {
    std::string kind;
    double ms;
  };
  const std::vector<Time>& times() const { return times_; }

 private:
  std::vector<Time> times_;
};

std::vector<std::uint8_t> Repeat(const std::vector<std::uint8_t>& unit) {
  std::vector<std::uint8_t> bytes;
  while (bytes.size() < vestralo::kCodingCheckSampleLimit) {
    bytes.insert(bytes.end(), unit.begin(), unit.end());
  }
  bytes.resize(vestralo::kCodingCheckSampleLimit);
  return bytes;
}

// Input that holds no page but may hold many end-of-line codes, each a place to decode from.
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> DegenerateSamples() {
  std::mt19937 random(1);
  std::vector<std::uint8_t> noise(vestralo::kCodingCheckSampleLimit);
  for (std::uint8_t& byte : noise) byte = static_cast<std::uint8_t>(random());
  return {
      {"degenerate-zeros", Repeat({0x00})},
      {"degenerate-ones", Repeat({0xFF})},
      {"degenerate-noise", noise},
      {"degenerate-byte-aligned-eols", Repeat({0x00, 0x01})},
      {"degenerate-packed-mh-eols", Repeat({0x00, 0x10, 0x01})},
      {"degenerate-mr-eols", Repeat({0x00, 0x18, 0x00, 0xC0, 0x06, 0x00, 0x30, 0x01, 0x80})},
      {"degenerate-eol-and-white-start", Repeat({0x00, 0x14, 0xD9})},
  };
}

struct Figures {
  std::size_t files;
  double median;
  double p90;
  double max;
};

Figures FiguresOf(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  const auto at = [&times](double share) {
    return times[std::min(times.size() - 1,
                          static_cast<std::size_t>(share * double(times.size())))];
  };
  return {times.size(), at(0.5), at(0.9), times.back()};
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path dir = VESTRALO_CORPUS_DIR;
  if (argc > 1 && argv[1][0] != '-') {
    dir = argv[1];
    for (int i = 1; i + 1 < argc; ++i) argv[i] = argv[i + 1];
    --argc;
  }
  std::ifstream manifest(dir / "MANIFEST");
  if (!manifest) {
    std::fprintf(stderr, "coding_check_bench: no MANIFEST in %s\n", dir.c_str());
    return 2;
  }
  std::vector<std::string> names;
  for (std::string line; std::getline(manifest, line);) {
    const std::string name = line.substr(0, line.find(' '));
    if (!name.empty()) names.push_back(name);
  }
  std::vector<std::vector<std::uint8_t>> samples;
  samples.reserve(names.size());
  for (const std::string& name : names) samples.push_back(Sample(dir / name));
  for (auto& [name, bytes] : DegenerateSamples()) {
    names.push_back(name);
    samples.push_back(std::move(bytes));
  }

  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::vector<std::uint8_t>* sample = &samples[i];
    benchmark::RegisterBenchmark(
        ("CheckCoding/" + names[i]).c_str(),
        [sample](benchmark::State& state) {
          for (auto _ : state) {
            std::size_t start = 0;
            benchmark::DoNotOptimize(vestralo::CheckCoding(*sample, &start));
            benchmark::DoNotOptimize(start);
          }
        })
        ->Unit(benchmark::kMicrosecond)
        ->MinTime(0.02);
  }

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  PerFileReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  if (reporter.times().empty()) return 0;
  std::vector<double> all;
  std::map<std::string, std::vector<double>> by_kind;
  for (const PerFileReporter::Time& time : reporter.times()) {
    if (time.kind != "degenerate") all.push_back(time.ms);
    by_kind[time.kind].push_back(time.ms);
  }
  std::printf("\nCheckCoding per file, ms (%s)\n%-14s %6s %9s %9s %9s\n", dir.c_str(), "kind",
              "files", "median", "p90", "max");
  for (const auto& [kind, times] : by_kind) {
    const Figures f = FiguresOf(times);
    std::printf("%-14s %6zu %9.4f %9.4f %9.4f\n", kind.c_str(), f.files, f.median, f.p90, f.max);
  }
  bool corpus_quick = true;
  if (!all.empty()) {
    const Figures f = FiguresOf(all);
    std::printf("%-14s %6zu %9.4f %9.4f %9.4f\n", "all", f.files, f.median, f.p90, f.max);
    corpus_quick = f.median <= 1.0;
  }
  const auto degenerate = by_kind.find("degenerate");
  const bool degenerate_quick =
      degenerate == by_kind.end() || FiguresOf(degenerate->second).max <= 10.0;
  return corpus_quick && degenerate_quick ? 0 : 1;
}
