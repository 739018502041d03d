// The edits of a Document: they rewrite or add whole statements and leave
// every other statement's bytes alone. Internal to the toml module.
#pragma once

#include "toml/document.h"

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace ostrel::toml {

// `path` as written in a header, the subject of an edit's refusal.
std::string path_text(const Path& path);

class Editor {
 public:
  explicit Editor(Document& doc) : doc_(doc) {}

  // `fresh_decor`: an existing value gets " = " and loses a comment after it.
  std::expected<void, Error> set(const Path& table, std::string_view key, const Literal& value,
                                 bool fresh_decor = false);
  std::expected<void, Error> set_table(const Path& table, std::string_view key);
  std::expected<void, Error> remove(const Path& table, std::string_view key);
  std::expected<void, Error> expand_inline_table(const Path& table, std::string_view key);

 private:
  using Node = Document::Node;
  using NodeKind = Document::NodeKind;
  using Statement = Document::Statement;
  using TextRef = Document::TextRef;
  using NodeId = Document::NodeId;
  using StatementId = Document::StatementId;

  // The standard table at `path`, or why there is none.
  std::expected<NodeId, Error> resolve_table(const Path& path) const;
  bool in_subtree(NodeId node, NodeId ancestor) const;
  std::size_t position_of(StatementId statement) const;
  bool is_header_at(std::size_t position) const;
  // The position of the first header of `subtree`, npos when it has none.
  std::size_t first_header_in(NodeId subtree) const;

  // Where a new key/value line of `table` goes; gives an implied table its
  // own header first.
  std::size_t key_position(NodeId table);
  // Turns an implied table into one with its own header line.
  void give_own_header(NodeId table);
  // Where a new sub-table header of `table` goes.
  std::size_t table_position(NodeId table);
  // The position of the header of the section that holds the key/value
  // lines of `table` (a standard table), npos for the root's.
  std::size_t section_start(NodeId table) const;
  // After the last key/value line of the section that starts after `from`
  // (of `subtree`, or of any node when that is NodeId::none).
  std::size_t section_end_of_keys(std::size_t from, NodeId subtree) const;
  std::size_t end_of_document();

  std::string header_path(NodeId table) const;
  std::string relative_key(NodeId table, std::string_view key) const;

  // A new header line for `table`, with the comment lines above it and the
  // text after it on its line (a comment) as given.
  void insert_header(std::size_t position, NodeId table, std::string_view comments = "",
                     std::string_view trailing = "");
  // Puts `s` into the document at `position`.
  StatementId insert_statement(std::size_t position, const Statement& s);
  // Writes the members of the inline table `text` as the standard table
  // `table`, its header at `position`; returns the position after them.
  std::size_t write_expanded(std::size_t position, NodeId table, std::string_view text,
                             std::string_view comments, std::string_view trailing);
  void ensure_line_break_before(std::size_t position);
  bool ends_with_blank_line(std::size_t position) const;

  // Where the comment lines directly above a statement begin in `prefix`,
  // its decor (which ends with the statement's own indentation).
  static std::size_t attached_comments(std::string_view prefix);
  void remove_statement(std::size_t position);
  void remove_subtree(NodeId node, bool keep_own_header);
  void unlink(NodeId node);
  // Makes `node` an empty `kind`, in its place among its siblings.
  void clear(NodeId node, NodeKind kind);
  NodeId add_node(NodeId parent, std::string_view key, NodeKind kind);

  // A statement of the given pieces, its text stored in extra_.
  Statement make_statement(Statement::Kind kind, std::string_view prefix, std::string_view key,
                           std::string_view sep, std::string_view value, std::string_view suffix);

  Document& doc_;
};

}  // namespace ostrel::toml
