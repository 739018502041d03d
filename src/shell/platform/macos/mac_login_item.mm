// Start at login through the system's login items: SMAppService's main app
// service registers the running bundle (macOS 13). Older systems get none: their
// login-item interfaces are deprecated or need a helper bundle, and the portable launch
// agent serves instead.
#import <ServiceManagement/ServiceManagement.h>

#include "shell/messages.h"
#include "shell/platform/macos/mac_state.h"

namespace ostrel::shell::macos {

std::optional<LoginItem> MacPlatform::system_login_item() {
  if (@available(macOS 13.0, *)) {
    return LoginItem{
        .enabled = []() -> std::expected<bool, commands::Rejection> {
          // Waiting for the user's approval in System Settings counts as on: it was
          // asked for, and choosing the item again withdraws it.
          const SMAppServiceStatus status = SMAppService.mainAppService.status;
          return status == SMAppServiceStatusEnabled ||
                 status == SMAppServiceStatusRequiresApproval;
        },
        .set_enabled = [](bool on) -> std::expected<void, commands::Rejection> {
          NSError* error = nil;
          SMAppService* service = SMAppService.mainAppService;
          const BOOL done = on ? [service registerAndReturnError:&error]
                               : [service unregisterAndReturnError:&error];
          if (done)
            return {};
          const char* reason = error != nil ? error.localizedDescription.UTF8String : "";
          return std::unexpected(rejection(
              Error{Code::login_item_failed, on ? "on" : "off", reason != nullptr ? reason : ""}));
        },
    };
  }
  return std::nullopt;
}

}  // namespace ostrel::shell::macos
