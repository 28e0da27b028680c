/*
 * Checks the lenient JSON decoding of printer lists and server lists, and the store that keeps the
 * printers of several replies. Most tests walk a table of named cases, with SCOPED_TRACE adding
 * the case's name to a failure. Accepted texts are compared as whole records, so a field that
 * should have stayed empty is checked too; refused texts are compared by the start of their error
 * message. The PrinterReplies tests use decodePrinters as their reference, so a change in decoding
 * has to reach both ways of reading alike.
 */
#include "support/handoff/printer_json.hpp"

#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace handoff {
namespace {

// Each case pins one rule of the leniency. Matching keys are applied in document order, so the
// last one wins whether or not it is spelled exactly, while a null is skipped and keeps the
// earlier value: name "a" followed by NAME null still gives "a".
TEST(DecodePrinters, ReadsRecordsLeniently) {
  struct Case {
    std::string name;
    std::string json;
    std::vector<PrinterJSON> want;
  };
  // Stray bytes are replaced one by one, so \xFF\xFE becomes two U+FFFD, not one. The long s key
  // is written as two adjacent literals because a hex escape takes every hex digit that follows:
  // joined, the "e" of "erverURL" would become part of \xBF.
  const Case cases[] = {
      {"empty list", "[]", {}},
      {"null", " null\n", {}},
      {"all keys",
       R"([{"name":"Front Desk","description":"Level 2","authMode":"none","serverURL":"https://A:9164"}])",
       {{"Front Desk", "Level 2", "none", "https://A:9164"}}},
      {"missing keys stay empty", R"([{"name":"Lab"}])", {{"Lab", "", "", ""}}},
      {"order kept", R"([{"name":"Zeta"},{"name":"alpha"}])", {{"Zeta", "", "", ""}, {"alpha", "", "", ""}}},
      {"keys in another case", R"([{"NAME":"a","Description":"d","AUTHMODE":"m","serverurl":"s"}])",
       {{"a", "d", "m", "s"}}},
      {"long s folds to s", "[{\"\xC5\xBF" "erverURL\":\"s\"}]", {{"", "", "", "s"}}},
      {"last matching key wins", R"([{"name":"a","Name":"b"}])", {{"b", "", "", ""}}},
      {"last in the document wins over a repeated key", R"([{"name":"a","NAME":"b","name":"c"}])",
       {{"c", "", "", ""}}},
      {"null leaves the field as it was", R"([{"name":"a","NAME":null}])", {{"a", "", "", ""}}},
      {"null after the same key leaves it too", R"([{"name":"a","name":null}])", {{"a", "", "", ""}}},
      {"unknown keys ignored", R"([{"name":"a","extra":{"x":[1,true]},"count":5}])", {{"a", "", "", ""}}},
      {"null record is empty", "[null]", {{}}},
      {"escapes decoded", R"([{"name":"a\"b\u00e9\n"}])", {{"a\"b\xC3\xA9\n", "", "", ""}}},
      {"bytes that are not UTF-8", "[{\"name\":\"Caf\xE9\",\"description\":\"\xFF\xFE\"}]",
       {{"Caf\xEF\xBF\xBD", "\xEF\xBF\xBD\xEF\xBF\xBD", "", ""}}},
      {"unknown containers skipped whole", R"([{"x":[{"name":1},[2]],"name":"a","y":{"name":[]}}])",
       {{"a", "", "", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto printers = decodePrinters(c.json);
    // An ASSERT leaves the whole test, not just this case, so the cases after it do not run. It
    // has to come before the dereference below, which needs a value; the error text is only built
    // when the assertion fails.
    ASSERT_TRUE(printers.has_value()) << printers.error().message();
    EXPECT_EQ(*printers, c.want);
  }
}

// A syntax error outranks a type error, even one that comes earlier in the text: after the 5 under
// "name" the scanner delivers nothing more but goes on checking, and the text that ends after the
// comma is reported as a parse error. Among type errors the first is kept, and a later valid value
// under the same key does not clear it.
TEST(DecodePrinters, FailsOnWhatIsNotAPrinterList) {
  struct Case {
    std::string name;
    std::string json;
    std::string message;  // the error starts with this
  };
  // The 1e999 case has its own wording because the number is well formed but not finite as a
  // double. The scanner refuses it, and the second reading by nlohmann supplies the overflow
  // message, with its bracketed id cut off.
  const Case cases[] = {
      {"object instead of list", R"({"printers":[]})", "json: cannot decode object into list of PrinterJSON"},
      {"number for name", R"([{"name":5}])", "json: cannot decode number into PrinterJSON.name of type string"},
      {"list for description", R"([{"description":[]}])",
       "json: cannot decode array into PrinterJSON.description of type string"},
      {"wrong type under another case", R"([{"AuthMode":true}])",
       "json: cannot decode boolean into PrinterJSON.authMode of type string"},
      {"text instead of record", R"(["Lab"])", "json: cannot decode string into PrinterJSON"},
      {"empty body", "", "json: parse error"},
      {"not JSON", "<html>", "json: parse error"},
      {"two values", "[] []", "json: parse error"},
      {"cut short", R"([{"name":"a")", "json: parse error"},
      {"stray byte outside a string", "[\xFF]", "json: parse error"},
      {"type error before a syntax error", R"([{"name":5},)", "json: parse error"},
      {"first of two type errors", R"([{"name":5,"description":true}])",
       "json: cannot decode number into PrinterJSON.name of type string"},
      {"type error under a key given again later", R"([{"name":5,"name":"a"}])",
       "json: cannot decode number into PrinterJSON.name of type string"},
      {"object for a field", R"([{"serverURL":{}}])",
       "json: cannot decode object into PrinterJSON.serverURL of type string"},
      {"list inside the list", "[[]]", "json: cannot decode array into PrinterJSON"},
      {"number too large", "[1e999]", "json: number overflow parsing '1e999'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto printers = decodePrinters(c.json);
    ASSERT_FALSE(printers.has_value());
    // Only the start is compared, as a parse error goes on with details from nlohmann's reader.
    EXPECT_TRUE(printers.error().message().starts_with(c.message)) << printers.error().message();
  }
}

// Unlike a printer's field, where null changes nothing, a null under "servers" empties the list
// read so far. A later list also replaces an earlier one instead of adding to it. In the last case
// the "servers" key inside "x" is never delivered, since its container is skipped; otherwise its
// number would be a type error.
TEST(DecodeServers, ReadsTheServerList) {
  struct Case {
    std::string name;
    std::string json;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"two servers", R"({"servers":["https://A:9164","http://B:9163"]})", {"https://A:9164", "http://B:9163"}},
      {"null list", R"({"servers":null})", {}},
      {"no servers key", "{}", {}},
      {"null document", "null", {}},
      {"key in another case, other keys ignored", R"({"version":2,"Servers":["x"]})", {"x"}},
      {"null item is empty", R"({"servers":[null,"a"]})", {"", "a"}},
      {"later list replaces the earlier", R"({"servers":["a","b"],"SERVERS":["c"]})", {"c"}},
      {"later null empties the list", R"({"servers":["a"],"servers":null})", {}},
      {"other containers skipped", R"({"x":{"servers":[1]},"servers":["a"],"y":[["b"]]})", {"a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto servers = decodeServers(c.json);
    ASSERT_TRUE(servers.has_value()) << servers.error().message();
    EXPECT_EQ(servers->Servers, c.want);
  }
}

// The target in the message tells the two levels apart: a wrong value for the key names "list of
// strings", a wrong value inside the list names "item of type string".
TEST(DecodeServers, FailsOnWhatIsNotAServerList) {
  struct Case {
    std::string name;
    std::string json;
    std::string message;
  };
  const Case cases[] = {
      {"list instead of object", R"(["https://A:9164"])", "json: cannot decode array into serversJSON"},
      {"text instead of list", R"({"servers":"https://A:9164"})",
       "json: cannot decode string into serversJSON.servers"},
      {"number in the list", R"({"servers":[9164]})", "json: cannot decode number into serversJSON.servers"},
      {"list in the list", R"({"servers":[[]]})",
       "json: cannot decode array into serversJSON.servers item of type string"},
      {"object for the list", R"({"servers":{}})",
       "json: cannot decode object into serversJSON.servers of type list of strings"},
      {"text instead of object", R"("servers")", "json: cannot decode string into serversJSON"},
      {"not JSON", R"({"servers":)", "json: parse error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto servers = decodeServers(c.json);
    ASSERT_FALSE(servers.has_value());
    EXPECT_TRUE(servers.error().message().starts_with(c.message)) << servers.error().message();
  }
}

// A lone surrogate escape reads as U+FFFD, in values and in keys, instead of
// failing the whole reply.
TEST(DecodePrinters, ReadsLoneSurrogateEscapesAsReplacementCharacters) {
  struct Case {
    std::string name;
    std::string json;
    PrinterJSON want;
  };
  const std::string r = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"high half alone", R"([{"name":"\ud800"}])", {r, "", "", ""}},
      {"low half alone", R"([{"name":"a\udc00b"}])", {"a" + r + "b", "", "", ""}},
      {"high half before a letter", R"([{"name":"\ud83dA"}])", {r + "A", "", "", ""}},
      {"high half before a pair", R"([{"name":"\ud800\ud83d\ude00"}])", {r + "\xF0\x9F\x98\x80", "", "", ""}},
      {"pair", R"([{"name":"\ud83d\ude00"}])", {"\xF0\x9F\x98\x80", "", "", ""}},
      {"in an unknown key", R"([{"\udc00":"x","name":"a"}])", {"a", "", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto printers = decodePrinters(c.json);
    ASSERT_TRUE(printers.has_value()) << printers.error().message();
    EXPECT_EQ(*printers, std::vector<PrinterJSON>{c.want});
  }
  auto servers = decodeServers(R"({"servers":["\udbff"]})");
  ASSERT_TRUE(servers.has_value()) << servers.error().message();
  EXPECT_EQ(servers->Servers, std::vector<std::string>{r});
}

// An object with very many keys: reading takes time in proportion to the
// size (measured by hand, not here).
TEST(DecodePrinters, ReadsARecordWithVeryManyKeys) {
  constexpr int keys = 200'000;
  std::string json = "[{";
  for (int i = 0; i < keys; ++i) json += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  // The known keys come after all the unknown ones, and the second record shows that nothing
  // carries over from the first.
  json += R"("name":"Lab","NAME":"Lab 2"},{"Name":"Office"}])";
  auto printers = decodePrinters(json);
  ASSERT_TRUE(printers.has_value()) << printers.error().message();
  EXPECT_EQ(*printers, (std::vector<PrinterJSON>{{"Lab 2", "", "", ""}, {"Office", "", "", ""}}));

  constexpr int serverKeys = 50'000;
  std::string servers = "{";
  // Each repeated key clears the list before adding its one text, so only the last, "s49999",
  // remains.
  for (int i = 0; i < serverKeys; ++i) servers += "\"servers\":[\"s" + std::to_string(i) + "\"],";
  servers += R"("other":1})";
  auto decoded = decodeServers(servers);
  ASSERT_TRUE(decoded.has_value()) << decoded.error().message();
  EXPECT_EQ(decoded->Servers, std::vector<std::string>{"s" + std::to_string(serverKeys - 1)});
}

std::vector<PrinterJSON> recordsOf(std::span<const PrinterView> views) {
  std::vector<PrinterJSON> records;
  for (const PrinterView& view : views) records.push_back(recordOf(view));
  return records;
}

// decodePrinters' records with every ServerURL set to `serverURL`.
std::vector<PrinterJSON> decodedFrom(const std::string& json, const std::string& serverURL) {
  auto printers = decodePrinters(json);
  // EXPECT and an explicit return, because ASSERT can only be used in a function that returns
  // void.
  EXPECT_TRUE(printers.has_value());
  if (!printers) return {};
  for (PrinterJSON& printer : *printers) printer.ServerURL = serverURL;
  return *printers;
}

TEST(PrinterReplies, ReadEachReplyAsDecodePrintersAndKeepEveryEarlierOne) {
  struct Case {
    std::string name;
    std::string json;
  };
  // Replies short enough to sit inside a string object, escapes that are
  // decoded into the scanner's own buffer one after another, stray bytes,
  // a reply's own serverURL key, texts larger than a block of kept texts.
  const Case cases[] = {
      {"short reply", R"([{"name":"a"}])"},
      {"empty list", "[]"},
      {"null", "null"},
      {"escapes, one after another", R"([{"name":"a\nb","description":"c\u00e9"},{"name":"d\"e","authMode":"\/"}])"},
      {"surrogate pair and lone half", R"([{"name":"\ud83d\ude00","description":"\ud800x"}])"},
      {"bytes that are not UTF-8", "[{\"name\":\"Caf\xE9\",\"description\":\"\xFF\"}]"},
      {"the reply's own serverURL is replaced", R"([{"name":"a","serverURL":"https://elsewhere"}])"},
      {"plain records", R"([{"name":"Front Desk","description":"Level 2","authMode":"none"},{"name":"Lab"}])"},
      {"last matching key wins", R"([{"name":"a\tb","Name":"c"}])"},
      {"a text larger than a block", "[{\"name\":\"" + std::string((1 << 20) + 1, 'n') + "\",\"description\":\"d\"}]"},
      {"texts that fill blocks", [] {
         std::string json = "[";
         // The names take 501 to 504 bytes each, about 1.5 million together, which is more than
         // one block of 1 MiB, so this single reply has to continue in a new block.
         for (int i = 0; i < 3000; ++i) json += "{\"name\":\"" + std::to_string(i) + std::string(500, 'x') + "\"},";
         return json + "null]";
       }()},
  };
  // One store for all the cases, since what is tested is that later replies leave earlier ones
  // intact.
  PrinterReplies replies;
  std::vector<std::vector<PrinterJSON>> want;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A different URL per reply, so a record that viewed another reply's URL would show. This
    // string ends with the iteration; the comparison after the loop reads the store's own copy.
    const std::string server = "http://server-" + std::to_string(want.size());
    auto added = replies.add(c.json, server);
    ASSERT_TRUE(added.has_value()) << added.error().message();
    want.push_back(decodedFrom(c.json, server));
    EXPECT_EQ(recordsOf(*added), want.back());
  }
  // Read again after all the others were added: nothing an earlier record
  // views has moved or been overwritten.
  const std::vector<std::span<const PrinterView>> lists = replies.lists();
  // Replies without printers, "[]" and "null", still count as one empty list each, which keeps the
  // index of a list equal to that of its case.
  ASSERT_EQ(lists.size(), want.size());
  for (std::size_t i = 0; i < lists.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(recordsOf(lists[i]), want[i]);
  }
}

// Two of the cases fail only after a good record was read, so they show that add stores nothing
// until the whole reply has decoded.
TEST(PrinterReplies, KeepNoReplyThatDoesNotDecode) {
  struct Case {
    std::string name;
    std::string json;
  };
  const Case cases[] = {
      {"syntax error after records", R"([{"name":"a"},)"},
      {"type error after records", R"([{"name":"a"},{"name":5}])"},
      {"not a list", R"({"name":"a"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PrinterReplies replies;
    ASSERT_TRUE(replies.add(R"([{"name":"kept"}])", "http://first").has_value());
    auto added = replies.add(c.json, "http://second");
    ASSERT_FALSE(added.has_value());
    EXPECT_EQ(added.error().message(), decodePrinters(c.json).error().message());
    const std::vector<std::span<const PrinterView>> lists = replies.lists();
    ASSERT_EQ(lists.size(), 1u);
    // The first reply is still there with its own URL, not that of the refused one.
    EXPECT_EQ(recordsOf(lists[0]), (std::vector<PrinterJSON>{{"kept", "", "", "http://first"}}));
  }
}

}  // namespace
}  // namespace handoff
