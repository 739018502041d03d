// Single instance through a Mach port registered under the application's
// identifier: only one process can hold the name, and a later one (started from a
// terminal, or with `open -n`) sends it one message and ends. A second launch
// from the Finder or the Dock never starts a process: it arrives as a reopen. A name
// whose holder is going away is asked for again for a while (instance_claim.h).
// Apple APIs: CFMessagePort (CreateLocal, CreateRemote, SendRequest,
// CreateRunLoopSource, Invalidate), CFRunLoop; all available on macOS 10.15.
#include <chrono>
#include <thread>

#include "shell/instance_claim.h"
#include "shell/platform/macos/mac_state.h"

namespace ostrel::shell::macos {
namespace {

constexpr SInt32 kHandOver = 1;
constexpr CFTimeInterval kSendTimeout = 2.0;  // seconds

// The running instance: a later launch handed over to us.
CFDataRef on_hand_over(CFMessagePortRef, SInt32, CFDataRef, void* info) {
  auto* state = static_cast<MacPlatform::State*>(info);
  if (state->events != nullptr)
    state->events->on_second_instance();
  return nullptr;
}

CFStringRef port_name() {
  const std::string name = std::string(kIdentifier) + ".instance";
  return CFStringCreateWithCString(nullptr, name.c_str(), kCFStringEncodingUTF8);
}

}  // namespace

InstanceClaim claim_single_instance(MacPlatform::State& state) {
  CFStringRef name = port_name();
  CFMessagePortContext context{0, &state, nullptr, nullptr, nullptr};
  const InstanceClaim claim = claim_instance({
      .claim =
          [&] {
            Boolean should_free = false;
            // Fails while another process holds the name.
            CFMessagePortRef local =
                CFMessagePortCreateLocal(nullptr, name, on_hand_over, &context, &should_free);
            if (local == nullptr)
              return false;
            CFRunLoopSourceRef source = CFMessagePortCreateRunLoopSource(nullptr, local, 0);
            CFRunLoopAddSource(CFRunLoopGetMain(), source, kCFRunLoopCommonModes);
            CFRelease(source);
            state.instance_port = local;
            return true;
          },
      .hand_over =
          [&] {
            CFMessagePortRef remote = CFMessagePortCreateRemote(nullptr, name);
            if (remote == nullptr)
              return HandOver::no_holder;
            // The running instance brings its window forward on the message.
            yield_activation_to_running_instance();
            CFDataRef empty = CFDataCreate(nullptr, nullptr, 0);
            const SInt32 sent = CFMessagePortSendRequest(remote, kHandOver, empty, kSendTimeout, 0,
                                                         nullptr, nullptr);
            CFRelease(empty);
            CFRelease(remote);
            switch (sent) {
              case kCFMessagePortSuccess:
                return HandOver::delivered;
              case kCFMessagePortSendTimeout:
                return HandOver::no_answer;
              default:  // the port became invalid: its process is ending
                return HandOver::no_holder;
            }
          },
      .wait = [](std::chrono::milliseconds interval) { std::this_thread::sleep_for(interval); },
  });
  CFRelease(name);
  return claim;
}

void release_single_instance(MacPlatform::State& state) {
  if (state.instance_port == nullptr)
    return;
  CFMessagePortInvalidate(state.instance_port);
  CFRelease(state.instance_port);
  state.instance_port = nullptr;
}

}  // namespace ostrel::shell::macos
