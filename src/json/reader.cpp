/*
 * Parses JSON text into a tree of Nodes that know where they ended, and converts such trees to and
 * from the library's own values. parse() hands the text to the nlohmann SAX parser through an
 * iterator that counts characters, and the parser calls the Builder for each event. The two share
 * one counter: the iterator advances it, and the Builder reads it during an event to work out the
 * position. The Builder also keeps the first error, which parse() returns in place of the tree.
 */
#include "json/reader.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>
#include <utility>

namespace ostrel::json {
namespace {

// Walks the text for the library's lexer and counts what it has consumed, which is
// how the builder below learns where each value ends.
class CountingIterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  // Forward iterators have to be default constructible.
  CountingIterator() = default;
  // Copies share the counter through the pointer, so advancing any of them counts.
  CountingIterator(const char* at, std::size_t* consumed) : at_(at), consumed_(consumed) {}
  reference operator*() const { return *at_; }
  CountingIterator& operator++() {
    ++at_;
    // The end iterator is made without a counter.
    if (consumed_ != nullptr)
      ++*consumed_;
    return *this;
  }
  CountingIterator operator++(int) {
    CountingIterator before = *this;
    ++*this;
    return before;
  }
  // Only the place in the text is compared, because the end iterator has no counter to match.
  bool operator==(const CountingIterator& other) const { return at_ == other.at_; }

 private:
  const char* at_ = nullptr;
  std::size_t* consumed_ = nullptr;
};

bool is_number_char(char c) {
  return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// Line and column of the last consumed character. Queries come in text order, so
// each one only scans what the previous one did not.
class LineCounter {
 public:
  explicit LineCounter(std::string_view text) : text_(text) {}

  Position at(std::size_t consumed) {
    if (consumed == 0)
      return {1, 0};
    std::size_t last = std::min(consumed - 1, text_.size());
    // The scan cannot run backwards, so a query for an earlier place starts again from the
    // beginning.
    if (last < scanned_)
      *this = LineCounter(text_);
    // The loop stops before the last character, so a newline in that place still belongs to the
    // line it ends.
    for (; scanned_ < last; ++scanned_) {
      if (text_[scanned_] == '\n') {
        ++line_;
        line_start_ = scanned_ + 1;
      }
    }
    return {line_, last - line_start_ + 1};
  }

 private:
  std::string_view text_;
  std::size_t scanned_ = 0;
  std::size_t line_ = 1;
  std::size_t line_start_ = 0;
};

// The library's message reads "[json.exception...] parse error at line L, column C:
// <problem>"; keep the problem and give the position in our own form.
std::string problem_of(const std::string& what) {
  // "..., column 5: syntax error" becomes "syntax error". A message without a column, such as the
  // one for number overflow, only loses its bracketed prefix.
  auto column = what.find("column ");
  if (column != std::string::npos) {
    auto colon = what.find(": ", column);
    if (colon != std::string::npos)
      return what.substr(colon + 2);
  }
  auto bracket = what.find("] ");
  return bracket == std::string::npos ? what : what.substr(bracket + 2);
}

// Builds the tree from the parser's events. Each callback returns true to go on or false to stop
// the parse. The stack holds pointers into root_, so a Builder must stay where it is while a parse
// runs.
class Builder final : public nlohmann::json_sax<nlohmann::json> {
 public:
  Builder(std::string_view text, const std::size_t* consumed)
      : text_(text), consumed_(consumed), lines_(text) {}

  bool null() override { return add(Node{}); }
  bool boolean(bool value) override {
    Node node;
    node.kind = Node::Kind::boolean;
    node.boolean = value;
    return add(std::move(node));
  }
  bool number_integer(number_integer_t value) override {
    Node node;
    node.kind = Node::Kind::integer;
    node.integer = value;
    return add_number(std::move(node));
  }
  bool number_unsigned(number_unsigned_t value) override {
    Node node;
    node.kind = Node::Kind::unsigned_integer;
    node.unsigned_integer = value;
    return add_number(std::move(node));
  }
  bool number_float(number_float_t value, const string_t& literal) override {
    Node node;
    node.kind = Node::Kind::floating;
    node.floating = value;
    // The literal is kept beside the double so that an error can quote the number as written.
    node.text = literal;
    return add_number(std::move(node));
  }
  bool string(string_t& value) override {
    Node node;
    node.kind = Node::Kind::string;
    node.text = std::move(value);
    return add(std::move(node));
  }
  bool binary(binary_t& /*value*/) override {
    return fail(Code::syntax_error, "binary values are not JSON");
  }
  bool start_object(std::size_t /*size*/) override {
    Node node;
    node.kind = Node::Kind::object;
    return open(std::move(node));
  }
  bool key(string_t& value) override {
    // The key waits here until its value arrives and place() moves it into the member. That
    // happens before a nested object reports its own keys, so one pending key is enough.
    pending_key_ = std::move(value);
    pending_key_end_ = here();
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t /*size*/) override {
    Node node;
    node.kind = Node::Kind::array;
    return open(std::move(node));
  }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t /*position*/, const std::string& /*last_token*/,
                   const nlohmann::detail::exception& ex) override {
    return fail(Code::syntax_error, problem_of(ex.what()));
  }

  // Moves the tree or the error out, so it can be called only once.
  std::expected<Node, Error> result() {
    if (error_)
      return std::unexpected(std::move(*error_));
    return std::move(root_);
  }

 private:
  Position here() { return lines_.at(*consumed_); }

  bool fail(Code code, std::string problem) {
    // The first error wins; a later one would describe a consequence of it.
    if (!error_)
      error_ = Error{code, position_text(here()), std::move(problem)};
    return false;
  }

  // The lexer reads one character past a number to see where it ends.
  bool add_number(Node node) {
    std::size_t consumed = *consumed_;
    // In "[12,3]" the counter stands at 4 after 12, on the comma, so it steps back to 3 and the
    // number ends at column 3. A number that ends the text has nothing read past it, and its last
    // digit stops the step back.
    if (consumed > 0 && consumed <= text_.size() && !is_number_char(text_[consumed - 1])) {
      --consumed;
    }
    node.end = lines_.at(consumed);
    return place(std::move(node)) != nullptr;
  }

  bool add(Node node) {
    node.end = here();
    return place(std::move(node)) != nullptr;
  }

  // The depth is checked before the container is placed: max_depth open containers are accepted
  // and the next one is refused, at its opening bracket. This also bounds the recursion of
  // to_value over a parsed tree.
  bool open(Node node) {
    if (stack_.size() >= max_depth)
      return fail(Code::too_deep, {});
    Node* placed = place(std::move(node));
    if (placed == nullptr)
      return false;
    stack_.push_back(placed);
    return true;
  }

  bool close() {
    stack_.back()->end = here();
    stack_.pop_back();
    return true;
  }

  // Children are only added to the innermost open container, so the pointers on the
  // stack stay valid while their vectors grow.
  Node* place(Node node) {
    // With no container open, the value is the whole document.
    if (stack_.empty()) {
      root_ = std::move(node);
      return &root_;
    }
    Node& parent = *stack_.back();
    if (parent.kind == Node::Kind::array) {
      parent.items.push_back(std::move(node));
      return &parent.items.back();
    }
    parent.members.push_back(Member{std::move(pending_key_), pending_key_end_, std::move(node)});
    return &parent.members.back().value;
  }

  std::string_view text_;
  // Owned by parse(), whose counter must outlive the Builder.
  const std::size_t* consumed_;
  LineCounter lines_;
  Node root_;
  std::vector<Node*> stack_;
  std::string pending_key_;
  Position pending_key_end_;
  std::optional<Error> error_;
};

}  // namespace

// The text must be exactly one value. Errors come back with the position of the last character
// read.
std::expected<Node, Error> parse(std::string_view text) {
  std::size_t consumed = 0;
  Builder builder(text, &consumed);
  CountingIterator first(text.data(), &consumed);
  CountingIterator last(text.data() + text.size(), nullptr);
  try {
    // The final argument makes anything but whitespace after the value an error, so "1 2" is
    // refused. The returned bool is not needed, as a failed parse has left its error in the
    // builder.
    nlohmann::json::sax_parse(first, last, &builder, nlohmann::json::input_format_t::json, true);
  } catch (const std::exception& e) {
    // The SAX interface reports through the builder; this only guards the boundary.
    return std::unexpected(Error{Code::syntax_error, {}, e.what()});
  }
  return builder.result();
}

// For callers that need neither positions nor the refusal of repeated keys, since both are lost in
// to_value.
std::expected<nlohmann::ordered_json, Error> parse_value(std::string_view text) {
  auto node = parse(text);
  if (!node)
    return std::unexpected(std::move(node.error()));
  return to_value(*node);
}

std::string position_text(Position where) {
  if (where.line == 0)
    return {};
  return "line " + std::to_string(where.line) + " column " + std::to_string(where.column);
}

// A repeated key keeps its first place but takes its last value: {"a":1,"b":2,"a":3} becomes
// {"a":3,"b":2}. Positions and the literal text of floats are dropped.
nlohmann::ordered_json to_value(const Node& node) {
  switch (node.kind) {
    case Node::Kind::null:
      return nullptr;
    case Node::Kind::boolean:
      return node.boolean;
    case Node::Kind::integer:
      return node.integer;
    case Node::Kind::unsigned_integer:
      return node.unsigned_integer;
    case Node::Kind::floating:
      return node.floating;
    case Node::Kind::string:
      return node.text;
    case Node::Kind::array: {
      nlohmann::ordered_json array = nlohmann::ordered_json::array();
      for (const Node& item : node.items)
        array.push_back(to_value(item));
      return array;
    }
    case Node::Kind::object: {
      nlohmann::ordered_json object = nlohmann::ordered_json::object();
      for (const Member& member : node.members)
        object[member.key] = to_value(member.value);
      return object;
    }
  }
  return nullptr;
}

Node from_json(const nlohmann::ordered_json& value) {
  Node node;
  switch (value.type()) {
    case nlohmann::json::value_t::boolean:
      node.kind = Node::Kind::boolean;
      node.boolean = value.get<bool>();
      break;
    case nlohmann::json::value_t::number_integer:
      node.kind = Node::Kind::integer;
      node.integer = value.get<std::int64_t>();
      break;
    case nlohmann::json::value_t::number_unsigned:
      node.kind = Node::Kind::unsigned_integer;
      node.unsigned_integer = value.get<std::uint64_t>();
      break;
    case nlohmann::json::value_t::number_float:
      node.kind = Node::Kind::floating;
      node.floating = value.get<double>();
      // Errors quote a float from its text, so one has to be made here.
      node.text = value.dump();
      break;
    case nlohmann::json::value_t::string:
      node.kind = Node::Kind::string;
      node.text = value.get<std::string>();
      break;
    case nlohmann::json::value_t::array:
      node.kind = Node::Kind::array;
      for (const auto& item : value)
        node.items.push_back(from_json(item));
      break;
    case nlohmann::json::value_t::object:
      node.kind = Node::Kind::object;
      for (const auto& [key, item] : value.items()) {
        node.members.push_back(Member{key, {}, from_json(item)});
      }
      break;
    // Null ends up here, and a fresh Node is already null; so do the library's binary and
    // discarded values.
    default:
      break;
  }
  return node;
}

}  // namespace ostrel::json
