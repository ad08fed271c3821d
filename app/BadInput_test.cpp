// SPDX-License-Identifier: MIT
// Every kind of bad input, run through the built program (docs/bad-input.md lists them):
// what Tarv writes for each, and that no file it read has changed afterwards.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "testsupport/CTest_Files.h"
#include "testsupport/Test_Texts.h"

namespace Tarv {
namespace {

using Testing::CTest_Files;
using Testing::kClosing;
using Testing::kLine60;
using Testing::kPseudoRandomLine;
using Testing::RunTarv;

namespace fs = std::filesystem;

// Builds templates and grammars as strings, runs the program on them in a folder of their own, and
// compares the console, the log and the text with exact expected strings. RunIn is the centre: it
// snapshots the folder, starts the program, cuts the console and log into the parts of a CRun, and
// then compares the old files with the snapshot. RunFileCases drives the tables of inputs that
// must fail to open or validate, and ExpectText the inputs that must succeed. The expected strings
// are put together from the constants and small helpers here, so a change to a program message
// usually needs a change in one place. The file names t.tpl, g.grammar, out.txt and log.txt tie
// the helpers together and must agree among them.
const std::string kTemplateLoaded = "*-> Template File Loaded Successfully -> t.tpl <-\n";
const std::string kGenerationError =
    "*-> Text Generation Error. Template or Grammar may be buggy.\n";

using CSections = std::vector<std::pair<std::string, std::vector<std::string>>>;

// The body goes in as it is, so a test can pass broken delimiters. The result holds each of the
// ten tags of kTemplateTags once, which the tag counts below rely on.
std::string Template(const std::string& body, const std::string& grammar = "g.grammar") {
  return "<template><head><tarv_version>1</tarv_version><grammar_file>" + grammar +
         "</grammar_file></head><body>" + body + "</body></template>";
}

// A grammar whose token list names the sections' tokens in order.
std::string Grammar(const CSections& sections) {
  std::string tokens;
  std::string expansions;
  for (const auto& [token, items] : sections) {
    tokens += "<item>" + token + "</item>";
    expansions += token;
    for (const std::string& item : items) expansions += "<item>" + item + "</item>";
    // Puts a slash after the first character to form the closing tag: "<who>" gives "<" + "/" +
    // "who>", that is "</who>". The token must not be empty, or substr(1) throws.
    expansions += token.substr(0, 1) + "/" + token.substr(1);
  }
  return "<grammar><head><tarv_version>1</tarv_version></head><body><tokenlist>" + tokens +
         "</tokenlist><expansionlist>" + expansions + "</expansionlist></body></grammar>";
}

const std::string kTemplate = Template("Hi <who>!\n");
const std::string kGrammar = Grammar({{"<who>", {"there"}}});

// The template line comes first because the program validates and loads the template before it
// turns to the grammar.
std::string Loaded(const std::string& grammar = "g.grammar") {
  return kTemplateLoaded + "*-> Grammar File Loaded Successfully -> " + grammar + " <-\n";
}

// The name is repeated as given to /o, and is empty without /o. When the text itself goes to the
// console, it follows this block, so tests append it to this result.
std::string Written(const std::string& output) {
  return "*-> Text generated Successfully.\n*-> Text written to -> " + output + " <-\n" + kLine60;
}

// Generation still counts as a success here; only the flush of the output file failed, and that
// changes the second line.
std::string NotWritten(const std::string& output) {
  return "*-> Text generated Successfully.\n*-> Failed to write the text to -> " + output +
         " <-\n" + kLine60;
}

std::string LogNotWritten(const std::string& log) {
  return "*-> Failed to write the log to -> " + log + " <-\n";
}

// Every regular file under `dir` with its bytes.
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
  // Keyed by full path so that RunIn can read the same files again. Folders and pipes are skipped;
  // reading the pipe that one test makes would block.
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file()) {
      files[entry.path().string()] = CTest_Files::Read(entry.path().string());
    }
  }
  return files;
}

struct CRun {
  std::string lines;  // the console between the mode line and the closing block
  std::string log;    // log.txt without its " Tag Found" lines
  int tagsFound = 0;  // the " Tag Found" lines of log.txt
  // The bytes of out.txt, whatever name the run gave to /o. A test that writes elsewhere has to
  // read that file itself.
  std::string output;
  // Covers the files that were there before the run; files that the run creates are not compared.
  bool inputsUnchanged = false;
};

// The input files must be in place before the call, since the snapshot is taken first. The
// arguments need /p and must not have /s, because the console is cut at the pseudo random mode
// line.
CRun RunIn(const CTest_Files& files, const std::vector<std::string>& args) {
  const std::map<std::string, std::string> before = Snapshot(files.Dir());
  std::string console;
  // Bad input is reported in words, not by the exit status, so 0 is expected for failed runs too.
  EXPECT_EQ(RunTarv(files.Dir(), args, console), 0);
  CRun run;
  const std::size_t mode = console.find(kPseudoRandomLine);
  // Guards the cut below: without both marks the offsets would mean nothing. In that case lines
  // stays empty and the whole console is printed with the failure.
  const bool framed = mode != std::string::npos && console.ends_with(kClosing);
  EXPECT_TRUE(framed) << console;
  if (framed) {
    const std::size_t start = mode + kPseudoRandomLine.size();
    // The length is what remains after the start and the closing block: with 700 bytes in all, a
    // closing block of 150 and a start at 400, the cut is 150 bytes long.
    run.lines = console.substr(start, console.size() - kClosing.size() - start);
  }
  const std::string log = CTest_Files::Read(files.Path("log.txt"));
  const std::string found = " Tag Found\r\n";
  // Walks the log line by line and keeps the line ends, so that run.log can be compared byte for
  // byte. A last line without "\r\n" runs to the end of the log.
  for (std::size_t at = 0; at < log.size();) {
    const std::size_t lineEnd = log.find("\r\n", at);
    const std::size_t end = lineEnd == std::string::npos ? log.size() : lineEnd + 2;
    const std::string line = log.substr(at, end - at);
    // A " Multiple Tags Found" line does not match, since it ends in "Tags Found", and so stays in
    // run.log. The size test also leaves there a line that names no tag at all.
    if (line.size() > found.size() && line.ends_with(found)) {
      ++run.tagsFound;
    } else {
      run.log += line;
    }
    at = end;
  }
  run.output = CTest_Files::Read(files.Path("out.txt"));
  run.inputsUnchanged = true;
  for (const auto& [name, bytes] : before) {
    run.inputsUnchanged = run.inputsUnchanged && CTest_Files::Read(name) == bytes;
  }
  return run;
}

// With /p the draws are repeatable, and with /l the findings stay out of the console, where they
// would otherwise mix with the lines under test.
const std::vector<std::string> kArgs = {"/p", "/t", "t.tpl", "/o", "out.txt", "/l", "log.txt"};

// Fixed bytes that no tag can hide in: every byte value but "<", in a fixed order.
std::string RandomBytes(std::size_t count) {
  // The standard fixes the sequence of this engine for a given seed, so the bytes are the same on
  // each platform and in each run.
  std::minstd_rand random(20240229);
  std::string bytes;
  while (bytes.size() < count) {
    const auto byte = static_cast<char>(random() % 256);
    // Dropped bytes are not counted, so the loop draws on until the string has exactly `count`
    // bytes.
    if (byte != '<') bytes += byte;
  }
  return bytes;
}

// Log lines end in "\r\n", console lines in "\n". The order of `tags` matters, because the log is
// compared as one string.
std::string NotFound(const std::string& prefix, const std::vector<std::string>& tags) {
  std::string lines;
  for (const std::string& tag : tags) lines += prefix + tag + " not found\r\n";
  return lines;
}

// Listed in the order in which the findings appear in the log, each opening tag followed by its
// closing one, and not in the order of the file. A sound template adds these ten to tagsFound.
const std::vector<std::string> kTemplateTags = {
    "<template>",      "</template>",    "<head>",          "</head>", "<tarv_version>",
    "</tarv_version>", "<grammar_file>", "</grammar_file>", "<body>",  "</body>"};
// Twelve tags, so a run with a sound template and a sound grammar finds 10 + 12 = 22.
const std::vector<std::string> kGrammarTags = {
    "<grammar>",      "</grammar>",      "<head>",          "</head>",
    "<tarv_version>", "</tarv_version>", "<body>",          "</body>",
    "<tokenlist>",    "</tokenlist>",    "<expansionlist>", "</expansionlist>"};

const std::string kTemplateFailed = "*-> Template File Failed Validation -> t.tpl <-\n";
// Uses kTemplateLoaded and must stay below it, since constants like these are initialised in the
// order of their definition. The missing space before "<-" matches the program's own line.
const std::string kGrammarFailed =
    kTemplateLoaded + "*-> Grammar File Failed Validation -> g.grammar<-\n";
// Follows the "not found" lines when a body tag is missing. A template that lacks only its last
// tag does not get it.
const std::string kNoTemplateBody =
    "*Validate Template*->Count Tags in body Failed. Possible "
    "missing body tags.\r\n";
const std::string kNoGrammarBody =
    "*Validate Grammar*->Count Tags in body Failed. Possible "
    "missing body tags.\r\n";

// A file of the run: its bytes, no file at all, or a folder of that name.
struct CFile {
  std::string bytes;
  bool missing = false;
  bool folder = false;
};
// The fields are bytes, missing and folder, in that order. Both flags default to false, so the
// tables can write {kGrammar} for an ordinary file.
const CFile kNoFile{"", true, false};
const CFile kFolder{"", false, true};

// A missing file is simply not written; the template may still name it.
void Make(const CTest_Files& files, const std::string& name, const CFile& file) {
  if (file.folder) {
    fs::create_directory(files.Path(name));
  } else if (!file.missing) {
    files.Write(name, file.bytes);
  }
}

struct CFileCase {
  std::string name;
  CFile templateFile;  // t.tpl
  CFile grammarFile;   // g.grammar
  std::string lines;
  std::string log;
  // Tells how far validation came: 0 when the template cannot be opened, 10 when the template is
  // sound but the grammar cannot be opened.
  int tagsFound = 0;
};

void RunFileCases(const std::vector<CFileCase>& cases) {
  for (const CFileCase& c : cases) {
    // A new folder for each case, so no output or log of an earlier case can be mistaken for this
    // one's.
    const CTest_Files files;
    Make(files, "t.tpl", c.templateFile);
    Make(files, "g.grammar", c.grammarFile);
    const CRun run = RunIn(files, kArgs);
    EXPECT_EQ(run.lines, c.lines) << c.name;
    EXPECT_EQ(run.log, c.log) << c.name;
    EXPECT_EQ(run.tagsFound, c.tagsFound) << c.name;
    // A run that fails before generation must leave no text in out.txt.
    EXPECT_EQ(run.output, "") << c.name;
    EXPECT_TRUE(run.inputsUnchanged) << c.name;
  }
}

// The program reads both inputs before it opens the log, yet the failure to open one must still
// reach the log when that input is validated. A failing template ends the run there, with no
// finding about the grammar.
TEST(BadInputTest, FilesThatCannotBeOpenedEndTheRunAtTheirStage) {
  const std::string templateOpen = "*Validate Template*->Failed to Open Template File\r\n";
  const std::string grammarOpen = "*Validate Grammar*->Failed to Open Grammar File\r\n";
  RunFileCases({
      {"missing template", kNoFile, {kGrammar}, kTemplateFailed, templateOpen, 0},
      {"template is a folder", kFolder, {kGrammar}, kTemplateFailed, templateOpen, 0},
      {"missing grammar", {kTemplate}, kNoFile, kGrammarFailed, grammarOpen, 10},
      {"grammar is a folder", {kTemplate}, kFolder, kGrammarFailed, grammarOpen, 10},
  });
}

TEST(BadInputTest, DevicesPipesAndZeroBytesInNamesAreFilesThatCannotBeOpened) {
  // Only regular files are read: /dev/null would pass for an empty file, /dev/zero never
  // ends, and a pipe blocks until someone writes to it.
  struct CCase {
    std::string name;
    std::string grammarName;
  };
  // The length 10 is given for the last name because a plain literal would end at its zero byte
  // and leave only "g".
  for (const CCase& c :
       std::vector<CCase>{{"empty device", "/dev/null"},
                          {"endless device", "/dev/zero"},
                          {"pipe", "fifo"},
                          {"zero byte in the name", std::string("g\0.grammar", 10)}}) {
    const CTest_Files files;
    files.Write("t.tpl", Template("Hi <who>!", c.grammarName));
    // A sound grammar under the name that is left when "g\0.grammar" is cut at its zero byte. If
    // the program passed the name on to the system like that, it would open this file and the run
    // would succeed.
    files.Write("g", kGrammar);
    ASSERT_EQ(mkfifo(files.Path("fifo").c_str(), 0644), 0);
    const CRun run = RunIn(files, kArgs);
    EXPECT_EQ(run.lines,
              kTemplateLoaded + "*-> Grammar File Failed Validation -> " + c.grammarName + "<-\n")
        << c.name;
    EXPECT_EQ(run.log, "*Validate Grammar*->Failed to Open Grammar File\r\n") << c.name;
    EXPECT_TRUE(run.inputsUnchanged) << c.name;
  }
  for (const std::string device : {"/dev/null", "/dev/zero"}) {
    const CTest_Files files;
    std::string console;
    RunTarv(files.Dir(), {"/p", "/t", device}, console);
    // There is no /l here, so the finding goes to the console just before the verdict. Searching
    // for both as one string checks their order as well.
    EXPECT_NE(console.find("*Validate Template*->Failed to Open Template File\r\n"
                           "*-> Template File Failed Validation -> " +
                           device + " <-\n"),
              std::string::npos)
        << device;
  }
}

TEST(BadInputTest, UnreadableTemplateIsReportedLikeAMissingOne) {
  if (geteuid() == 0) {
    GTEST_SKIP() << "root reads a file whatever its mode, so no file is unreadable";
  }
  const CTest_Files files;
  files.Write("t.tpl", kTemplate);
  files.Write("g.grammar", kGrammar);
  // The mode is 0 while RunIn takes and compares its snapshots, so inputsUnchanged would prove
  // nothing here and is not checked.
  chmod(files.Path("t.tpl").c_str(), 0);
  const CRun run = RunIn(files, kArgs);
  chmod(files.Path("t.tpl").c_str(), 0644);
  EXPECT_EQ(run.lines, kTemplateFailed);
  EXPECT_EQ(run.log, "*Validate Template*->Failed to Open Template File\r\n");
}

TEST(BadInputTest, MalformedFilesFailValidationWithEveryFinding) {
  const std::string t = "*Validate Template*->";
  const std::string g = "*Validate Grammar*->";
  const std::string random = RandomBytes(4096);
  // Drops only the final ">", which leaves "</template" and nine whole tags.
  const std::string cutTemplate = kTemplate.substr(0, kTemplate.size() - 1);
  // Leaves "</gramm", so eleven of the twelve grammar tags remain, and 10 + 11 = 21 are found in
  // all.
  const std::string cutGrammar = kGrammar.substr(0, kGrammar.size() - 3);
  // Keeps three characters of "<who>", so the file ends in "Hi <wh". That loses "</body>" and
  // "</template>", and 10 - 2 = 8 tags are found.
  const std::string cutInBody = kTemplate.substr(0, kTemplate.find("<who>") + 3);
  std::string multiple;
  // A doubled tag is reported as multiple instead of found, which is why these cases count no
  // found tags for the doubled file.
  for (const std::string& tag : kTemplateTags) multiple += t + tag + " Multiple Tags Found\r\n";
  std::string multipleGrammar;
  for (const std::string& tag : kGrammarTags)
    multipleGrammar += g + tag + " Multiple Tags Found\r\n";
  // Each row gives the template, the grammar, the console lines, the log and the number of tags
  // found. The delimiter rows keep their full counts of 10 and 22, because all their tags are in
  // place and only the body is wrong.
  RunFileCases({
      {"empty template",
       {""},
       {kGrammar},
       kTemplateFailed,
       NotFound(t, kTemplateTags) + kNoTemplateBody,
       0},
      {"empty grammar",
       {kTemplate},
       {""},
       kGrammarFailed,
       NotFound(g, kGrammarTags) + kNoGrammarBody,
       10},
      {"random bytes as template",
       {random},
       {kGrammar},
       kTemplateFailed,
       NotFound(t, kTemplateTags) + kNoTemplateBody,
       0},
      {"random bytes as grammar",
       {kTemplate},
       {random},
       kGrammarFailed,
       NotFound(g, kGrammarTags) + kNoGrammarBody,
       10},
      {"template cut in its last tag",
       {cutTemplate},
       {kGrammar},
       kTemplateFailed,
       t + "</template> not found\r\n",
       9},
      {"grammar cut in its last tag",
       {kTemplate},
       {cutGrammar},
       kGrammarFailed,
       g + "</grammar> not found\r\n",
       21},
      {"template cut inside a token",
       {cutInBody},
       {kGrammar},
       kTemplateFailed,
       NotFound(t, {"</template>", "</body>"}) + kNoTemplateBody,
       8},
      {"token cut short in the body",
       {Template("Hi <wh!")},
       {kGrammar},
       kTemplateFailed,
       t + "Uneven Number of delimiters (< or >) in Body Data\r\n",
       10},
      {"token cut short in an item",
       {kTemplate},
       {Grammar({{"<who>", {"the <re"}}})},
       kGrammarFailed,
       g + "Uneven Number of delimiters (< or >) in Body Data\r\n",
       22},
      {"every template tag doubled",
       {kTemplate + kTemplate},
       {kGrammar},
       kTemplateFailed,
       multiple,
       0},
      {"every grammar tag doubled",
       {kTemplate},
       {kGrammar + kGrammar},
       kGrammarFailed,
       multipleGrammar,
       10},
  });
}

// A run of `templateBytes` and `grammarBytes` that must succeed and write `text`.
void ExpectText(const std::string& name, const std::string& templateBytes,
                const std::string& grammarBytes, const std::string& text) {
  // The template has to name g.grammar, since that is the name the grammar is written under.
  const CTest_Files files;
  files.Write("t.tpl", templateBytes);
  files.Write("g.grammar", grammarBytes);
  const CRun run = RunIn(files, kArgs);
  EXPECT_EQ(run.lines, Loaded() + Written("out.txt")) << name;
  EXPECT_EQ(run.log, "") << name;
  EXPECT_EQ(run.tagsFound, 22) << name;
  // Compared with == inside EXPECT_TRUE so that a mismatch prints two sizes; EXPECT_EQ would print
  // texts of up to a megabyte.
  EXPECT_TRUE(run.output == text) << name << ": " << run.output.size() << " bytes, not "
                                  << text.size();
  EXPECT_TRUE(run.inputsUnchanged) << name;
}

TEST(BadInputTest, ZeroBytesAreTextLikeAnyOther) {
  const std::string zero(1, '\0');
  // The token itself holds a zero byte, so the body, the token list and the expansion list must
  // all be matched at full length. Anything that stops at the zero would see only "<w".
  ExpectText("zero bytes", Template("a" + zero + "b <w" + zero + "ho> c" + zero),
             Grammar({{"<w" + zero + "ho>", {"th" + zero + "ere"}}}),
             "a" + zero + "b th" + zero + "ere c" + zero);
}

// The separator goes in front of a part once there is text before it. An empty last part therefore
// adds a closing separator: {"a", "b", ""} with "\n" gives "a\nb\n".
std::string Joined(const std::vector<std::string>& parts, const std::string& separator) {
  std::string joined;
  for (const std::string& part : parts) joined += (joined.empty() ? "" : separator) + part;
  return joined;
}

TEST(BadInputTest, LineEndsOfEveryKindAreKeptAsWritten) {
  struct CCase {
    std::string name;
    std::string between;  // between the tags
    std::string body;
    std::string item;
  };
  // The line ends in `between` stand outside the body and the items, so they must not show up in
  // the text; those inside must come out unchanged.
  for (const CCase& c : std::vector<CCase>{
           {"LF", "\n", "Dear <who>,\nbye\n", "you\nall"},
           {"CRLF", "\r\n", "Dear <who>,\r\nbye\r\n", "you\r\nall"},
           {"mixed", "\r\n\n\r", "Dear <who>,\r\nbye\n\r", "you\rall\n"},
       }) {
    const std::string templateBytes =
        Joined({"<template>", "<head>", "<tarv_version>1</tarv_version>",
                "<grammar_file>g.grammar</grammar_file>", "</head>", "<body>" + c.body + "</body>",
                "</template>", ""},
               c.between);
    const std::string grammarBytes = Joined(
        {"<grammar>", "<head>", "<tarv_version>1</tarv_version>", "</head>", "<body>",
         "<tokenlist>", "<item><who></item>", "</tokenlist>", "<expansionlist>", "<who>",
         "<item>" + c.item + "</item>", "</who>", "</expansionlist>", "</body>", "</grammar>", ""},
        c.between);
    std::string text = c.body;
    // 5 is the length of "<who>", which each body holds once. In the LF row "Dear <who>," becomes
    // "Dear you\nall,".
    text.replace(text.find("<who>"), 5, c.item);
    ExpectText(c.name, templateBytes, grammarBytes, text);
  }
}

// The large rows are made here rather than checked in; each runs in about a second
// under the sanitizers.
constexpr int kManyTokens = 100'000;

TEST(BadInputTest, GrammarOf100000TokensWritesItsText) {
  CSections sections;
  for (int i = 0; i < kManyTokens; ++i) {
    sections.push_back({"<t" + std::to_string(i) + ">", {"w" + std::to_string(i)}});
  }
  // Asks for the first, a middle and the last token, so a list cut short or looked up wrongly
  // would show in the text.
  ExpectText("100,000 tokens", Template("<t0> <t50000> <t99999>"), Grammar(sections),
             "w0 w50000 w99999");
}

TEST(BadInputTest, ChainOf100000TokensWritesItsText) {
  // Expansion keeps its own work list, so no depth of nesting can overflow a stack.
  CSections sections;
  for (int i = 0; i < kManyTokens; ++i) {
    // The last token, <c99999>, has to expand to plain text; otherwise it would name <c100000>,
    // which has no section.
    const bool last = i + 1 == kManyTokens;
    sections.push_back(
        {"<c" + std::to_string(i) + ">", {last ? "end" : "<c" + std::to_string(i + 1) + ">"}});
  }
  ExpectText("chain", Template("<c0>"), Grammar(sections), "end");
}

TEST(BadInputTest, OneMegabyteItemWritesItsText) {
  std::string item;
  while (item.size() < (1 << 20)) item += "a 1 MB item ";
  // The item is 12 bytes repeated until it reaches at least 1,048,576, which makes 1,048,584. The
  // brackets show that nothing is lost at either end.
  ExpectText("1 MB item", Template("[<big>]"), Grammar({{"<big>", {item}}}), "[" + item + "]");
}

TEST(BadInputTest, BodyOfAMillionTokensWritesItsText) {
  std::string body;
  for (int i = 0; i < 1'000'000; ++i) body += "<x>";
  // <x> has a single item, so the text does not depend on the draws: 3,000,000 bytes of body give
  // 1,000,000 bytes of text.
  ExpectText("1,000,000 tokens", Template(body), Grammar({{"<x>", {"x"}}}),
             std::string(1'000'000, 'x'));
}

TEST(BadInputTest, MutuallyRecursiveTokensThatEndWriteTheirText) {
  // <a> and <b> lead to each other until a draw picks a way out; the fixed seed fixes
  // which draw that is.
  ExpectText("mutual recursion", Template("<a>|<a>|<a>"),
             Grammar({{"<a>", {"(<b>)", "{<b>}", "a"}}, {"<b>", {"[<a>]", "b", ".<a>."}}}),
             "{.(.{.(b).}.).}|{b}|a");
}

TEST(BadInputTest, GrammarsThatNeverFinishEndWithTheGenerationError) {
  // 65,536 bytes, so the cases that use it grow quickly with each round. The others add no text:
  // one only replaces itself and one only piles up tokens.
  const std::string text(64 << 10, 't');
  struct CCase {
    std::string name;
    std::string body;
    CSections sections;
  };
  for (const CCase& c : std::vector<CCase>{
           {"a token that is its own only expansion", "<a>", {{"<a>", {"<a>"}}}},
           {"a token that always writes text and itself", "<a>", {{"<a>", {text + "<a>"}}}},
           {"two tokens that always lead to each other",
            "<a>",
            {{"<a>", {text + "<b>"}}, {"<b>", {"<a>" + text}}}},
           {"a token that always doubles", "<a>", {{"<a>", {"<a><a>"}}}},
           {"a systematic number that never ends",
            "<systematic<s><a>>",
            {{"<a>", {text + "<a>", "end"}}}},
       }) {
    const CTest_Files files;
    files.Write("t.tpl", Template(c.body));
    files.Write("g.grammar", Grammar(c.sections));
    const CRun run = RunIn(files, kArgs);
    // Both files are sound and load, so the error can come only from generation.
    EXPECT_EQ(run.lines, Loaded() + kGenerationError) << c.name;
    // Holds also when part of the text had already been streamed to the file: the program takes
    // that part back when generation throws.
    EXPECT_EQ(run.output, "") << c.name;
    EXPECT_TRUE(run.inputsUnchanged) << c.name;
  }
}

// Needed where the findings land on the console or in a file other than log.txt, since RunIn
// filters and counts them only in log.txt.
std::string TagsFound(const std::string& prefix, const std::vector<std::string>& tags) {
  std::string lines;
  for (const std::string& tag : tags) lines += prefix + tag + " Tag Found\r\n";
  return lines;
}

TEST(BadInputTest, OutputAndLogFilesThatCannotTakeTheTextNeverTouchAnInput) {
  const std::string text = "Hi there!\n";
  const std::string templateFound = TagsFound("*Validate Template*->", kTemplateTags);
  const std::string grammarFound = TagsFound("*Validate Grammar*->", kGrammarTags);
  // Findings that fall back to the console, between the lines they belong to.
  const std::string logOnConsole = templateFound + kTemplateLoaded + grammarFound +
                                   "*-> Grammar File Loaded Successfully -> g.grammar <-\n";
  struct CCase {
    std::string name;
    std::vector<std::string> channels;
    std::string lines;
    // Empty when the case has no file to check.
    std::string file;  // a file the run must leave with `bytes` in it
    std::string bytes;
  };
  // /dev/full can be opened but refuses what is written, so the failure shows at the flush and the
  // text is not repeated on the console. A missing folder or an input's own name leaves the
  // channel without a file, and its content falls back to the console. The "./" spellings name the
  // same file differently, so comparing names alone would not be enough. When both channels name
  // one file, the findings and the text must follow each other in it.
  const std::vector<CCase> cases = {
      {"output on a full device", {"/o", "/dev/full"}, Loaded() + NotWritten("/dev/full"), "", ""},
      {"log on a full device",
       {"/o", "out.txt", "/l", "/dev/full"},
       Loaded() + Written("out.txt") + LogNotWritten("/dev/full"),
       "out.txt",
       text},
      {"output in a missing folder",
       {"/o", "no/out.txt"},
       Loaded() + Written("no/out.txt") + text,
       "",
       ""},
      {"log in a missing folder",
       {"/o", "out.txt", "/l", "no/log.txt"},
       logOnConsole + Written("out.txt"),
       "out.txt",
       text},
      {"output naming the template",
       {"/o", "./t.tpl"},
       Loaded() + Written("./t.tpl") + text,
       "t.tpl",
       kTemplate},
      {"log naming the template", {"/l", "t.tpl"}, logOnConsole + Written("") + text, "", ""},
      {"output naming the grammar",
       {"/o", "g.grammar"},
       Loaded() + Written("g.grammar") + text,
       "g.grammar",
       kGrammar},
      {"log naming the grammar",
       {"/o", "out.txt", "/l", "./g.grammar"},
       logOnConsole + Written("out.txt"),
       "g.grammar",
       kGrammar},
      {"output and log naming one file",
       {"/o", "both.txt", "/l", "./both.txt"},
       Loaded() + Written("both.txt"),
       "both.txt",
       templateFound + grammarFound + text},
  };
  for (const CCase& c : cases) {
    const CTest_Files files;
    files.Write("t.tpl", kTemplate);
    files.Write("g.grammar", kGrammar);
    std::vector<std::string> args = {"/p", "/t", "t.tpl"};
    args.insert(args.end(), c.channels.begin(), c.channels.end());
    // Picks the cases that give /o alone. Those with four arguments name their own log, and the
    // one with only /l must keep it.
    if (c.channels.size() == 2 && c.channels[0] == "/o") {
      args.insert(args.end(), {"/l", "log.txt"});  // keeps the findings off the console
    }
    const CRun run = RunIn(files, args);
    EXPECT_EQ(run.lines, c.lines) << c.name;
    EXPECT_TRUE(run.inputsUnchanged) << c.name;
    if (!c.file.empty()) {
      EXPECT_EQ(CTest_Files::Read(files.Path(c.file)), c.bytes) << c.name;
    }
    // The program must not create the missing folder to make room for its output.
    EXPECT_FALSE(fs::exists(files.Path("no"))) << c.name;
  }
}

}  // namespace
}  // namespace Tarv
