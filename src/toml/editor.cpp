/*
 * Carries out edits on three linked structures: the node tree, the statements with their text, and
 * their order in the document. The public methods here hand over to a short-lived Editor, which
 * resolves the table path first and returns an error before it changes anything. New text is
 * appended to extra_, and a removed statement shrinks to the decor that stays but keeps its slot.
 * Statement ids therefore remain valid throughout, while a position in order_ is good only until
 * something is inserted at or before it.
 */
#include "toml/editor.h"

#include <algorithm>
#include <vector>

namespace ostrel::toml {

std::expected<void, Error> Document::set(const Path& table, std::string_view key,
                                         const Value& value) {
  return Editor(*this).set(table, key, to_literal(value));
}

std::expected<void, Error> Document::set(const Path& table, std::string_view key,
                                         const Literal& value) {
  return Editor(*this).set(table, key, value);
}

std::expected<void, Error> Document::replace(const Path& table, std::string_view key,
                                             const Value& value) {
  // The last argument is fresh_decor; it matters only when the key already holds a plain value or
  // an inline table.
  return Editor(*this).set(table, key, to_literal(value), true);
}

std::expected<void, Error> Document::replace(const Path& table, std::string_view key,
                                             const Literal& value) {
  return Editor(*this).set(table, key, value, true);
}

std::expected<void, Error> Document::set_table(const Path& table, std::string_view key) {
  return Editor(*this).set_table(table, key);
}

std::expected<void, Error> Document::remove(const Path& table, std::string_view key) {
  return Editor(*this).remove(table, key);
}

namespace {

// No position. As the start of a section it means the root table, whose keys have no header above
// them.
constexpr std::size_t npos = static_cast<std::size_t>(-1);

}  // namespace

std::string path_text(const Path& path) {
  std::string out;
  for (const std::string& key : path) {
    out += out.empty() ? "" : ".";
    out += render_key(key);
  }
  return out;
}

// An empty path gives the root without a lookup. Inline tables, plain values and arrays of tables
// stop the walk, so callers can rely on getting a standard table. The error names the whole path,
// not the key at which it failed.
std::expected<Editor::NodeId, Error> Editor::resolve_table(const Path& path) const {
  NodeId node = NodeId::root;
  for (const std::string& key : path) {
    node = doc_.find_child(node, key);
    if (node == NodeId::none) {
      return std::unexpected(Error{Code::no_table, path_text(path), {}});
    }
    NodeKind kind = doc_.nodes_[node].kind;
    if (kind != NodeKind::header_table && kind != NodeKind::implicit_table &&
        kind != NodeKind::dotted_table) {
      return std::unexpected(Error{Code::no_table, path_text(path), {}});
    }
  }
  return node;
}

// Climbs the parent links, so a node counts as part of its own subtree. A removed statement has no
// node and belongs to no subtree.
bool Editor::in_subtree(NodeId node, NodeId ancestor) const {
  for (; node != NodeId::none; node = doc_.nodes_[node].parent) {
    if (node == ancestor) {
      return true;
    }
  }
  return false;
}

// A linear search, giving the size of order_ when the statement is not in it. Positions are looked
// up when needed because insertions shift them.
std::size_t Editor::position_of(StatementId statement) const {
  auto it = std::find(doc_.order_.begin(), doc_.order_.end(), statement);
  return static_cast<std::size_t>(it - doc_.order_.begin());
}

bool Editor::is_header_at(std::size_t position) const {
  return doc_.statements_[doc_.order_[position]].kind == Statement::Kind::header;
}

// Goes by document order, not by depth: with [a.b] written above [a], the first header in a is
// that of [a.b].
std::size_t Editor::first_header_in(NodeId subtree) const {
  for (std::size_t i = 0; i < doc_.order_.size(); ++i) {
    const Statement& s = doc_.statements_[doc_.order_[i]];
    if (s.kind == Statement::Kind::header && in_subtree(s.node, subtree)) {
      return i;
    }
  }
  return npos;
}

// The position just after the last key/value line of the section whose header is at `from`,
// counting only lines in `subtree` if one is given. Decor does not move the end: with a header at
// 0, keys at 1 and 2, decor at 3 and a header at 4, the result is 3. With no matching line it is
// the place right below the header.
std::size_t Editor::section_end_of_keys(std::size_t from, NodeId subtree) const {
  const std::size_t first = from == npos ? 0 : from + 1;
  std::size_t last = npos;
  for (std::size_t i = first; i < doc_.order_.size() && !is_header_at(i); ++i) {
    const Statement& s = doc_.statements_[doc_.order_[i]];
    if (s.kind == Statement::Kind::key_value &&
        (subtree == NodeId::none || in_subtree(s.node, subtree))) {
      last = i;
    }
  }
  return last == npos ? first : last + 1;
}

std::size_t Editor::key_position(NodeId table) {
  const Node& node = doc_.nodes_[table];
  switch (node.kind) {
    case NodeKind::implicit_table:
      give_own_header(table);
      // `node` is a reference, so it shows the statement that give_own_header has just set.
      return position_of(node.statement) + 1;
    case NodeKind::dotted_table: {
      std::size_t from = section_start(table);
      std::size_t own = section_end_of_keys(from, table);
      // Getting back the start of the section means that no line of the dotted table was found
      // there; the new key then goes after all keys of the section.
      return own != (from == npos ? 0 : from + 1) ? own : section_end_of_keys(from, NodeId::none);
    }
    default:
      return section_end_of_keys(section_start(table), NodeId::none);
  }
}

// A dotted table has no header, so its lines stand in the section of the nearest ancestor that is
// not dotted.
std::size_t Editor::section_start(NodeId table) const {
  NodeId section = table;
  while (doc_.nodes_[section].kind == NodeKind::dotted_table) {
    section = doc_.nodes_[section].parent;
  }
  return section == NodeId::root ? npos : position_of(doc_.nodes_[section].statement);
}

void Editor::give_own_header(NodeId table) {
  // Just ahead of its first sub-table. An implied table has one as long as
  // set() calls this before it takes a sub-table away; failing that, where a
  // new table of its parent goes.
  std::size_t at = first_header_in(table);
  if (at == npos) {
    at = table_position(doc_.nodes_[table].parent);
  }
  // This also turns the node into a header_table, so that later keys are placed below the new
  // header.
  insert_header(at, table);
}

std::size_t Editor::end_of_document() {
  // Trailing comments become a statement of their own, so that new text can
  // follow them.
  if (doc_.trailer_.length > 0) {
    Statement s;
    s.kind = Statement::Kind::decor;
    s.text = doc_.trailer_;
    // All of the text counts as the part above the key; the other pieces are empty.
    s.key = s.sep = s.value = s.suffix = s.text.length;
    doc_.order_.push_back(doc_.statements_.push_back(s));
    doc_.trailer_ = TextRef{};
  }
  return doc_.order_.size();
}

// Where a new sub-table header can go without capturing keys of another table. Stopping right
// after the last line of `table` is not enough: in [a] with b.x = 1 and then c = 2, a header
// placed after b.x would take c away from a. So the position moves on to the next header, or to
// the end of the document.
std::size_t Editor::table_position(NodeId table) {
  if (table == NodeId::root) {
    return end_of_document();
  }
  std::size_t last = npos;
  for (std::size_t i = 0; i < doc_.order_.size(); ++i) {
    const Statement& s = doc_.statements_[doc_.order_[i]];
    if (s.kind != Statement::Kind::decor && in_subtree(s.node, table)) {
      last = i;
    }
  }
  if (last == npos) {
    return end_of_document();
  }
  std::size_t i = last + 1;
  while (i < doc_.order_.size() && !is_header_at(i)) {
    ++i;
  }
  return i == doc_.order_.size() ? end_of_document() : i;
}

std::string Editor::header_path(NodeId table) const {
  std::vector<std::string_view> keys;
  for (NodeId n = table; n != NodeId::root; n = doc_.nodes_[n].parent) {
    NodeId parent = doc_.nodes_[n].parent;
    // Elements of an array of tables have no key; the name comes from the array node, one step
    // further up.
    if (doc_.nodes_[parent].kind != NodeKind::array_of_tables) {
      keys.push_back(doc_.text(doc_.nodes_[n].key));
    }
  }
  std::string out;
  for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
    out += out.empty() ? "" : ".";
    out += render_key(*it);
  }
  return out;
}

// The key as it must be written in its section: d in the table b.c, built from dotted keys under
// [a], becomes b.c.d. Under a header or at the root it is the key alone.
std::string Editor::relative_key(NodeId table, std::string_view key) const {
  std::string out = render_key(key);
  for (NodeId n = table; doc_.nodes_[n].kind == NodeKind::dotted_table; n = doc_.nodes_[n].parent) {
    out = render_key(doc_.text(doc_.nodes_[n].key)) + "." + out;
  }
  return out;
}

// The offsets are running sums of the piece lengths: "a", " = ", "1" and a line break with no
// prefix give key 0, sep 1, value 4 and suffix 5. A header is passed as the key, with separator
// and value empty. The node is left unset for the caller to fill in.
Editor::Statement Editor::make_statement(Statement::Kind kind, std::string_view prefix,
                                         std::string_view key, std::string_view sep,
                                         std::string_view value, std::string_view suffix) {
  Statement s;
  s.kind = kind;
  s.key = static_cast<std::uint32_t>(prefix.size());
  s.sep = s.key + static_cast<std::uint32_t>(key.size());
  s.value = s.sep + static_cast<std::uint32_t>(sep.size());
  s.suffix = s.value + static_cast<std::uint32_t>(value.size());
  // Pieces may point into extra_ itself: build the text before appending.
  std::string text;
  text.reserve(s.suffix + suffix.size());
  text.append(prefix).append(key).append(sep).append(value).append(suffix);
  s.text = doc_.store(text);
  return s;
}

// The last line of a document may lack its line break, and text inserted after it would run on in
// the same line. Statements emptied by a removal say nothing about this, so the search goes back
// past them.
void Editor::ensure_line_break_before(std::size_t position) {
  for (std::size_t i = position; i-- > 0;) {
    Statement& s = doc_.statements_[doc_.order_[i]];
    if (s.text.length == 0) {
      continue;
    }
    std::string_view text = doc_.text(s.text);
    if (text.back() != '\n') {
      // The same pieces, the line break added to the trailing one.
      s.text = doc_.store(std::string(text) + doc_.newline_);
    }
    return;
  }
}

bool Editor::ends_with_blank_line(std::size_t position) const {
  std::string tail;
  // Three bytes are enough to recognise the longest ending looked for, a line break followed by a
  // CRLF. A shorter tail is the whole text so far, which is why a lone line break counts as a
  // blank line.
  for (std::size_t i = position; i-- > 0 && tail.size() < 3;) {
    const Statement& s = doc_.statements_[doc_.order_[i]];
    tail.insert(0, doc_.text(s.text));
  }
  if (tail.empty()) {
    return true;  // the start of the document
  }
  return tail == "\n" || tail == "\r\n" || tail.ends_with("\n\n") || tail.ends_with("\n\r\n");
}

// `table` must already be linked to its parent, since the header text comes from the parent links.
// A blank line is put above unless there is one or the document starts here: after "a = 1" the
// table b gets an empty line, then [b].
void Editor::insert_header(std::size_t position, NodeId table, std::string_view comments,
                           std::string_view trailing) {
  ensure_line_break_before(position);
  std::string prefix = ends_with_blank_line(position) ? "" : doc_.newline_;
  prefix += comments;
  std::string header = "[";
  header.append(header_path(table)).append("]");
  std::string suffix(trailing);
  suffix += doc_.newline_;
  Statement s = make_statement(Statement::Kind::header, prefix, header, "", "", suffix);
  s.node = table;
  doc_.nodes_[table].statement = insert_statement(position, s);
  doc_.nodes_[table].kind = NodeKind::header_table;
}

// Moves whatever stood at `position` and below down by one; ids are unaffected.
Editor::StatementId Editor::insert_statement(std::size_t position, const Statement& s) {
  const StatementId id = doc_.statements_.push_back(s);
  doc_.order_.insert(doc_.order_.begin() + static_cast<std::ptrdiff_t>(position), id);
  return id;
}

// The offset in `prefix` at which the comment lines directly above a statement begin. The
// unfinished last line is the statement's indentation and is cut as well. For "# a", a blank line,
// "# b" and two spaces of indentation the result is 5, so "# a" and the blank line stay.
std::size_t Editor::attached_comments(std::string_view prefix) {
  std::size_t cut = prefix.rfind('\n');
  cut = cut == std::string_view::npos ? 0 : cut + 1;
  while (cut > 0) {
    std::size_t line_end = cut - 1;
    // At 0 there is nothing before the line break, and line_end - 1 would wrap round and make
    // rfind search the whole prefix.
    std::size_t prev = line_end == 0 ? std::string_view::npos : prefix.rfind('\n', line_end - 1);
    std::size_t line_start = prev == std::string_view::npos ? 0 : prev + 1;
    std::string_view line = prefix.substr(line_start, line_end - line_start);
    std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos || line[first] != '#') {
      break;
    }
    cut = line_start;
  }
  return cut;
}

// The statement stays in order_, possibly with empty text, so positions held by callers remain
// right and loops can go on. Without its node it is no longer found as part of a table.
void Editor::remove_statement(std::size_t position) {
  Statement& s = doc_.statements_[doc_.order_[position]];
  // Keep the decor above, less the comment lines directly above the statement.
  const auto cut = static_cast<std::uint32_t>(attached_comments(doc_.text(s.piece(0, s.key))));
  s.kind = Statement::Kind::decor;
  s.text.length = cut;
  s.key = s.sep = s.value = s.suffix = cut;
  s.node = NodeId::none;
}

// Works on statements only; the nodes are left to the caller, who unlinks or clears them
// afterwards. It must come first, because in_subtree needs the parent links to find the lines.
void Editor::remove_subtree(NodeId node, bool keep_own_header) {
  for (std::size_t i = 0; i < doc_.order_.size(); ++i) {
    const Statement& s = doc_.statements_[doc_.order_[i]];
    if (s.kind == Statement::Kind::decor || !in_subtree(s.node, node)) {
      continue;
    }
    if (keep_own_header && s.node == node && s.kind == Statement::Kind::header) {
      continue;
    }
    remove_statement(i);
  }
}

// Siblings are linked in one direction, so the predecessor is found by walking from the first
// child. The node must have a parent; it remains in the store, merely out of reach from the tree.
void Editor::unlink(NodeId node) {
  Node& n = doc_.nodes_[node];
  Node& p = doc_.nodes_[n.parent];
  NodeId prev = NodeId::none;
  for (NodeId c = p.first_child; c != NodeId::none; prev = c, c = doc_.nodes_[c].next_sibling) {
    if (c != node) {
      continue;
    }
    if (prev == NodeId::none) {
      p.first_child = n.next_sibling;
    } else {
      doc_.nodes_[prev].next_sibling = n.next_sibling;
    }
    if (p.last_child == node) {
      p.last_child = prev;
    }
    break;
  }
  n.parent = NodeId::none;
  n.next_sibling = NodeId::none;
}

// Key, parent and next sibling are kept, so the node can take a new value without losing its place
// in the table.
void Editor::clear(NodeId node, NodeKind kind) {
  Node& n = doc_.nodes_[node];
  n.kind = kind;
  n.first_child = n.last_child = NodeId::none;
  n.statement = StatementId::none;
}

Editor::NodeId Editor::add_node(NodeId parent, std::string_view key, NodeKind kind) {
  // A node refers to its key by buffer range, so the decoded key is copied into extra_ first.
  return doc_.add_child(parent, doc_.store(key), kind);
}

std::expected<void, Error> Editor::set(const Path& table, std::string_view key,
                                       const Literal& value, bool fresh_decor) {
  auto resolved = resolve_table(table);
  if (!resolved) {
    return std::unexpected(resolved.error());
  }
  const NodeId t = *resolved;
  const NodeKind kind = value.text.starts_with('{') ? NodeKind::inline_table : NodeKind::value;
  NodeId child = doc_.find_child(t, key);
  if (child != NodeId::none && (doc_.nodes_[child].kind == NodeKind::value ||
                                doc_.nodes_[child].kind == NodeKind::inline_table)) {
    // Same line: the key text and the decor above are the user's and stay, and so,
    // unless fresh decor is asked for, do the spacing around "=" and a comment
    // after the value.
    Node& node = doc_.nodes_[child];
    Statement old = doc_.statements_[node.statement];
    std::string prefix(doc_.text(old.piece(0, old.key)));
    std::string key_text(doc_.text(old.piece(old.key, old.sep)));
    std::string separator(doc_.text(old.piece(old.sep, old.value)));
    std::string suffix(doc_.text(old.piece(old.suffix, old.text.length)));
    if (fresh_decor) {
      separator = " = ";
      // Drops the spaces and the comment but keeps the line break as it was; a last line without
      // one stays without.
      const std::size_t line_break = suffix.find_first_of("\r\n");
      suffix = line_break == std::string::npos ? std::string() : suffix.substr(line_break);
    }
    Statement s =
        make_statement(Statement::Kind::key_value, prefix, key_text, separator, value.text, suffix);
    s.node = child;
    // Written into the same slot, so the id in the node and the position in order_ still hold.
    doc_.statements_[node.statement] = s;
    node.kind = kind;
    node.first_child = node.last_child = NodeId::none;
    return {};
  }
  if (child != NodeId::none) {
    // A table becomes the value; the key keeps its place among its siblings.
    // An implied table may have been implied by this one only: it gets its
    // header (ahead of the old sub-table) while that is still there.
    if (doc_.nodes_[t].kind == NodeKind::implicit_table) {
      give_own_header(t);
    }
    remove_subtree(child, false);
    clear(child, kind);
  }
  // Asked for after the removal, so that a dotted table whose lines have just gone falls back to
  // the end of its section. The call may itself insert a header.
  std::size_t position = key_position(t);
  ensure_line_break_before(position);
  Statement s = make_statement(Statement::Kind::key_value, "", relative_key(t, key), " = ",
                               value.text, doc_.newline_);
  // A reused node keeps its rank among the keys even if its new line stands elsewhere.
  NodeId node = child != NodeId::none ? child : add_node(t, key, kind);
  s.node = node;
  doc_.nodes_[node].statement = insert_statement(position, s);
  return {};
}

std::expected<void, Error> Editor::set_table(const Path& table, std::string_view key) {
  auto resolved = resolve_table(table);
  if (!resolved) {
    return std::unexpected(resolved.error());
  }
  const NodeId t = *resolved;
  NodeId child = doc_.find_child(t, key);
  // The header line stays where it is; its keys and sub-tables go, from the text first and then
  // from the tree.
  if (child != NodeId::none && doc_.nodes_[child].kind == NodeKind::header_table) {
    remove_subtree(child, true);
    doc_.nodes_[child].first_child = doc_.nodes_[child].last_child = NodeId::none;
    return {};
  }
  std::size_t position = npos;
  if (child != NodeId::none) {
    // Has to be found before the removal, which leaves no header to find. The removal does not
    // shift positions, so the result can still be used after it.
    position = first_header_in(child);
    if (position != npos) {
      ++position;  // after what is left of the first old header
    }
    remove_subtree(child, false);
    clear(child, NodeKind::header_table);
  }
  if (position == npos) {
    // For a new key, or an old value that had no header of its own or below it.
    position = table_position(t);
  }
  insert_header(position, child != NodeId::none ? child : add_node(t, key, NodeKind::header_table));
  return {};
}

std::expected<void, Error> Editor::remove(const Path& table, std::string_view key) {
  auto resolved = resolve_table(table);
  if (!resolved) {
    return std::unexpected(resolved.error());
  }
  NodeId t = *resolved;
  NodeId child = doc_.find_child(t, key);
  if (child == NodeId::none) {
    return {};
  }
  // The text goes before the link: once unlinked, the node could not be traced to its table, and
  // the loop below needs the child list up to date.
  remove_subtree(child, false);
  unlink(child);
  // A table that only existed through what was removed goes as well.
  while (t != NodeId::root && doc_.nodes_[t].first_child == NodeId::none &&
         (doc_.nodes_[t].kind == NodeKind::implicit_table ||
          doc_.nodes_[t].kind == NodeKind::dotted_table)) {
    // Read before unlink, which clears it. Removing c from a.b.c = 1 empties b and then a, and
    // both go; a table with its own header stays even when empty.
    NodeId parent = doc_.nodes_[t].parent;
    unlink(t);
    t = parent;
  }
  return {};
}

}  // namespace ostrel::toml
