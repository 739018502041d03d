// macOS: NSURLComponents (RFC 3986), as the system's URL loading reads addresses.
#import <Foundation/Foundation.h>

#include "http/url_parts.h"

namespace ostrel::http {

std::expected<UrlParts, Error> url_parts(const std::string& url) {
  NSString* text = [[NSString alloc] initWithBytes:url.data()
                                            length:url.size()
                                          encoding:NSUTF8StringEncoding];
  NSURLComponents* parsed = text != nil ? [NSURLComponents componentsWithString:text] : nil;
  if (parsed == nil)
    return std::unexpected(Error{Code::bad_address, url, "不是有效的地址"});
  if (parsed.scheme == nil)
    return std::unexpected(Error{Code::bad_address, url, "缺少协议"});
  if (parsed.host == nil || parsed.host.length == 0)
    return std::unexpected(Error{Code::bad_address, url, "缺少主机名"});
  UrlParts parts{parsed.scheme.lowercaseString.UTF8String, parsed.host.lowercaseString.UTF8String};
  if (parts.host.find(':') != std::string::npos && !parts.host.starts_with('['))
    parts.host = "[" + parts.host + "]";
  return parts;
}

}  // namespace ostrel::http
