// Peak memory of an update download: 200 MiB served from a local server through the
// updater's own download, verification and install, against a 1 MiB reference run in
// the same process. The download streams into a file beside the target, so the
// large run should need no more than a few buffers beyond the reference: the goal is
// a peak growth under 32 MB. Prints both growths in MB and their ratio.
#include <sodium.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "local_server.h"
#include "signing_fixture.h"
#include "update/updater.h"

namespace fs = std::filesystem;
using namespace ostrel::update;

namespace {

constexpr std::size_t kChunk = 1 << 20;

// A kibibyte-sized field from /proc/self/status ("VmHWM", "VmRSS"), in bytes.
long long status_bytes(const std::string& field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with(field + ":"))
      return std::atoll(line.c_str() + field.size() + 1) * 1024;
  }
  return -1;
}

// Makes the peak resident size start again from the current one.
bool reset_peak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return static_cast<bool>(clear);
}

struct Run {
  double growth_mb;
  bool installed;
};

// Downloads and installs `chunks` MiB; gives how far the peak rose above the start.
Run measure(const fs::path& dir, testing::LocalServer& server, const testing::TestKey& key,
            const std::string& chunk, std::size_t chunks) {
  const std::string path = "/ostrel-" + std::to_string(chunks);
  server.answer(path, testing::Answer{.status = 200, .body = chunk, .repeat = chunks});
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, 64);
  for (std::size_t i = 0; i < chunks; ++i) {
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(chunk.data()),
                              chunk.size());
  }
  std::array<unsigned char, 64> digest{};
  crypto_generichash_final(&state, digest.data(), digest.size());

  UpdaterConfig config;
  config.public_key = key.public_key_base64();
  config.target = "linux";
  config.arch = "x86_64";
  config.current_version = "0.1.5";
  Release release;
  release.version = *parse_version("0.1.6");
  release.url = server.url(path);
  release.signature = testing::sign_digest(key, digest, "version:0.1.6");
  Update update(config, release);

  const fs::path exe = dir / "ostrel";
  std::ofstream(exe) << "old program";
  fs::permissions(exe, fs::perms::owner_all);

  bool reset = reset_peak();
  long long before = status_bytes("VmRSS");
  auto installed = update.download_and_install({exe}, nullptr);
  long long peak = status_bytes("VmHWM");
  if (!reset)
    std::fprintf(stderr, "cannot reset the peak (clear_refs): the growth is an upper bound\n");
  if (!installed)
    std::fprintf(stderr, "%zu MiB: %s\n", chunks, installed.error().c_str());
  bool complete = installed && fs::file_size(exe) == chunks * chunk.size();
  return {static_cast<double>(peak - before) / 1e6, complete};
}

}  // namespace

int main() {
  std::string pattern = (fs::temp_directory_path() / "ostrel-bench-update-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr)
    return 1;
  const fs::path dir = pattern;
  auto key = testing::make_key();
  std::string chunk(kChunk, '\0');
  for (std::size_t i = 0; i < chunk.size(); ++i)
    chunk[i] = static_cast<char>((i * 131) ^ (i >> 9));
  testing::LocalServer server;

  Run reference = measure(dir, server, key, chunk, 1);
  Run large = measure(dir, server, key, chunk, 200);
  fs::remove_all(dir);
  if (!reference.installed || !large.installed)
    return 1;

  std::printf("peak memory growth, 1 MiB update:   %8.2f MB\n", reference.growth_mb);
  std::printf("peak memory growth, 200 MiB update: %8.2f MB (goal: under 32 MB)\n",
              large.growth_mb);
  std::printf("ratio 200 MiB / 1 MiB:              %8.2f\n",
              reference.growth_mb > 0 ? large.growth_mb / reference.growth_mb : 0.0);
  std::printf("200 MiB growth per MiB downloaded:  %8.4f MB\n", large.growth_mb / 200);
  return large.growth_mb < 32 ? 0 : 2;
}
