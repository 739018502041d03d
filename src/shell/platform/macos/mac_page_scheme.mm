// Serves the embedded interface document from ostrel://localhost/.
// Apple APIs: WKURLSchemeHandler, WKURLSchemeTask (macOS 10.13), NSHTTPURLResponse,
// NSData dataWithBytesNoCopy:length:freeWhenDone:.
#include <string>

#include "shell/page_request.h"
#include "shell/platform/macos/mac_state.h"

using ostrel::shell::macos::ns_string;

@interface OstrelPageScheme : NSObject <WKURLSchemeHandler>
@end

@implementation OstrelPageScheme

// Every answer is complete before this returns, so there is never a task to stop.
- (void)webView:(WKWebView*)webView startURLSchemeTask:(id<WKURLSchemeTask>)task {
  NSURL* url = task.request.URL;
  NSString* address = url.absoluteString;
  NSString* path = url.path;
  auto answer = address != nil && path != nil
                    ? ostrel::shell::answer_page_request(address.UTF8String, path.UTF8String,
                                                         ostrel::shell::interface_assets())
                    : std::nullopt;
  if (!answer) {
    [task didFailWithError:[NSError errorWithDomain:NSURLErrorDomain
                                               code:NSURLErrorFileDoesNotExist
                                           userInfo:nil]];
    return;
  }
  // Embedded bytes are static: no copy. Read ones are copied.
  const std::string_view bytes = answer->bytes();
  NSData* body = answer->read ? [NSData dataWithBytes:bytes.data() length:bytes.size()]
                              : [NSData dataWithBytesNoCopy:const_cast<char*>(bytes.data())
                                                     length:bytes.size()
                                               freeWhenDone:NO];
  NSDictionary* headers = @{
    @"Content-Type" : ns_string(answer->content_type),
    @"Content-Length" : [NSString stringWithFormat:@"%lu", static_cast<unsigned long>(body.length)],
  };
  NSHTTPURLResponse* response = [[NSHTTPURLResponse alloc] initWithURL:url
                                                            statusCode:200
                                                           HTTPVersion:@"HTTP/1.1"
                                                          headerFields:headers];
  [task didReceiveResponse:response];
  [task didReceiveData:body];
  [task didFinish];
}

- (void)webView:(WKWebView*)webView stopURLSchemeTask:(id<WKURLSchemeTask>)task {
}

@end

namespace ostrel::shell::macos {

id<WKURLSchemeHandler> page_scheme_handler() {
  static OstrelPageScheme* handler = [[OstrelPageScheme alloc] init];
  return handler;
}

}  // namespace ostrel::shell::macos
