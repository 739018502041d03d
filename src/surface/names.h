// Every command, event and store name that the page and the native side share: the
// native half of the surface. The page's half is interface/src/platform/surface.ts;
// a test holds the two lists equal, so a name is changed on both sides or on none.
#pragma once

#include <array>
#include <string_view>

namespace ostrel::surface {

// The program's commands.
inline constexpr std::string_view kApplyCodexConfig = "apply_codex_config";
inline constexpr std::string_view kInstallCodexConfig = "install_codex_config";
inline constexpr std::string_view kClearCodexConfig = "clear_codex_config";
inline constexpr std::string_view kCodexConfigStatus = "codex_config_status";
inline constexpr std::string_view kRestartCodex = "restart_codex";
inline constexpr std::string_view kCheckDesktopUpdate = "check_desktop_update";
inline constexpr std::string_view kDownloadAndInstallUpdate = "updater|download_and_install";

// The shell's own facilities.
inline constexpr std::string_view kStoreLoad = "store|load";
inline constexpr std::string_view kStoreGet = "store|get";
inline constexpr std::string_view kStoreSet = "store|set";
inline constexpr std::string_view kStoreDelete = "store|delete";
inline constexpr std::string_view kStoreHas = "store|has";
inline constexpr std::string_view kOpenUrl = "opener|open_url";
inline constexpr std::string_view kWindowHide = "window|hide";
inline constexpr std::string_view kWindowStartDragging = "window|start_dragging";
inline constexpr std::string_view kAppExit = "app|exit";
inline constexpr std::string_view kAppRestart = "app|restart";
inline constexpr std::string_view kAppSetBusy = "app|set_busy";
inline constexpr std::string_view kAppKeepViewState = "app|keep_view_state";

// Every command a page may call, each answered by the one command set the desktop
// app builds.
inline constexpr std::array kCommands = {kApplyCodexConfig,
                                         kInstallCodexConfig,
                                         kClearCodexConfig,
                                         kCodexConfigStatus,
                                         kRestartCodex,
                                         kCheckDesktopUpdate,
                                         kDownloadAndInstallUpdate,
                                         kStoreLoad,
                                         kStoreGet,
                                         kStoreSet,
                                         kStoreDelete,
                                         kStoreHas,
                                         kOpenUrl,
                                         kWindowHide,
                                         kWindowStartDragging,
                                         kAppExit,
                                         kAppRestart,
                                         kAppSetBusy,
                                         kAppKeepViewState};

// Events.
inline constexpr std::string_view kConfigInstalledEvent = "codex-config-installed";
inline constexpr std::string_view kConfigClearedEvent = "codex-config-cleared";
inline constexpr std::string_view kConfigErrorEvent = "codex-config-error";
// Something else changed Codex's files (the watch on the Codex home saw it): the pages
// ask for the status again.
inline constexpr std::string_view kConfigChangedEvent = "codex-config-changed";
inline constexpr std::string_view kTrayUsageRefreshEvent = "tray-usage-refresh";
inline constexpr std::string_view kUpdateProgressEvent = "updater://progress";
inline constexpr std::string_view kFocusEvent = "window://focus";
inline constexpr std::string_view kBlurEvent = "window://blur";

// The pages' store: the file of the app's data folder both pages keep their state in, which
// native code reads too, and the key the signed-in key is kept under.
inline constexpr std::string_view kPagesStoreFile = "ostrel.json";
inline constexpr std::string_view kApiKeyStoreKey = "apiKey";

// Keys of the same store that only native code reads and writes; named here so that the page
// never takes one for something else.
namespace native_only {
// Off when the user turned off the tray's "自动恢复 Codex 接入".
inline constexpr std::string_view kCodexAutoRepairStoreKey = "codexAutoRepair";
// The quota warnings shown, `{"week": "2026-W07", "shown": [20, 5]}`: the key the page kept
// before the warning moved to the native side, so its records still count.
inline constexpr std::string_view kQuotaWarningsStoreKey = "quotaWarnings";
}  // namespace native_only

}  // namespace ostrel::surface
