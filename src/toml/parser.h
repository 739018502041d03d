// Builds a Document from text, validating it against TOML 1.0. Internal to the
// toml module.
#pragma once

#include "toml/document.h"
#include "toml/error.h"
#include "toml/syntax.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostrel::toml {

class Parser {
 public:
  // Parses into `doc`, whose source_ holds the text.
  explicit Parser(Document& doc);

  // The whole text as a document.
  std::expected<void, Error> parse_document();

  // `text` as one value with optional spaces and tabs around it.
  static std::expected<Literal, Error> parse_literal(std::string_view text);

 private:
  using Node = Document::Node;
  using NodeKind = Document::NodeKind;
  using TextRef = Document::TextRef;
  using Buffer = Document::Buffer;
  using Scan = detail::Scan;
  using NodeId = Document::NodeId;
  using StatementId = Document::StatementId;

  struct KeyPart {
    TextRef key;  // decoded
    std::size_t pos;
  };

  // Where a `key = value` pair's pieces end, and the value's node.
  struct Pair {
    std::size_t key_end;
    std::size_t value_begin;
    std::size_t value_end;
    NodeId node;
  };

  std::expected<std::pair<std::size_t, std::size_t>, Error> parse_lone_value();
  Scan parse_statement(std::size_t begin, std::size_t pos);
  Scan parse_header(std::size_t begin, std::size_t pos);
  Scan parse_key_value(std::size_t begin, std::size_t pos);
  // `key = value` below `table`, in a line or an inline table.
  std::expected<Pair, detail::SyntaxError> parse_pair(std::size_t pos, NodeId table);
  Scan parse_key(std::size_t pos);
  Scan parse_value(std::size_t pos, NodeId node);
  Scan parse_array(std::size_t pos);
  Scan parse_inline_table(std::size_t pos, NodeId node);
  Scan scan_comment(std::size_t pos) const;
  Scan skip_array_trivia(std::size_t pos) const;
  Scan skip_break_or_comment(std::size_t pos) const;
  Scan finish_line(std::size_t pos, const char* after) const;
  std::size_t skip_ws(std::size_t pos) const;

  // The value node for `parts_` below `table`, created after checking that
  // the dotted part may be extended and that the key is new.
  std::expected<NodeId, detail::SyntaxError> new_key(NodeId table);

  NodeId add_node(NodeId parent, TextRef key, NodeKind kind, bool named);
  // Removes the nodes from `mark` on (the members of an inline table).
  void drop_nodes_from(NodeId mark);
  NodeId lookup(NodeId parent, std::string_view key) const;
  void index(NodeId node);
  std::string describe(NodeId node) const;
  std::string path_text(std::size_t count) const;
  // Bytes [begin, end) of the parsed text.
  static TextRef source_ref(std::size_t begin, std::size_t end);

  Document& doc_;
  std::string_view text_;
  std::vector<KeyPart> parts_;
  NodeId table_ = NodeId::root;  // the table the current key/value lines belong to
  int depth_ = 0;                // nesting of arrays and inline tables
  // Open-addressing index of named nodes by (parent, key), for the parse only.
  // A slot whose node was dropped holds a tombstone: lookups go on past it,
  // unlike past an empty one (NodeId::none).
  static constexpr NodeId tombstone = static_cast<NodeId>(std::to_underlying(NodeId::none) - 1);
  static std::size_t slot_hash(NodeId parent, std::string_view key);
  std::vector<NodeId> slots_;
  std::size_t used_ = 0;
};

// "line L, column C" for byte `pos` of `text`.
std::string position_text(std::string_view text, std::size_t pos);

}  // namespace ostrel::toml
