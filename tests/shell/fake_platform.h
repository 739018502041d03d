// A platform that records what the shell asks of it, for the shell's unit tests.
#pragma once

#include <algorithm>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "shell/platform/platform.h"

namespace ostrel::shell::testing {

// Actions are written to the log in call order, while queries answer from public fields that a
// test sets beforehand. Nothing runs by itself: main-loop tasks wait for pump_until and timers for
// fire_timers. Only the main queue is locked, so another thread may call run_on_main, but the log
// and other fields belong to the test's thread.
class FakePlatform : public Platform {
 public:
  struct Timer {
    std::chrono::milliseconds delay;
    std::function<void()> task;
  };

  std::vector<std::string> log;  // e.g. "show main", "emit * codex-config-error \"text\""
  // Only has_window reads this list; showing a label that is not in it still works and is logged.
  std::vector<std::string> windows{"main", "tray-panel"};
  std::vector<std::string> visible;
  // The same answer is given for every window label; empty stands for a scale that can't be had.
  std::optional<double> scale = 1.0;
  std::optional<Size> size;
  std::vector<Monitor> monitor_list;
  std::optional<Monitor> current_monitor;
  std::optional<Monitor> primary;
  // Public so that a test can check the delays before it fires the tasks.
  std::vector<Timer> timers;
  // Stays empty until exit is called, which tells an exit with 0 from no exit.
  std::optional<int> exit_code;
  std::vector<std::string> opened;
  std::string tray_usage;

  bool has_window(std::string_view label) override { return find(windows, label); }
  bool is_window_visible(std::string_view label) override { return find(visible, label); }
  void show_window(std::string_view label) override {
    record("show", label);
    // A repeated show is logged again but leaves the label in the list once.
    if (!find(visible, label))
      visible.emplace_back(label);
  }
  void show_window_inactive(std::string_view label) override {
    record("show-inactive", label);
    if (!find(visible, label))
      visible.emplace_back(label);
  }
  void hide_window(std::string_view label) override {
    record("hide", label);
    // Hiding a window that is not visible is still logged and changes nothing here.
    std::erase(visible, std::string(label));
  }
  void release_window(std::string_view label) override { record("release", label); }
  void unminimise_window(std::string_view label) override { record("unminimise", label); }
  void focus_window(std::string_view label) override { record("focus", label); }
  void move_window(std::string_view label, Point p) override {
    record("move", std::string(label) + " " + std::to_string(p.x) + "," + std::to_string(p.y));
  }
  void start_dragging(std::string_view label) override { record("drag", label); }
  std::optional<double> scale_factor(std::string_view) override { return scale; }
  std::optional<Size> outer_size(std::string_view) override { return size; }
  std::optional<Monitor> monitor_of(std::string_view) override { return current_monitor; }
  std::vector<Monitor> monitors() override { return monitor_list; }
  std::optional<Monitor> primary_monitor() override { return primary; }
  void emit_all(std::string_view event, const nlohmann::json& payload) override {
    // The payload is logged as JSON, so a string appears in quotes and a null payload as null.
    record("emit", "* " + std::string(event) + " " + payload.dump());
  }
  void emit_to(std::string_view label, std::string_view event,
               const nlohmann::json& payload) override {
    record("emit", std::string(label) + " " + std::string(event) + " " + payload.dump());
  }
  void run_on_main(std::function<void()> task) override {
    // Callers may be on an executor's thread; the task is only queued here and runs later on the
    // thread that calls pump_until.
    std::lock_guard lock(main_mutex_);
    main_queue_.push_back(std::move(task));
  }
  void run_later(std::chrono::milliseconds delay, std::function<void()> task) override {
    // The delay is stored, not waited for, so tests with timers take no real time.
    timers.push_back({delay, std::move(task)});
  }
  std::expected<void, Error> create_tray(const TrayOptions& options) override {
    tray = options;
    return {};
  }
  void set_tray_usage(std::string_view text) override { tray_usage = text; }
  void set_tray_item_checked(std::string_view id, bool checked) override {
    record(checked ? "check" : "uncheck", id);
  }
  std::expected<void, Error> open_url(const std::string& url) override {
    opened.push_back(url);
    return {};
  }
  void exit(int code) override {
    record("exit", std::to_string(code));
    exit_code = code;
  }
  void restart() override { record("restart", ""); }
  // The system answers later, on the main loop, as a real one does.
  void show_notification(const std::string& title, const std::string& body,
                         NotificationDone done) override {
    // Logged at once, before the answer, so a test sees the request without pumping.
    record("notify", title + " | " + body);
    std::expected<void, Error> answer;
    if (notification_refusal)
      answer = std::unexpected(Error{Code::notification_failed, {}, *notification_refusal});
    // The answer was settled above: changing notification_refusal after this call does not alter
    // an answer already queued.
    run_on_main([done = std::move(done), answer] { done(answer); });
  }
  std::optional<std::string> notification_refusal;

  // What is watched ("folder: name name") and the watch's callback, to report a change as
  // the system would.
  std::vector<std::string> watched;
  std::function<void()> files_changed;
  std::expected<std::unique_ptr<FileWatch>, Error> watch_files(
      const std::filesystem::path& folder, std::vector<std::string> names,
      std::function<void()> on_change) override {
    std::string line = folder.string() + ":";
    for (const auto& name : names)
      line += " " + name;
    watched.push_back(line);
    // Only the latest callback is kept: a second watch replaces it, while `watched` lists both.
    files_changed = std::move(on_change);
    return std::make_unique<FileWatch>();
  }

  // How many main-loop tasks pump_until ran, so a test can wait for a step that changes
  // nothing it could see.
  std::size_t main_tasks_run = 0;

  // Runs queued main-loop tasks until `done` holds or about two seconds pass.
  bool pump_until(const std::function<bool()>& done) {
    // Each round sleeps at least 1 ms, so 2000 rounds take two seconds or a little more.
    for (int i = 0; i < 2000; ++i) {
      std::deque<std::function<void()>> tasks;
      {
        // The lock covers only the swap. A task may itself call run_on_main, which takes this same
        // non-recursive mutex and would deadlock if it were still held. Tasks added meanwhile run
        // in the next round.
        std::lock_guard lock(main_mutex_);
        tasks.swap(main_queue_);
      }
      for (auto& t : tasks) {
        t();
        ++main_tasks_run;
      }
      // Tested after the batch, so tasks already queued run even when the condition held from the
      // start.
      if (done())
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  // Fires the pending timers in the order they were scheduled.
  void fire_timers() {
    // Taken out first, because a task may call run_later and so grow `timers` while the loop walks
    // the list. Timers added that way wait for the next fire_timers.
    auto pending = std::move(timers);
    // A moved-from vector has no guaranteed content, so it is emptied explicitly.
    timers.clear();
    for (auto& t : pending)
      t.task();
  }

  // Empty until create_tray is called; then holds the options it was given.
  std::optional<TrayOptions> tray;

 private:
  static bool find(const std::vector<std::string>& v, std::string_view s) {
    return std::find(v.begin(), v.end(), s) != v.end();
  }
  void record(std::string_view what, std::string_view arg) {
    log.push_back(std::string(what) + " " + std::string(arg));
  }
  std::mutex main_mutex_;
  std::deque<std::function<void()>> main_queue_;
};

}  // namespace ostrel::shell::testing
