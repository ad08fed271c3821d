// SPDX-License-Identifier: MIT
#include "tagfile/CTagFile_Manager.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Tarv {
namespace {

using TF = CTagFile_Manager;

constexpr std::int32_t kNotFound = INT32_MIN;

std::int32_t OpenOrNotFound(const std::string& file, const std::string& tag, std::int32_t start) {
  try {
    return TF::FindOpenTag(file, tag, start);
  } catch (const TF::TagNotFound&) {
    return kNotFound;
  }
}

std::int32_t CloseOrNotFound(const std::string& file, const std::string& tag, std::int32_t start) {
  try {
    return TF::FindCloseTag(file, tag, start);
  } catch (const TF::TagNotFound&) {
    return kNotFound;
  }
}

TEST(TagFileManagerTest, FindsTheFirstCompleteOccurrenceAtOrAfterTheStart) {
  struct Case {
    std::string file;
    std::int32_t start;
    std::int32_t open;  // FindOpenTag's result; FindCloseTag's is open - 7
  };
  const std::vector<Case> cases = {
      {"", 0, kNotFound},
      {"<body>", 0, 6},             // at offset 0: FindCloseTag gives -1
      {"text<body>", 0, 10},        // ends the file: the file's length
      {"text<body", 0, kNotFound},  // cut off by the end of the file
      {"<bo<body>", 0, 9},          // a failed partial match hides nothing
      {"a<<body>", 0, 8},
      {"<BODY> < body> <body >", 0, kNotFound},
      {"<body>x<body>", 0, 6},   // the first of two
      {"<body>x<body>", 1, 13},  // a start inside an occurrence finds the next one
      {"<body>x<body>", 7, 13},
      {"<body>", 6, kNotFound},  // a start at or beyond the end finds nothing
      {"<body>", 100, kNotFound},
      {"\r\n<body>\r\n", 0, 8},  // a line end is two bytes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "file '" << c.file << "' from " << c.start);
    EXPECT_EQ(OpenOrNotFound(c.file, "<body>", c.start), c.open);
    EXPECT_EQ(CloseOrNotFound(c.file, "<body>", c.start),
              c.open == kNotFound ? kNotFound : c.open - 7);
  }
}

TEST(TagFileManagerTest, NotFoundIsItsOwnException) {
  EXPECT_THROW(TF::FindOpenTag("<item>", "<body>", 0), TF::TagNotFound);
  EXPECT_THROW(TF::FindCloseTag("<item>", "<body>", 0), TF::TagNotFound);
}

TEST(TagFileManagerTest, CountTagSaysNoneOnceOrMany) {
  const std::vector<std::pair<std::string, int>> cases = {
      {"", 0},
      {"<body", 0},
      {"<BODY>< body>", 0},
      {"<body>", 1},
      {"x<bo<body>x", 1},
      {"<body><body>", 2},
      {"<body><body>\r\n<body>", 2},
      // A head that mentions the tag besides the real element.
      {"<head>see <body></head><body>text</body>", 2},
  };
  for (const auto& [file, count] : cases) {
    EXPECT_EQ(TF::CountTag(file, "<body>"), count) << file;
  }
  // Every offset is tried, so overlapping occurrences count.
  EXPECT_EQ(TF::CountTag("aaa", "aa"), 2);
}

TEST(TagFileManagerTest, ElementTextAndOrderComeFromTheFirstTags) {
  struct Case {
    std::string file;
    bool inOrder;
    std::optional<std::string> text;  // none: DelimetedFailure
  };
  const std::vector<Case> cases = {
      {"<item>a</item>", true, "a"},  // exactly one byte between: in order
      {"<item></item>", false, ""},   // an empty element is out of order
      {"</item>x<item>", false, ""},  // closing tag first
      {"<item>a</item><item>b</item>", true, "a"},
      {"<item> a\r\nb </item>", true, " a\r\nb "},
      {"<item>x<item>y</item>", true, "x<item>y"},
      {"", false, std::nullopt},
      {"<item>a", false, std::nullopt},
      {"a</item>", false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(TF::TagsInOrder(c.file, "<item>", "</item>"), c.inOrder);
    if (c.text) {
      EXPECT_EQ(TF::GetDelimited(c.file, "<item>", "</item>"), *c.text);
    } else {
      EXPECT_THROW(TF::GetDelimited(c.file, "<item>", "</item>"), TF::DelimetedFailure);
    }
  }
}

TEST(TagFileManagerTest, CountCharCountsTheElementTextOnly) {
  const std::string body = "<body><a> x <b></body>";
  EXPECT_EQ(TF::CountChar(body, "<body>", "</body>", '<'), 2);
  EXPECT_EQ(TF::CountChar(body, "<body>", "</body>", '>'), 2);
  EXPECT_EQ(TF::CountChar("<body>a\r\n\r\n</body>", "<body>", "</body>", '\r'), 2);
  EXPECT_EQ(TF::CountChar("<body></body>", "<body>", "</body>", '<'), 0);
  for (const std::string file : {"", "<body>a", "a</body>"}) {
    EXPECT_THROW(TF::CountChar(file, "<body>", "</body>", '<'), TF::CountCharFailed) << file;
  }
}

TEST(TagFileManagerTest, CheckVersionWantsTheExactText) {
  EXPECT_NO_THROW(TF::CheckVersion("<tarv_version>1</tarv_version>", "1"));
  EXPECT_NO_THROW(TF::CheckVersion("x<tarv_version>1</tarv_version>\r\n", "1"));
  for (const std::string file :
       {"", "<tarv_version> 1</tarv_version>", "<tarv_version>1\r\n</tarv_version>",
        "<tarv_version>01</tarv_version>", "<tarv_version>2</tarv_version>",
        "<tarv_version></tarv_version>", "<tarv_version>1", "1</tarv_version>",
        "<TARV_VERSION>1</TARV_VERSION>"}) {
    EXPECT_THROW(TF::CheckVersion(file, "1"), TF::VersionFailure) << file;
  }
}

TEST(TokenSyntaxTest, TellsSimpleFromCompoundTokens) {
  struct Case {
    std::string token;
    bool simple;
    bool compound;
    std::string keyword = {}, alias = {}, target = {};  // compound tokens only
  };
  const std::vector<Case> cases = {
      {"<named<hero><name>>", false, true, "named", "<hero>", "<name>"},
      {"<systematic<x><noun>>", false, true, "systematic", "<x>", "<noun>"},
      {"<k<a><b>", false, true, "k", "<a>", "<b"},  // the target need not end in ">"
      {"<<a><b>>", false, true, "", "<a>", "<b>"},
      {"<k<a<b><c>>", false, true, "k", "<a<b>", "<c>"},
      {"<named<h><named<x><y>>>", false, true, "named", "<h>", "<named<x><y>>"},
      {"<k<a><>", false, true, "k", "<a>", "<"},
      {"<noun>", true, false},
      {"<>", true, false},
      {"", false, false},
      {"noun", false, false},
      {"<noun", false, false},
      {"noun>", false, false},
      {"<", false, false},
      {">", false, false},
      {"<a><b>", false, false},   // second "<" after the first ">"
      {"<no<un>", false, false},  // first ">" is the last byte
      {"<k<a>b>", false, false},  // no "<" right after the first ">"
      {"<k<a>>", false, false},
      {"<no>un>", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.token);
    EXPECT_EQ(TF::IsSimpleToken(c.token), c.simple);
    EXPECT_EQ(TF::IsCompoundToken(c.token), c.compound);
    if (c.simple) {
      EXPECT_NO_THROW(TF::ValidateSimpleToken(c.token));
    } else {
      EXPECT_THROW(TF::ValidateSimpleToken(c.token), TF::InvalidSimpleToken);
    }
    if (c.compound) {
      EXPECT_NO_THROW(TF::ValidateCompoundToken(c.token));
      EXPECT_EQ(TF::GetCompoundKeyword(c.token), c.keyword);
      EXPECT_EQ(TF::GetCompoundAlias(c.token), c.alias);
      EXPECT_EQ(TF::GetCompoundTarget(c.token), c.target);
    } else {
      EXPECT_THROW(TF::ValidateCompoundToken(c.token), TF::InvalidCompoundToken);
    }
  }
}

TEST(TokenSyntaxTest, ExtractorsThrowWithoutTheBracketTheyNeed) {
  EXPECT_THROW(TF::GetCompoundKeyword("<noun>"), TF::InvalidCompoundToken);
  EXPECT_THROW(TF::GetCompoundKeyword(""), TF::InvalidCompoundToken);
  EXPECT_THROW(TF::GetCompoundAlias("<noun>"), TF::InvalidCompoundToken);
  EXPECT_THROW(TF::GetCompoundAlias("<k<noun"), TF::InvalidCompoundToken);
  EXPECT_THROW(TF::GetCompoundTarget("<k<noun"), TF::InvalidCompoundToken);
  EXPECT_THROW(TF::GetCompoundTarget(""), TF::InvalidCompoundToken);
}

// The outline findings, one line each: kind, tag and offset.
std::string Findings(const std::string& file) {
  static constexpr std::string_view kPairs[] = {"<head>", "</head>", "<body>", "</body>"};
  static const char* const kNames[] = {"found", "missing", "repeated", "order", "uneven", "nobody"};
  std::string out;
  for (const TF::CFinding& finding : TF::CheckOutline(file, kPairs)) {
    out += std::string(kNames[static_cast<int>(finding.kind)]) + " " + std::string(finding.tag) +
           " @" + std::to_string(finding.offset) + "\n";
  }
  return out;
}

TEST(OutlineCheckTest, FindingsComeInLogOrderWithTheirOffsets) {
  EXPECT_EQ(Findings("<head>h</head><body><a></body>"),
            "found <head> @0\nfound </head> @7\nfound <body> @14\nfound </body> @23\n");
  EXPECT_EQ(Findings("<head></head><body>a>b</body><head>"),
            "repeated <head> @29\nfound </head> @6\nfound <body> @13\nfound </body> @22\n"
            "uneven  @19\n");
  EXPECT_EQ(Findings("</body>x<body><head>h</head>"),
            "found <head> @14\nfound </head> @21\nfound <body> @8\nfound </body> @0\n"
            "order <body> @0\n");
  EXPECT_EQ(Findings("<head>h</head>"),
            "found <head> @0\nfound </head> @7\nmissing <body> @0\nmissing </body> @0\n"
            "nobody  @0\n");
}

// The body's brackets are counted as the pass meets them, eight bytes at a time (and, for
// outlines whose tags are not all bracket runs, in counters summed every 2,040 bytes):
// bodies that end inside a word, fill rounds exactly, or hold one bracket for several
// rounds.
TEST(OutlineCheckTest, BodyBracketsAreCountedWhateverTheirNumberAndPlace) {
  struct CCase {
    std::string body;
    bool even;
  };
  const CCase cases[] = {
      {"", true},
      {"<a>", true},
      {"abcdefg<", false},
      {std::string(2040, '<') + std::string(2040, '>'), true},
      {std::string(5000, '<') + std::string(4999, '>') + "x", false},
      {std::string(4097, '>') + std::string(4097, '<'), true},
      {std::string(3001, 'a') + "<" + std::string(3002, 'b'), false},
  };
  for (const CCase& c : cases) {
    const std::string findings = Findings("<head></head><body>" + c.body + "</body>");
    EXPECT_EQ(findings.find("uneven") == std::string::npos, c.even) << c.body.size();
  }
}

// The balance is of the text between the first "<body>" and the first "</body>" alone,
// counted in the pass that finds the tags.
TEST(OutlineCheckTest, TheBodysBalanceIsOfItsOwnBracketsAlone) {
  struct CCase {
    const char* what;
    std::string file;
    bool even;
  };
  const CCase cases[] = {
      {"brackets around the body", "<<x>>>><head></head><body><a></body><<<<", true},
      {"a bracket in the head", "<head><</head><body>a</body>", true},
      {"a later body tag is text", "<head></head><body>a<body>b>c</body></body>", false},
      {"a later closing tag is not", "<head></head><body>a></body>b<</body>", false},
      {"the closing tag first: no text", "<head></head></body>x<<<body>", true},
      {"the body tags touch", "<head></head><body></body>", true},
  };
  for (const CCase& c : cases) {
    const std::string findings = Findings(c.file);
    EXPECT_EQ(findings.find("uneven") == std::string::npos, c.even) << c.what << "\n" << findings;
  }
}

// The runs the loader wants: every bracket run after the first `from`, outside the spans
// that run from a `first` to the next `second`, each with its place and hashes.
std::string NotedRuns(const std::string& file) {
  static constexpr std::string_view kPairs[] = {"<body>", "</body>", "<list>", "</list>"};
  TF::CMark_Places marks;
  marks.first = "<item>";
  marks.second = "</item>";
  marks.from = "<list>";
  TF::CheckOutline(file, kPairs, marks);
  std::string out;
  for (const TF::CRun& run : marks.runs) {
    const std::string_view text = std::string_view(file).substr(run.offset, run.length);
    out += std::to_string(run.offset) + ":" + std::string(text) + " ";
    EXPECT_EQ(run.hash, TF::NameHash(text)) << text;
    EXPECT_EQ(run.slashed, text.size() >= 3 && text[1] == '/') << text;
    if (run.slashed) {
      EXPECT_EQ(run.unslashedHash, TF::NameHash("<" + std::string(text.substr(2)))) << text;
    }
  }
  EXPECT_TRUE(marks.runsTaken);
  return out;
}

TEST(OutlineCheckTest, ThePassNotesTheRunsOutsideTheSpansAfterItsStart) {
  struct CCase {
    const char* what;
    std::string file;
    std::string runs;
  };
  const std::string longName = "<" + std::string(30, 'n') + ">";
  const CCase cases[] = {
      {"none before the start", "<a><item><b></item><list><c>", "25:<c> "},
      {"none inside a span, the closing mark ends it", "<list><a><item><b></a></item></a>",
       "6:<a> 29:</a> "},
      {"a mark that closes no span is a run", "<list></item><x>", "6:</item> 13:<x> "},
      {"a run longer than every tag", "<list>" + longName + "<item>x</item>",
       "6:" + longName + " "},
      {"a \"<\" before the next \"<\" begins no run", "<list><a<b> c>d<e", "8:<b> "},
      {"a span that never closes: its mark and all after it are runs",
       "<list><item>x</item><item><a></b>", "20:<item> 26:<a> 29:</b> "},
      {"outline tags are runs too", "<list><body></list>", "6:<body> 12:</list> "},
  };
  for (const CCase& c : cases) {
    EXPECT_EQ(NotedRuns(c.file), c.runs) << c.what;
  }
}

}  // namespace
}  // namespace Tarv
