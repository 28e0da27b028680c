#include "client/vantrosa/printer_json.hpp"

#include <gtest/gtest.h>

namespace vantrosa {
namespace {

TEST(DecodePrinters, ReadsRecordsLeniently) {
  struct Case {
    std::string name;
    std::string json;
    std::vector<PrinterJSON> want;
  };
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
      {"null leaves the field as it was", R"([{"name":"a","NAME":null}])", {{"a", "", "", ""}}},
      {"unknown keys ignored", R"([{"name":"a","extra":{"x":[1,true]},"count":5}])", {{"a", "", "", ""}}},
      {"null record is empty", "[null]", {{}}},
      {"escapes decoded", R"([{"name":"a\"b\u00e9\n"}])", {{"a\"b\xC3\xA9\n", "", "", ""}}},
      {"bytes that are not UTF-8", "[{\"name\":\"Caf\xE9\",\"description\":\"\xFF\xFE\"}]",
       {{"Caf\xEF\xBF\xBD", "\xEF\xBF\xBD\xEF\xBF\xBD", "", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto printers = decodePrinters(c.json);
    ASSERT_TRUE(printers.has_value()) << printers.error().message();
    EXPECT_EQ(*printers, c.want);
  }
}

TEST(DecodePrinters, FailsOnWhatIsNotAPrinterList) {
  struct Case {
    std::string name;
    std::string json;
    std::string message;  // the error starts with this
  };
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto printers = decodePrinters(c.json);
    ASSERT_FALSE(printers.has_value());
    EXPECT_TRUE(printers.error().message().starts_with(c.message)) << printers.error().message();
  }
}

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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto servers = decodeServers(c.json);
    ASSERT_TRUE(servers.has_value()) << servers.error().message();
    EXPECT_EQ(servers->Servers, c.want);
  }
}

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
      {"not JSON", R"({"servers":)", "json: parse error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto servers = decodeServers(c.json);
    ASSERT_FALSE(servers.has_value());
    EXPECT_TRUE(servers.error().message().starts_with(c.message)) << servers.error().message();
  }
}

}  // namespace
}  // namespace vantrosa
