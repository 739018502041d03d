// One configuration operation in a process of its own, for the fault-injection test:
//   ostrel_config_driver apply API_BASE   (the key in OSTREL_API_KEY, as `ostrel config` reads it)
//   ostrel_config_driver install | clear
// Exit 0 on success; 1 with the error on standard error. It links the configuration
// manager alone: the app binary loads the desktop shell's libraries at every start,
// which would dominate the thousands of runs of the step loop.
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "codex_config/messages.h"
#include "codex_config/operations.h"

namespace {

using ostrel::codex_config::CodexCatalogModelInput;
using ostrel::codex_config::CodexConfigStatus;

const std::vector<CodexCatalogModelInput> models{
    {"m-one", "One", std::nullopt, std::nullopt, std::nullopt},
    {"m-two", std::nullopt, "Two, with images", "multimodal", 5}};

}  // namespace

int main(int argc, char** argv) {
  const std::string action = argc > 1 ? argv[1] : "";
  std::expected<CodexConfigStatus, ostrel::codex_config::OperationError> result;
  if (action == "apply" && argc == 3) {
    const char* key = std::getenv("OSTREL_API_KEY");
    result = ostrel::codex_config::apply_codex_config(key != nullptr ? key : "", argv[2], models);
  } else if (action == "install" && argc == 2) {
    result = ostrel::codex_config::install_codex_config();
  } else if (action == "clear" && argc == 2) {
    result = ostrel::codex_config::clear_codex_config();
  } else {
    std::cerr << "usage: ostrel_config_driver apply API_BASE | install | clear\n";
    return 2;
  }
  if (!result) {
    std::cerr << message(result.error()) << '\n';
    return 1;
  }
  return 0;
}
