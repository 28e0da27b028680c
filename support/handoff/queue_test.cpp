/*
 * Table-driven checks of the functions that turn a printer's name and a server URL into a queue
 * name, a comparison key, an escaped path segment and two kinds of device URI, and of the check
 * that recognises such a URI later. The URI tables spell out the escaped forms in full, so a
 * change to the escaping shows up there as well as in its own table. Two builders take the same
 * server URL but treat trailing slashes, an empty URL and the query differently, and the last test
 * sets them side by side. Each loop names its row in a trace, because the expectations alone would
 * not say which input failed.
 */
#include "support/handoff/queue.hpp"

#include <gtest/gtest.h>

#include <string>

namespace handoff {
namespace {

// A queue counts only if its URI has the scheme ipp or ipps, a host, the path part /printers/ with
// one escaped segment, and the query auth=true, and if that segment stands for the queue's own
// name. Letter case in the name does not matter, so "lab" matches /printers/Lab.
TEST(MadeByThisProduct, KnowsTheQueuesByTheDeviceURIAnInstallRunGivesThem) {
  struct Case {
    std::string queue;
    std::string deviceUri;
    bool made;
  };
  // The segment has to be escaped exactly as escapePathSegment writes it: %28Colour%29 passes,
  // while bare parentheses fail, and so does L%61b, although it decodes to Lab. The decoded name
  // is then compared as a queue name: "Front Desk (Colour)" becomes Front_Desk__Colour_, but A%2FB
  // is the queue A/B and not A_B, since a slash is not replaced in queue names.
  const Case cases[] = {
      {"Lab", "ipps://printsrv.example:9164/printers/Lab?auth=true", true},
      {"Lab", "ipp://127.0.0.1:9163/printers/Lab?auth=true", true},
      {"lab", "ipp://127.0.0.1:9163/printers/Lab?auth=true", true},
      {"Front_Desk__Colour_", "ipps://h:1/printers/Front%20Desk%20(Colour)?auth=true", false},
      {"Front_Desk__Colour_", "ipps://h:1/printers/Front%20Desk%20%28Colour%29?auth=true", true},
      {"Caf\xc3\xa9", "ipps://h:1/printers/Caf%C3%A9?auth=true", true},
      {"A_B", "ipps://h:1/printers/A%2FB?auth=true", false},
      {"A/B", "ipps://h:1/printers/A%2FB?auth=true", true},
      // Behind a server URL with a path of its own.
      {"Lab", "ipps://h:1/base/printers/Lab?auth=true", true},
      // Another queue of the same name: another device, scheme or path.
      {"Lab", "file:///dev/null", false},
      {"Lab", "ipp://printsrv.example/ipp/print", false},
      {"Lab", "socket://printsrv.example:9100", false},
      {"Lab", "http://h:1/printers/Lab?auth=true", false},
      {"Lab", "ipp://h:1/printers/Lab", false},
      {"Lab", "ipp://h:1/printers/Lab?auth=false", false},
      {"Lab", "ipp://h:1/printers/Lab/x?auth=true", false},
      {"Lab", "ipp:///printers/Lab?auth=true", false},
      {"Lab", "ipp://h:1/printers/?auth=true", false},
      {"Lab", "ipp://h:1/printers/Lab%2?auth=true", false},
      {"Lab", "ipp://h:1/printers/L%61b?auth=true", false},
      // A queue that points at another printer of the service.
      {"Lab", "ipp://h:1/printers/Annex?auth=true", false},
      {"Lab", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.queue + " " + c.deviceUri);
    EXPECT_EQ(madeByThisProduct(c.queue, c.deviceUri), c.made);
  }
}

// The scheme changes from http to ipp, and https to ipps, while host and port stay as given. An
// empty server URL is not refused here: the result is then just the path and the query.
TEST(CupsPrinterURI, AlwaysAsksForAuthenticationInTheQuery) {
  struct Case {
    std::string serverURL;
    std::string name;
    std::string uri;
  };
  const Case cases[] = {
      {"https://192.0.2.10:9164", "Front Desk (Colour)",
       "ipps://192.0.2.10:9164/printers/Front%20Desk%20%28Colour%29?auth=true"},
      {"http://print.example:9163/", "Lab", "ipp://print.example:9163/printers/Lab?auth=true"},
      // Every trailing slash goes, unlike in the tool's device URI.
      {"https://print.example//", "Lab", "ipps://print.example/printers/Lab?auth=true"},
      {"https://http.example///", "a/b", "ipps://http.example/printers/a%2Fb?auth=true"},
      {"", "Lab", "/printers/Lab?auth=true"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.serverURL + " " + c.name);
    EXPECT_EQ(cupsPrinterURI(c.serverURL, c.name), c.uri);
  }
}

// Each replaced character gives its own underscore, so the space and the parenthesis in "Desk ("
// become two. Nothing is collapsed or trimmed: two spaces give "__". Tabs, slashes, other brackets
// and UTF-8 bytes pass through unchanged.
TEST(QueueName, ReplacesSpacesAndParenthesesOnly) {
  struct Case {
    std::string name;
    std::string queue;
  };
  const Case cases[] = {
      {"Front Desk (Colour)", "Front_Desk__Colour_"},
      {"Lab", "Lab"},
      {"  ", "__"},
      {"a/b#c", "a/b#c"},
      {"B\xC3\xBCro\tMain", "B\xC3\xBCro\tMain"},
      {"[x]{y}", "[x]{y}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(queueName(c.name), c.queue);
  }
}

// CUPS matches queue names without regard to ASCII letter case, and only
// that: the comparison and the key agree on every pair.
TEST(QueueNameKey, MakesTheSameKeyExactlyForTheNamesCupsTakesForOneQueue) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  // The pair \xc3\x84 and \xc3\xa4 is a capital and a small A with diaeresis in UTF-8. Their last
  // bytes differ by 0x20, just as ASCII "A" and "a" do, so folding bytes outside A to Z would
  // wrongly make them one queue.
  const Case cases[] = {
      {"Lab", "lab", true},          {"Front_Desk", "FRONT_DESK", true}, {"Lab", "Lab2", false},
      {"Lab", "Lab ", false},        {"\xc3\x84", "\xc3\xa4", false},    {"", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(sameQueueName(c.a, c.b), c.same);
    // Only the equality of the two keys is checked, so the form of a key may change as long as it
    // groups names as sameQueueName does.
    EXPECT_EQ(queueNameKey(c.a) == queueNameKey(c.b), c.same);
  }
}

// Letters, digits and the marks in the third row stay; every other byte listed becomes a percent
// sign and two upper-case hex digits. The work is done byte by byte, so a two-byte UTF-8 letter
// gives two escapes.
TEST(EscapePathSegment, KeepsOnlyTheSafeBytes) {
  struct Case {
    std::string name;
    std::string escaped;
  };
  // The last row passes its length because a string built from the bare literal would end at the
  // NUL and test only "a".
  const Case cases[] = {
      {"", ""},
      {"Front Desk (Colour)", "Front%20Desk%20%28Colour%29"},
      {"AZaz09-._~$&+:=@", "AZaz09-._~$&+:=@"},
      {"a/b", "a%2Fb"},
      {";,?#%", "%3B%2C%3F%23%25"},
      {"\"'<>[]\\^`{|}!*", "%22%27%3C%3E%5B%5D%5C%5E%60%7B%7C%7D%21%2A"},
      {"B\xC3\xBCro", "B%C3%BCro"},
      {"\t\n\x7F\xFF", "%09%0A%7F%FF"},
      {std::string("a\0b", 3), "a%00b"},
  };
  for (const Case& c : cases) {
    // PrintToString keeps the control bytes and the NUL of some rows readable in the trace.
    SCOPED_TRACE(::testing::PrintToString(c.name));
    EXPECT_EQ(escapePathSegment(c.name), c.escaped);
  }
}

// The name is escaped as in the queue's address, but no query is added. An empty name is accepted
// and leaves the path ending in /printers/.
TEST(ToolDeviceURI, TurnsTheServerURLIntoThePrintersIPPAddress) {
  struct Case {
    std::string serverURL;
    std::string name;
    std::string uri;
  };
  // Replacing the first "http" by "ipp" also covers https, as the "s" is left standing: https
  // becomes ipps. A URL without "http", such as the ftp one, keeps its scheme.
  const Case cases[] = {
      {"https://192.0.2.10:9164/", "Front Desk (Colour)", "ipps://192.0.2.10:9164/printers/Front%20Desk%20%28Colour%29"},
      {"https://192.0.2.10:9164", "Front Desk (Colour)", "ipps://192.0.2.10:9164/printers/Front%20Desk%20%28Colour%29"},
      {"http://print.example:9163", "Lab", "ipp://print.example:9163/printers/Lab"},
      // Only one trailing slash goes.
      {"https://print.example//", "Lab", "ipps://print.example//printers/Lab"},
      // Only the first "http" changes, wherever it stands.
      {"https://http.example", "Lab", "ipps://http.example/printers/Lab"},
      {"print-http.example", "Lab", "print-ipp.example/printers/Lab"},
      {"ftp://print.example", "Lab", "ftp://print.example/printers/Lab"},
      {"https://print.example", "a/b#c", "ipps://print.example/printers/a%2Fb%23c"},
      {"https://print.example", "", "ipps://print.example/printers/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.serverURL + " " + c.name);
    auto uri = toolDeviceURI(c.serverURL, c.name);
    // The result must hold a value before it is dereferenced below; a failed ASSERT leaves the
    // test, so later rows do not run.
    ASSERT_TRUE(uri.has_value()) << uri.error().message();
    EXPECT_EQ(*uri, c.uri);
  }
}

TEST(ToolDeviceURI, RefusesAnEmptyServerURL) { EXPECT_FALSE(toolDeviceURI("", "Lab").has_value()); }

// The queue's address and the tool's trim the server URL differently on
// purpose; these are the cases where that shows.
TEST(DeviceURIs, DifferOnlyInTrailingSlashesAndTheQuery) {
  struct Case {
    std::string serverURL;
    std::string queue;
    std::string tool;  // empty: the tool's address is refused
  };
  // For "//" the queue's address loses both slashes and starts at /printers/Lab, while the tool's
  // loses one and the other stays in front: //printers/Lab.
  const Case cases[] = {
      {"https://print.example", "ipps://print.example/printers/Lab?auth=true", "ipps://print.example/printers/Lab"},
      {"https://print.example/", "ipps://print.example/printers/Lab?auth=true", "ipps://print.example/printers/Lab"},
      {"https://print.example//", "ipps://print.example/printers/Lab?auth=true", "ipps://print.example//printers/Lab"},
      {"http://print.example///", "ipp://print.example/printers/Lab?auth=true", "ipp://print.example///printers/Lab"},
      {"/", "/printers/Lab?auth=true", "/printers/Lab"},
      {"//", "/printers/Lab?auth=true", "//printers/Lab"},
      {"", "/printers/Lab?auth=true", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.serverURL);
    EXPECT_EQ(cupsPrinterURI(c.serverURL, "Lab"), c.queue);
    const errors::Result<std::string> tool = toolDeviceURI(c.serverURL, "Lab");
    // A refusal is turned into the empty string that marks it in the table.
    EXPECT_EQ(tool.value_or(""), c.tool);
  }
}

}  // namespace
}  // namespace handoff
