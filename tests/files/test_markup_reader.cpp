// The markup reader's delivery contract: which calls a document produces, in which order.
#include "FilesFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Shared by the handler and the tests. SetUp empties it, and a test that parses twice clears it in
// between so that the second list stands alone.
std::vector<std::string> calls;
int abortAfter = -1;  // set the abort flag after this many calls (-1: never)

// Records each call as "element|attribute|value", with "-" for a null argument.
void record(const char *element, const char *attribute, const char *value) {
  // A null name gets its own marker because an empty name is a real result: text after a closing
  // tag is expected as "|-|tail".
  std::string line = element != nullptr ? element : "(null element)";
  line += "|";
  line += attribute != nullptr ? attribute : "-";
  line += "|";
  line += value != nullptr ? value : "-";
  calls.push_back(line);
  // The flag's value is also what the aborted parse is expected to return, so 7 is told apart from
  // the 0 of success and the 1 of a markup error.
  if (abortAfter >= 0 && int(calls.size()) >= abortAfter) ParserXML_AbortFlag = 7;
}

// Installs the recording handler for each test and hands whole strings to the parser with an
// explicit length.
class MarkupReader : public ::testing::Test {
 protected:
  void SetUp() override {
    calls.clear();
    abortAfter = -1;
    SetUserParserXMLHandler(record);
  }
  // The handler is global, so it is put back; otherwise later tests in the same program would
  // still call into this recorder.
  void TearDown() override { SetUserParserXMLHandler(DefaultParserXMLHandler); }
  static int parse(const std::string &text) {
    return ParserXML_parse_gchararray_xml(text.data(), long(text.size()));
  }
};

struct DeliveryCase {
  const char *name;
  const char *document;
  std::vector<std::string> expected;
};

// Each row is compared as a whole list, so a missing, extra or reordered call fails. In the
// whitespace row, s has no attributes and its opening is silent, the gaps begin with a line feed
// and are dropped, and s shows up only as the last call, when it closes.
const DeliveryCase deliveryCases[] = {
    {"AttributesInOrderThenTextThenClose",
     "<a x=\"1\" y=\"2\">hello</a>",
     {"a|x|1", "a|y|2", "a|-|hello", "a|-|-"}},
    {"OpeningTagWithoutAttributesMakesNoCall", "<a>hello</a>", {"a|-|hello", "a|-|-"}},
    {"TextLedBySpaceIsDroppedWhole", "<a> hello</a>", {"a|-|-"}},
    {"TextLedByTabIsDroppedWhole", "<a>\thello</a>", {"a|-|-"}},
    {"TextLedByLineFeedIsDroppedWhole", "<a>\nhello</a>", {"a|-|-"}},
    {"TextLedByCarriageReturnIsDroppedWhole", "<a>\rhello</a>", {"a|-|-"}},
    {"OnlyTheFirstCharacterIsExamined", "<a>hello world </a>", {"a|-|hello world ", "a|-|-"}},
    {"TextAfterClosingTagHasEmptyElementName", "<a><b/>tail</a>", {"b|-|-", "|-|tail", "a|-|-"}},
    {"WhitespaceBetweenElementsNeverArrives",
     "<s>\n  <a>1</a>\n  <b k=\"v\"/>\n</s>\n",
     {"a|-|1", "a|-|-", "b|k|v", "b|-|-", "s|-|-"}},
    {"EntitiesAreReplacedInTextAndAttributes",
     "<t q=\"&quot;&apos;\">A &amp; B &lt;c&gt;</t>",
     {"t|q|\"'", "t|-|A & B <c>", "t|-|-"}},
    {"CharacterReferencesAreReplaced", "<t>&#65;&#x42;</t>", {"t|-|AB", "t|-|-"}},
    {"CommentsAndProcessingInstructionsAreSilent",
     "<?xml version=\"1.0\"?><!-- note --><a>1</a>",
     {"a|-|1", "a|-|-"}},
    {"EmptyElementWithAttributes",
     "<entry parent=\"0\" state=\"1\"/>",
     {"entry|parent|0", "entry|state|1", "entry|-|-"}},
    {"LeadingByteOrderMarkIsSkipped", "\xEF\xBB\xBF<a>1</a>", {"a|-|1", "a|-|-"}},
    {"ByteOrderMarkBeforeBlanksAndDeclaration",
     "\xEF\xBB\xBF\n <?xml version=\"1.0\"?><a>1</a>",
     {"a|-|1", "a|-|-"}},
};

// The fixture already derives from the test base class, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class Delivery : public MarkupReader, public ::testing::WithParamInterface<DeliveryCase> {};

TEST_P(Delivery, CallsMatch) {
  EXPECT_EQ(parse(GetParam().document), 0);
  EXPECT_EQ(calls, GetParam().expected);
}

// The case name becomes part of the test's name, so names must be unique and made of plain letters
// and digits.
INSTANTIATE_TEST_SUITE_P(Documents, Delivery, ::testing::ValuesIn(deliveryCases),
                         [](const auto &info) { return std::string(info.param.name); });

struct FailureCase {
  const char *name;
  const char *document;
  std::vector<std::string> seenBeforeFailure;
  // Matched as a substring, so a row may end at "char" and leave the column open.
  const char *position;  // where the error text says the fault is
};

// Positions count from 1. In the bad nesting row the second line is <a>1</b></s>, and the wrong
// closing tag fills chars 5 to 8, so the fault is reported at char 9, just past it. The unfinished
// document has 15 characters and fails at char 16.
const FailureCase failureCases[] = {
    {"StopsInsideAnElement", "<s><a>1</a><b>2", {"a|-|1", "a|-|-"}, "line 1 char 16"},
    {"BadNesting", "<s>\n<a>1</b></s>", {"a|-|1"}, "line 2 char 9"},
    {"UnknownEntity", "<s><a>x</a>\n\n<b>&bogus;</b></s>", {"a|-|x", "a|-|-"}, "line 3 char"},
    {"PlainText", "10,12,60,\n4,8,30,\n", {}, "line 1 char 1"},
    {"EmptyDocument", "", {}, "line 1 char 1"},
    {"OnlyWhitespace", " \n\t", {}, "line 2 char"},
    // Only the one mark at the very start is skipped.
    {"SecondByteOrderMark", "\xEF\xBB\xBF\xEF\xBB\xBF<a>1</a>", {}, "line 1 char 1"},
};

class Failure : public MarkupReader, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(Failure, ReturnsOneAfterDeliveringThePrefix) {
  EXPECT_EQ(parse(GetParam().document), 1);
  // GLib may deliver a little more before it notices the fault; what it did deliver must be
  // the start of the document's stream.
  ASSERT_GE(calls.size(), GetParam().seenBeforeFailure.size());
  // The size assertion above ends the test when too few calls came, so the index stays in range
  // here; extra calls are not looked at.
  for (size_t i = 0; i < GetParam().seenBeforeFailure.size(); ++i)
    EXPECT_EQ(calls[i], GetParam().seenBeforeFailure[i]) << "call " << i;
  EXPECT_NE(std::string(ParserXML_ErrorText()).find(GetParam().position), std::string::npos)
      << ParserXML_ErrorText();
  // A parse that succeeds leaves no error text behind.
  EXPECT_EQ(parse("<a/>"), 0);
  // The parse that failed just before left its text, so an empty string here shows that success
  // clears it.
  EXPECT_STREQ(ParserXML_ErrorText(), "");
}

INSTANTIATE_TEST_SUITE_P(Documents, Failure, ::testing::ValuesIn(failureCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(MarkupReader, AbortStopsDeliveryAndIsReturned) {
  abortAfter = 2;
  // The flag goes up during the second call, so the z attribute, the text and the closing tags
  // that follow must not arrive.
  EXPECT_EQ(parse("<s><a x=\"1\" y=\"2\" z=\"3\">t</a><b>u</b></s>"), 7);
  EXPECT_EQ(calls, (std::vector<std::string>{"a|x|1", "a|y|2"}));
  // The next parse starts afresh.
  calls.clear();
  // This document makes two calls, so a limit still at 2 would raise the flag again on the closing
  // tag.
  abortAfter = -1;
  EXPECT_EQ(parse("<b>u</b>"), 0);
  EXPECT_EQ(calls, (std::vector<std::string>{"b|-|u", "b|-|-"}));
}

TEST_F(MarkupReader, OverlongElementNameIsCutToTheBuffer) {
  // Must stay longer than the element buffer, or nothing would be cut.
  const std::string name(2000, 'n');
  EXPECT_EQ(parse("<" + name + " k=\"v\">t</" + name + ">"), 0);
  ASSERT_EQ(calls.size(), 3u);
  // One place in the buffer goes to the terminating null.
  const std::string cut(PARSERXML_ELEMENT_SIZE - 1, 'n');
  EXPECT_EQ(calls[0], cut + "|k|v");
  EXPECT_EQ(calls[1], cut + "|-|t");
  EXPECT_EQ(calls[2], name + "|-|-");  // the closing tag reports GLib's own name
  // Closing a tag empties the current name, which is why text after a closing tag arrives with an
  // empty element name.
  EXPECT_EQ(ParserXML_CurrentElement[0], '\0');
}

TEST_F(MarkupReader, ReadsFilesAndReportsUnreadableOnes) {
  const files_test::TempDir dir;
  const std::string path = dir.file("markup_reader_test.xml");
  files_test::writeFile(path, "<a k=\"v\">text</a>");
  EXPECT_EQ(ParserXML_parse_file_xml(path.c_str()), 0);
  EXPECT_EQ(calls, (std::vector<std::string>{"a|k|v", "a|-|text", "a|-|-"}));
  // The same path is parsed again once the file is gone, which gives the unreadable case.
  std::remove(path.c_str());

  calls.clear();
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(ParserXML_parse_file_xml(path.c_str()), 1);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(calls.empty());
  EXPECT_NE(err.find("markup_reader_test.xml"), std::string::npos) << err;
  EXPECT_EQ(err.back(), '\n');
}

TEST_F(MarkupReader, DefaultHandlerPrintsEachCall) {
  SetUserParserXMLHandler(DefaultParserXMLHandler);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(parse("<a x=\"1\">hi</a>"), 0);
  // Only calls with a value end their line. The closing call has neither attribute nor value and
  // stops after the comma, without a line feed.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "ParserXML: Element: a, Atribute: x, Value: 1\n"
            "ParserXML: Element: a, Value: hi\n"
            "ParserXML: Element: a, ");
}

TEST_F(MarkupReader, MainDumpsTheNamedFileThroughTheDefaultHandler) {
  const files_test::TempDir dir;
  const std::string path = dir.file("dump.xml");
  files_test::writeFile(path, "<s><a x=\"1\">hi</a></s>");
  char program[] = "parserxml";
  // A copy, because argv needs writable characters and path is const.
  std::string name = path;
  char *argv[] = {program, &name[0], nullptr};
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(ParserXML_main(2, argv), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "ParserXML: Element: a, Atribute: x, Value: 1\n"
            "ParserXML: Element: a, Value: hi\n"
            "ParserXML: Element: a, ParserXML: Element: s, ");
  // SetUp had installed the recorder, so this shows that main itself switched handlers.
  EXPECT_EQ(UserParserXMLHandler, &DefaultParserXMLHandler);
}

TEST_F(MarkupReader, MainNeedsAFileArgument) {
  char program[] = "parserxml";
  char *argv[] = {program, nullptr};
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(ParserXML_main(1, argv), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Give a markup file on the command line\n");
  EXPECT_EQ(UserParserXMLHandler, &record);  // nothing was installed
}

}  // namespace
