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

// The center may call on a queue of its own, and bringing the window up may build it
// again: the work is done on the main thread.
- (void)userNotificationCenter:(UNUserNotificationCenter*)center
    didReceiveNotificationResponse:(UNNotificationResponse*)response
             withCompletionHandler:(void (^)(void))completionHandler {
  MacPlatform::State* state = _state;
  dispatch_async(dispatch_get_main_queue(), ^{
    if (state->events != nullptr)
      state->events->on_second_instance();
    completionHandler();
  });
}

@end

namespace ostrel::shell::macos {

namespace {

std::string text_of(NSError* error) {
  return error != nil ? std::string(error.localizedDescription.UTF8String) : std::string();
}

}  // namespace

// Before launch finishes, as Apple requires: a click on a notification delivered before
// a relaunch reaches the delegate only if it is there when the app starts.
void set_notification_delegate(MacPlatform::State& state) {
  // The notification center serves bundled apps only.
  if (NSBundle.mainBundle.bundleIdentifier == nil)
    return;
  OstrelNotificationDelegate* delegate = [[OstrelNotificationDelegate alloc] init];
  delegate->_state = &state;
  state.notification_delegate = delegate;  // the center holds its delegate weakly
  [UNUserNotificationCenter currentNotificationCenter].delegate = delegate;
}

void MacPlatform::show_notification(const std::string& title, const std::string& body,
                                    NotificationDone done) {
  if (state_->notification_delegate == nil) {
    done(std::unexpected(Error{Code::notification_failed, {}, "程序不在 Ostrel.app 中运行"}));
    return;
  }
  UNUserNotificationCenter* center = [UNUserNotificationCenter currentNotificationCenter];
  UNMutableNotificationContent* content = [[UNMutableNotificationContent alloc] init];
  content.title = ns_string(title);
  content.body = ns_string(body);
  // One identifier: a newer notification replaces one still on screen.
  UNNotificationRequest* request = [UNNotificationRequest requestWithIdentifier:@"notice"
                                                                        content:content
                                                                        trigger:nil];
  // The center answers on a queue of its own; the page learns the answer on the main loop.
  auto answer = std::make_shared<NotificationDone>(std::move(done));
  MacPlatform* platform = this;
  auto reply = [platform, answer](std::expected<void, Error> shown) {
    platform->run_on_main([answer, shown] { (*answer)(shown); });
  };
  // The first request asks the user once; later ones answer at once.
  [center
      requestAuthorizationWithOptions:UNAuthorizationOptionAlert
                    completionHandler:^(BOOL granted, NSError* error) {
                      if (!granted) {
                        const std::string why = text_of(error);
                        reply(std::unexpected(Error{
                            Code::notification_failed,
                            {},
                            why.empty() ? std::string("通知未获允许（系统设置 › 通知 › Ostrel）")
                                        : why}));
                        return;
                      }
                      [center addNotificationRequest:request
                               withCompletionHandler:^(NSError* failed) {
                                 if (failed != nil)
                                   reply(std::unexpected(
                                       Error{Code::notification_failed, {}, text_of(failed)}));
                                 else
                                   reply({});
                               }];
                    }];
}

}  // namespace ostrel::shell::macos
