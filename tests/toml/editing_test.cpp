// Edits as whole documents: each row is (input, edit, expected text). Every
// result must also parse again.
#include "toml/document.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <expected>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "toml/errors.h"

namespace ostrel::toml {
namespace {

// One row of the table: `edit` runs on the parsed `input` and may take several steps, after which
// the rendered text must equal `expected` to the byte. `name` labels a failure.
struct EditCase {
  const char* name;
  std::string input;
  std::function<void(Document&)> edit;
  std::string expected;
};

// An edit that must be taken.
void ok(const std::expected<void, Error>& done) {
  // The check does not abort, so later steps of the same edit still run after a refusal. The
  // message is built only on failure, which keeps error() from being called on a success.
  EXPECT_TRUE(done) << done.error();
}

Value str(const char* s) {
  return Value::of_string(s);
}

// Tables compare without regard to key order.
Value sorted(Value v) {
  // Array order is data and is kept; only tables inside the elements are sorted.
  if (Array* items = v.get_if<Array>()) {
    for (Value& item : *items) {
      item = sorted(std::move(item));
    }
  }
  if (Table* members = v.get_if<Table>()) {
    for (Member& m : *members) {
      m.value = sorted(std::move(m.value));
    }
    // Members are ordered after their own values are, so two trees with the same data end up
    // identical at each depth and can be compared with ==.
    std::sort(members->begin(), members->end(),
              [](const Member& a, const Member& b) { return a.key < b.key; });
  }
  return v;
}

// Built on first use and shared by reference afterwards. The expected texts also fix the blank
// lines, so a change in spacing rules shows up here even when the data is right.
const std::vector<EditCase>& edit_cases() {
  static const std::vector<EditCase> cases = {
      {"replaced value keeps the comment above and the trailing one",
       "# the model we use\nmodel = \"old\"  # pinned\nother = 1\n",
       [](Document& d) { ok(d.set({}, "model", str("new"))); },
       "# the model we use\nmodel = \"new\"  # pinned\nother = 1\n"},
      {"replaced value keeps the spacing and the key text", "  'model'\t=   'x'\n",
       [](Document& d) { ok(d.set({}, "model", str("y"))); }, "  'model'\t=   \"y\"\n"},
      {"new top-level key goes after the top-level keys, ahead of the first header",
       "a = 1\n\n# tables\n[t]\nx = 1\n",
       [](Document& d) { ok(d.set({}, "b", Value::of_integer(2))); },
       "a = 1\nb = 2\n\n# tables\n[t]\nx = 1\n"},
      {"new top-level key in a document of tables only", "[t]\nx = 1\n",
       [](Document& d) { ok(d.set({}, "b", Value::of_bool(true))); }, "b = true\n[t]\nx = 1\n"},
      {"new key after the last line of its table", "[a]\nx = 1\n\n# about b\n[b]\ny = 2\n",
       [](Document& d) { ok(d.set({"a"}, "z", str("new"))); },
       "[a]\nx = 1\nz = \"new\"\n\n# about b\n[b]\ny = 2\n"},
      {"new key into an empty document", "", [](Document& d) { ok(d.set({}, "k", str("v"))); },
       "k = \"v\"\n"},
      {"a missing final line break is added only where text follows", "a = 1",
       [](Document& d) { ok(d.set({}, "b", Value::of_integer(2))); }, "a = 1\nb = 2\n"},
      {"replacing the last value keeps the missing final line break", "a = 1 # one",
       [](Document& d) { ok(d.set({}, "a", Value::of_integer(2))); }, "a = 2 # one"},
      {"CRLF documents get CRLF lines", "a = 1\r\n[t]\r\nx = 1\r\n",
       [](Document& d) {
         // New lines take the document's CRLF, both the one after `y = 2` and the blank line set
         // ahead of the new header.
         ok(d.set({"t"}, "y", Value::of_integer(2)));
         ok(d.set_table({}, "u"));
       },
       "a = 1\r\n[t]\r\nx = 1\r\ny = 2\r\n\r\n[u]\r\n"},
      {"a BOM stays first", "\xEF\xBB\xBF# c\nb = 1\n",
       [](Document& d) {
         // The comment directly above `b` goes with it, which leaves nothing but the BOM. The new
         // key must then land behind the BOM, since a BOM is only valid at the very start.
         ok(d.remove({}, "b"));
         ok(d.set({}, "a", Value::of_integer(1)));
       },
       "\xEF\xBB\xBF"
       "a = 1\n"},
      {"an inline table is replaced by a standard table with its own header",
       "model_providers = { other = { name = \"o\" } }\nmodel = \"m\"\n\n[features]\nx = true\n",
       [](Document& d) {
         // Replacing drops the old content, so `other` is gone. The header cannot take the place
         // of the old line: `model = "m"` below it would become a key of [model_providers].
         ok(d.set_table({}, "model_providers"));
         ok(d.set_table({"model_providers"}, "ostrel"));
         // Works on the table made one step before, without parsing again.
         ok(d.set({"model_providers", "ostrel"}, "name", str("ostrel")));
       },
       "model = \"m\"\n\n[features]\nx = true\n\n[model_providers]\n\n[model_providers.ostrel]\n"
       "name = \"ostrel\"\n"},
      {"a new sub-table goes after the existing sub-tables of an implied table",
       "[model_providers.a]\nname = \"a\"\n\n[other]\nk = 1\n\n[model_providers.b]\nname = "
       "\"b\"\n\n"
       "[features]\nskills = false\n",
       [](Document& d) {
         // model_providers has no header here and exists only through its two sub-tables. The new
         // one goes after the last of them, [model_providers.b], even though [other] stands in
         // between.
         ok(d.set_table({"model_providers"}, "ostrel"));
         ok(d.set({"model_providers", "ostrel"}, "name", str("ostrel")));
       },
       "[model_providers.a]\nname = \"a\"\n\n[other]\nk = 1\n\n[model_providers.b]\nname = "
       "\"b\"\n\n"
       "[model_providers.ostrel]\nname = \"ostrel\"\n\n[features]\nskills = false\n"},
      {"an existing table is replaced in place, keeping its header line and comments",
       "# mine\n[model_providers.ostrel] # ours\nname = \"old\"\nextra = 1\n\n"
       "[model_providers.ostrel.deep]\nk = 1\n\n[features]\n",
       [](Document& d) {
         // The header line stays with the comment above and the one behind it, while the old keys
         // and the sub-table `deep` go. The two blank lines left ahead of [features] are the one
         // that stood before `deep` and the one after it.
         ok(d.set_table({"model_providers"}, "ostrel"));
         ok(d.set({"model_providers", "ostrel"}, "name", str("new")));
       },
       "# mine\n[model_providers.ostrel] # ours\nname = \"new\"\n\n\n[features]\n"},
      {"a table built from dotted keys is replaced by one with a header",
       "[model_providers]\nostrel.name = \"x\"\nother.name = \"o\"\n",
       [](Document& d) { ok(d.set_table({"model_providers"}, "ostrel")); },
       "[model_providers]\nother.name = \"o\"\n\n[model_providers.ostrel]\n"},
      {"an array of tables is replaced where its first element was",
       "[[p]]\nn = 1\n[[p]]\nn = 2\n[q]\n", [](Document& d) { ok(d.set_table({}, "p")); },
       "[p]\n[q]\n"},
      {"a new table after trailing comments", "a = 1\n# end",
       [](Document& d) { ok(d.set_table({}, "t")); }, "a = 1\n# end\n\n[t]\n"},
      {"an empty new table renders as its header", "",
       [](Document& d) { ok(d.set_table({}, "features")); }, "[features]\n"},
      {"a key set in an implied table gives it a header ahead of its sub-tables",
       "x = 0\n\n[a.b]\nx = 1\n", [](Document& d) { ok(d.set({"a"}, "k", Value::of_integer(1))); },
       "x = 0\n\n[a]\nk = 1\n\n[a.b]\nx = 1\n"},
      // A value that replaces an implied table's only sub-table: the table
      // gets its header where that sub-table was.
      {"an implied table's only sub-table replaced by a value",
       "model = \"m\"\n\n[features.skills]\nenabled = false\n",
       [](Document& d) { ok(d.set({"features"}, "skills", Value::of_bool(true))); },
       "model = \"m\"\n\n[features]\nskills = true\n\n"},
      {"an implied table's only deeper sub-table replaced by a value",
       "[features.skills.x]\ny = 1\n",
       [](Document& d) { ok(d.set({"features"}, "skills", Value::of_bool(true))); },
       "[features]\nskills = true\n"},
      {"an implied table's only array of tables replaced by a value",
       "[[features.skills]]\nname = \"a\"\n\n[[features.skills]]\nname = \"b\"\n",
       [](Document& d) { ok(d.set({"features"}, "skills", Value::of_bool(true))); },
       "[features]\nskills = true\n\n"},
      {"two implied levels, the comment above the removed header goes with it",
       "x = 1\n# deep\n[a.b.c]\nk = 1\n[z]\n",
       [](Document& d) { ok(d.set({"a"}, "b", Value::of_integer(1))); },
       "x = 1\n\n[a]\nb = 1\n[z]\n"},
      {"an implied table keeps its other sub-tables", "[a.b.c]\nk = 1\n[a.d]\n",
       [](Document& d) { ok(d.set({"a"}, "d", Value::of_integer(1))); },
       "[a]\nd = 1\n[a.b.c]\nk = 1\n"},
      {"implied tables edited in turn",
       "#Useless "
       "spacennection_max=5000\nenabled=true\n[kervers]\n[servers.alpha]\nip=\"10.0.0.1\"\n"
       "dc=\"eqdc10\"\n[serrers.fuzz]\nip=\"10.0.0.2\"\ndc=\"eqdc10\"\n[clients]\n"
       "data=[[\"gamma\",\"delta\"],[1,2]]\nhosts=[\n\"alpha\",\n\"omega\"\n]\n",
       [](Document& d) {
         // These steps run on one tree, so each sees what the earlier ones left; here a table with
         // a header and no keys is taken out.
         ok(d.remove({}, "kervers"));
         // `servers` is only implied by [servers.alpha]. Making it a table of its own discards
         // alpha with its keys.
         ok(d.set_table({}, "servers"));
         // `fuzz` is the only thing that gives `serrers` its existence. When it turns into a plain
         // value, a [serrers] header has to be written in its place, or `fuzz = 4` would belong to
         // the table above.
         ok(d.set({"serrers"}, "fuzz", Value::of_integer(4)));
       },
       "#Useless spacennection_max=5000\nenabled=true\n\n[servers]\n\n[serrers]\nfuzz = 4\n"
       "[clients]\ndata=[[\"gamma\",\"delta\"],[1,2]]\nhosts=[\n\"alpha\",\n\"omega\"\n]\n"},
      {"keys of a dotted table are written dotted, after its other keys",
       "site.name = \"x\"\nsite.port = 80\nother = 1\n\n[t]\n",
       [](Document& d) {
         // `site` exists through dotted keys, so the new key is written as site.host. It goes
         // after the last site key, not at the end of the root keys.
         ok(d.set({"site"}, "host", str("h")));
         // An existing key is replaced where it stands, so port stays ahead of the host added
         // before.
         ok(d.set({"site"}, "port", Value::of_integer(81)));
       },
       "site.name = \"x\"\nsite.port = 81\nsite.host = \"h\"\nother = 1\n\n[t]\n"},
      {"remove takes the comment lines directly above and keeps the order",
       "a = 1\n\n# about b\n# more\nb = 2 # trailing\nc = 3\n",
       [](Document& d) { ok(d.remove({}, "b")); }, "a = 1\n\nc = 3\n"},
      {"remove takes a table with its sub-tables, the parent stays even when empty",
       "[model_providers]\n[model_providers.ostrel]\nname = \"x\"\n\n[model_providers.ostrel.x]\n"
       "y = 1\n\n[model_providers.other]\nname = \"o\"\n",
       [](Document& d) { ok(d.remove({"model_providers"}, "ostrel")); },
       "[model_providers]\n\n\n[model_providers.other]\nname = \"o\"\n"},
      {"CRLF lines keep their line breaks through replace and remove",
       "# about a\r\na = 1 # one\r\n# about b\r\nb = 2\r\nc = 3",
       [](Document& d) {
         // Only the value changes; the comment above, the trailing one and the CRLF stay.
         ok(d.set({}, "a", Value::of_integer(2)));
         // Takes `# about b` along, since no blank line separates it from the key.
         ok(d.remove({}, "b"));
         // `c` is on the last line, which had no line break and gets none.
         ok(d.set({}, "c", Value::of_integer(4)));
       },
       "# about a\r\na = 2 # one\r\nc = 4"},
      {"a comment above a blank line stays when the key below goes",
       "# file header\n\nb = 1\nc = 2\n", [](Document& d) { ok(d.remove({}, "b")); },
       "# file header\n\nc = 2\n"},
      {"a table replaced by a plain value", "a = 1\n[t]\nx = 1\n",
       [](Document& d) { ok(d.set({}, "t", Value::of_integer(5))); }, "a = 1\nt = 5\n"},
      {"a multi-line value is replaced whole", "a = \"\"\"\nline\n\"\"\" # c\nb = [\n  1,\n]\n",
       [](Document& d) { ok(d.set({}, "a", str("x"))); }, "a = \"x\" # c\nb = [\n  1,\n]\n"},
      {"new strings are basic strings with escapes", "",
       [](Document& d) {
         ok(d.set({}, "s", str("C:\\dir \"q\"\t\n\x01\x7f 中文 \xff")));
         // Written as 1.0, because a bare 1 would read back as an integer.
         ok(d.set({}, "f", Value::of_float(1)));
         // A table given as a value is written inline, and its key needs quotes because of the
         // space.
         ok(d.set({}, "t",
                  Value::of_table({{"a b", Value::of_array({Value::of_integer(1), str("x")})}})));
       },
       "s = \"C:\\\\dir \\\"q\\\"\\t\\n\\u0001\\u007F 中文 \xEF\xBF\xBD\"\nf = 1.0\n"
       "t = { \"a b\" = [1, \"x\"] }\n"},
      {"a parsed literal is written as given", "p = 1\n",
       [](Document& d) { ok(d.set({}, "p", *parse_value("  \"C:\\\\ostrel.models.json\" "))); },
       "p = \"C:\\\\ostrel.models.json\"\n"},
      {"removing a key that is not there changes nothing", "a = 1\n[t]\n",
       [](Document& d) {
         // Removing an absent key succeeds as long as the table exists; a missing table is refused
         // instead, as RefusalsSayWhy shows.
         ok(d.remove({}, "missing"));
         ok(d.remove({"t"}, "missing"));
       },
       "a = 1\n[t]\n"},
      {"an expanded inline table takes edits like any standard table",
       "model_providers = { corp = { name = \"c\" } }\n",
       [](Document& d) {
         // Unlike set_table, this keeps the content: `corp` survives and gets a header of its own.
         ok(d.expand_inline_table({}, "model_providers"));
         ok(d.set_table({"model_providers"}, "ostrel"));
         ok(d.set({"model_providers", "ostrel"}, "name", str("ostrel")));
         // Goes under corp's own header, not at the end of the text, where the section of `ostrel`
         // now stands.
         ok(d.set({"model_providers", "corp"}, "base_url", str("u")));
         // A key of the parent must come ahead of its first sub-table header, because after
         // [model_providers.corp] it would be read as part of corp.
         ok(d.set({"model_providers"}, "k", Value::of_integer(1)));
       },
       "[model_providers]\nk = 1\n\n[model_providers.corp]\nname = \"c\"\nbase_url = \"u\"\n\n"
       "[model_providers.ostrel]\nname = \"ostrel\"\n"},
      {"configuration editing from an empty document", "",
       [](Document& d) {
         // With no layout to follow, the text grows in the order of the calls: the root keys
         // first, then each header with a blank line ahead of it.
         ok(d.set({}, "model_provider", str("ostrel")));
         ok(d.set({}, "model", str("m1")));
         ok(d.set_table({}, "model_providers"));
         ok(d.set_table({"model_providers"}, "ostrel"));
         ok(d.set({"model_providers", "ostrel"}, "name", str("ostrel")));
         ok(d.set({"model_providers", "ostrel"}, "requires_openai_auth", Value::of_bool(false)));
         ok(d.set_table({}, "features"));
         // Lands under the header written one step before; the empty [model_providers] header
         // further up also stays in the text.
         ok(d.set({"features"}, "skills", Value::of_bool(true)));
       },
       "model_provider = \"ostrel\"\nmodel = \"m1\"\n\n[model_providers]\n\n"
       "[model_providers.ostrel]\nname = \"ostrel\"\nrequires_openai_auth = false\n\n"
       "[features]\nskills = true\n"},
      {"configuration editing of a user's file, applied twice",
       "# my settings\nmodel = \"gpt\" # fast\n\n[model_providers.mine]\nname = \"mine\"\n\n"
       "[features]\nother = true\n",
       [](Document& d) {
         // The second round meets its own output: existing keys are replaced in place and the
         // existing table is emptied and filled again, so each entry is there once and the text
         // does not grow.
         for (int round = 0; round < 2; ++round) {
           ok(d.set({}, "model_provider", str("ostrel")));
           ok(d.set({}, "model", str("m1")));
           // Another provider gives model_providers its only mention, so the new table follows it
           // and the user's `mine` is left alone.
           ok(d.set_table({"model_providers"}, "ostrel"));
           ok(d.set({"model_providers", "ostrel"}, "name", str("ostrel")));
           ok(d.set({"features"}, "skills", Value::of_bool(true)));
         }
       },
       "# my settings\nmodel = \"m1\" # fast\nmodel_provider = "
       "\"ostrel\"\n\n[model_providers.mine]\n"
       "name = \"mine\"\n\n[model_providers.ostrel]\nname = \"ostrel\"\n\n[features]\n"
       "other = true\nskills = true\n"},
  };
  return cases;
}

TEST(TomlEditing, WholeDocuments) {
  for (const EditCase& c : edit_cases()) {
    SCOPED_TRACE(c.name);
    auto doc = Document::parse(c.input);
    // Stops here if the input itself is broken, as the edit needs a document to work on.
    ASSERT_TRUE(doc) << doc.error();
    c.edit(*doc);
    std::string out = doc->render();
    EXPECT_EQ(out, c.expected);
    // Catches text that matches its row but is not valid TOML, for example when a row's expected
    // text was written wrong.
    auto again = Document::parse(out);
    EXPECT_TRUE(again) << again.error();
  }
}

// `table` is the path of the table that holds the inline table and `key` its name there; an empty
// path means the root.
struct ExpandCase {
  const char* name;
  std::string input;
  Path table;
  const char* key;
  std::string expected;
};

// An inline table turned into a standard table: the expected text, the same
// data in the edited tree and after parsing the text again.
TEST(TomlEditing, ExpandsInlineTables) {
  // Plain members go under the new header, and nested inline tables get headers of their own.
  // Those under a dotted key or inside an array stay as written: in the second row `a . c = { d =
  // 2 }` and `z = [1, {q = 2}]` come out unchanged, while `e` becomes [features.f.e]. A comment
  // directly above moves with the table, but one set off by a blank line stays put.
  const std::vector<ExpandCase> cases = {
      {"nested inline tables become sub-tables after the root's keys; comments go along",
       "# providers\nmodel_providers = { corp = { name = \"c\", base_url = \"u\" }, other = { name "
       "= \"o\" } } # mine\nmodel = \"m\"\n\n[features]\nx = true\n",
       {},
       "model_providers",
       "model = \"m\"\n\n# providers\n[model_providers] # mine\n\n[model_providers.corp]\n"
       "name = \"c\"\nbase_url = \"u\"\n\n[model_providers.other]\nname = \"o\"\n\n[features]\n"
       "x = true\n"},
      {"quoted and dotted keys as written, empty and quoted sub-tables",
       "[features]\nw = 1\nf = { web_search = true, 'quoted key' = \"v\", a.b = 1, a . c = { d = 2 "
       "}, e = {}, \"s p\" = { z = [1, {q = 2}] } }\ny = 2\n[other]\n",
       {"features"},
       "f",
       "[features]\nw = 1\ny = 2\n\n[features.f]\nweb_search = true\n'quoted key' = \"v\"\n"
       "a.b = 1\na . c = { d = 2 }\n\n[features.f.e]\n\n[features.f.\"s p\"]\nz = [1, {q = 2}]\n"
       "[other]\n"},
      {"an empty inline table", "k = {}\n", {}, "k", "[k]\n"},
      {"CRLF lines",
       "a = 1\r\nk = { x = 1, y = { z = 2 } }  \r\n[t]\r\n",
       {},
       "k",
       "a = 1\r\n\r\n[k]\r\nx = 1\r\n\r\n[k.y]\r\nz = 2\r\n[t]\r\n"},
      {"held by a dotted table",
       "site.k = { x = 1 }\nsite.n = 2\n",
       {"site"},
       "k",
       "site.n = 2\n\n[site.k]\nx = 1\n"},
      {"multi-line array and date-time values as written, no final line break",
       "k = { a = [\n  1, # one\n  2,\n], t = 1979-05-27 07:32:00Z }",
       {},
       "k",
       "[k]\na = [\n  1, # one\n  2,\n]\nt = 1979-05-27 07:32:00Z\n"},
      {"a file's header comment stays first",
       "# file\n\nk = { x = 1 }\n[t]\n",
       {},
       "k",
       "# file\n\n[k]\nx = 1\n[t]\n"},
  };
  for (const ExpandCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = Document::parse(c.input);
    ASSERT_TRUE(doc) << doc.error();
    // Taken before the edit changes the tree. Sorting is needed because expanding moves things: in
    // the first row `model` ends up ahead of model_providers.
    const Value before = sorted(*doc->get({}));
    // expand_inline_table takes the holder and the key apart, while kind wants the full path, so
    // the two are joined here.
    Path path = c.table;
    path.push_back(c.key);
    ok(doc->expand_inline_table(c.table, c.key));
    EXPECT_EQ(doc->kind(path), ItemKind::standard_table);
    EXPECT_EQ(doc->render(), c.expected);
    // The tree and the text are checked separately. This one fails if the edited tree lost data,
    // the one after parsing fails if the rendered text says something else than the tree.
    EXPECT_EQ(sorted(*doc->get({})), before);
    auto again = Document::parse(doc->render());
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(sorted(*again->get({})), before);
  }
}

// A refused edit says why and leaves every byte as it was.
TEST(TomlEditing, RefusalsSayWhy) {
  const std::string input = "v = 1\ni = { a = { b = 1 } }\n[t]\n[[arr]]\nx = {}\n";
  auto doc = Document::parse(input);
  ASSERT_TRUE(doc);
  // The edits run while this list is built, one after another on the same document, so the final
  // render check covers them together. no_table means that the holder is absent or not a standard
  // table, no_key that the holder is there but the key is not, and not_an_inline_table that the
  // key holds something else. The path in the error is spelled as TOML would write it, with quotes
  // around `a b`.
  const std::vector<std::pair<std::expected<void, Error>, Error>> cases = {
      {doc->set({"i"}, "b", Value::of_integer(1)), {Code::no_table, "i", ""}},
      {doc->set({"v"}, "b", Value::of_integer(1)), {Code::no_table, "v", ""}},
      {doc->set_table({"arr"}, "b"), {Code::no_table, "arr", ""}},
      {doc->remove({"missing", "a b"}, "k"), {Code::no_table, "missing.\"a b\"", ""}},
      {doc->expand_inline_table({}, "v"), {Code::not_an_inline_table, "v", ""}},
      {doc->expand_inline_table({}, "t"), {Code::not_an_inline_table, "t", ""}},
      {doc->expand_inline_table({"t"}, "missing"), {Code::no_key, "t.missing", ""}},
      {doc->expand_inline_table({"i"}, "a"), {Code::no_table, "i", ""}},
      {doc->expand_inline_table({"arr"}, "x"), {Code::no_table, "arr", ""}},
  };
  for (const auto& [result, reason] : cases) {
    SCOPED_TRACE(testing::PrintToString(reason));
    // Must stop on an accepted edit, because reading error() from a success is undefined.
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), reason);
  }
  EXPECT_EQ(doc->render(), input);
}

// The tree follows the edits: what an edit wrote can be read back.
TEST(TomlEditing, LookupsFollowEdits) {
  auto doc = Document::parse("model_providers = { a = { name = \"a\" } }\n[x.y]\n");
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->kind({"model_providers"}), ItemKind::inline_table);
  EXPECT_EQ(doc->kind({"x"}), ItemKind::standard_table);

  // Discards the inline content with `a`, which is why `ostrel` is the only key found below.
  ok(doc->set_table({}, "model_providers"));
  ok(doc->set_table({"model_providers"}, "ostrel"));
  ok(doc->set({"model_providers", "ostrel"}, "name", Value::of_string("ostrel")));
  // `x` is only implied by [x.y] so far; setting a key must work on it and leave it a standard
  // table.
  ok(doc->set({"x"}, "k", Value::of_integer(3)));
  EXPECT_EQ(doc->kind({"model_providers"}), ItemKind::standard_table);
  // The replaced table keeps its place among the root keys, ahead of `x`.
  EXPECT_EQ(doc->keys({}), (std::vector<std::string>{"model_providers", "x"}));
  EXPECT_EQ(doc->keys({"model_providers"}), std::vector<std::string>{"ostrel"});
  EXPECT_EQ(doc->get({"model_providers", "ostrel", "name"}), Value::of_string("ostrel"));
  EXPECT_EQ(doc->get({"x", "k"}), Value::of_integer(3));

  // Taking out the last entry must not take the parent along: model_providers stays a standard
  // table, now empty.
  ok(doc->remove({"model_providers"}, "ostrel"));
  EXPECT_EQ(doc->kind({"model_providers"}), ItemKind::standard_table);
  EXPECT_EQ(doc->kind({"model_providers", "ostrel"}), ItemKind::missing);

  auto reparsed = Document::parse(doc->render());
  ASSERT_TRUE(reparsed) << reparsed.error();
  // Ties the tree to the text after the whole chain of edits. Both sides are sorted, so only the
  // data has to agree and not the key order.
  EXPECT_EQ(sorted(*reparsed->get({})), sorted(*doc->get({})));
}

}  // namespace
}  // namespace ostrel::toml
