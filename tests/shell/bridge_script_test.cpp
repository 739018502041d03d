#include "shell/bridge_script.h"

#include <gtest/gtest.h>

namespace ostrel::shell {
namespace {

TEST(BridgeScript, TheSettingsSayWhetherTheDocumentIsAReload) {
  EXPECT_NE(bridge_script_for("main", PageLoad::start).find("\"reloaded\":false"),
            std::string::npos);
  EXPECT_NE(bridge_script_for("main", PageLoad::reload).find("\"reloaded\":true"),
            std::string::npos);
}

TEST(BridgeScript, TheKeptViewGoesInAsAsciiJson) {
  const nlohmann::ordered_json kept{{"view", {{"statusText", "已同步\u2028用量"}}}};
  const std::string script = bridge_script_for("main", PageLoad::reload, kept);
  EXPECT_NE(
      script.find(R"("viewState":{"view":{"statusText":"\u5df2\u540c\u6b65\u2028\u7528\u91cf"}})"),
      std::string::npos);
  EXPECT_NE(bridge_script_for("main", PageLoad::start).find("\"viewState\":null"),
            std::string::npos);
}

TEST(EmitScript, NameAndPayloadGoInAsAsciiJsonLiterals) {
  // A line separator inside the script text would end a statement in older engines;
  // a quote in the name must not end the literal.
  EXPECT_EQ(emit_script("a\"b", nlohmann::json{{"t", "x\u2028y"}}),
            R"(window.__OSTREL_EMIT__&&window.__OSTREL_EMIT__("a\"b",{"t":"x\u2028y"}))");
  EXPECT_EQ(emit_script("tauri://focus", nullptr),
            "window.__OSTREL_EMIT__&&window.__OSTREL_EMIT__(\"tauri://focus\",null)");
}

}  // namespace
}  // namespace ostrel::shell
