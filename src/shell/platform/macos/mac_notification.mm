// Desktop notifications through UNUserNotificationCenter: the platform's half of
// show_notification. A click on one brings up the main window, as a second launch
// does. Apple APIs: UNUserNotificationCenter and its delegate (macOS 10.14),
// UNNotificationPresentationOptionBanner (macOS 11).
#import <UserNotifications/UserNotifications.h>

#include "shell/platform/macos/mac_state.h"

using ostrel::shell::macos::MacPlatform;

@interface OstrelNotificationDelegate : NSObject <UNUserNotificationCenterDelegate>
@end

@implementation OstrelNotificationDelegate {
 @public
  MacPlatform::State* _state;
}

// An accessory app is often the active one; its notifications show all the same.
- (void)userNotificationCenter:(UNUserNotificationCenter*)center
       willPresentNotification:(UNNotification*)notification
         withCompletionHandler:(void (^)(UNNotificationPresentationOptions))completionHandler {
  completionHandler(UNNotificationPresentationOptionBanner);
}

- (void)userNotificationCenter:(UNUserNotificationCenter*)center
    didReceiveNotificationResponse:(UNNotificationResponse*)response
             withCompletionHandler:(void (^)(void))completionHandler {
  if (_state->events != nullptr)
    _state->events->on_second_instance();
  completionHandler();
}

@end

namespace ostrel::shell::macos {

std::expected<void, std::string> MacPlatform::show_notification(const std::string& title,
                                                                const std::string& body) {
  // The notification center serves bundled apps only.
  if (NSBundle.mainBundle.bundleIdentifier == nil)
    return std::unexpected(std::string("无法显示通知：程序不在 Ostrel.app 中运行"));
  UNUserNotificationCenter* center = [UNUserNotificationCenter currentNotificationCenter];
  // Kept for the application's life: the center holds its delegate weakly.
  static OstrelNotificationDelegate* delegate = nil;
  if (delegate == nil) {
    delegate = [[OstrelNotificationDelegate alloc] init];
    delegate->_state = state_.get();
    center.delegate = delegate;
  }
  UNMutableNotificationContent* content = [[UNMutableNotificationContent alloc] init];
  content.title = ns_string(title);
  content.body = ns_string(body);
  // One identifier: a newer notification replaces one still on screen.
  UNNotificationRequest* request = [UNNotificationRequest requestWithIdentifier:@"notice"
                                                                        content:content
                                                                        trigger:nil];
  // The first request asks the user once; later ones answer at once.
  [center requestAuthorizationWithOptions:UNAuthorizationOptionAlert
                        completionHandler:^(BOOL granted, NSError* error) {
                          if (granted)
                            [center addNotificationRequest:request withCompletionHandler:nil];
                        }];
  return {};
}

}  // namespace ostrel::shell::macos
