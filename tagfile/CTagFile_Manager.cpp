#include "tagfile/CTagFile_Manager.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace Tarv {

namespace {

constexpr std::string_view kVersionOpen = "<tarv_version>";
constexpr std::string_view kVersionClose = "</tarv_version>";

std::int32_t ToOffset(std::size_t value) { return static_cast<std::int32_t>(value); }

// Position of the first "<" and of the first ">" at index 1 or later.
std::size_t SecondOpen(const std::string& token) { return token.find('<', 1); }
std::size_t FirstClose(const std::string& token) { return token.find('>', 1); }

}  // namespace

bool CTagFile_Manager::ReadFile(const std::string& fileName, std::string& bytes) {
  if (fileName.empty() || fileName.find('\0') != std::string::npos) {
    return false;
  }
  std::error_code error;
  // A stream opens a folder in a good state and then reads nothing, which would pass for
  // an empty file.
  if (std::filesystem::is_directory(fileName, error)) {
    return false;
  }
  const std::uintmax_t size = std::filesystem::file_size(fileName, error);
  if (!error && size > static_cast<std::uintmax_t>(kMaxFileSize)) {
    return false;
  }
  std::ifstream stream(fileName, std::ios::in | std::ios::binary);
  if (!stream.good()) {
    return false;
  }
  std::string content;
  char chunk[1 << 16];
  while (stream.read(chunk, sizeof chunk) || stream.gcount() > 0) {
    const auto count = static_cast<std::size_t>(stream.gcount());
    if (static_cast<std::int64_t>(content.size() + count) > kMaxFileSize) {
      return false;
    }
    content.append(chunk, count);
  }
  if (stream.bad()) {
    return false;
  }
  bytes = std::move(content);
  return true;
}

std::int32_t CTagFile_Manager::FindOpenTag(std::string_view file, std::string_view tag,
                                           std::int32_t start) {
  if (tag.empty() || start < 0) {
    throw TagNotFound();
  }
  const std::size_t at = file.find(tag, static_cast<std::size_t>(start));
  if (at == std::string_view::npos) {
    throw TagNotFound();
  }
  return ToOffset(at + tag.size());
}

std::int32_t CTagFile_Manager::FindCloseTag(std::string_view file, std::string_view tag,
                                            std::int32_t start) {
  return FindOpenTag(file, tag, start) - ToOffset(tag.size()) - 1;
}

int CTagFile_Manager::CountTag(std::string_view file, std::string_view tag) {
  if (tag.empty()) {
    return 0;
  }
  const std::size_t first = file.find(tag);
  if (first == std::string_view::npos) {
    return 0;
  }
  // Occurrences may overlap, so the second is searched from the byte after the first.
  return file.find(tag, first + 1) == std::string_view::npos ? 1 : 2;
}

bool CTagFile_Manager::TagsInOrder(std::string_view file, std::string_view openTag,
                                   std::string_view closeTag) {
  try {
    const std::int32_t textStart = FindOpenTag(file, openTag, 0);
    const std::int32_t textEnd = FindCloseTag(file, closeTag, 0);
    return textStart <= textEnd;
  } catch (const TagNotFound&) {
    return false;
  }
}

std::string CTagFile_Manager::GetDelimited(std::string_view file, std::string_view openTag,
                                           std::string_view closeTag) {
  std::int32_t textStart = 0;
  std::int32_t textEnd = 0;
  try {
    textStart = FindOpenTag(file, openTag, 0);
    textEnd = FindCloseTag(file, closeTag, 0);
  } catch (const TagNotFound&) {
    throw DelimetedFailure();
  }
  if (textEnd < textStart) {
    return std::string();
  }
  return std::string(file.substr(static_cast<std::size_t>(textStart),
                                 static_cast<std::size_t>(textEnd - textStart + 1)));
}

int CTagFile_Manager::CountChar(std::string_view file, std::string_view openTag,
                                std::string_view closeTag, char ch) {
  std::string text;
  try {
    text = GetDelimited(file, openTag, closeTag);
  } catch (const DelimetedFailure&) {
    throw CountCharFailed();
  }
  return static_cast<int>(std::count(text.begin(), text.end(), ch));
}

void CTagFile_Manager::CheckVersion(std::string_view file, std::string_view expected) {
  std::string text;
  try {
    text = GetDelimited(file, kVersionOpen, kVersionClose);
  } catch (const DelimetedFailure&) {
    throw VersionFailure();
  }
  if (text != expected) {
    throw VersionFailure();
  }
}

void CTagFile_Manager::ValidateCompoundToken(const std::string& token) {
  if (token.empty() || token.front() != '<' || token.back() != '>') {
    throw InvalidCompoundToken();
  }
  const std::size_t lt = SecondOpen(token);
  const std::size_t gt = FirstClose(token);
  if (lt == std::string::npos || gt == std::string::npos || lt > gt) {
    throw InvalidCompoundToken();
  }
  if (gt + 1 >= token.size() || token[gt + 1] != '<') {
    throw InvalidCompoundToken();
  }
}

bool CTagFile_Manager::IsCompoundToken(const std::string& token) {
  try {
    ValidateCompoundToken(token);
    return true;
  } catch (const InvalidCompoundToken&) {
    return false;
  }
}

std::string CTagFile_Manager::GetCompoundKeyword(const std::string& token) {
  const std::size_t lt = token.empty() ? std::string::npos : SecondOpen(token);
  if (lt == std::string::npos) {
    throw InvalidCompoundToken();
  }
  return token.substr(1, lt - 1);
}

std::string CTagFile_Manager::GetCompoundAlias(const std::string& token) {
  const std::size_t lt = token.empty() ? std::string::npos : SecondOpen(token);
  const std::size_t gt = token.empty() ? std::string::npos : FirstClose(token);
  if (lt == std::string::npos || gt == std::string::npos || lt > gt) {
    throw InvalidCompoundToken();
  }
  return token.substr(lt, gt - lt + 1);
}

std::string CTagFile_Manager::GetCompoundTarget(const std::string& token) {
  const std::size_t gt = token.empty() ? std::string::npos : FirstClose(token);
  if (gt == std::string::npos || gt + 2 > token.size()) {
    throw InvalidCompoundToken();
  }
  return token.substr(gt + 1, token.size() - gt - 2);
}

void CTagFile_Manager::ValidateSimpleToken(const std::string& token) {
  if (token.empty() || token.front() != '<' || SecondOpen(token) != std::string::npos ||
      FirstClose(token) != token.size() - 1) {
    throw InvalidSimpleToken();
  }
}

bool CTagFile_Manager::IsSimpleToken(const std::string& token) {
  try {
    ValidateSimpleToken(token);
    return true;
  } catch (const InvalidSimpleToken&) {
    return false;
  }
}

}  // namespace Tarv
