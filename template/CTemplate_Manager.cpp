// SPDX-License-Identifier: MIT
#include "template/CTemplate_Manager.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "app/COutput_Channel.h"
#include "grammar/COutline_Check.h"
#include "tagfile/CTagFile_Manager.h"

namespace Tarv {

namespace {

constexpr std::string_view kValidatePrefix = "*Validate Template*->";

// The outline's tags, each opening tag followed by its closing tag.
constexpr std::array<std::string_view, 10> kOutlineTags = {
    "<template>",      "</template>",    "<head>",          "</head>", "<tarv_version>",
    "</tarv_version>", "<grammar_file>", "</grammar_file>", "<body>",  "</body>",
};

// Splits body text into segments: a token runs from a "<" until as many ">" as "<" have
// been seen since it began; everything else is literal text. Segments are offsets into
// the file's bytes.
class CBody_Splitter {
 public:
  // `kept`, when given, receives each segment's place in the file.
  CBody_Splitter(CTemplate& target, std::vector<CTemplate_Record::CPlace>* kept)
      : result(target), places(kept) {}

  void Add(std::uint32_t offset, char c) {
    if (c == '<') {
      ++opens;
      if (!inToken) {
        tokenStart = offset;
      }
      inToken = true;
    } else if (c == '>') {
      // A ">" in literal text counts too, so a "<" after it closes at once.
      ++closes;
    }
    if (!inToken) {
      AddLiteralByte(offset, c);
    }
    if (opens == 1 && closes == 0) {
      FlushLiteral();
    } else if (opens >= 1 && opens == closes) {
      // A token that closes as it opens leaves the literal text before it pending, so
      // that text goes on after the token: its bytes no longer stand together in the file.
      if (literalLength > 0) {
        apart.assign(result.Bytes().substr(literalStart, literalLength));
        apartStart = literalStart;
        literalLength = 0;
        isApart = true;
      }
      result.AddSegmentAt(tokenStart, offset + 1 - tokenStart, false);
      Place(tokenStart, offset + 1);
      opens = 0;
      closes = 0;
      inToken = false;
    }
  }

  // A token still open at the end of the body is dropped.
  void Finish() { FlushLiteral(); }

 private:
  void AddLiteralByte(std::uint32_t offset, char c) {
    literalEnd = offset + 1;
    if (isApart) {
      apart.push_back(c);
      return;
    }
    if (literalLength == 0) {
      literalStart = offset;
    }
    ++literalLength;
  }

  void FlushLiteral() {
    if (isApart) {
      result.AddSegment(true, apart);
      Place(apartStart, literalEnd);
      apart.clear();
      isApart = false;
    } else if (literalLength > 0) {
      result.AddSegmentAt(literalStart, literalLength, true);
      Place(literalStart, literalStart + literalLength);
      literalLength = 0;
    }
  }

  void Place(std::uint32_t begin, std::uint32_t end) {
    if (places != nullptr) places->push_back({begin, end});
  }

  CTemplate& result;
  std::vector<CTemplate_Record::CPlace>* places;
  std::uint32_t apartStart = 0;
  std::uint32_t literalEnd = 0;  // just past the last literal byte seen
  std::uint32_t literalStart = 0;
  std::uint32_t literalLength = 0;
  std::string apart;  // a literal whose bytes do not stand together in the file
  bool isApart = false;
  std::uint32_t tokenStart = 0;
  std::int64_t opens = 0;
  std::int64_t closes = 0;
  bool inToken = false;
};

}  // namespace

void CTemplate_Manager::ReadTemplate(const std::string& fileName) {
  UseTemplate(CInput_File::Read(fileName));
}

void CTemplate_Manager::UseTemplate(CInput_File file) {
  loadedTemplate.reset();  // its texts point into the bytes of the input it was loaded from
  input = std::move(file);
}

void CTemplate_Manager::KeepRecord(CTemplate_Record* kept) { record = kept; }

void CTemplate_Manager::Stop(CTemplate_Record::EStop why) {
  if (record != nullptr && record->stop == CTemplate_Record::EStop::kPassed) {
    record->stop = why;
  }
}

std::string CTemplate_Manager::GrammarFileNameOfInput() const {
  if (!input.IsOpen()) {
    return {};
  }
  try {
    return CTagFile_Manager::GetDelimited(input.Bytes(), "<grammar_file>", "</grammar_file>");
  } catch (const CTagFile_Manager::DelimetedFailure&) {
    return {};
  }
}

bool CTemplate_Manager::IsInputFile(dev_t device, ino_t inode) const {
  return input.IsFile(device, inode);
}

void CTemplate_Manager::ValidateTemplate(COutput_Channel& log) {
  if (!input.IsOpen()) {
    log << kValidatePrefix << "Failed to Open Template File"
        << "\r\n";
    Stop(CTemplate_Record::EStop::kNotOpen);
    throw InvalidTemplate();
  }
  if (!COutline_Check::Run(log, kValidatePrefix, input.Bytes(), kOutlineTags,
                           record == nullptr ? nullptr : &record->outline)) {
    Stop(CTemplate_Record::EStop::kOutline);
    throw InvalidTemplate();
  }
}

void CTemplate_Manager::LoadTemplate(COutput_Channel& /*log*/) {
  loadedTemplate.reset();
  if (!input.IsOpen()) {
    Stop(CTemplate_Record::EStop::kNotOpen);
    throw NoTemplateLoaded();
  }
  const std::string_view file = input.Bytes();
  loadedTemplate = std::make_unique<CTemplate>(file);
  loadedTemplate->templateFileName = input.Name();
  try {
    CTagFile_Manager::CheckVersion(file, "1");
    GetGrammarName(file);
    LoadBody(file);
  } catch (const CTagFile_Manager::VersionFailure&) {
    Stop(CTemplate_Record::EStop::kVersion);
    throw NoTemplateLoaded();
  } catch (const GrammarNameNotFound&) {
    Stop(CTemplate_Record::EStop::kGrammarName);
    throw NoTemplateLoaded();
  } catch (const TemplateTokenError&) {
    Stop(CTemplate_Record::EStop::kBody);
    throw NoTemplateLoaded();
  }
}

CTemplate& CTemplate_Manager::GetTemplate() {
  if (!loadedTemplate) {
    throw NoTemplateLoaded();
  }
  return *loadedTemplate;
}

void CTemplate_Manager::GetGrammarName(std::string_view file) {
  try {
    loadedTemplate->grammarFileName =
        CTagFile_Manager::GetDelimited(file, "<grammar_file>", "</grammar_file>");
  } catch (const CTagFile_Manager::DelimetedFailure&) {
    throw GrammarNameNotFound();
  }
  if (record != nullptr) {
    // The element's text follows the first opening tag, which GetDelimited has found.
    record->grammarNameBegin =
        static_cast<std::uint32_t>(CTagFile_Manager::FindOpenTag(file, "<grammar_file>", 0));
    record->grammarNameEnd = record->grammarNameBegin +
                             static_cast<std::uint32_t>(loadedTemplate->grammarFileName.size());
  }
}

void CTemplate_Manager::LoadBody(std::string_view file) {
  std::int32_t bodyStart = 0;
  std::int32_t bodyEnd = 0;
  try {
    bodyStart = CTagFile_Manager::FindOpenTag(file, "<body>", 0);
    bodyEnd = CTagFile_Manager::FindCloseTag(file, "</body>", 0);
  } catch (const CTagFile_Manager::TagNotFound&) {
    throw TemplateTokenError();
  }
  if (record != nullptr) {
    record->bodyBegin = static_cast<std::uint32_t>(bodyStart);
    record->bodyEnd = static_cast<std::uint32_t>(bodyEnd + 1);
  }
  if (bodyEnd < bodyStart) {
    return;
  }
  const std::string_view body = file.substr(static_cast<std::size_t>(bodyStart),
                                            static_cast<std::size_t>(bodyEnd - bodyStart + 1));
  // Sized once: at most two segments per "<" and one more.
  loadedTemplate->Reserve(2 * static_cast<std::size_t>(std::count(body.begin(), body.end(), '<')) +
                          1);
  CBody_Splitter splitter(*loadedTemplate, record == nullptr ? nullptr : &record->segments);
  for (std::uint32_t offset = static_cast<std::uint32_t>(bodyStart);
       offset <= static_cast<std::uint32_t>(bodyEnd); ++offset) {
    splitter.Add(offset, file[offset]);
  }
  splitter.Finish();
}

}  // namespace Tarv
