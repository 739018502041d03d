// What apply costs beyond writing its files: apply_codex_config with 1, 50 and 500
// models against a plain atomic write of the very bytes that apply left behind, in
// the same run. Prints the times, their ratio and the process's peak memory.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "codex_config/operations.h"
#include "codex_config/text_file.h"

namespace fs = std::filesystem;
using namespace ostrel::codex_config;

namespace {

constexpr int rounds = 31;

std::string bytes_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::vector<CodexCatalogModelInput> models(int count) {
  std::vector<CodexCatalogModelInput> list;
  for (int i = 0; i < count; ++i) {
    list.push_back({"model-" + std::to_string(i), "模型 " + std::to_string(i),
                    "A model for coding, number " + std::to_string(i),
                    i % 3 == 0 ? "multimodal" : "text", count - i});
  }
  return list;
}

double ms_of(const auto& run) {
  auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

double median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main() {
  std::string pattern = (fs::temp_directory_path() / "ostrel-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr)
    return 1;
  const fs::path root = pattern;
  const fs::path home = root / "codex";
  const fs::path copy = root / "plain";
  ::setenv("CODEX_HOME", home.c_str(), 1);
  // No Codex to ask for its version: the figures are the files' work alone.
  ::setenv("CODEX_BIN", (fs::path(pattern) / "no-codex").c_str(), 1);

  const std::string user_config =
      "# my settings\nmodel = \"gpt-5\"\nmodel_provider = \"azure\"\n\n"
      "[model_providers.azure]\nname = \"Azure\"\nbase_url = \"https://a.example/v1\"\n";
  std::printf("%-8s %12s %12s %8s %12s\n", "models", "apply ms", "write ms", "ratio", "output KB");
  for (int count : {1, 50, 500}) {
    fs::remove_all(home);
    fs::create_directories(home);
    std::ofstream(home / "config.toml") << user_config;
    std::ofstream(home / "auth.json") << "{\"tokens\": {}}";
    const auto list = models(count);
    if (!apply_codex_config("sk-bench", "https://s.example", list))
      return 1;

    // Every file apply writes, with the bytes it wrote.
    std::vector<std::pair<fs::path, std::string>> outputs;
    std::size_t total = 0;
    for (const auto& entry : fs::recursive_directory_iterator(home)) {
      if (!entry.is_regular_file() || entry.path().filename() == "ostrel.lock")
        continue;
      outputs.emplace_back(copy / fs::relative(entry.path(), home), bytes_of(entry.path()));
      total += outputs.back().second.size();
    }

    // Alternating rounds: both see the same disk, whose flush times vary a lot on a
    // shared machine.
    std::vector<double> apply_times;
    std::vector<double> write_times;
    for (int round = 0; round < rounds; ++round) {
      apply_times.push_back(ms_of([&] {
        if (!apply_codex_config("sk-bench", "https://s.example", list))
          std::abort();
      }));
      write_times.push_back(ms_of([&] {
        for (const auto& [path, bytes] : outputs) {
          if (!write_text(path, bytes))
            std::abort();
        }
      }));
    }
    const double apply = median(apply_times);
    const double write = median(write_times);
    std::printf("%-8d %12.2f %12.2f %8.2f %12zu\n", count, apply, write, apply / write,
                total / 1024);
  }
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  std::printf("peak memory: %.1f MB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
  fs::remove_all(root);
  return 0;
}
