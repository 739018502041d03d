/*
 * Turns the two restart flags into the sentence for the user and the whole outcome into JSON.
 */
#include "codex_process/restart_outcome.h"

namespace ostrel::codex_process {

std::string_view restart_message(bool killed, bool started) {
  // Must come first, since the tests below look at one flag each.
  if (killed && started)
    return "已重启 ChatGPT/Codex，新配置已生效";
  if (started)
    return "已启动 ChatGPT/Codex，新配置已生效";
  if (killed)
    return "已结束旧进程，但未能自动启动；请手动打开 ChatGPT（Codex）桌面端";
  return "未检测到 ChatGPT/Codex 桌面端或 CLI；配置已写入，请手动启动";
}

nlohmann::ordered_json to_json(const RestartOutcome& outcome) {
  // The ordered type keeps insertion order; plain `json` would sort "message" before "started".
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["killed"] = outcome.killed;
  json["started"] = outcome.started;
  json["message"] = outcome.message;
  return json;
}

}  // namespace ostrel::codex_process
