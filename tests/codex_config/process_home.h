// For tests that run the configuration manager in processes of their own: a user's
// Codex home as people have them, a byte-exact picture of a folder tree, and child
// processes with a time limit whose output is kept.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace ostrel::codex_config::testing {

inline const std::string user_config = R"(# Codex settings — work laptop
model = "gpt-5-codex"
model_provider = "azure"  # the team's deployment
approval_policy = "on-request"
sandbox_mode = "workspace-write"

[model_providers.azure]
name = "Azure OpenAI"
base_url = "https://example.openai.azure.com/openai"
env_key = "AZURE_OPENAI_API_KEY"
wire_api = "responses"
query_params = { api-version = "2025-04-01-preview" }

# A stricter profile for reviews.
[profiles.review]
model = "o3"
model_provider = "azure"
approval_policy = "never"

[projects."/home/dev/src/ostrel"]
trust_level = "trusted"

[mcp_servers.docs]
command = "npx"
args = ["-y", "@example/docs-mcp"]
env = { DOCS_ROOT = "/opt/docs" }
startup_timeout_sec = 20
)";

inline const std::string user_auth = R"({
  "OPENAI_API_KEY": null,
  "tokens": {
    "id_token": "eyJhbGciOiJSUzI1NiJ9.e30.c2ln",
    "access_token": "at-4f1c",
    "refresh_token": "rt-9a2e",
    "account_id": "acct-3141"
  },
  "last_refresh": "2025-05-01T08:30:00Z"
}
)";

inline void put_file(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string bytes_of(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The user's own files, and a skill of their own beside the folder ours goes in.
inline void put_user_home(const std::filesystem::path& home) {
  put_file(home / "config.toml", user_config);
  put_file(home / "auth.json", user_auth);
  put_file(home / "skills" / "release-notes" / "SKILL.md", "---\nname: release-notes\n---\n");
}

struct Entry {
  enum class Kind { folder, file, link, other } kind = Kind::other;
  std::string bytes;  // a file's content, a link's target

  auto operator<=>(const Entry&) const = default;
};

// Every entry under a folder by its path relative to it; links are not followed.
using Tree = std::map<std::string, Entry>;

inline Tree tree_of(const std::filesystem::path& root) {
  Tree tree;
  for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
    Entry entry;
    const auto type = item.symlink_status().type();
    if (type == std::filesystem::file_type::directory) {
      entry.kind = Entry::Kind::folder;
    } else if (type == std::filesystem::file_type::regular) {
      entry.kind = Entry::Kind::file;
      entry.bytes = bytes_of(item.path());
    } else if (type == std::filesystem::file_type::symlink) {
      entry.kind = Entry::Kind::link;
      entry.bytes = std::filesystem::read_symlink(item.path()).string();
    }
    tree.emplace(std::filesystem::relative(item.path(), root).string(), std::move(entry));
  }
  return tree;
}

// The names whose entries differ between two trees, each after a space; "-" marks one
// missing from `now`. Empty when the trees are equal.
inline std::string differences(const Tree& now, const Tree& expected) {
  std::string names;
  for (const auto& [name, entry] : now) {
    auto wanted = expected.find(name);
    if (wanted == expected.end() || wanted->second != entry)
      names += " " + name;
  }
  for (const auto& [name, entry] : expected) {
    if (!now.contains(name))
      names += " -" + name;
  }
  return names;
}

struct Outcome {
  int exit_code = -1;  // -1 when a signal ended the process
  int signal = 0;
  std::string out;
  std::string err;
};

using Environment = std::vector<std::pair<std::string, std::string>>;

struct Child {
  pid_t pid = -1;
  int out = -1;  // memory files that receive the child's standard output and error
  int err = -1;
};

// Starts `arguments` with this process's environment plus `changes` (an empty value
// removes the variable). Standard input is empty; SIGALRM ends the child after
// `timeout_seconds`, so a hang shows as that signal.
inline Child start_process(const std::vector<std::string>& arguments, const Environment& changes,
                           unsigned timeout_seconds) {
  std::vector<std::string> environment;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string text = *variable;
    const std::string name = text.substr(0, text.find('='));
    bool changed = false;
    for (const auto& change : changes)
      changed = changed || change.first == name;
    if (!changed)
      environment.push_back(text);
  }
  for (const auto& [name, value] : changes) {
    if (!value.empty())
      environment.push_back(name + "=" + value);
  }
  std::vector<char*> argv;
  for (const std::string& argument : arguments)
    argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& variable : environment)
    envp.push_back(variable.data());
  envp.push_back(nullptr);

  Child child;
  child.out = ::memfd_create("out", MFD_CLOEXEC);
  child.err = ::memfd_create("err", MFD_CLOEXEC);
  child.pid = ::fork();
  if (child.pid == 0) {
    int nothing = ::open("/dev/null", O_RDONLY);
    if (nothing < 0 || ::dup2(nothing, 0) < 0 || ::dup2(child.out, 1) < 0 ||
        ::dup2(child.err, 2) < 0) {
      ::_exit(126);
    }
    ::alarm(timeout_seconds);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  return child;
}

inline std::string read_all(int fd) {
  std::string text;
  char buffer[4096];
  off_t at = 0;
  for (ssize_t got; (got = ::pread(fd, buffer, sizeof buffer, at)) > 0; at += got)
    text.append(buffer, static_cast<std::size_t>(got));
  return text;
}

// The outcome of a child that waitpid reported with `status`; closes its files.
inline Outcome finish_process(const Child& child, int status) {
  Outcome outcome;
  if (WIFEXITED(status))
    outcome.exit_code = WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    outcome.signal = WTERMSIG(status);
  outcome.out = read_all(child.out);
  outcome.err = read_all(child.err);
  ::close(child.out);
  ::close(child.err);
  return outcome;
}

inline Outcome run_process(const std::vector<std::string>& arguments, const Environment& changes,
                           unsigned timeout_seconds = 60) {
  Child child = start_process(arguments, changes, timeout_seconds);
  int status = 0;
  while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
  }
  return finish_process(child, status);
}

// How an outcome reads in a failure message.
inline std::string describe(const Outcome& outcome) {
  std::string text = outcome.signal != 0 ? "signal " + std::to_string(outcome.signal)
                                         : "exit " + std::to_string(outcome.exit_code);
  return text + ", stderr: " + outcome.err;
}

}  // namespace ostrel::codex_config::testing
