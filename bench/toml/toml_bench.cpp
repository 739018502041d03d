// Parse + render of a large generated configuration with our document,
// against toml++ parsing the same text, in the same run. Prints the speed
// ratio (goal: >= 1.0, our parse + render at least as fast as toml++'s parse
// alone) and our peak heap use against the input size (goal: <= 4x).
#include "config_generator.h"
#include "toml/document.h"

#include <toml++/toml.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace {

// Heap accounting for the peak-memory figure.
std::atomic<std::size_t> live_bytes{0};
std::atomic<std::size_t> peak_bytes{0};

void* counted_alloc(std::size_t size) {
  auto* p = static_cast<std::size_t*>(std::malloc(size + sizeof(std::max_align_t)));
  if (p == nullptr) {
    throw std::bad_alloc();
  }
  *p = size;
  std::size_t now = live_bytes.fetch_add(size) + size;
  std::size_t peak = peak_bytes.load();
  while (now > peak && !peak_bytes.compare_exchange_weak(peak, now)) {
  }
  return reinterpret_cast<char*>(p) + sizeof(std::max_align_t);
}

void counted_free(void* ptr) {
  if (ptr == nullptr) {
    return;
  }
  auto* p = reinterpret_cast<std::size_t*>(static_cast<char*>(ptr) - sizeof(std::max_align_t));
  live_bytes.fetch_sub(*p);
  std::free(p);
}

}  // namespace

void* operator new(std::size_t size) {
  return counted_alloc(size);
}
void* operator new[](std::size_t size) {
  return counted_alloc(size);
}
void operator delete(void* p) noexcept {
  counted_free(p);
}
void operator delete[](void* p) noexcept {
  counted_free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  counted_free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  counted_free(p);
}

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  const std::string input = ostrel::toml::bench::generate_config(2 * 1024 * 1024);
  const double mb = static_cast<double>(input.size()) / (1024.0 * 1024.0);

  // Correctness first: both parsers accept it, and ours gives it back.
  {
    auto doc = ostrel::toml::Document::parse(input);
    if (!doc || doc->render() != input) {
      std::fprintf(stderr, "toml bench: %s\n", doc ? "render differs" : doc.error().c_str());
      return 1;
    }
    toml::table check = toml::parse(input);
    if (check.empty()) {
      return 1;
    }
  }

  // Peak heap of one parse + render, including the document's own copy of
  // the text and the rendered output.
  std::size_t before = live_bytes.load();
  peak_bytes.store(before);
  {
    auto doc = ostrel::toml::Document::parse(std::string(input));
    std::string out = doc->render();
  }
  const double peak_ratio =
      static_cast<double>(peak_bytes.load() - before) / static_cast<double>(input.size());

  const int rounds = 15;
  std::vector<double> ours, theirs;
  for (int i = 0; i < rounds; ++i) {
    auto t0 = Clock::now();
    {
      auto doc = ostrel::toml::Document::parse(std::string(input));
      std::string out = doc->render();
      if (out.size() != input.size()) {
        return 1;
      }
    }
    auto t1 = Clock::now();
    {
      toml::table table = toml::parse(input);
      if (table.empty()) {
        return 1;
      }
    }
    auto t2 = Clock::now();
    ours.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    theirs.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
  }
  const double our_ms = median(ours);
  const double their_ms = median(theirs);
  std::printf("toml bench: %.2f MiB generated configuration, median of %d rounds\n", mb, rounds);
  std::printf("  ostrel parse + render: %8.2f ms (%6.1f MiB/s)\n", our_ms, mb / our_ms * 1000);
  std::printf("  toml++ parse:          %8.2f ms (%6.1f MiB/s)\n", their_ms, mb / their_ms * 1000);
  std::printf("  ratio toml++ parse / ostrel parse + render: %.2f (goal >= 1.0)\n",
              their_ms / our_ms);
  std::printf("  peak heap of parse + render: %.2fx the input (goal <= 4x)\n", peak_ratio);
  return 0;
}
