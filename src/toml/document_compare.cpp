/*
 * Compares the data of two documents by walking their node trees side by side. Tables are matched
 * member by member and arrays of tables element by element, each step calling back into the other
 * until literals are reached. Decoding is the last resort, for pairs that differ in text or in
 * kind.
 */
#include <algorithm>
#include <utility>

#include "toml/document.h"

namespace ostrel::toml {

bool Document::same_data_except(const Document& other, std::span<const std::string> skipped) const {
  return same_members(NodeId::root, other, NodeId::root, skipped);
}

bool Document::same_node_data(NodeId node, const Document& other, NodeId theirs) const {
  auto is_literal = [](NodeKind kind) {
    return kind == NodeKind::value || kind == NodeKind::inline_table;
  };
  auto is_table = [](NodeKind kind) {
    return kind == NodeKind::header_table || kind == NodeKind::implicit_table ||
           kind == NodeKind::dotted_table;
  };
  const NodeKind mine = nodes_[node].kind;
  const NodeKind their = other.nodes_[theirs].kind;
  // The same text is the same data: most of a large file is decoded nowhere.
  if (is_literal(mine) && is_literal(their) && value_text(node) == other.value_text(theirs))
    return true;
  // How a table was written does not count: [a] with b = 1 below it equals a.b = 1. The skip list
  // is not passed down, so a nested key of a skipped name is still compared.
  if (is_table(mine) && is_table(their))
    return same_members(node, other, theirs, {});
  if (mine == NodeKind::array_of_tables && their == NodeKind::array_of_tables) {
    NodeId a = nodes_[node].first_child;
    NodeId b = other.nodes_[theirs].first_child;
    for (; a != NodeId::none && b != NodeId::none;
         a = nodes_[a].next_sibling, b = other.nodes_[b].next_sibling) {
      if (!same_node_data(a, other, b))
        return false;
    }
    // Both must run out together, or one array is longer.
    return a == NodeId::none && b == NodeId::none;
  }
  // Reached by literals written differently, or by unlike kinds such as an inline table against
  // one with a header.
  return same_data(decode(node), other.decode(theirs));
}

bool Document::same_members(NodeId table, const Document& other, NodeId theirs,
                            std::span<const std::string> skipped) const {
  // By key, so that two tables compare in n log n whatever their order.
  using Keyed = std::vector<std::pair<std::string_view, NodeId>>;
  auto members = [&](const Document& doc, NodeId node) {
    Keyed out;
    for (NodeId c = doc.nodes_[node].first_child; c != NodeId::none;
         c = doc.nodes_[c].next_sibling) {
      const std::string_view key = doc.text(doc.nodes_[c].key);
      if (std::ranges::find(skipped, key) == skipped.end())
        out.emplace_back(key, c);
    }
    std::ranges::sort(out, {}, &Keyed::value_type::first);
    return out;
  };
  const Keyed left = members(*this, table);
  const Keyed right = members(other, theirs);
  // Sizes are compared first, so a differing member count ends it before any value is read.
  return std::ranges::equal(left, right, [&](const auto& a, const auto& b) {
    return a.first == b.first && same_node_data(a.second, other, b.second);
  });
}

}  // namespace ostrel::toml
