// The update domain's one catalogue: the text of each failure, made where the failure leaves the
// program (the command table's rejection, and so the bridge and the command line). Every text an
// update failure shows is here; the code and the tests go by the codes.
#pragma once

#include <string>

#include "update/error.h"

namespace ostrel::update {

// The finished text of `error`.
[[nodiscard]] std::string message(const Error& error);

// The text without its heading, the words that name the kind of failure ("安装更新失败: "):
// what follows when a page names that kind in its own words. The whole text where it has none.
[[nodiscard]] std::string message_detail(const Error& error);

}  // namespace ostrel::update
