// macOS: NSURLSession, so requests take the system's proxy settings and trust store and
// the app needs no library but the system's. The session's delegate queue hands each
// piece of the body over to the calling thread, which feeds the sink and keeps the
// limits; redirects may only lead to https.
#import <Foundation/Foundation.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "http/http_fetch.h"
#include "http/transfer_limits.h"

namespace {

// What the delegate queue tells the fetching thread.
struct Handover {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::string> pieces;
  long status = 0;
  std::optional<std::uint64_t> total;
  bool responded = false;
  bool done = false;
  std::string error;  // the system's text when the transfer failed
};

}  // namespace

@interface OstrelFetchDelegate : NSObject <NSURLSessionDataDelegate>
@end

@implementation OstrelFetchDelegate {
 @public
  std::shared_ptr<Handover> _handover;
  int _redirects;
}

- (void)URLSession:(NSURLSession*)session
              dataTask:(NSURLSessionDataTask*)task
    didReceiveResponse:(NSURLResponse*)response
     completionHandler:(void (^)(NSURLSessionResponseDisposition))completionHandler {
  {
    std::lock_guard lock(_handover->mutex);
    if ([response isKindOfClass:[NSHTTPURLResponse class]])
      _handover->status = static_cast<NSHTTPURLResponse*>(response).statusCode;
    if (response.expectedContentLength >= 0)
      _handover->total = static_cast<std::uint64_t>(response.expectedContentLength);
    _handover->responded = true;
  }
  _handover->changed.notify_all();
  completionHandler(NSURLSessionResponseAllow);
}

- (void)URLSession:(NSURLSession*)session
          dataTask:(NSURLSessionDataTask*)task
    didReceiveData:(NSData*)data {
  std::string piece(static_cast<const char*>(data.bytes), data.length);
  {
    std::lock_guard lock(_handover->mutex);
    _handover->pieces.push_back(std::move(piece));
  }
  _handover->changed.notify_all();
}

- (void)URLSession:(NSURLSession*)session
                          task:(NSURLSessionTask*)task
    willPerformHTTPRedirection:(NSHTTPURLResponse*)response
                    newRequest:(NSURLRequest*)request
             completionHandler:(void (^)(NSURLRequest*))completionHandler {
  // As on Linux: five redirects at most, and only to https. Refusing one ends the
  // transfer with the redirect's own answer, which is no success.
  const bool https = [request.URL.scheme.lowercaseString isEqualToString:@"https"];
  completionHandler(https && ++_redirects <= 5 ? request : nil);
}

- (void)URLSession:(NSURLSession*)session
                    task:(NSURLSessionTask*)task
    didCompleteWithError:(NSError*)error {
  {
    std::lock_guard lock(_handover->mutex);
    if (error != nil)
      _handover->error = error.localizedDescription.UTF8String;
    _handover->done = true;
  }
  _handover->changed.notify_all();
}

@end

namespace ostrel::http {

namespace {

NSString* ns(std::string_view text) {
  return [[NSString alloc] initWithBytes:text.data()
                                  length:text.size()
                                encoding:NSUTF8StringEncoding];
}

// The request with the caller's headers ("Name: value") and user agent.
NSMutableURLRequest* make_request(NSURL* address, const FetchOptions& options) {
  NSMutableURLRequest* request = [NSMutableURLRequest requestWithURL:address];
  for (const std::string& header : options.headers) {
    const std::size_t colon = header.find(':');
    if (colon == std::string::npos)
      continue;
    std::string_view value = std::string_view(header).substr(colon + 1);
    while (!value.empty() && value.front() == ' ')
      value.remove_prefix(1);
    [request setValue:ns(value) forHTTPHeaderField:ns(std::string_view(header).substr(0, colon))];
  }
  if (!options.user_agent.empty())
    [request setValue:ns(options.user_agent) forHTTPHeaderField:@"User-Agent"];
  return request;
}

}  // namespace

std::expected<long, Error> http_fetch(const std::string& url, const FetchOptions& options,
                                      const BodySink& sink) {
  NSString* text = ns(url);
  NSURL* address = text != nil ? [NSURL URLWithString:text] : nil;
  NSString* scheme = address.scheme.lowercaseString;
  if (address == nil || !([scheme isEqualToString:@"https"] || [scheme isEqualToString:@"http"]))
    return std::unexpected(Error{Code::bad_address, url, {}});

  auto handover = std::make_shared<Handover>();
  OstrelFetchDelegate* delegate = [[OstrelFetchDelegate alloc] init];
  delegate->_handover = handover;
  NSURLSessionConfiguration* config = [NSURLSessionConfiguration ephemeralSessionConfiguration];
  // The limits below are kept here; the session's own would only come first with
  // other messages.
  const auto longest = std::max({options.connect_limit, options.stall_limit, options.deadline});
  config.timeoutIntervalForRequest = static_cast<double>(longest.count()) + 60;
  NSOperationQueue* queue = [[NSOperationQueue alloc] init];
  queue.maxConcurrentOperationCount = 1;
  NSURLSession* session = [NSURLSession sessionWithConfiguration:config
                                                        delegate:delegate
                                                   delegateQueue:queue];
  NSURLSessionDataTask* task = [session dataTaskWithRequest:make_request(address, options)];
  [task resume];

  const auto start = Clock::now();
  auto last_data = start;
  std::uint64_t received = 0;
  ProgressThrottle progress;
  std::optional<Stop> stop;
  bool sink_refused = false;
  bool unconnected = false;  // no answer within the connect limit
  std::unique_lock lock(handover->mutex);
  while (!handover->done || !handover->pieces.empty()) {
    handover->changed.wait_for(lock, std::chrono::milliseconds(250),
                               [&] { return handover->done || !handover->pieces.empty(); });
    while (!stop && !sink_refused && !handover->pieces.empty()) {
      std::string piece = std::move(handover->pieces.front());
      handover->pieces.pop_front();
      const auto total = handover->total;
      lock.unlock();
      if (options.max_bytes != 0 && received + piece.size() > options.max_bytes) {
        stop = Stop::too_large;
      } else if (!sink(piece)) {
        sink_refused = true;
      } else {
        received += piece.size();
        last_data = Clock::now();
        progress.report(options, received, total, false);
      }
      lock.lock();
    }
    if (!stop && !sink_refused && !handover->done) {
      const auto now = Clock::now();
      stop = due_stop(options, start, last_data, now);
      unconnected = !stop && !handover->responded && options.connect_limit.count() > 0 &&
                    now - start >= options.connect_limit;
    }
    if (stop || sink_refused || unconnected) {
      lock.unlock();
      [task cancel];
      lock.lock();
      handover->changed.wait(lock, [&] { return handover->done; });
      break;
    }
  }
  lock.unlock();
  [session finishTasksAndInvalidate];

  if (sink_refused)
    return std::unexpected(Error{Code::sink_refused, url, {}});
  if (unconnected) {
    return std::unexpected(
        Error{Code::not_connected, url, std::to_string(options.connect_limit.count())});
  }
  if (stop)
    return std::unexpected(stop_error(*stop, options, url));
  if (!handover->error.empty())
    return std::unexpected(Error{Code::transfer_failed, url, handover->error});
  if (handover->status / 100 == 2)
    progress.report(options, received, handover->total, true);
  return handover->status;
}

}  // namespace ostrel::http
