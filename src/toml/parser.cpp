/*
 * Parses TOML text in one forward pass into a Document's statements and its tree of nodes. The
 * scanning methods take a byte offset and return the offset after what they read, or a fault that
 * ends the parse. A header walks or builds the path to its table and leaves that table in
 * `table_`, where the key/value lines after it add their keys. Duplicates and redefinitions are
 * found by looking each key up in the tree before adding it. Tables with many children are looked
 * up through one open-addressing hash table, `slots_`, which they all share.
 */
#include "toml/parser.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "text/unicode.h"

namespace ostrel::toml {

using detail::is_bare_key_char;
using detail::is_control;
using detail::is_ws;
using detail::SyntaxError;

namespace {

// Arrays and inline tables nested deeper than this are refused, so that a
// hostile document cannot exhaust the stack.
constexpr int max_depth = 100;

// `pos` is a byte offset into the text; the entry points turn it into a line and column.
std::unexpected<SyntaxError> fault(std::size_t pos, std::string what,
                                   Code code = Code::syntax_error) {
  return std::unexpected(SyntaxError{pos, std::move(what), code});
}

// `pos` must lie inside the text. A carriage return counts only together with the line feed after
// it.
bool is_line_break(std::string_view text, std::size_t pos) {
  return text[pos] == '\n' || (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n');
}

}  // namespace

std::string position_text(std::string_view text, std::size_t pos) {
  pos = std::min(pos, text.size());
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < pos; ++i) {
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  std::size_t column = 1;
  for (std::size_t i = line_start; i < pos; ++i) {
    // Count characters, not bytes: skip UTF-8 continuation bytes.
    if ((static_cast<unsigned char>(text[i]) & 0xc0) != 0x80) {
      ++column;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// `text_` views the document's own source, so `source_` must be filled before the parser is made
// and stay unchanged while it works.
Parser::Parser(Document& doc) : doc_(doc), text_(doc.source_) {}

std::expected<void, Error> Parser::parse_document() {
  // Line and column are counted here, once a fault has ended the parse, and not during scanning.
  auto fail = [this](const SyntaxError& e) {
    return std::unexpected(Error{e.code, position_text(text_, e.pos), e.what});
  };
  // Statements and text references hold 32-bit offsets, so the size is checked before any of them
  // is made.
  if (text_.size() >= 0x80000000u) {
    return std::unexpected(Error{Code::too_large, {}, {}});
  }
  // The whole text is checked up front, as the scanning below goes byte by byte and does not look
  // at the encoding again.
  std::size_t bad = text::first_invalid_utf8(text_);
  if (bad != std::string_view::npos) {
    return fail(SyntaxError{bad, "invalid UTF-8 byte"});
  }
  std::size_t pos = 0;
  // The byte order mark stays outside the statements: the first one's decor begins after it.
  if (text_.starts_with("\xEF\xBB\xBF")) {
    doc_.bom_ = 3;
    pos = 3;
  }
  // The first line break decides for the whole document, even if later ones differ.
  std::size_t first_break = text_.find('\n');
  if (first_break != std::string_view::npos && first_break > 0 && text_[first_break - 1] == '\r') {
    doc_.newline_ = "\r\n";
  }

  // Statements cover the text without gaps. White space, blank lines and comments move `pos` but
  // not `begin`, so they become the decor in front of the next statement, or the trailer when no
  // statement follows.
  std::size_t begin = pos;  // where the decor of the next statement starts
  while (true) {
    pos = skip_ws(pos);
    if (pos == text_.size()) {
      doc_.trailer_ = source_ref(begin, pos);
      break;
    }
    auto after = skip_break_or_comment(pos);
    if (!after) {
      return fail(after.error());
    }
    // A step forward means a break or comment was passed. No step means a statement starts here; a
    // lone carriage return also gets this far and is refused by parse_key.
    if (*after != pos) {
      pos = *after;
      continue;
    }
    auto end = parse_statement(begin, pos);
    if (!end) {
      return fail(end.error());
    }
    pos = *end;
    begin = pos;
  }
  // Statements were stored in the order they were read, so the ids counted up from 0 give the
  // order of the text.
  const std::uint32_t count = std::to_underlying(doc_.statements_.next_id());
  doc_.order_.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    doc_.order_.push_back(StatementId{i});
  }
  return {};
}

// Parses in a scratch document, whose source has to be set before the parser takes its view of it.
// The literal keeps its own copy of the value's text without the white space around it: " 1 "
// gives "1".
std::expected<Literal, Error> Parser::parse_literal(std::string_view text) {
  Document scratch;
  scratch.source_ = std::string(text);
  Parser parser(scratch);
  auto range = parser.parse_lone_value();
  if (!range) {
    return std::unexpected(range.error());
  }
  std::string raw = scratch.source_.substr(range->first, range->second - range->first);
  Value value = detail::decode_value(raw);
  return Literal{std::move(raw), std::move(value)};
}

// Returns the begin and end offsets of the value. Only white space may surround it: a comment or
// line break after it is refused as well.
std::expected<std::pair<std::size_t, std::size_t>, Error> Parser::parse_lone_value() {
  auto fail = [this](const SyntaxError& e) {
    return std::unexpected(Error{e.code, position_text(text_, e.pos), e.what});
  };
  std::size_t bad = text::first_invalid_utf8(text_);
  if (bad != std::string_view::npos) {
    return fail(SyntaxError{bad, "invalid UTF-8 byte"});
  }
  std::size_t begin = skip_ws(0);
  // There is no key and so no node to fill; an inline table gets a temporary one in parse_value.
  auto end = parse_value(begin, NodeId::none);
  if (!end) {
    return fail(end.error());
  }
  std::size_t rest = skip_ws(*end);
  if (rest != text_.size()) {
    return fail(SyntaxError{
        rest, "expected nothing after the value, found " + detail::describe_char(text_, rest)});
  }
  return std::pair{begin, *end};
}

std::size_t Parser::skip_ws(std::size_t pos) const {
  while (pos < text_.size() && is_ws(text_[pos])) {
    ++pos;
  }
  return pos;
}

// Past one line break or comment at `pos`; `pos` itself when there is neither.
detail::Scan Parser::skip_break_or_comment(std::size_t pos) const {
  if (pos >= text_.size()) {
    return pos;
  }
  if (text_[pos] == '\n') {
    return pos + 1;
  }
  if (text_[pos] == '\r' && is_line_break(text_, pos)) {
    return pos + 2;
  }
  // The comment's own line break is left for the caller's next round.
  if (text_[pos] == '#') {
    return scan_comment(pos);
  }
  return pos;
}

// From '#' to the line break (not included).
detail::Scan Parser::scan_comment(std::size_t pos) const {
  const std::size_t n = text_.size();
  for (std::size_t i = pos + 1; i < n; ++i) {
    char c = text_[i];
    if (c == '\n') {
      return i;
    }
    if (is_control(c)) {
      if (c == '\r' && i + 1 < n && text_[i + 1] == '\n') {
        return i;
      }
      // A line feed after it was ruled out just above, so this one stands alone.
      if (c == '\r') {
        return fault(i, "carriage return not followed by a line feed");
      }
      return fault(i, "control character " + detail::describe_char(text_, i) +
                          " is not allowed in a comment");
    }
  }
  return n;
}

// After a header or a value: spaces, an optional comment, then a line break
// (consumed) or the end of the text.
detail::Scan Parser::finish_line(std::size_t pos, const char* after) const {
  // Since the break is consumed, the statement owns its whole line, comment included, and the next
  // statement's decor starts at the beginning of a line. `after` serves only the wording of the
  // fault.
  pos = skip_ws(pos);
  if (pos < text_.size() && text_[pos] == '#') {
    auto end = scan_comment(pos);
    if (!end) {
      return end;
    }
    pos = *end;
  }
  if (pos == text_.size()) {
    return pos;
  }
  if (text_[pos] == '\n') {
    return pos + 1;
  }
  if (is_line_break(text_, pos)) {
    return pos + 2;
  }
  return fault(pos, "expected a line break after " + std::string(after) + ", found " +
                        detail::describe_char(text_, pos));
}

detail::Scan Parser::parse_statement(std::size_t begin, std::size_t pos) {
  if (text_[pos] == '[') {
    return parse_header(begin, pos);
  }
  return parse_key_value(begin, pos);
}

// Reads a bare, quoted or dotted key into `parts_`, replacing what was there, so a caller must be
// done with the parts before anything parses another key. Each part keeps its own offset, which
// lets a fault point at the part concerned.
detail::Scan Parser::parse_key(std::size_t pos) {
  parts_.clear();
  while (true) {
    if (pos >= text_.size()) {
      return fault(pos, "expected a key, found end of file");
    }
    char c = text_[pos];
    std::size_t start = pos;
    TextRef key;
    if (is_bare_key_char(c)) {
      while (pos < text_.size() && is_bare_key_char(text_[pos])) {
        ++pos;
      }
      key = source_ref(start, pos);
    } else if (c == '"' || c == '\'') {
      auto end = detail::scan_string(text_, pos);
      if (!end) {
        return end;
      }
      // The length test lets the empty key "" through: it is only two characters long, while a
      // multi-line string has at least six quotes.
      if (*end - pos >= 6 && text_[pos + 1] == c && text_[pos + 2] == c) {
        return fault(pos, "a key cannot be a multi-line string");
      }
      std::string_view body = text_.substr(pos + 1, *end - pos - 2);
      // Only a double-quoted key with a backslash differs from its source bytes. Its decoded text
      // has to be stored; other keys just refer to the source, without their quotes.
      if (c == '"' && body.find('\\') != std::string_view::npos) {
        key = doc_.store(detail::decode_string(text_.substr(pos, *end - pos)));
      } else {
        key = source_ref(pos + 1, pos + 1 + body.size());
      }
      pos = *end;
    } else if (c == '\r' && !is_line_break(text_, pos)) {
      return fault(pos, "carriage return not followed by a line feed");
    } else {
      return fault(pos, "expected a key, found " + detail::describe_char(text_, pos));
    }
    parts_.push_back(KeyPart{key, start});
    // White space may stand on both sides of a dot. When no dot follows, `pos` is returned and not
    // `next`, so the white space after the key belongs to the separator.
    std::size_t next = skip_ws(pos);
    if (next < text_.size() && text_[next] == '.') {
      pos = skip_ws(next + 1);
      continue;
    }
    return pos;
  }
}

// The narrowing loses nothing in a parsed document, as parse_document refuses texts whose offsets
// would not fit.
Parser::TextRef Parser::source_ref(std::size_t begin, std::size_t end) {
  return TextRef{static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(end - begin),
                 Buffer::source};
}

// Joins the first `count` parts of the key read last, so a fault can name just the prefix that is
// in conflict: with a.b.c and a count of 2, only a.b.
std::string Parser::path_text(std::size_t count) const {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) {
      out += '.';
    }
    out += render_key(doc_.text(parts_[i].key));
  }
  return out;
}

// The phrases are worded to follow "is already defined as" in a fault.
std::string Parser::describe(NodeId node) const {
  switch (doc_.nodes_[node].kind) {
    case NodeKind::value:
      return "a value";
    case NodeKind::inline_table:
      return "an inline table";
    case NodeKind::header_table:
      return "a table with its own header";
    case NodeKind::implicit_table:
      return "a table implied by its sub-tables";
    case NodeKind::dotted_table:
      return "a table built from dotted keys";
    case NodeKind::array_of_tables:
      return "an array of tables";
  }
  return "a value";
}

// Every part but the last names a parent, created as an implied table if absent; the last part
// names the table itself or, with double brackets, an array that gets a new element. The parts are
// used up before the rest of the line is read.
detail::Scan Parser::parse_header(std::size_t begin, std::size_t pos) {
  const std::size_t open = pos;
  const bool array = pos + 1 < text_.size() && text_[pos + 1] == '[';
  pos = skip_ws(pos + (array ? 2 : 1));
  auto key_end = parse_key(pos);
  if (!key_end) {
    return key_end;
  }
  pos = skip_ws(*key_end);
  if (pos >= text_.size() || text_[pos] != ']') {
    return fault(pos, std::string("expected '") + (array ? "]]" : "]") +
                          "' to close the header, found " + detail::describe_char(text_, pos));
  }
  if (array) {
    // The two closing brackets must touch: "] ]" is refused.
    if (pos + 1 >= text_.size() || text_[pos + 1] != ']') {
      return fault(pos, "expected ']]' to close the array of tables header");
    }
    ++pos;
  }
  const std::size_t close = pos + 1;

  // Walk to the parent table, creating implied tables on the way.
  NodeId parent = NodeId::root;
  for (std::size_t i = 0; i + 1 < parts_.size(); ++i) {
    NodeId child = lookup(parent, doc_.text(parts_[i].key));
    if (child == NodeId::none) {
      child = add_node(parent, parts_[i].key, NodeKind::implicit_table, true);
    } else {
      NodeKind kind = doc_.nodes_[child].kind;
      // A path through an array of tables means its latest element: after two [[a]] headers, [a.b]
      // belongs to the second. There is always an element, because the array node is created
      // together with its first one.
      if (kind == NodeKind::array_of_tables) {
        child = doc_.nodes_[child].last_child;
      } else if (kind == NodeKind::value || kind == NodeKind::inline_table) {
        return fault(parts_[i].pos,
                     "key " + path_text(i + 1) + " is already defined as " + describe(child) +
                         ", it cannot hold tables",
                     Code::key_redefined);
      }
    }
    parent = child;
  }
  const KeyPart& last = parts_.back();
  NodeId node = lookup(parent, doc_.text(last.key));
  NodeId table = NodeId::none;
  if (array) {
    if (node == NodeId::none) {
      node = add_node(parent, last.key, NodeKind::array_of_tables, true);
    } else if (doc_.nodes_[node].kind != NodeKind::array_of_tables) {
      return fault(last.pos,
                   "key " + path_text(parts_.size()) + " is already defined as " + describe(node) +
                       ", not as an array of tables",
                   Code::key_redefined);
    }
    // Elements have no key, so they are added as unnamed and stay out of the child count and the
    // index.
    table = add_node(node, TextRef{}, NodeKind::header_table, false);
  } else {
    if (node == NodeId::none) {
      node = add_node(parent, last.key, NodeKind::header_table, true);
    } else if (doc_.nodes_[node].kind == NodeKind::implicit_table) {
      // A table so far only implied may get its header once: [a.b] and then [a] is fine. The
      // change of kind makes another [a] a duplicate.
      doc_.nodes_[node].kind = NodeKind::header_table;
    } else if (doc_.nodes_[node].kind == NodeKind::header_table) {
      return fault(last.pos, "table " + path_text(parts_.size()) + " is defined more than once",
                   Code::duplicate_table);
    } else {
      return fault(last.pos,
                   "key " + path_text(parts_.size()) + " is already defined as " + describe(node),
                   Code::key_redefined);
    }
    table = node;
  }
  // From here on, key/value lines go into this table.
  table_ = table;
  auto end = finish_line(close, "a table header");
  if (!end) {
    return end;
  }
  Document::Statement st;
  st.kind = Document::Statement::Kind::header;
  st.text = source_ref(begin, *end);
  // Offsets count from the start of the statement, decor included. A header has no separator or
  // value, so those pieces are empty. For "# c\n[a] # x\n" the key starts at 4, and the other
  // three offsets are 7, just after the bracket.
  st.key = static_cast<std::uint32_t>(open - begin);
  st.sep = st.value = st.suffix = static_cast<std::uint32_t>(close - begin);
  st.node = table;
  doc_.nodes_[table].statement = doc_.statements_.push_back(st);
  return end;
}

// Adds the key in `parts_` below `table` and returns its node, or a fault if it is taken. Leading
// parts may pass only through tables that dotted keys built: a.b = 1 and a.c = 2 share one `a`,
// but a = 1 followed by a.b = 2 is refused.
std::expected<Parser::NodeId, SyntaxError> Parser::new_key(NodeId table) {
  NodeId parent = table;
  for (std::size_t i = 0; i + 1 < parts_.size(); ++i) {
    NodeId child = lookup(parent, doc_.text(parts_[i].key));
    if (child == NodeId::none) {
      child = add_node(parent, parts_[i].key, NodeKind::dotted_table, true);
    } else if (doc_.nodes_[child].kind != NodeKind::dotted_table) {
      return fault(parts_[i].pos,
                   "key " + path_text(i + 1) + " is already defined as " + describe(child) +
                       ", it cannot take dotted keys",
                   Code::key_redefined);
    }
    parent = child;
  }
  const KeyPart& last = parts_.back();
  if (lookup(parent, doc_.text(last.key)) != NodeId::none) {
    return fault(last.pos, "duplicate key " + path_text(parts_.size()), Code::duplicate_key);
  }
  // Starts out as a plain value; parse_inline_table changes the kind if a table follows.
  return add_node(parent, last.key, NodeKind::value, true);
}

// Serves both the key/value lines and the members of inline tables.
std::expected<Parser::Pair, detail::SyntaxError> Parser::parse_pair(std::size_t pos, NodeId table) {
  auto key_end = parse_key(pos);
  if (!key_end) {
    return std::unexpected(key_end.error());
  }
  pos = skip_ws(*key_end);
  if (pos >= text_.size() || text_[pos] != '=') {
    return fault(pos, "expected '=' after the key, found " + detail::describe_char(text_, pos));
  }
  const std::size_t value_begin = skip_ws(pos + 1);
  // Must come before parse_value: an inline table there parses keys of its own and overwrites
  // `parts_`. It also means a duplicate key is reported ahead of a fault in its value.
  auto node = new_key(table);
  if (!node) {
    return std::unexpected(node.error());
  }
  auto value_end = parse_value(value_begin, *node);
  if (!value_end) {
    return std::unexpected(value_end.error());
  }
  return Pair{*key_end, value_begin, *value_end, *node};
}

detail::Scan Parser::parse_key_value(std::size_t begin, std::size_t pos) {
  auto pair = parse_pair(pos, table_);
  if (!pair) {
    return std::unexpected(pair.error());
  }
  auto end = finish_line(pair->value_end, "a value");
  if (!end) {
    return end;
  }
  // The offsets split the statement into decor, key, separator, value and the rest of the line.
  // For "  a = 1 # n\n" they are key 2, separator 3, value 6 and suffix 7.
  Document::Statement st;
  st.text = source_ref(begin, *end);
  st.key = static_cast<std::uint32_t>(pos - begin);
  st.sep = static_cast<std::uint32_t>(pair->key_end - begin);
  st.value = static_cast<std::uint32_t>(pair->value_begin - begin);
  st.suffix = static_cast<std::uint32_t>(pair->value_end - begin);
  st.node = pair->node;
  doc_.nodes_[pair->node].statement = doc_.statements_.push_back(st);
  return end;
}

// Finds where the value at `pos` ends and checks its form, without decoding it. `node` is the node
// of the key it belongs to, or none for an array element or a lone value; only inline tables use
// it.
detail::Scan Parser::parse_value(std::size_t pos, NodeId node) {
  if (pos >= text_.size() || text_[pos] == '\n' || text_[pos] == '\r') {
    return fault(pos, "expected a value");
  }
  std::size_t end = pos;
  char c = text_[pos];
  if (c == '"' || c == '\'') {
    auto e = detail::scan_string(text_, pos);
    if (!e) {
      return e;
    }
    end = *e;
  } else if (c == 't' && text_.substr(pos, 4) == "true") {
    // What follows the word is not looked at here: in "truex" the value ends after four characters
    // and the caller refuses the x.
    end = pos + 4;
  } else if (c == 'f' && text_.substr(pos, 5) == "false") {
    end = pos + 5;
  } else if (c == '[') {
    auto e = parse_array(pos);
    if (!e) {
      return e;
    }
    end = *e;
  } else if (c == '{') {
    // The members' nodes serve the duplicate checks only, and go afterwards.
    const NodeId mark = doc_.nodes_.next_id();
    // This node lies past the mark, so it is dropped along with the members. A key's own node was
    // made before the mark and survives.
    if (node == NodeId::none) {
      node = add_node(NodeId::none, TextRef{}, NodeKind::inline_table, false);
    }
    auto e = parse_inline_table(pos, node);
    if (!e) {
      return e;
    }
    end = *e;
    drop_nodes_from(mark);
  } else if (detail::is_digit(c) || c == '+' || c == '-' || c == 'i' || c == 'n') {
    // The scanner reports the type, but only the end is needed here.
    Type type = Type::integer;
    auto e = detail::scan_number_or_datetime(text_, pos, type);
    if (!e) {
      return e;
    }
    end = *e;
  } else {
    return fault(pos, "expected a value, found " + detail::describe_char(text_, pos));
  }
  return end;
}

// White space, line breaks and comments inside an array.
detail::Scan Parser::skip_array_trivia(std::size_t pos) const {
  while (true) {
    pos = skip_ws(pos);
    auto after = skip_break_or_comment(pos);
    if (!after || *after == pos) {
      return after;
    }
    pos = *after;
  }
}

// Line breaks, comments and a trailing comma are allowed: after a comma the loop starts again and
// may find the closing bracket at once.
detail::Scan Parser::parse_array(std::size_t pos) {
  const std::size_t open = pos;
  // Arrays and inline tables share this count, so 100 levels of any mix pass and the next one is
  // refused. It is lowered only on success, since a fault ends the parse.
  if (++depth_ > max_depth) {
    return fault(pos, "arrays and inline tables are nested too deeply");
  }
  auto at = skip_array_trivia(pos + 1);
  while (at) {
    pos = *at;
    if (pos >= text_.size()) {
      // Points at the opening bracket, which says more than the end of the text would.
      return fault(open, "array is not closed");
    }
    if (text_[pos] == ']') {
      --depth_;
      return pos + 1;
    }
    auto end = parse_value(pos, NodeId::none);
    if (!end) {
      return end;
    }
    at = skip_array_trivia(*end);
    if (!at) {
      return at;
    }
    pos = *at;
    if (pos < text_.size() && text_[pos] == ',') {
      at = skip_array_trivia(pos + 1);
    } else if (pos < text_.size() && text_[pos] == ']') {
      --depth_;
      return pos + 1;
    } else if (pos >= text_.size()) {
      return fault(open, "array is not closed");
    } else {
      return fault(pos,
                   "expected ',' or ']' in an array, found " + detail::describe_char(text_, pos));
    }
  }
  // Reached when the white space or a comment after a comma or the opening bracket held a fault.
  return at;
}

// Only plain white space is skipped between members, so a line break there is a fault; an array
// used as a value may still span lines. The members become children of `node`, which is how
// new_key sees duplicates among them.
detail::Scan Parser::parse_inline_table(std::size_t pos, NodeId node) {
  const std::size_t open = pos;
  if (++depth_ > max_depth) {
    return fault(pos, "arrays and inline tables are nested too deeply");
  }
  doc_.nodes_[node].kind = NodeKind::inline_table;
  pos = skip_ws(pos + 1);
  if (pos < text_.size() && text_[pos] == '}') {
    --depth_;
    return pos + 1;
  }
  while (true) {
    auto pair = parse_pair(pos, node);
    if (!pair) {
      return std::unexpected(pair.error());
    }
    pos = skip_ws(pair->value_end);
    if (pos >= text_.size()) {
      return fault(open, "inline table is not closed");
    }
    if (text_[pos] == '}') {
      --depth_;
      return pos + 1;
    }
    if (text_[pos] != ',') {
      if (text_[pos] == '\n' || text_[pos] == '\r') {
        return fault(pos, "an inline table must be on one line");
      }
      return fault(pos, "expected ',' or '}' in an inline table, found " +
                            detail::describe_char(text_, pos));
    }
    pos = skip_ws(pos + 1);
    // Checked here because the next round would only report a missing key.
    if (pos < text_.size() && text_[pos] == '}') {
      return fault(pos, "a trailing comma is not allowed in an inline table");
    }
  }
}

namespace {

// A table's children are looked up by walking them until there are this many.
constexpr std::uint16_t index_threshold = 16;

}  // namespace

// The parent takes part in the hash because all indexed tables share `slots_`: the same key in two
// tables should land in different places.
std::size_t Parser::slot_hash(NodeId parent, std::string_view key) {
  return std::hash<std::string_view>{}(key) ^
         (static_cast<std::size_t>(std::to_underlying(parent)) * 0x9e3779b97f4a7c15ull);
}

// The key must not exist yet, as nothing here checks; callers look it up first. `named` is false
// for nodes without a key, which no lookup searches for.
Parser::NodeId Parser::add_node(NodeId parent, TextRef key, NodeKind kind, bool named) {
  const NodeId id = doc_.add_child(parent, key, kind);
  if (parent == NodeId::none || !named) {
    return id;
  }
  Node& p = doc_.nodes_[parent];
  if (p.indexed) {
    index(id);
  } else if (++p.named_children == index_threshold) {
    // The sixteenth named child switches the table to the index. The new child is already linked,
    // so the loop enters it with the fifteen before it; later children go straight to the index.
    p.indexed = true;
    for (NodeId c = p.first_child; c != NodeId::none; c = doc_.nodes_[c].next_sibling) {
      index(c);
    }
  }
  return id;
}

// Removes every node from `mark` on. The only older node with children among them is the one that
// holds the inline table, and all its children go.
void Parser::drop_nodes_from(NodeId mark) {
  const std::uint32_t first = std::to_underlying(mark);
  const std::uint32_t end = std::to_underlying(doc_.nodes_.next_id());
  // The slots are cleared first, while the nodes, their keys and the parents' `indexed` flags are
  // still intact. A slot left behind would refer to an id that is given out again after the
  // truncation.
  for (std::uint32_t i = first; i < end; ++i) {
    const NodeId id{i};
    const NodeId parent = doc_.nodes_[id].parent;
    if (parent != NodeId::none && doc_.nodes_[parent].indexed) {
      const Node& n = doc_.nodes_[id];
      const std::size_t mask = slots_.size() - 1;
      std::size_t slot = slot_hash(parent, doc_.text(n.key)) & mask;
      // Ends because each child of an indexed table is in `slots_`.
      while (slots_[slot] != id) {
        slot = (slot + 1) & mask;
      }
      // Not simply emptied: a lookup stops at an empty slot and would miss entries stored further
      // along.
      slots_[slot] = tombstone;
    }
  }
  for (std::uint32_t i = first; i < end; ++i) {
    const NodeId parent = doc_.nodes_[NodeId{i}].parent;
    // A surviving parent must not keep links to, or a count of, nodes about to go.
    if (parent != NodeId::none && parent < mark) {
      Node& p = doc_.nodes_[parent];
      p.first_child = p.last_child = NodeId::none;
      p.named_children = 0;
      p.indexed = false;
    }
  }
  doc_.nodes_.truncate(mark);
}

// Walks the children of a small table, and probes `slots_` for an indexed one.
Parser::NodeId Parser::lookup(NodeId parent, std::string_view key) const {
  const Node& p = doc_.nodes_[parent];
  if (!p.indexed) {
    for (NodeId c = p.first_child; c != NodeId::none; c = doc_.nodes_[c].next_sibling) {
      if (doc_.text(doc_.nodes_[c].key) == key) {
        return c;
      }
    }
    return NodeId::none;
  }
  // The mask works as a modulo because the size is a power of two: 64 at first, then doubled.
  const std::size_t mask = slots_.size() - 1;
  // The loop needs no bound: index() leaves at least a quarter of the slots empty, so a probe
  // meets an empty one.
  for (std::size_t i = slot_hash(parent, key) & mask;; i = (i + 1) & mask) {
    const NodeId id = slots_[i];
    if (id == NodeId::none) {
      return NodeId::none;
    }
    if (id == tombstone) {
      continue;
    }
    const Node& n = doc_.nodes_[id];
    // Neighbouring slots may hold children of other tables, so the parent is compared as well as
    // the key.
    if (n.parent == parent && doc_.text(n.key) == key) {
      return id;
    }
  }
}

void Parser::index(NodeId node) {
  // Grows before more than three quarters are in use: 64 slots take 48 entries, and the 49th
  // doubles them. An empty table also passes this test and gets its first 64 slots.
  if ((used_ + 1) * 4 > slots_.size() * 3) {
    std::vector<NodeId> old = std::move(slots_);
    slots_.assign(std::max<std::size_t>(64, old.size() * 2), NodeId::none);
    used_ = 0;
    for (NodeId id : old) {
      // Tombstones are left out here, and this is the only place that frees them; until then they
      // count as used. The calls below cannot grow the table again, as it has at least twice the
      // room.
      if (id != NodeId::none && id != tombstone) {
        index(id);
      }
    }
  }
  const Node& n = doc_.nodes_[node];
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = slot_hash(n.parent, doc_.text(n.key)) & mask;
  // Tombstones are passed over and not reused, which keeps `used_` equal to the number of slots
  // that are not empty.
  while (slots_[i] != NodeId::none) {
    i = (i + 1) & mask;
  }
  slots_[i] = node;
  ++used_;
}

}  // namespace ostrel::toml
