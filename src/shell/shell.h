// The shell's logic behind a backend: the bridge, the tray menu and hover panel,
// the window rules, the serial executor and the key-value stores.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "shell/bridge.h"
#include "shell/dispatcher/dispatcher.h"
#include "shell/key_value_store.h"
#include "shell/platform/platform.h"
#include "shell/platform/platform_events.h"
#include "shell/serial_executor.h"
#include "shell/tray_hover.h"

namespace ostrel::shell {

inline constexpr std::string_view kFocusEvent = "window://focus";
inline constexpr std::string_view kBlurEvent = "window://blur";

class Shell final : public PlatformEvents {
 public:
  Shell(Platform& platform, const Dispatcher& dispatcher, MainPoster post,
        std::filesystem::path data_dir);
  ~Shell() override;

  // The setup step, run once the windows exist: the tray icon and its menu.
  [[nodiscard]] std::expected<void, std::string> setup();

  // Lets a running configuration operation finish and saves unsaved stores.
  void shutdown();

  void on_message(std::string_view label, std::string_view message,
                  std::function<void(std::string)> reply) override;
  void on_close_requested(std::string_view label) override;
  void on_second_instance() override;
  void on_tray_menu(std::string_view id) override;
  void on_tray_pointer(const TrayPointerEvent& event) override;
  void on_focus_changed(std::string_view label, bool focused) override;

 private:
  Platform& platform_;
  const Dispatcher& dispatcher_;
  SerialExecutor executor_;
  StoreRegistry stores_;
  Bridge bridge_;
  TrayHoverShare hover_ = std::make_shared<TrayHoverGeneration>();
};

}  // namespace ostrel::shell
