// Serves the embedded interface document from ostrel://localhost/.
// Apple APIs: WKURLSchemeHandler, WKURLSchemeTask (macOS 10.13), NSHTTPURLResponse,
// NSData dataWithBytesNoCopy:length:freeWhenDone:.
#include <cstdlib>
#include <string>

#include "shell/embedded_files.h"
#include "shell/folder_file.h"
#include "shell/platform/macos/mac_state.h"
#include "shell/url_rule.h"

using ostrel::shell::macos::ns_string;

namespace {

void finish(id<WKURLSchemeTask> task, NSData* body, std::string_view path) {
  NSDictionary* headers = @{
    @"Content-Type" : ns_string(ostrel::shell::content_type_for(path)),
    @"Content-Length" : [NSString stringWithFormat:@"%lu", static_cast<unsigned long>(body.length)],
  };
  NSHTTPURLResponse* response = [[NSHTTPURLResponse alloc] initWithURL:task.request.URL
                                                            statusCode:200
                                                           HTTPVersion:@"HTTP/1.1"
                                                          headerFields:headers];
  [task didReceiveResponse:response];
  [task didReceiveData:body];
  [task didFinish];
}

void not_found(id<WKURLSchemeTask> task) {
  [task didFailWithError:[NSError errorWithDomain:NSURLErrorDomain
                                             code:NSURLErrorFileDoesNotExist
                                         userInfo:nil]];
}

#if OSTREL_DEV
// Dev builds may serve the page from a folder (OSTREL_DEV_INTERFACE_DIR) instead
// of the embedded set, e.g. a test page. Only regular files inside it are served.
bool serve_dev_folder(id<WKURLSchemeTask> task, const std::string& path) {
  const char* dir = std::getenv("OSTREL_DEV_INTERFACE_DIR");
  if (dir == nullptr || *dir == '\0')
    return false;
  auto body = ostrel::shell::read_file_inside(dir, path);
  if (!body)
    not_found(task);
  else
    finish(task, [NSData dataWithBytes:body->data() length:body->size()], path);
  return true;
}
#endif

}  // namespace

@interface OstrelPageScheme : NSObject <WKURLSchemeHandler>
@end

@implementation OstrelPageScheme

// Every answer is complete before this returns, so there is never a task to stop.
- (void)webView:(WKWebView*)webView startURLSchemeTask:(id<WKURLSchemeTask>)task {
  NSURL* url = task.request.URL;
  NSString* address = url.absoluteString;
  if (address == nil || !ostrel::shell::is_own_page(address.UTF8String)) {
    not_found(task);
    return;
  }
  std::string path = url.path != nil ? url.path.UTF8String : "";
  while (!path.empty() && path.front() == '/')
    path.erase(0, 1);
  if (path.empty())
    path = "index.html";
#if OSTREL_DEV
  if (serve_dev_folder(task, path))
    return;
#endif
  const auto* file = ostrel::shell::find_embedded(ostrel::shell::interface_assets(), path);
  if (file == nullptr) {
    not_found(task);
    return;
  }
  // The bytes are static: no copy.
  NSData* body = [NSData dataWithBytesNoCopy:const_cast<char*>(file->bytes.data())
                                      length:file->bytes.size()
                                freeWhenDone:NO];
  finish(task, body, path);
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
