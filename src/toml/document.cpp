/*
 * Holds a TOML document as its original text plus a tree of nodes and an ordered list of
 * statements that refer to pieces of that text. Lookups walk the tree as far as it goes, then
 * decode the value text found there and search inside the result, so values are decoded on each
 * request and not kept. Rendering joins the statements' own text in order, which carries their
 * original spelling through to the output.
 */
#include "toml/document.h"

#include "toml/parser.h"
#include "toml/syntax.h"

namespace ostrel::toml {

// The root has to exist before anything else, since every lookup starts from it.
Document::Document() {
  Node root;
  root.kind = NodeKind::header_table;
  nodes_.push_back(root);
}

std::expected<Document, Error> Document::parse(std::string text) {
  Document doc;
  doc.source_ = std::move(text);
  Parser parser(doc);
  auto done = parser.parse_document();
  if (!done) {
    return std::unexpected(done.error());
  }
  return doc;
}

// The view points into one of the two buffers, so it must not be kept across a store() call, which
// can move `extra_`. A TextRef holds an offset and stays good.
std::string_view Document::text(TextRef ref) const {
  return std::string_view(ref.buffer == Buffer::extra ? extra_ : source_)
      .substr(ref.offset, ref.length);
}

Document::TextRef Document::store(std::string_view text) {
  const TextRef ref{static_cast<std::uint32_t>(extra_.size()),
                    static_cast<std::uint32_t>(text.size()), Buffer::extra};
  extra_ += text;
  return ref;
}

Document::NodeId Document::add_child(NodeId parent, TextRef key, NodeKind kind) {
  Node n;
  n.key = key;
  n.kind = kind;
  n.parent = parent;
  const NodeId id = nodes_.push_back(n);
  // A node without a parent is stored but linked to nothing.
  if (parent == NodeId::none)
    return id;
  // Taken only after the push above, so the reference cannot be left behind if adding the node
  // moves the others.
  Node& p = nodes_[parent];
  // Appending through last_child keeps siblings in the order they were added without walking the
  // list.
  if (p.last_child == NodeId::none) {
    p.first_child = id;
  } else {
    nodes_[p.last_child].next_sibling = id;
  }
  p.last_child = id;
  return id;
}

std::string Document::render() const {
  // Unedited statements follow each other in source_: copy such runs whole.
  std::size_t size = bom_ + trailer_.length;
  for (StatementId i : order_) {
    size += statements_[i].text.length;
  }
  std::string out;
  out.reserve(size);
  out.append(source_, 0, bom_);
  Buffer run_buffer = Buffer::source;
  std::size_t run_begin = 0, run_end = 0;
  auto flush = [&] {
    out.append(run_buffer == Buffer::extra ? extra_ : source_, run_begin, run_end - run_begin);
  };
  for (StatementId i : order_) {
    const TextRef& s = statements_[i].text;
    // Grows the run while the next piece starts where the last one ended: offsets 0 and 10 with
    // lengths 10 and 5 become one copy of 15 bytes. A change of buffer or a gap ends the run.
    if (s.buffer == run_buffer && s.offset == run_end) {
      run_end += s.length;
      continue;
    }
    flush();
    run_buffer = s.buffer;
    run_begin = s.offset;
    run_end = run_begin + s.length;
  }
  // The last run has no successor to push it out.
  flush();
  out += text(trailer_);
  return out;
}

Document::NodeId Document::find_child(NodeId parent, std::string_view key) const {
  for (NodeId c = nodes_[parent].first_child; c != NodeId::none; c = nodes_[c].next_sibling) {
    if (text(nodes_[c].key) == key) {
      return c;
    }
  }
  return NodeId::none;
}

// Stops early at a node whose contents are not reached through the tree, leaving `depth` at the
// first unused key. With b = { c = 1 } in table a, the path a, b, c returns the node of b and
// depth 2, and the caller looks for c in the decoded value. A missing child gives none.
Document::NodeId Document::walk(const Path& path, std::size_t& depth) const {
  NodeId node = NodeId::root;
  for (depth = 0; depth < path.size(); ++depth) {
    NodeKind kind = nodes_[node].kind;
    if (kind == NodeKind::value || kind == NodeKind::inline_table ||
        kind == NodeKind::array_of_tables) {
      break;
    }
    NodeId child = find_child(node, path[depth]);
    if (child == NodeId::none) {
      return NodeId::none;
    }
    node = child;
  }
  return node;
}

namespace {

// The part of `path` from `depth` on, looked up inside a decoded value.
const Value* descend(const Value& value, const Path& path, std::size_t depth) {
  const Value* v = &value;
  for (; depth < path.size(); ++depth) {
    if (v->type() != Type::table) {
      return nullptr;
    }
    v = v->find(path[depth]);
    if (v == nullptr) {
      return nullptr;
    }
  }
  return v;
}

}  // namespace

ItemKind Document::kind(const Path& path) const {
  std::size_t depth = 0;
  NodeId node = walk(path, depth);
  if (node == NodeId::none) {
    return ItemKind::missing;
  }
  switch (nodes_[node].kind) {
    case NodeKind::value:
    case NodeKind::inline_table: {
      Value whole = decode(node);
      const Value* v = descend(whole, path, depth);
      if (v == nullptr) {
        return ItemKind::missing;
      }
      return v->type() == Type::table ? ItemKind::inline_table : ItemKind::value;
    }
    case NodeKind::array_of_tables:
      // Keys cannot lead into an array of tables, because nothing in the path says which element
      // is meant.
      return depth == path.size() ? ItemKind::array_of_tables : ItemKind::missing;
    default:
      return ItemKind::standard_table;
  }
}

std::string_view Document::value_text(NodeId node) const {
  const Statement& s = statements_[nodes_[node].statement];
  return text(s.piece(s.value, s.suffix));
}

// Values come from their text, while tables and arrays of tables are built by recursion over the
// children, in sibling order. The cost therefore grows with the whole subtree.
Value Document::decode(NodeId id) const {
  const Node& node = nodes_[id];
  switch (node.kind) {
    case NodeKind::value:
    case NodeKind::inline_table:
      return detail::decode_value(value_text(id));
    case NodeKind::array_of_tables: {
      Array items;
      for (NodeId c = node.first_child; c != NodeId::none; c = nodes_[c].next_sibling) {
        items.push_back(decode(c));
      }
      return Value::of_array(std::move(items));
    }
    default: {
      Table members;
      for (NodeId c = node.first_child; c != NodeId::none; c = nodes_[c].next_sibling) {
        members.push_back(Member{std::string(text(nodes_[c].key)), decode(c)});
      }
      return Value::of_table(std::move(members));
    }
  }
}

// An empty path decodes the entire document. The result is copied out because `v` points into the
// local `whole`.
std::optional<Value> Document::get(const Path& path) const {
  std::size_t depth = 0;
  NodeId node = walk(path, depth);
  if (node == NodeId::none) {
    return std::nullopt;
  }
  Value whole = decode(node);
  const Value* v = descend(whole, path, depth);
  if (v == nullptr) {
    return std::nullopt;
  }
  return *v;
}

// Answers only when the path ends exactly on a node with its own value text. With b = { c = 1 },
// the path to b gives "{ c = 1 }" as written, but the path to c gives nothing, although get()
// finds it.
std::optional<Literal> Document::literal(const Path& path) const {
  std::size_t depth = 0;
  NodeId node = walk(path, depth);
  if (node == NodeId::none || depth != path.size() ||
      (nodes_[node].kind != NodeKind::value && nodes_[node].kind != NodeKind::inline_table)) {
    return std::nullopt;
  }
  std::string_view text = value_text(node);
  return Literal{std::string(text), detail::decode_value(text)};
}

// A missing path and a value that is not a table both give an empty list, the same as an empty
// table does.
std::vector<std::string> Document::keys(const Path& table) const {
  std::vector<std::string> out;
  std::optional<Value> v = get(table);
  if (const Table* members = v ? v->get_if<Table>() : nullptr) {
    for (const Member& m : *members) {
      out.push_back(m.key);
    }
  }
  return out;
}

}  // namespace ostrel::toml
