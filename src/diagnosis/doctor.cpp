/*
 * Checks, link by link, whether Codex on this machine is set up to use the Ostrel provider, and
 * gives each link a finding with a level, a detail and a fix. The checks run in a fixed order,
 * since earlier ones leave what they read (home, configuration, address, key, model slugs) in one
 * Chain that later ones compare against. A failed link does not end the run: later checks meet an
 * empty field and report on that themselves. CodexQuestions then asks the Codex CLI about the same
 * home, and the findings are finally reduced to JSON or to a single yes or no.
 */
#include "diagnosis/doctor.h"

#include <unistd.h>

#include <array>
#include <charconv>
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>

#include "codex_config/catalog.h"
#include "codex_config/catalog_pointer.h"
#include "codex_config/config_edit.h"
#include "codex_config/embedded_texts.h"
#include "codex_config/file_names.h"
#include "codex_config/home.h"
#include "codex_config/image_skill.h"
#include "codex_config/messages.h"
#include "codex_config/owned_settings.h"
#include "codex_config/state.h"
#include "codex_process/cli_search.h"
#include "fs/messages.h"
#include "fs/text_file.h"
#include "http/http_fetch.h"
#include "http/messages.h"
#include "json/reader.h"
#include "text/unicode.h"

namespace ostrel::diagnosis {
namespace {

namespace fs = std::filesystem;
using codex_config::path_text;
using Json = nlohmann::ordered_json;

// The two usual fixes: kApply where the home, the configuration or the key is missing or not ours,
// kInstall where the configuration stands but something it relies on is damaged.
constexpr const char* kApply = "在 Ostrel 中登录，或执行 ostrel config apply";
constexpr const char* kInstall = "执行 ostrel config install 按备份重新写入";

// These four builders tie the fix to the level: ok and skipped leave it empty, while warn and fail
// demand one.
Finding ok(std::string check, std::string title, std::string detail) {
  return {std::move(check), std::move(title), Level::ok, std::move(detail), ""};
}
Finding warn(std::string check, std::string title, std::string detail, std::string fix) {
  return {std::move(check), std::move(title), Level::warn, std::move(detail), std::move(fix)};
}
Finding fail(std::string check, std::string title, std::string detail, std::string fix) {
  return {std::move(check), std::move(title), Level::fail, std::move(detail), std::move(fix)};
}
Finding skipped(std::string check, std::string title, std::string detail) {
  return {std::move(check), std::move(title), Level::skipped, std::move(detail), ""};
}

// A key in a report: enough to tell two keys apart, never enough to use one.
std::string masked(std::string_view key) {
  // The long form shows seven bytes, the first three and the last four, so at least five stay
  // hidden: abcdefghijkl becomes abc…ijkl. A shorter key is only reported as set.
  if (key.size() < 12)
    return "（已设置）";
  return std::string(key.substr(0, 3)) + "…" + std::string(key.substr(key.size() - 4));
}

std::string first_line(std::string_view text) {
  // Without a line break find gives npos, and substr then takes the whole text. Trimming also
  // removes the carriage return of a CR LF line ending.
  return std::string(text::trim_white_space(text.substr(0, text.find('\n'))));
}

// What the configuration checks learn, for the checks further down the chain.
struct Chain {
  fs::path home;
  // Set as soon as config.toml parses, even when it selects another provider.
  std::optional<toml::Document> config;
  // True once config.toml selects our provider, whether or not its address and key are filled in.
  bool ours_active = false;
  // The address and the key stay empty unless our provider is selected.
  std::string base_url;
  std::string api_key;
  // Filled only when the catalog passed all its tests, so empty means there is nothing to hold
  // Codex's own list against.
  std::vector<std::string> catalog_slugs;
};

Finding check_home(Chain& chain) {
  const char* id = "codexHome";
  const char* title = "Codex 目录";
  auto home = codex_config::codex_home();
  if (!home)
    return fail(id, title, codex_config::message(home.error()), "设置 HOME 或 CODEX_HOME");
  // Recorded before the tests below, so a home that is missing or not writable still gets its file
  // checks. Only when no home could be determined does the field stay empty, which run_doctor
  // takes as the sign to skip them.
  chain.home = *home;
  std::error_code error;
  // The error_code overload reports a failed lookup through its result instead of throwing, and
  // the next two tests work on that one result.
  auto status = fs::status(*home, error);
  const std::string where = path_text(*home);
  if (!fs::exists(status))
    return fail(id, title, where + " 不存在", kApply);
  if (!fs::is_directory(status))
    return fail(id, title, where + " 不是目录", "移走 " + where + " 后执行 ostrel config apply");
  // Creating or replacing a file inside a directory needs both write and search permission on it,
  // so both are asked for.
  if (::access(home->c_str(), W_OK | X_OK) != 0)
    return fail(id, title, where + " 不可写", "执行 chmod u+rwx " + where);
  return ok(id, title, where);
}

Finding check_config(Chain& chain) {
  const char* id = "config";
  const char* title = codex_config::config_file;
  const fs::path file = chain.home / codex_config::config_file;
  // read_text answers on two levels: the outer value is an error when reading failed, the inner
  // one is empty when there is no such file. The two cases get different advice here and in the
  // checks below.
  auto text = ostrel::fs::read_text(file);
  if (!text)
    return fail(id, title, ostrel::fs::message(text.error()),
                "检查 " + path_text(file) + " 的权限");
  if (!*text)
    return fail(id, title, path_text(file) + " 不存在", kApply);
  auto document = codex_config::parse_toml(std::move(**text));
  if (!document)
    return fail(id, title, codex_config::message(document.error()),
                "改正 " + path_text(file) + " 中的语法错误");
  // Kept before the provider is judged, so that check_catalog can follow model_catalog_json even
  // when another provider is selected.
  chain.config = std::move(*document);

  auto provider = codex_config::current_model_provider(*chain.config);
  // An absent provider also differs from provider_id, so this branch takes both cases and only the
  // text tells them apart.
  if (provider != codex_config::provider_id) {
    return fail(id, title,
                provider ? "当前模型提供方是 " + *provider + "，不是 ostrel"
                         : std::string("没有选择模型提供方"),
                kApply);
  }
  // Set ahead of the address and key tests: a half-filled provider still counts as ours for the
  // skill, state and Codex checks.
  chain.ours_active = true;
  const toml::Path ours = codex_config::our_provider().path();
  // A missing key and a value that is not a string both come back empty, so the tests below treat
  // them alike.
  auto text_at = [&](const char* key) -> std::string {
    auto path = ours;
    path.emplace_back(key);
    auto value = chain.config->get(path);
    const std::string* found = value ? value->get_if<std::string>() : nullptr;
    return found ? *found : std::string();
  };
  chain.base_url = text_at("base_url");
  chain.api_key = text_at("experimental_bearer_token");
  if (chain.base_url.empty())
    return fail(id, title, "ostrel 提供方没有 base_url", kApply);
  if (chain.api_key.empty())
    return fail(id, title, "ostrel 提供方没有密钥（experimental_bearer_token）", kApply);
  return ok(id, title,
            "提供方 ostrel，服务地址 " + chain.base_url + "，密钥 " + masked(chain.api_key));
}

Finding check_auth(const Chain& chain) {
  const char* id = "auth";
  const char* title = codex_config::auth_file;
  const fs::path file = chain.home / codex_config::auth_file;
  auto text = ostrel::fs::read_text(file);
  if (!text)
    return fail(id, title, ostrel::fs::message(text.error()),
                "检查 " + path_text(file) + " 的权限");
  if (!*text)
    return fail(id, title, path_text(file) + " 不存在", kApply);
  auto parsed = json::parse_value(**text);
  if (!parsed || !parsed->is_object())
    return fail(id, title, path_text(file) + " 不是 JSON 对象", kApply);
  auto key = parsed->find("OPENAI_API_KEY");
  // The type test has to come before get_ref, which throws for a value that is not a string.
  if (key == parsed->end() || !key->is_string() || key->get_ref<const std::string&>().empty())
    return fail(id, title, "没有 OPENAI_API_KEY", kApply);
  const auto& value = key->get_ref<const std::string&>();
  // With no key from config.toml there is nothing to prove this one wrong, so the result is a
  // warning and not a failure.
  if (chain.api_key.empty())
    return warn(id, title, "有 OPENAI_API_KEY，但 config.toml 中没有可对照的密钥", kApply);
  if (value != chain.api_key)
    return fail(id, title, "OPENAI_API_KEY 与 config.toml 中的密钥不同", kApply);
  return ok(id, title, "OPENAI_API_KEY 与 config.toml 中的密钥一致");
}

Finding check_catalog(Chain& chain) {
  const char* id = "catalog";
  const char* title = "模型目录";
  if (!chain.config)
    return fail(id, title, "config.toml 未就绪，无法找到模型目录", kApply);
  auto pointer = chain.config->get({"model_catalog_json"});
  const std::string* where = pointer ? pointer->get_if<std::string>() : nullptr;
  if (where == nullptr || where->empty())
    return fail(id, title, "config.toml 没有 model_catalog_json", kApply);
  if (!codex_config::is_our_catalog_path(*where))
    return fail(id, title, "model_catalog_json 指向的不是 Ostrel 的模型目录: " + *where, kApply);
  fs::path file(*where);
  // A relative path is taken from the Codex home, not from the working directory: with the home
  // /h, a/b.json becomes /h/a/b.json.
  if (file.is_relative())
    file = chain.home / file;
  auto text = ostrel::fs::read_text(file);
  if (!text)
    return fail(id, title, ostrel::fs::message(text.error()), kInstall);
  if (!*text)
    return fail(id, title, path_text(file) + " 不存在", kInstall);
  auto catalog = codex_config::read_catalog(**text);
  if (!catalog)
    return fail(id, title, path_text(file) + " 不是有效的模型目录（缺少 models 数组）", kInstall);
  // Three entries with only two slugs fail here. An empty catalog gets past this test, as 0 equals
  // 0, and is caught by the next one.
  if (catalog->slugs.size() != catalog->entries)
    return fail(id, title, path_text(file) + " 中有缺少 slug 的模型", kInstall);
  if (catalog->entries == 0)
    return fail(id, title, path_text(file) + " 中没有模型", kInstall);
  // Stored last, so a catalog that failed a test above leaves the list empty and the model
  // comparison is skipped.
  chain.catalog_slugs = std::move(catalog->slugs);
  return ok(id, title, std::to_string(catalog->entries) + " 个模型（" + path_text(file) + "）");
}

Finding check_skill(const Chain& chain) {
  const char* id = "imageSkill";
  const char* title = "图片技能";
  // Install rewrites the skill from a saved state; without our configuration, apply does.
  const char* mend = chain.ours_active ? kInstall : kApply;
  const fs::path dir = codex_config::image_skill_dir(chain.home);
  const std::array<std::pair<const char*, std::string_view>, 3> files{{
      {"SKILL.md", codex_config::embedded::skill_md()},
      {"scripts/image2-generate.mjs", codex_config::embedded::skill_script()},
      {"agents/openai.yaml", codex_config::embedded::skill_agent()},
  }};
  // The contents must match the built-in texts byte for byte. The first file that is unreadable,
  // missing or different ends the check, so one finding names one file.
  for (const auto& [name, built_in] : files) {
    const fs::path file = dir / name;
    auto text = ostrel::fs::read_text(file);
    if (!text)
      return fail(id, title, ostrel::fs::message(text.error()), mend);
    if (!*text)
      return fail(id, title, "缺少 " + path_text(file), mend);
    if (**text != built_in)
      return fail(id, title, path_text(file) + " 与内置版本不同", mend);
  }
  return ok(id, title, path_text(dir) + " 与内置版本一致");
}

Finding check_state(const Chain& chain) {
  const char* id = "state";
  const char* title = "状态文件";
  const fs::path file = chain.home / codex_config::state_file;
  // load_state has the same two levels: an error for a state that could not be loaded, empty for
  // no state at all. The advice for an error is to inspect the file, not to run a command, because
  // it holds the only backup this report knows of.
  auto state = codex_config::load_state(chain.home);
  if (!state) {
    return fail(id, title, codex_config::message(state.error()),
                "检查 " + path_text(file) + "：它保存着 Codex 原有配置的备份，请勿随意删除");
  }
  if (!*state) {
    // A missing state matters only while our provider is active, when there would be nothing to
    // restore from. Otherwise it is the normal condition of a home where nothing was applied.
    if (chain.ours_active) {
      return warn(id, title, path_text(file) + " 不存在：清除配置时无法恢复 Codex 原有配置",
                  "执行 ostrel config apply 重新保存");
    }
    return ok(id, title, "不存在（尚未应用 Ostrel 配置）");
  }
  std::string detail = (*state)->applied ? "已保存备份，配置已应用" : "已保存备份，配置未应用";
  // Settings left out are explained, not held against the state: the level stays ok and only the
  // detail grows. It lists the settings, then the Codex copies found with their versions, or says
  // that none was found.
  if (!(*state)->settings_left_out.empty()) {
    std::string names;
    for (const std::string& name : (*state)->settings_left_out)
      names += (names.empty() ? "" : "、") + name;
    std::string found;
    for (const codex_process::InstalledCodex& codex : (*state)->codex_found)
      found += (found.empty() ? "" : "、") + codex.source + " " +
               (codex.version.empty() ? std::string("版本未知") : codex.version);
    detail += "；未写入 " + names + "：" +
              (found.empty() ? std::string("没有找到 Codex") : "本机的 Codex（" + found + "）") +
              "不读取这些设置";
  }
  return ok(id, title, detail);
}

// The count serves the report's text only. A body that is not an object with a data array counts
// as 0 and does not fail the service check.
std::size_t model_count(const std::string& body) {
  auto parsed = json::parse_value(body);
  if (!parsed || !parsed->is_object())
    return 0;
  auto data = parsed->find("data");
  return data != parsed->end() && data->is_array() ? data->size() : 0;
}

Finding check_service(const Chain& chain) {
  const char* id = "service";
  const char* title = "服务";
  // Both values come from config.toml through the chain, so a run without a usable home or
  // provider ends here and sends no request.
  if (chain.base_url.empty() || chain.api_key.empty())
    return fail(id, title, "未检查：config.toml 中没有 Ostrel 的服务地址和密钥", kApply);
  std::string url = chain.base_url;
  // Trailing slashes go first, so that x/v1// and x/v1 both become x/v1/models.
  while (!url.empty() && url.back() == '/')
    url.pop_back();
  url += "/models";
  http::FetchOptions options;
  options.max_bytes = 4 * 1024 * 1024;
  options.connect_limit = kServiceLimit;
  options.deadline = kServiceLimit;
  options.headers.push_back("Authorization: Bearer " + chain.api_key);
  auto response = http::http_get(url, options);
  if (!response)
    return fail(id, title, http::message(response.error(), "连接服务"),
                "检查网络连接和服务地址 " + chain.base_url);
  const std::string status = "HTTP " + std::to_string(response->status);
  // With 401 or 403 the service was reached but turned the key down, so the advice is a new login
  // and not a look at the network.
  if (response->status == 401 || response->status == 403) {
    return fail(id, title, "服务拒绝了密钥（" + status + "）",
                "在 Ostrel 中重新登录，或用新的密钥执行 ostrel config apply");
  }
  if (response->status != 200)
    return fail(id, title, url + " 回答 " + status, "稍后再试；一直如此请联系 Ostrel 支持");
  return ok(id, title, "模型接口可用，" + std::to_string(model_count(response->body)) + " 个模型");
}

Finding check_codex_cli(codex_process::World& world, const std::optional<std::string>& cli) {
  const char* id = "codexCli";
  const char* title = "Codex CLI";
  if (!cli)
    return fail(id, title, "找不到 Codex CLI", "安装 Codex CLI，或用 CODEX_BIN 指明它的位置");
  auto run = world.run({.program = *cli,
                        .args = {"--version"},
                        .streams = codex_process::Streams::capture,
                        .env = std::nullopt});
  // An error here means there is no result to look at; a program that ran but failed or took too
  // long is handled next.
  if (!run)
    return fail(id, title, *cli + " 无法运行: " + run.error().detail, "重新安装 Codex CLI");
  if (!run->succeeded()) {
    // A time-out is named as such without looking at standard error. When a failed run printed
    // nothing there, the colon is left out as well.
    std::string why = run->timed_out ? "超时" : first_line(run->err);
    return fail(id, title, *cli + " --version 失败" + (why.empty() ? "" : ": " + why),
                "重新安装 Codex CLI");
  }
  return ok(id, title, *cli + "（" + first_line(run->out) + "）");
}

// The links that ask Codex itself what it makes of the home, through the CLI found, each
// within the world's time limit; skipped without a Codex.
class CodexQuestions {
 public:
  // The world and the chain are kept by reference, so both must outlive this object, and the
  // configuration and catalog checks must have filled the chain before a question is put.
  CodexQuestions(codex_process::World& world, std::optional<std::string> cli, const Chain& chain)
      : world_(world), cli_(std::move(cli)), chain_(chain) {}

  Finding models() const {
    const char* id = "codexModels";
    const char* title = "Codex 模型列表";
    if (auto why = not_asked())
      return skipped(id, title, *why);
    if (chain_.catalog_slugs.empty())
      return skipped(id, title, "模型目录未就绪，无从对照");
    auto answer = ask({"debug", "models"});
    if (!answer)
      return warn(id, title, "codex debug models 没有回答: " + answer.error(), kAskCodex);
    auto parsed = json::parse_value(*answer);
    // contains comes first because operator[] on a non-const object would insert a null under a
    // missing key. The pointer leads into parsed, which must stay alive while models is in use.
    const Json* models = parsed && parsed->is_object() && parsed->contains("models")
                             ? &(*parsed)["models"]
                             : nullptr;
    if (models == nullptr || !models->is_array())
      return warn(id, title, "无法读懂 codex debug models 的回答", kAskCodex);
    std::vector<std::string> listed;
    for (const Json& model : *models) {
      // Models without a string slug are passed over, so they show up only as a difference in the
      // comparison below.
      auto slug = model.is_object() ? model.find("slug") : model.end();
      if (slug != model.end() && slug->is_string())
        listed.push_back(slug->get<std::string>());
    }
    // The lists are compared item by item, so order and repeats count: a, b against b, a is a
    // failure.
    if (listed != chain_.catalog_slugs) {
      return fail(id, title,
                  "Codex 列出的模型（" + joined(listed) + "）不是 Ostrel 模型目录中的（" +
                      joined(chain_.catalog_slugs) + "）",
                  std::string(kInstall) + "，然后重启 Codex");
    }
    return ok(id, title,
              "Codex 列出 Ostrel 模型目录中的 " + std::to_string(listed.size()) + " 个模型");
  }

  Finding skill() const {
    const char* id = "codexSkill";
    const char* title = "Codex 图片技能";
    if (auto why = not_asked())
      return skipped(id, title, *why);
    auto answer = ask({"debug", "prompt-input", "hi"});
    if (!answer)
      return warn(id, title, "codex debug prompt-input 没有回答: " + answer.error(), kAskCodex);
    // The colon closes the name, so another skill whose longer name merely begins with ours is not
    // taken for it.
    const std::string listed = std::string("- ") + codex_config::skill_name + ":";
    if (answer->find(listed) == std::string::npos) {
      return fail(id, title, std::string("Codex 没有加载 ") + codex_config::skill_name + " 技能",
                  kInstall);
    }
    return ok(id, title, std::string("Codex 加载了 ") + codex_config::skill_name + " 技能");
  }

  // Codex's own doctor gives both its start-up warnings and where it keeps credentials.
  std::vector<Finding> warnings_and_credentials() const {
    const char* warnings_id = "codexWarnings";
    const char* warnings_title = "Codex 启动警告";
    const char* credentials_id = "codexCredentials";
    const char* credentials_title = "Codex 凭据";
    // One run of Codex's doctor feeds two findings, and each return gives the pair, so neither
    // check drops out of the report when the answer is missing.
    if (auto why = not_asked())
      return {skipped(warnings_id, warnings_title, *why),
              skipped(credentials_id, credentials_title, *why)};
    // Its doctor reports failed checks through its exit status; the report is what counts.
    auto answer = ask({"doctor", "--json"}, false);
    std::optional<Json> parsed;
    if (answer) {
      if (auto value = json::parse_value(*answer))
        parsed = std::move(*value);
    }
    const Json* checks = parsed && parsed->is_object() && parsed->contains("checks")
                             ? &(*parsed)["checks"]
                             : nullptr;
    if (checks == nullptr || !checks->is_object()) {
      // No answer and an unreadable one differ in the text only. Neither proves the configuration
      // wrong, so both findings are warnings.
      const std::string why = answer ? "无法读懂 codex doctor --json 的回答"
                                     : "codex doctor --json 没有回答: " + answer.error();
      return {warn(warnings_id, warnings_title, why, kAskCodex),
              warn(credentials_id, credentials_title, why, kAskCodex)};
    }
    return {warnings_finding(*checks), credentials_finding(*checks)};
  }

 private:
  static constexpr const char* kAskCodex = "更新 Codex CLI 后再试";

  // Codex is asked only about a home that uses our configuration: what it makes of any
  // other is not ours to judge, and a home that is not there is not made by asking.
  std::optional<std::string> not_asked() const {
    // This test also protects ask, which dereferences cli_ without looking: a question may be put
    // only after not_asked has returned nothing.
    if (!cli_)
      return "未检查：找不到 Codex CLI";
    if (!chain_.ours_active)
      return "未检查：Codex 没有使用 Ostrel 配置";
    return std::nullopt;
  }

  static std::string joined(const std::vector<std::string>& items) {
    std::string out;
    for (const std::string& item : items)
      out += (out.empty() ? "" : ", ") + item;
    return out.empty() ? "无" : out;
  }

  static std::string detail_of(const Json& checks, const char* check, const char* detail) {
    // A const operator[] must not be given a missing key, so each level is tested before it is
    // entered. A path that breaks off, or ends in something other than a string, gives an empty
    // result.
    const Json* value =
        checks.contains(check) && checks[check].is_object() && checks[check].contains("details") &&
                checks[check]["details"].is_object() && checks[check]["details"].contains(detail)
            ? &checks[check]["details"][detail]
            : nullptr;
    return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
  }

  Finding warnings_finding(const Json& checks) const {
    const char* id = "codexWarnings";
    const char* title = "Codex 启动警告";
    const std::string warning = detail_of(checks, "config.load", "startup warning");
    if (warning.empty())
      return ok(id, title, "Codex 读取配置时没有警告");
    std::vector<std::string> ours;
    for (const codex_config::OwnedSetting& row : codex_config::owned_settings()) {
      // Codex quotes the setting it ignores: `features.skills`.
      std::string quoted = row.name();
      // The quotes on both sides make the match exact: the setting a.b is not found in a warning
      // about a.b.c.
      quoted.insert(quoted.begin(), '`');
      quoted.push_back('`');
      if (warning.find(quoted) != std::string::npos)
        ours.push_back(row.name());
    }
    // A warning that quotes a setting of ours means something we wrote has no effect, which is a
    // failure. Any other warning is passed on by its first line, as a warning.
    if (!ours.empty()) {
      return fail(id, title, "Codex 忽略了 Ostrel 写入的设置: " + joined(ours),
                  "执行 ostrel config install，按本机的 Codex 版本重新写入");
    }
    return warn(id, title, "Codex 报告: " + first_line(warning),
                "按 Codex 的提示检查 " + path_text(chain_.home / codex_config::config_file));
  }

  Finding credentials_finding(const Json& checks) const {
    const char* id = "codexCredentials";
    const char* title = "Codex 凭据";
    const std::string mode = detail_of(checks, "auth.credentials", "auth storage mode");
    if (mode.empty())
      return warn(id, title, "Codex 没有说明凭据存放在哪里", kAskCodex);
    // Compared in small letters, so File and file count alike, while the report shows the mode as
    // Codex spelled it.
    const std::string lower = text::ascii_lower(mode);
    // Under auto it depends on the machine whether auth.json is read, hence a warning; a mode that
    // is neither auto nor file is a failure.
    if (lower == "auto") {
      return warn(id, title,
                  "Codex 在系统钥匙串可用时从钥匙串读取凭据，不读 " +
                      std::string(codex_config::auth_file) +
                      "（cli_auth_credentials_store = auto）",
                  "在 config.toml 中设置 cli_auth_credentials_store = \"file\"");
    }
    if (lower != "file") {
      return fail(id, title,
                  "Codex 从 " + mode + " 读取凭据，不读 " + codex_config::auth_file +
                      "（cli_auth_credentials_store）",
                  "在 config.toml 中设置 cli_auth_credentials_store = \"file\"，或删除这一行");
    }
    return ok(id, title, std::string("Codex 从 ") + codex_config::auth_file + " 读取凭据");
  }

  // Codex's answer on standard output, or why there is none.
  std::expected<std::string, std::string> ask(std::vector<std::string> args,
                                              bool must_succeed = true) const {
    // The -c option overrides a setting for this run alone, so the update check is switched off
    // without touching config.toml.
    args.insert(args.end(), {"-c", "check_for_update_on_startup=false"});
    // CODEX_HOME is set to the home the file checks read, so Codex's answers and those findings
    // concern the same files.
    auto run = world_.run({.program = *cli_,
                           .args = std::move(args),
                           .streams = codex_process::Streams::capture,
                           .env = codex_process::EnvOverride{"CODEX_HOME", chain_.home.string()}});
    if (!run)
      return std::unexpected(run.error().detail);
    // A time-out is an error even when must_succeed is false, because the output may have been cut
    // short.
    if (run->timed_out)
      return std::unexpected(std::string("超时"));
    if (must_succeed && !run->succeeded()) {
      const std::string why = first_line(text::decode_utf8_lossy(run->err));
      return std::unexpected(why.empty() ? std::string("失败") : why);
    }
    // Invalid bytes are replaced here, so the JSON parser and the report get valid UTF-8 whatever
    // Codex printed.
    return text::decode_utf8_lossy(run->out);
  }

  codex_process::World& world_;
  std::optional<std::string> cli_;
  const Chain& chain_;
};

Finding check_node(codex_process::World& world) {
  const char* id = "node";
  const char* title = "Node.js";
  const char* fix = "安装 Node.js 18 或更新版本（图片技能用它运行）";
  auto run = world.run({.program = "node",
                        .args = {"--version"},
                        .streams = codex_process::Streams::capture,
                        .env = std::nullopt});
  // A node that cannot be started and one whose --version fails share a finding, since the same
  // installation mends both.
  if (!run || !run->succeeded())
    return fail(id, title, "PATH 中找不到可运行的 node", fix);
  std::string version = first_line(run->out);
  std::string_view digits = version;
  if (digits.starts_with('v'))
    digits.remove_prefix(1);
  int major = 0;
  // Parsing stops at the first character that is not a digit: v18.17.0 loses its v and yields 18,
  // which passes, while v16.20.2 yields 16 and is too old. Text that does not begin with a number
  // sets error.
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), major);
  if (error != std::errc())
    return fail(id, title, "无法识别 node 的版本: " + version, fix);
  if (major < 18)
    return fail(id, title, "Node.js " + version + " 太旧", fix);
  return ok(id, title, "Node.js " + version);
}

}  // namespace

// check_config must come before the checks that use the parsed file, the key or ours_active, and
// check_catalog before codex.models(), which needs the slugs. A run gives 13 findings, or 8 when
// no home could be determined and the five file checks are left out.
std::vector<Finding> run_doctor(codex_process::World& world) {
  std::vector<Finding> findings;
  Chain chain;
  findings.push_back(check_home(chain));
  if (!chain.home.empty()) {
    findings.push_back(check_config(chain));
    findings.push_back(check_auth(chain));
    findings.push_back(check_catalog(chain));
    findings.push_back(check_skill(chain));
    findings.push_back(check_state(chain));
  }
  findings.push_back(check_service(chain));
  // Searched for once, so the version check and the later questions concern the same program.
  const std::optional<std::string> cli = codex_process::find_codex_cli(world);
  findings.push_back(check_codex_cli(world, cli));
  const CodexQuestions codex(world, cli, chain);
  findings.push_back(codex.models());
  findings.push_back(codex.skill());
  // The loop keeps the returned vector alive until it ends, so its findings can be moved out.
  for (Finding& finding : codex.warnings_and_credentials())
    findings.push_back(std::move(finding));
  findings.push_back(check_node(world));
  return findings;
}

bool all_hold(const std::vector<Finding>& findings) {
  for (const Finding& finding : findings) {
    // Warnings and skipped checks do not count against the result, and an empty list holds.
    if (finding.level == Level::fail)
      return false;
  }
  return true;
}

Json to_json(const std::vector<Finding>& findings) {
  Json out = Json::array();
  for (const Finding& finding : findings) {
    const char* level = finding.level == Level::ok        ? "ok"
                        : finding.level == Level::warn    ? "warn"
                        : finding.level == Level::skipped ? "skipped"
                                                          : "fail";
    // The ok field is true for warn and skipped too, in line with all_hold; a reader who needs the
    // difference must use level. The title is not passed on, so check is what identifies a
    // finding.
    out.push_back(Json{{"check", finding.check},
                       {"ok", finding.level != Level::fail},
                       {"level", level},
                       {"detail", finding.detail},
                       {"fix", finding.fix}});
  }
  return out;
}

}  // namespace ostrel::diagnosis
