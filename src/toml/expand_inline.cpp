// Turning an inline table into a standard table: the members become key/value
// lines under a header of its own, and members that are inline tables
// themselves become sub-tables after them.
#include "toml/editor.h"
#include "toml/syntax.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace ostrel::toml {

std::expected<void, Error> Document::expand_inline_table(const Path& table, std::string_view key) {
  return Editor(*this).expand_inline_table(table, key);
}

std::expected<void, Error> Editor::expand_inline_table(const Path& table, std::string_view key) {
  auto resolved = resolve_table(table);
  if (!resolved) {
    return std::unexpected(resolved.error());
  }
  const NodeId t = *resolved;
  NodeId child = doc_.find_child(t, key);
  if (child == NodeId::none || doc_.nodes_[child].kind != NodeKind::inline_table) {
    Path path = table;
    path.emplace_back(key);
    return std::unexpected(Error{
        child == NodeId::none ? Code::no_key : Code::not_an_inline_table, path_text(path), {}});
  }
  // Copies: the old statement's text may live in extra_, which grows below.
  const Statement old = doc_.statements_[doc_.nodes_[child].statement];
  const std::string prefix(doc_.text(old.piece(0, old.key)));
  const std::string value(doc_.text(old.piece(old.value, old.suffix)));
  // The comment after the value and the comment lines above the key go to
  // the header.
  std::string trailing(doc_.text(old.piece(old.suffix, old.text.length)));
  trailing =
      trailing.contains('#') ? trailing.substr(0, trailing.find_last_not_of("\r\n") + 1) : "";
  const std::size_t own_line = prefix.rfind('\n') + 1;  // 0 when there is none
  const std::size_t comments = attached_comments(prefix);

  const std::size_t old_position = position_of(doc_.nodes_[child].statement);
  remove_statement(old_position);
  clear(child, NodeKind::header_table);
  // A header ends the key/value lines of the section above it: the new one
  // goes after them (and after what stays of the old line), ahead of the
  // next header.
  const std::size_t position =
      std::max(section_end_of_keys(section_start(t), NodeId::none), old_position + 1);
  write_expanded(position, child, value,
                 std::string_view(prefix).substr(comments, own_line - comments), trailing);
  return {};
}

std::size_t Editor::write_expanded(std::size_t position, NodeId table, std::string_view text,
                                   std::string_view comments, std::string_view trailing) {
  insert_header(position++, table, comments, trailing);
  std::vector<std::pair<NodeId, std::string_view>> subtables;
  for (const detail::InlineMember& m : detail::inline_members(text)) {
    if (m.path.size() == 1 && m.value.type() == Type::table) {
      subtables.emplace_back(add_node(table, m.path.front(), NodeKind::header_table), m.value_text);
      continue;
    }
    NodeId parent = table;
    for (std::size_t i = 0; i + 1 < m.path.size(); ++i) {
      NodeId next = doc_.find_child(parent, m.path[i]);
      parent = next != NodeId::none ? next : add_node(parent, m.path[i], NodeKind::dotted_table);
    }
    const NodeKind kind = m.value.type() == Type::table ? NodeKind::inline_table : NodeKind::value;
    NodeId node = add_node(parent, m.path.back(), kind);
    Statement s = make_statement(Statement::Kind::key_value, "", m.key_text, " = ", m.value_text,
                                 doc_.newline_);
    s.node = node;
    doc_.nodes_[node].statement = insert_statement(position++, s);
  }
  for (const auto& [node, sub] : subtables) {
    position = write_expanded(position, node, sub, "", "");
  }
  return position;
}

}  // namespace ostrel::toml
