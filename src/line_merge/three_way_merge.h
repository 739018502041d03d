// The three-way merge of texts by lines, the way `git merge-file` merges: the changes
// from `base` to `ours` and from `base` to `theirs` both applied to `base`.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ostrel::line_merge {

// The merged text, or nothing on a conflict: both sides changed the same lines of
// the base (or inserted different lines at the same place) in different ways. Texts
// of 4 GiB or more are not merged either.
// Where git reports no conflict the result is git's byte for byte. Changes that
// only touch (one side's change ends where the other's begins) are no conflict
// here, unlike in git: both apply, in the order of the base.
[[nodiscard]] std::optional<std::string> merge_three_way(std::string_view base,
                                                         std::string_view ours,
                                                         std::string_view theirs);

}  // namespace ostrel::line_merge
