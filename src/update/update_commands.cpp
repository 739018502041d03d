/*
 * Runs each accepted update call on a thread of its own and answers it through its reply. A check
 * asks the feed, files the offered update under the caller's window and returns its rid; an
 * install looks that rid up under the same window, so the check has to come first. The stop flag
 * is handed to both kinds of transfer, and one mutex guards the worker list and the set of running
 * installs.
 */
#include "update/update_commands.h"

#include <system_error>

#include "update/endpoint.h"
#include "update/updater.h"

namespace ostrel::update {

namespace {

constexpr std::string_view kCheckCommand = "check_desktop_update";
constexpr std::string_view kInstallCommand = "updater|download_and_install";

std::expected<std::string, std::string> string_arg(const nlohmann::json& args,
                                                   std::string_view command, const char* key) {
  // The object test comes first because at() throws on other JSON types. A null value counts as
  // missing, not as a wrong type.
  if (!args.is_object() || !args.contains(key) || args.at(key).is_null()) {
    return std::unexpected(
        argument_error(command, key, std::string("missing required key ") + key));
  }
  if (!args.at(key).is_string()) {
    return std::unexpected(argument_error(command, key, "invalid type: expected a string"));
  }
  return args.at(key).get<std::string>();
}

std::expected<std::uint32_t, std::string> rid_arg(const nlohmann::json& args,
                                                  std::string_view command) {
  if (!args.is_object() || !args.contains("rid") || args.at("rid").is_null()) {
    return std::unexpected(argument_error(command, "rid", "missing required key rid"));
  }
  const auto& rid = args.at("rid");
  // The JSON library keeps signed and unsigned integers apart, hence two branches. 4294967295
  // passes; 4294967296, -1 and the floating-point 3.0 all end in the error below.
  if (rid.is_number_unsigned() && rid.get<std::uint64_t>() <= UINT32_MAX)
    return rid.get<std::uint32_t>();
  if (rid.is_number_integer() && rid.get<std::int64_t>() >= 0 &&
      rid.get<std::int64_t>() <= UINT32_MAX) {
    return static_cast<std::uint32_t>(rid.get<std::int64_t>());
  }
  return std::unexpected(argument_error(command, "rid", "invalid type: expected a u32 integer"));
}

}  // namespace

UpdateCommands::UpdateCommands(UpdateHost& host, UpdaterConfig config)
    : host_(host), config_(std::move(config)) {}

UpdateCommands::~UpdateCommands() {
  // Raised before the joins, since running transfers watch this flag; without it a join could wait
  // for a whole download.
  stopping_ = true;
  std::list<Worker> workers;
  {
    // The list is taken out under the lock but joined outside it: a worker ending an install needs
    // the same mutex to clear its entry, and joining with it held would deadlock.
    std::lock_guard lock(mutex_);
    workers.swap(workers_);
  }
  for (auto& w : workers)
    w.thread.join();
}

void UpdateCommands::add_to(Dispatcher& dispatcher) {
  dispatcher.add_background(
      std::string(kCheckCommand),
      [this](const nlohmann::json& args, const CallContext& ctx, Reply reply) {
        // The arguments and the window label are captured by value, because the work may still run
        // after this handler has returned.
        start(std::move(reply),
              [this, args, window = ctx.window_label] { return check(args, window); });
      });
  dispatcher.add_background(
      std::string(kInstallCommand),
      [this](const nlohmann::json& args, const CallContext& ctx, Reply reply) {
        start(std::move(reply), [this, args, window = ctx.window_label] {
          return download_and_install(args, window);
        });
      });
}

void UpdateCommands::start(Reply reply, std::function<CommandResult()> work) {
  std::lock_guard lock(mutex_);
  // Finished workers are joined here, so the list stays as short as the calls in flight.
  for (auto it = workers_.begin(); it != workers_.end();) {
    if (it->done->load()) {
      // The done flag is the worker's last step, after its final use of the mutex, so joining
      // under the lock waits just for the thread to exit.
      it->thread.join();
      it = workers_.erase(it);
    } else {
      ++it;
    }
  }
  auto done = std::make_shared<std::atomic<bool>>(false);
  // Shared between the thread and the catch below, so the call can still be rejected when the
  // thread cannot be started.
  auto shared_reply = std::make_shared<Reply>(std::move(reply));
  try {
    std::thread thread([shared_reply, work = std::move(work), done] {
      CommandResult result;
      // An exception that escaped a thread function would terminate the program, so a standard one
      // becomes a rejected call.
      try {
        result = work();
      } catch (const std::exception& e) {
        result = std::unexpected(std::string(e.what()));
      }
      (*shared_reply)(std::move(result));
      done->store(true);
    });
    workers_.push_back(Worker{std::move(thread), std::move(done)});
  } catch (const std::system_error& e) {
    (*shared_reply)(std::unexpected("无法启动更新任务: " + std::string(e.what())));
  }
}

CommandResult UpdateCommands::check(const nlohmann::json& args, const std::string& window) {
  auto api_base = string_arg(args, kCheckCommand, "apiBase");
  if (!api_base)
    return std::unexpected(api_base.error());
  auto endpoint = feed_endpoint(*api_base);
  if (!endpoint)
    return std::unexpected(endpoint.error());
  auto updater = Updater::create(config_, *endpoint);
  if (!updater)
    return std::unexpected(updater.error());
  auto update = updater->check(&stopping_);
  if (!update)
    return std::unexpected(update.error());
  if (!*update)
    return nullptr;

  auto shared = std::make_shared<const Update>(std::move(**update));
  const Release& release = shared->release();
  // The interface's handle reads the members in this order; the manifest goes out
  // with its members in the order the feed sent them.
  nlohmann::ordered_json record = nlohmann::ordered_json::object();
  record["rid"] = resources_.add(window, shared);
  record["currentVersion"] = shared->current_version();
  record["version"] = release.version.text();
  record["date"] = nullptr;
  record["body"] = release.notes ? nlohmann::ordered_json(*release.notes) : nullptr;
  record["rawJson"] = release.raw;
  return record;
}

CommandResult UpdateCommands::download_and_install(const nlohmann::json& args,
                                                   const std::string& window) {
  auto rid = rid_arg(args, kInstallCommand);
  if (!rid)
    return std::unexpected(rid.error());
  auto update = resources_.find(window, *rid);
  if (!update)
    return std::unexpected("找不到更新对象 " + std::to_string(*rid));
  {
    std::lock_guard lock(mutex_);
    // emplace reports false when the pair is already there, so a second install of the same rid
    // from the same window is turned away while the first one runs.
    if (!installing_.emplace(window, *rid).second)
      return std::unexpected("更新正在安装中");
  }

  // Borrowing the window label is enough: the download runs inside this method, so the label
  // outlives the callback.
  auto progress = [this, &window](std::uint64_t downloaded, std::optional<std::uint64_t> total) {
    host_.emit_to_window(window, "updater://progress",
                         {{"downloaded", downloaded},
                          {"total", total ? nlohmann::json(*total) : nlohmann::json(nullptr)}});
  };
  auto installed =
      update->download_and_install(running_program(host_.executable_path()), progress, &stopping_);
  {
    std::lock_guard lock(mutex_);
    installing_.erase({window, *rid});
  }
  if (!installed)
    return std::unexpected(installed.error());
  // Reached after a successful install; one that returned an error keeps its rid, and the same
  // update can be tried again.
  resources_.remove(window, *rid);
  return nullptr;
}

std::unique_ptr<UpdateCommands> register_update_commands(Dispatcher& dispatcher, UpdateHost& host,
                                                         UpdaterConfig config) {
  // The handlers hold this object's address, so it lives on the heap, where passing the pointer on
  // does not move it.
  auto commands = std::make_unique<UpdateCommands>(host, std::move(config));
  commands->add_to(dispatcher);
  return commands;
}

}  // namespace ostrel::update
