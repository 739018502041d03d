/*
 * Prints two reports: the checks of what Codex needs to work, and the week's usage of the account.
 * Each reads its words before any work and exits with 2 on one it does not know. The doctor gets
 * its findings from run_doctor over a SystemWorld and only formats and counts them. The usage
 * report finds a key, fetches the service's answer, lets compute_usage_meter work out the numbers
 * and adds the plan's name and end. With --json either prints one line of JSON instead.
 */
#include "cli/doctor_command.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <ostream>

#include "account_usage/messages.h"
#include "account_usage/meter.h"
#include "account_usage/usage_query.h"
#include "codex_process/system_world.h"
#include "diagnosis/doctor.h"
#include "product/product.h"
#include "store/data_folder.h"
#include "store/key_value_store.h"
#include "store/pages_store.h"
#include "surface/names.h"
#include "text/unicode.h"

namespace ostrel::cli {
namespace {

using Json = nlohmann::ordered_json;

// Programs asked for their version answer at once; one that hangs is broken.
constexpr std::chrono::seconds kProgramLimit{10};

void print_json(const Json& value, std::ostream& out) {
  out << value.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
}

const char* mark(diagnosis::Level level) {
  switch (level) {
    case diagnosis::Level::ok:
      return "✓";
    case diagnosis::Level::warn:
      return "!";
    case diagnosis::Level::fail:
      return "✗";
    case diagnosis::Level::skipped:
      return "-";
  }
  // Reached only by a value outside the enum, which is shown as a failure rather than passed over.
  return "✗";
}

// The key for the usage query: OSTREL_API_KEY, else the one the app keeps after sign-in.
std::optional<std::string> find_api_key(std::ostream& err) {
  if (const char* env = std::getenv("OSTREL_API_KEY"); env != nullptr) {
    // Trimmed before the test, so a variable of nothing but white space counts as unset and the
    // app's stored key is tried.
    std::string key(text::trim_white_space(env));
    if (!key.empty())
      return key;
  }
  auto folder = store::app_data_dir();
  if (!folder)
    return std::nullopt;
  // A store that cannot be opened is reported here, and usage_command then adds its own line about
  // the missing key. The other ways to end without a key print nothing here.
  auto pages = store::KeyValueStore::open(*folder / surface::kPagesStoreFile);
  if (!pages) {
    err << store::message(pages.error()) << '\n';
    return std::nullopt;
  }
  auto key = store::signed_in_key(*pages);
  if (!key || text::trim_white_space(*key).empty())
    return std::nullopt;
  return std::string(text::trim_white_space(*key));
}

// Whole counts print as integers, as the service sent them.
Json count(double value) {
  // The limit is 2^53, below which a double holds each whole number exactly and the cast cannot
  // overflow. 1500.0 becomes 1500 and 0.5 stays 0.5; infinity and NaN fail the test and stay
  // doubles.
  if (std::trunc(value) == value && std::fabs(value) < 9007199254740992.0)
    return static_cast<std::int64_t>(value);
  return value;
}

// Gives an empty text when the object, the member or its text is missing, so callers can ask a
// null plan without a check.
std::string text_member(const Json& object, const char* key) {
  if (!object.is_object())
    return {};
  auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace

int doctor_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  bool as_json = false;
  for (const std::string& word : args) {
    if (word != "--json") {
      err << "无法识别的参数: " << word << '\n';
      return 2;
    }
    as_json = true;
  }
  codex_process::SystemWorld world(kProgramLimit);
  auto findings = diagnosis::run_doctor(world);
  if (as_json) {
    print_json(diagnosis::to_json(findings), out);
  } else {
    int failed = 0;
    int warned = 0;
    for (const auto& finding : findings) {
      out << mark(finding.level) << ' ' << finding.title << ": " << finding.detail << '\n';
      if (!finding.fix.empty())
        out << "    修复: " << finding.fix << '\n';
      failed += finding.level == diagnosis::Level::fail ? 1 : 0;
      warned += finding.level == diagnosis::Level::warn ? 1 : 0;
    }
    // Skipped findings count in neither number. One failure and two warnings print as 1 and 2; the
    // line that everything passed needs both at 0.
    if (failed == 0 && warned == 0)
      out << "全部检查通过\n";
    else
      out << failed << " 项未通过，" << warned << " 项需要注意\n";
  }
  // The exit code comes from the findings themselves, not from the counts above, so it is the same
  // with and without --json.
  return diagnosis::all_hold(findings) ? 0 : 1;
}

int usage_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  bool as_json = false;
  std::optional<std::string> api_base;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--json") {
      as_json = true;
    } else if (args[i] == "--api-base") {
      if (i + 1 >= args.size()) {
        err << "--api-base 需要一个值\n";
        return 2;
      }
      api_base = args[++i];
    } else {
      err << "无法识别的参数: " << args[i] << '\n';
      return 2;
    }
  }
  // Sought only once the words are accepted, so a usage error opens no store.
  auto key = find_api_key(err);
  if (!key) {
    err << "没有可用的 API Key：请先在 Ostrel 中登录，或设置 OSTREL_API_KEY\n";
    return 1;
  }
  auto usage = account_usage::fetch_usage(api_base.value_or(product::api_base()), *key);
  if (!usage) {
    err << account_usage::message(usage.error()) << '\n';
    return 1;
  }
  // The conditional yields a temporary, which the const reference keeps alive to the end of the
  // function. Without a plan it is a null value, and the is_object tests below tell that apart
  // from a plan without a name.
  const Json& plan = usage->is_object() && usage->contains("plan") ? (*usage)["plan"] : Json();
  auto meter = account_usage::compute_usage_meter(*usage);
  if (as_json) {
    // No plan gives null under "plan", a plan without a name gives an empty text. "endsAt" is an
    // empty text in both cases when no end is known.
    Json answer{{"plan", plan.is_object() ? Json(text_member(plan, "name")) : Json(nullptr)},
                {"used", count(meter.used)},
                {"quota", count(meter.quota)},
                {"remaining", count(meter.remaining)},
                {"percent", meter.percent},
                {"displayPercent", meter.display_percent},
                {"state", account_usage::state_name(meter.state)},
                {"endsAt", text_member(plan, "endsAt")}};
    print_json(answer, out);
    return 0;
  }
  using account_usage::format_token_count;
  std::string plan_name = text_member(plan, "name");
  // The same two cases as words: "无" for no plan, "（未命名）" for one without a name.
  out << "套餐: " << (plan.is_object() ? (plan_name.empty() ? "（未命名）" : plan_name) : "无")
      << '\n';
  if (std::string ends = text_member(plan, "endsAt"); !ends.empty())
    out << "到期: " << ends << '\n';
  // Without a weekly quota there is nothing to set the usage against, so the text stops after the
  // amount used. The JSON form has returned by now and tells this case by its "state".
  if (meter.state == account_usage::MeterState::none) {
    out << "本周已用: " << format_token_count(meter.used) << '\n' << "暂无周额度\n";
    return 0;
  }
  out << "本周已用: " << format_token_count(meter.used) << " / " << format_token_count(meter.quota)
      << '\n'
      << "剩余: " << format_token_count(meter.remaining) << "（" << meter.display_percent << "）\n";
  return 0;
}

}  // namespace ostrel::cli
