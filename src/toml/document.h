// A lossless TOML 1.0 document: parse text, look values up, edit, render.
//
// We write our own because no C++ library edits TOML while keeping the user's
// text. The document keeps every byte it was given (BOM, whitespace, comments,
// blank lines, CRLF or LF line ends, a missing final line break, the exact key
// and value text, headers, dotted keys, inline tables, arrays of tables), so
// that `render()` of an unedited document gives back its input byte for byte.
//
// Model (as toml_edit's: value + raw text + decor): the text is a sequence of
// statements (a key/value line or a table header), each with its own raw text,
// including the comment lines and blank lines above it and the trailing
// comment and line break after it. A logical tree of tables and values sits on
// top. Untouched statements print their original bytes; an edited key/value
// line keeps its leading comments, indentation and key text, and gets the
// default " = " and the new value; new statements get default formatting.
//
// Limitations:
// - Edits address tables by key path only; the tables inside an array of
//   tables and the keys inside an inline table can be read but not edited
//   (an inline table can be turned into a standard table first).
// - Removing a key takes along the comment lines directly above it (up to the
//   nearest blank line); a comment further up stays.
// - A new key is written with its key path relative to the table's header (or
//   to the table that holds its dotted keys) in default quoting; existing key
//   text is never rewritten.
// - A document is limited to 2 GiB of text.
#pragma once

#include "toml/error.h"
#include "toml/value.h"

#include <cstdint>
#include <deque>
#include <expected>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostrel::toml {

// A key path from the root table: {"model_providers", "ostrel"}.
using Path = std::vector<std::string>;

// What a key holds, as far as editing cares.
enum class ItemKind : std::uint8_t {
  missing,
  value,           // a string, number, boolean, date/time or array
  inline_table,    // { ... }
  standard_table,  // its own [header], implied by sub-table headers, or built from dotted keys
  array_of_tables,
};

class Document {
 public:
  // An empty document (renders as "").
  Document();

  // Parses a whole document. A fault of the text has its place as the subject
  // ("line L, column C", both from 1; the column counts characters).
  static std::expected<Document, Error> parse(std::string text);

  // The document's text: the input byte for byte where nothing was edited.
  std::string render() const;

  // --- Looking up -----------------------------------------------------------

  // What `path` holds; `missing` also when the path runs through an array or
  // a plain value. The empty path is the root, a standard table.
  ItemKind kind(const Path& path) const;

  // The decoded value at `path` (tables and arrays of tables decoded whole),
  // or nothing when it is missing.
  std::optional<Value> get(const Path& path) const;

  // The exact text of the plain value or inline table that `path` names as a
  // key of a standard table, with its decoded value; nothing for anything else.
  std::optional<Literal> literal(const Path& path) const;

  // The keys of the table (standard or inline) at `path`, in document order.
  std::vector<std::string> keys(const Path& table) const;

  // Whether this document and `other` hold the same data, as same_data of their
  // root tables, leaving out the root keys in `skipped` on both sides. A value
  // written alike in both is not decoded, so that two large documents that differ
  // in few places compare at about the cost of reading their text.
  bool same_data_except(const Document& other, std::span<const std::string> skipped) const;

  // --- Editing ----------------------------------------------------------------
  // Each edit works on a standard table named by `table` (the empty path is
  // the root). When there is none, or the edit does not apply, it changes
  // nothing and says why. Every byte the edit does not touch stays as it was.

  // Sets `key` in `table`. An existing key keeps its position, its key text,
  // the comment lines above it, the spacing around "=" and a comment after the
  // value: only the value's text changes.
  // A key that holds a table is replaced by the value like any other. A new
  // key is appended after the table's existing key/value lines (for the root
  // table: after the top-level keys, ahead of the first table header); a
  // table that has no header yet because it is only implied by its sub-tables
  // gets one.
  [[nodiscard]] std::expected<void, Error> set(const Path& table, std::string_view key,
                                               const Value& value);
  [[nodiscard]] std::expected<void, Error> set(const Path& table, std::string_view key,
                                               const Literal& value);

  // As set, except that an existing key's value is written with the default
  // spacing (" = ") and a comment after the old value goes with it; the key
  // text and the comment lines above it stay.
  [[nodiscard]] std::expected<void, Error> replace(const Path& table, std::string_view key,
                                                   const Value& value);
  [[nodiscard]] std::expected<void, Error> replace(const Path& table, std::string_view key,
                                                   const Literal& value);

  // Makes `key` in `table` a new, empty standard table with its own header
  // line. An existing key's whole old value (a plain value, an inline table,
  // another standard table with all its sub-tables, an array of tables) is
  // discarded; a table that had its own header keeps that header line (and
  // the comments above it) in place, one whose old value had headers takes the
  // place of the first of them. Otherwise the new header goes after the
  // existing sub-tables of `table` (for the root: at the end of the document).
  // Keys are then added with `set`.
  [[nodiscard]] std::expected<void, Error> set_table(const Path& table, std::string_view key);

  // Turns the inline table that `key` holds in `table` into a standard table
  // with its own header line, holding the same data: the members become
  // key/value lines (key and value text as written, " = " between them) in
  // their order, except that members that are inline tables themselves
  // (not reached through a dotted key) become sub-tables with headers of
  // their own, after the key/value lines, expanded the same way. A header
  // ends the key/value lines above it, so the new header goes where the key
  // was or, when key/value lines of the same table section follow it, after
  // the last of them (ahead of the next header); it takes along the comment
  // lines directly above the key and a comment after the value. Refused when
  // `key` does not hold an inline table.
  [[nodiscard]] std::expected<void, Error> expand_inline_table(const Path& table,
                                                               std::string_view key);

  // Removes `key` and its whole value from `table`, with the comment lines
  // directly above each removed line; the rest keeps its order. A key that is
  // not there is no refusal: the document already is as asked, and clean-ups
  // can be applied twice alike.
  [[nodiscard]] std::expected<void, Error> remove(const Path& table, std::string_view key);

 private:
  friend class Parser;
  friend class Editor;

  // The text a reference points into: the parsed text, never changed, or the
  // text that edits wrote and quoted keys decoded.
  enum class Buffer : std::uint8_t { source, extra };

  // A byte range of one buffer. Eight bytes, since nodes and statements are
  // many and each holds one; 31 bits of length suffice, as a document is
  // limited to 2 GiB.
  struct TextRef {
    std::uint32_t offset = 0;
    std::uint32_t length : 31 = 0;
    Buffer buffer : 1 = Buffer::source;
  };

  // Nodes and statements are named by ids of their own types, so that neither
  // can be taken for the other or for a position in `order_`.
  enum class NodeId : std::uint32_t { root = 0, none = std::numeric_limits<std::uint32_t>::max() };
  enum class StatementId : std::uint32_t { none = std::numeric_limits<std::uint32_t>::max() };

  // A deque of items named by `Id`s: growing it never copies, so a parse
  // peaks at what it holds, and an id stays valid while the item is there.
  template <typename Id, typename T>
  class Store {
   public:
    T& operator[](Id id) { return items_[std::to_underlying(id)]; }
    const T& operator[](Id id) const { return items_[std::to_underlying(id)]; }
    // The id the next item gets.
    Id next_id() const { return static_cast<Id>(items_.size()); }
    Id push_back(const T& item) {
      const Id id = next_id();
      items_.push_back(item);
      return id;
    }
    // Drops the items from `first` on.
    void truncate(Id first) { items_.resize(std::to_underlying(first)); }

   private:
    std::deque<T> items_;
  };

  enum class NodeKind : std::uint8_t {
    value,            // plain value, incl. arrays
    inline_table,     // { ... }; its members are read from its text
    header_table,     // defined by its own [header]
    implicit_table,   // implied by the header of a sub-table
    dotted_table,     // built from dotted keys
    array_of_tables,  // children are the elements (header_table nodes, no key)
  };

  // The members of inline tables get no nodes: they are read from the
  // value's text, which keeps the tree small.
  struct Node {
    TextRef key;  // the decoded key
    NodeId parent = NodeId::none;
    NodeId first_child = NodeId::none;
    NodeId last_child = NodeId::none;
    NodeId next_sibling = NodeId::none;
    // header_table: its header; value, inline_table: its line
    StatementId statement = StatementId::none;
    NodeKind kind = NodeKind::value;
    bool indexed = false;              // the parser looks its children up by hash
    std::uint16_t named_children = 0;  // counted up to the point of indexing
  };

  // One line of the document (or more, for multi-line values) with the
  // comments and blank lines above it. Its pieces are offsets into `text`:
  // [0, key) decor above, [key, sep) key or header, [sep, value) " = ",
  // [value, suffix) value, [suffix, text.length) trailing comment and line break.
  struct Statement {
    // decor: only blank lines and comments, what stayed of a removed
    // statement or the comments that ended the document before an edit.
    enum class Kind : std::uint8_t { key_value, header, decor };
    TextRef text;
    std::uint32_t key = 0, sep = 0, value = 0, suffix = 0;
    NodeId node = NodeId::none;
    Kind kind = Kind::key_value;

    TextRef piece(std::uint32_t from, std::uint32_t to) const {
      return TextRef{text.offset + from, to - from, text.buffer};
    }
  };

  // A large document has about as many of each as it has lines.
  static_assert(sizeof(Node) == 32 && sizeof(Statement) == 32);

  std::string_view text(TextRef ref) const;
  // Appends `text` to extra_.
  TextRef store(std::string_view text);
  // A new node of `kind` under `key`, linked as the last child of `parent` (none:
  // a node of no table).
  NodeId add_child(NodeId parent, TextRef key, NodeKind kind);
  // Follows `path` down standard tables; `depth` tells how many keys were
  // used (fewer than all when a value or array of tables is reached).
  NodeId walk(const Path& path, std::size_t& depth) const;
  NodeId find_child(NodeId parent, std::string_view key) const;
  Value decode(NodeId node) const;
  // Whether `node` holds the same data as `theirs` of `other`.
  bool same_node_data(NodeId node, const Document& other, NodeId theirs) const;
  // Whether the tables `table` and `theirs` of `other` hold the same members,
  // leaving out the keys in `skipped`.
  bool same_members(NodeId table, const Document& other, NodeId theirs,
                    std::span<const std::string> skipped) const;
  std::string_view value_text(NodeId node) const;

  std::string source_;         // the parsed text, never changed
  std::string extra_;          // text of edited and new statements, decoded quoted keys
  std::uint32_t bom_ = 0;      // length of a leading UTF-8 byte order mark
  TextRef trailer_;            // comments and blank lines after the last statement
  Store<NodeId, Node> nodes_;  // NodeId::root is the root table
  Store<StatementId, Statement> statements_;
  std::vector<StatementId> order_;  // document order; a statement's position is its index here
  std::string newline_ = "\n";      // line break of new lines: the document's own
};

}  // namespace ostrel::toml
