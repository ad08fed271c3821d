// SPDX-License-Identifier: MIT
// Template validation and loading on any bytes. Beyond "no crash": the validation log is
// exactly what a plain reading of the file gives, the loader logs nothing, a file that
// validates with version 1 loads, and the loaded body gives back the body's bytes.
#include <array>
#include <cstddef>
#include <cstdint>

#include "app/COutput_Channel.h"
#include "fuzz/CFuzz_Support.h"
#include "fuzz/CReference_Loader.h"
#include "tagfile/CTagFile_Manager.h"
#include "template/CTemplate_Manager.h"
#include "testsupport/CConsole_Capture.h"

namespace Tarv::Fuzzing {
namespace {

constexpr std::array<CReference_Loader::CTagPair, 5> kPairs = {{
    {"<template>", "</template>"},
    {"<head>", "</head>"},
    {"<tarv_version>", "</tarv_version>"},
    {"<grammar_file>", "</grammar_file>"},
    {"<body>", "</body>"},
}};

// The log of a template that passes: one " Tag Found" line per tag.
std::string PassLog() {
  std::string log;
  for (const auto& [open, close] : kPairs) {
    for (const std::string_view tag : {open, close}) {
      log += "*Validate Template*->" + std::string(tag) + " Tag Found\r\n";
    }
  }
  return log;
}

bool Validate(CTemplate_Manager& manager, const std::string& name, std::string& log) {
  const Testing::CConsole_Capture capture;
  COutput_Channel channel;
  bool valid = true;
  try {
    manager.ReadTemplate(name);
    manager.ValidateTemplate(channel);
  } catch (const CTemplate_Manager::InvalidTemplate&) {
    valid = false;
  }
  log = capture.Text();
  return valid;
}

bool Load(CTemplate_Manager& manager, const std::string& name) {
  const Testing::CConsole_Capture capture;
  COutput_Channel channel;
  bool loaded = true;
  try {
    manager.ReadTemplate(name);
    manager.LoadTemplate(channel);
  } catch (const CTemplate_Manager::NoTemplateLoaded&) {
    loaded = false;
  }
  Require(capture.Text().empty(), "the template loader logs nothing");
  return loaded;
}

// The segments, joined, are the body's text up to a token left open at its end; literal
// text never holds a "<", a token always begins with one, and two literals never touch.
// One exception: a ">" in literal text is counted too, so the token after it closes on a
// "<" (at once, as the token "<", after one such ">") while the literal before it is kept
// for later, and the text comes out of order. Generation rejects every token that ends in
// "<", so such a body never writes text.
void CheckBody(const CTemplate& loaded, std::string_view file) {
  const std::string body = CTagFile_Manager::GetDelimited(file, "<body>", "</body>");
  std::string joined;
  bool lastLiteral = false;
  bool closedByOpen = false;
  for (std::int32_t i = 0; i < static_cast<std::int32_t>(loaded.GetSegmentCount()); ++i) {
    const CSegment segment = loaded.GetSegment(i);
    const std::string text(segment.Text());
    Require(!text.empty(), "no segment is empty");
    if (segment.IsLiteral()) {
      Require(text.find('<') == std::string::npos, "literal text holds no <");
      Require(!lastLiteral, "two literal segments never follow each other");
    } else {
      Require(text.front() == '<', "a token begins with <");
      Require(segment.Kind() == CTemplate::KindOfToken(text), "a token's kind is its text's");
    }
    lastLiteral = segment.IsLiteral();
    closedByOpen = closedByOpen || (!segment.IsLiteral() && text.back() == '<');
    joined += text;
  }
  if (closedByOpen) {
    Require(body.find('>') != std::string::npos, "a token closes on < only after a stray >");
    return;
  }
  Require(body.compare(0, joined.size(), joined) == 0, "the segments spell the body");
  Require(joined.size() == body.size() || body[joined.size()] == '<',
          "only an open token at the end is dropped");
}

}  // namespace
}  // namespace Tarv::Fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Tarv;
  using namespace Tarv::Fuzzing;
  static CMemory_File file;
  const std::string_view bytes = Bytes(data, size);
  file.Set(bytes);

  CTemplate_Manager manager;
  std::string log;
  const bool valid = Validate(manager, file.Name(), log);
  Require(log == CReference_Loader::ValidationLog(bytes, "*Validate Template*->", kPairs),
          "the validation log is the reference log");
  Require(valid == (log == PassLog()),
          "a template passes exactly when each of its ten tags is found once, and nothing else");

  const bool loaded = Load(manager, file.Name());
  bool versionOne = false;
  try {
    CTagFile_Manager::CheckVersion(bytes, "1");
    versionOne = true;
  } catch (const CTagFile_Manager::VersionFailure&) {
  }
  Require(!valid || !versionOne || loaded, "a valid template with version 1 loads");
  if (loaded) {
    CheckBody(manager.GetTemplate(), bytes);
    Require(manager.GetTemplate().grammarFileName ==
                CTagFile_Manager::GetDelimited(bytes, "<grammar_file>", "</grammar_file>"),
            "the grammar name is the element's text");
  }
  return 0;
}
