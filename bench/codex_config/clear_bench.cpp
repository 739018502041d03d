// What clear costs against apply of the same file, in the same run: a config.toml of
// 2,000, 20,000 and 90,000 trusted projects that Codex rewrote whole with the projects
// sorted while applied, and a 5 MB array of identical lines with one changed. Each
// operation runs in a child process of its own, so that its peak memory is its own;
// memory is reported over the peak of a child that does nothing, and against the
// file's size.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "codex_config/operations.h"

namespace fs = std::filesystem;
using namespace ostrel::codex_config;

namespace {

struct Run {
  double ms = 0;
  double peak_mb = 0;
};

double ms_of(const timeval& time) {
  return static_cast<double>(time.tv_sec) * 1000.0 + static_cast<double>(time.tv_usec) / 1000.0;
}

// `work` in a child process: its CPU time (user and system: on a shared machine wall
// time mostly measures the neighbours) and peak resident memory.
Run in_child(const std::function<bool()>& work) {
  const pid_t child = ::fork();
  if (child == 0)
    ::_exit(work() ? 0 : 1);
  int status = 0;
  rusage usage{};
  ::wait4(child, &status, 0, &usage);
  const double ms = ms_of(usage.ru_utime) + ms_of(usage.ru_stime);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "the operation failed\n");
    std::exit(1);
  }
  return {ms, static_cast<double>(usage.ru_maxrss) / 1024.0};
}

void put(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string bytes_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

const std::string header =
    "# my settings\nmodel = \"gpt-5\"\nmodel_provider = \"azure\"\n\n"
    "[model_providers.azure]\nname = \"Azure\"\nbase_url = \"https://a.example/v1\"\n";

// Built by appending: GCC 12's -Wrestrict misreads a chain of + at -O3.
std::string project(std::size_t i) {
  std::string table = "[projects.\"~/code/project-";
  table.append(std::to_string(i)).append("\"]\ntrust_level = \"trusted\"\n");
  return table;
}

// The user's file: projects in the order they were trusted.
std::string projects_file(std::size_t count) {
  std::string text = header;
  for (std::size_t i = 0; i < count; ++i)
    text.append("\n").append(project(i));
  return text;
}

// The applied file as Codex writes it back whole: the same tables, the projects
// sorted by path, no blank lines between them.
std::string sorted_rewrite(const std::string& applied, std::size_t count) {
  // The projects stand in the applied file in the order they were trusted.
  std::string rest;
  std::vector<std::string> tables;
  std::size_t from = 0;
  for (std::size_t i = 0; i < count; ++i) {
    std::string table = project(i);
    const std::size_t at = applied.find(table, from);
    rest.append(applied, from, at - from);
    from = at + table.size();
    tables.push_back(std::move(table));
  }
  rest.append(applied, from);
  std::string out;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (!(rest[i] == '\n' && out.ends_with("\n\n")))
      out += rest[i];
  }
  std::ranges::sort(tables);
  for (const std::string& table : tables)
    out += table;
  return out;
}

std::string array_file(std::size_t bytes) {
  std::string text = header + "\n[tui]\nlines = [\n";
  while (text.size() < bytes)
    text += "  1,\n";
  return text + "]\n";
}

std::string one_line_changed(std::string applied) {
  const std::size_t at = applied.find("  1,\n", applied.size() / 2);
  applied.replace(at, 5, "  2,\n");
  return applied;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
  std::string pattern = (fs::temp_directory_path() / "ostrel-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr)
    return 1;
  const fs::path home = fs::path(pattern) / "codex";
  ::setenv("CODEX_HOME", home.c_str(), 1);
  // No Codex to ask for its version: the figures are the files' work alone.
  ::setenv("CODEX_BIN", (fs::path(pattern) / "no-codex").c_str(), 1);
  const std::vector<CodexCatalogModelInput> models{{"svc-a", {}, {}, {}, {}}};
  auto apply = [&] {
    return apply_codex_config("sk-bench", "https://s.example", models).has_value();
  };
  auto clear = [&] { return clear_codex_config().has_value(); };
  const double idle_mb = in_child([] { return true; }).peak_mb;

  struct Case {
    std::string name;
    std::string user;
    std::function<std::string(const std::string&)> edit;
  };
  std::vector<Case> cases;
  for (std::size_t count : {2000, 20000, 90000}) {
    std::string name = std::to_string(count);
    name.append(" projects, sorted rewrite");
    cases.push_back({name, projects_file(count), [count](const std::string& applied) {
                       return sorted_rewrite(applied, count);
                     }});
  }
  cases.push_back({"5 MB array, one line changed", array_file(5 << 20), one_line_changed});

  std::printf("%-30s %8s %10s %10s %7s %10s %10s %11s\n", "config.toml", "KB", "apply ms",
              "clear ms", "ratio", "apply MB", "clear MB", "clear/file");
  for (const Case& c : cases) {
    std::vector<double> apply_ms, clear_ms, apply_mb, clear_mb;
    for (int round = 0; round < rounds; ++round) {
      fs::remove_all(home);
      fs::create_directories(home);
      put(home / "config.toml", c.user);
      const Run applied = in_child(apply);
      put(home / "config.toml", c.edit(bytes_of(home / "config.toml")));
      const Run cleared = in_child(clear);
      apply_ms.push_back(applied.ms);
      clear_ms.push_back(cleared.ms);
      apply_mb.push_back(applied.peak_mb - idle_mb);
      clear_mb.push_back(cleared.peak_mb - idle_mb);
    }
    auto median = [](std::vector<double> v) {
      std::ranges::sort(v);
      return v[v.size() / 2];
    };
    const double kb = static_cast<double>(c.user.size()) / 1024.0;
    std::printf("%-30s %8.0f %10.1f %10.1f %7.2f %10.1f %10.1f %11.2f\n", c.name.c_str(), kb,
                median(apply_ms), median(clear_ms), median(clear_ms) / median(apply_ms),
                median(apply_mb), median(clear_mb), median(clear_mb) * 1024.0 / kb);
  }
  fs::remove_all(pattern);
  return 0;
}
