#include "grammar/CGrammar_Manager.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/COutput_Channel.h"
#include "tagfile/CTagFile_Manager.h"
#include "tagfile/CTagFile_Validator.h"
#include "tagfile/CTag_Census.h"
#include "tagfile/CTag_Places.h"

namespace Tarv {

namespace {

constexpr std::string_view kValidatePrefix = "*Validate Grammar*->";
constexpr std::string_view kLoadPrefix = "*Load Grammar*->";
constexpr std::string_view kItemOpen = "<item>";
constexpr std::string_view kItemClose = "</item>";

// The outline's tags, each opening tag followed by its closing tag.
constexpr std::array<std::string_view, 12> kOutlineTags = {
    "<grammar>", "</grammar>", "<head>",      "</head>",      "<tarv_version>",  "</tarv_version>",
    "<body>",    "</body>",    "<tokenlist>", "</tokenlist>", "<expansionlist>", "</expansionlist>",
};

// The bytes from offset `first` through offset `last`; empty when last < first.
std::string_view Bytes(std::string_view file, std::int64_t first, std::int64_t last) {
  if (last < first) {
    return {};
  }
  return file.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(last - first + 1));
}

// Finds where a token's section is opened or closed: the first occurrence of its name at or
// after the start of the expansion list that does not lie inside an item, between an
// "<item>" and the "</item>" that ends it. A token used in an item of an earlier section
// is thereby not taken to open its own section there.
class CSection_Finder {
 public:
  CSection_Finder(std::string_view bytes, std::size_t listStart, const CTag_Places& opens,
                  const CTag_Places& closes)
      : file(bytes), start(listStart) {
    FindItems(opens, closes);
    IndexHeadings();
  }

  // Offset of the first byte of the occurrence, or npos.
  std::size_t Find(std::string_view name) const {
    if (CTagFile_Manager::IsBracketRun(name)) {
      const auto found = headings.find(name);
      return found == headings.end() ? std::string_view::npos : found->second;
    }
    std::size_t from = start;
    while (true) {
      const std::size_t at = CTagFile_Manager::Find(file, name, from);
      if (at == std::string_view::npos) {
        return at;
      }
      const std::size_t itemEnd = EndOfItemHolding(at);
      if (itemEnd == 0) {
        return at;
      }
      from = itemEnd;
    }
  }

 private:
  struct CSpan {
    std::size_t begin;  // the "<" of "<item>"
    std::size_t end;    // just past "</item>"
  };

  void FindItems(const CTag_Places& opens, const CTag_Places& closes) {
    std::size_t from = start;
    while (true) {
      const std::size_t open = opens.FirstFrom(static_cast<std::int64_t>(from));
      if (open == std::string_view::npos) {
        return;
      }
      const std::size_t close =
          closes.FirstFrom(static_cast<std::int64_t>(open + kItemOpen.size()));
      if (close == std::string_view::npos) {
        return;
      }
      items.push_back({open, close + kItemClose.size()});
      from = close + kItemClose.size();
    }
  }

  void IndexHeadings() {
    std::size_t gapBegin = start;
    for (const CSpan& item : items) {
      IndexRuns(gapBegin, item.begin);
      gapBegin = item.end;
    }
    IndexRuns(gapBegin, file.size());
  }

  // Records the first place of every bracket run that begins in [from, to). A run cannot
  // reach into the item that follows, since that item begins with a "<".
  void IndexRuns(std::size_t from, std::size_t to) {
    for (std::size_t lt = file.find('<', from); lt < to; lt = file.find('<', lt + 1)) {
      std::size_t bracket = lt + 1;
      while (bracket < file.size() && file[bracket] != '<' && file[bracket] != '>') {
        ++bracket;
      }
      if (bracket < file.size() && file[bracket] == '>') {
        headings.emplace(file.substr(lt, bracket - lt + 1), lt);
      }
    }
  }

  // The end of the item that holds offset `at`, or 0 when no item does.
  std::size_t EndOfItemHolding(std::size_t at) const {
    const auto after =
        std::upper_bound(items.begin(), items.end(), at,
                         [](std::size_t offset, const CSpan& item) { return offset < item.begin; });
    if (after == items.begin()) {
      return 0;
    }
    const CSpan& item = *(after - 1);
    return at < item.end ? item.end : 0;
  }

  std::string_view file;
  std::size_t start;
  std::vector<CSpan> items;
  std::unordered_map<std::string_view, std::size_t> headings;
};

// Reads the items of one section into expansions of `tree`, as long as each item begins
// before the section's end. Throws ParseFailed for an item that does not split.
void LoadSection(std::string_view file, CToken_Tree& tree, std::int64_t sectionStart,
                 std::int64_t sectionEnd, const CTag_Places& opens, const CTag_Places& closes) {
  std::int64_t position = sectionStart;
  std::int64_t search = sectionStart;
  while (position < sectionEnd) {
    std::int64_t itemStart = 0;
    try {
      itemStart = opens.FindOpen(search);
      search = closes.FindClose(itemStart);
    } catch (const CTagFile_Manager::TagNotFound&) {
      // The search ran to the end of the file, past this section: the way the last
      // section of a file ends.
      return;
    }
    if (itemStart >= sectionEnd) {
      return;
    }
    const std::string_view text = Bytes(file, itemStart, search);
    position = itemStart + static_cast<std::int64_t>(text.size());
    CGrammar_Manager::ParseExpansion(tree, text);
  }
}

}  // namespace

void CGrammar_Manager::ReadGrammar(const std::string& fileName) {
  input = CInput_File::Read(fileName);
}

void CGrammar_Manager::UseGrammar(CInput_File file) { input = std::move(file); }

bool CGrammar_Manager::IsInputFile(dev_t device, ino_t inode) const {
  return input.IsFile(device, inode);
}

void CGrammar_Manager::ValidateGrammar(COutput_Channel& log) {
  if (!input.IsOpen()) {
    log << kValidatePrefix << "Failed to Open Grammar File"
        << "\r\n";
    throw InvalidGrammar();
  }
  const std::string_view file = input.Bytes();
  const CTag_Census census(file, kOutlineTags);
  bool passed = true;
  for (std::size_t i = 0; i < kOutlineTags.size(); i += 2) {
    passed = CheckTagPair(log, census, kOutlineTags[i], kOutlineTags[i + 1]) && passed;
  }
  passed = CTagFile_Validator::CheckBodyBalance(log, kValidatePrefix, file, census) && passed;
  if (!passed) {
    throw InvalidGrammar();
  }
}

bool CGrammar_Manager::CheckTagPair(COutput_Channel& log, const CTag_Census& census,
                                    std::string_view openTag, std::string_view closeTag) {
  return CTagFile_Validator::CheckTagPair(log, kValidatePrefix, census, openTag, closeTag);
}

void CGrammar_Manager::LoadGrammar(COutput_Channel& log) {
  grammar.reset();
  if (!input.IsOpen()) {
    log << kLoadPrefix << "Failed to Open Grammar File"
        << "\r\n";
    throw NoGrammarLoaded();
  }
  const std::string_view file = input.Bytes();
  try {
    grammar = std::make_unique<CGrammar>();
  } catch (const std::bad_alloc&) {
    log << kLoadPrefix << "Failed to Create New Grammar"
        << "\r\n";
    throw NoGrammarLoaded();
  }
  grammar->fileName = input.Name();
  try {
    CTagFile_Manager::CheckVersion(file, "1");
    const CTag_Places itemOpens(file, kItemOpen);
    const CTag_Places itemCloses(file, kItemClose);
    LoadTokenList(file, itemOpens, itemCloses);
    LoadExpansionList(file, itemOpens, itemCloses);
  } catch (const GrammarTokenListError&) {
    log << kLoadPrefix << "Token List Error"
        << "\r\n";
    throw NoGrammarLoaded();
  } catch (const CTagFile_Manager::VersionFailure&) {
    log << kLoadPrefix << "Incorrect Grammar Version"
        << "\r\n";
    throw NoGrammarLoaded();
  } catch (const GrammarExpansionError&) {
    log << kLoadPrefix << "Expansion List Error"
        << "\r\n";
    throw NoGrammarLoaded();
  }
}

CGrammar& CGrammar_Manager::GetGrammar() {
  if (!grammar) {
    throw NoGrammarLoaded();
  }
  return *grammar;
}

void CGrammar_Manager::LoadTokenList(std::string_view file, const CTag_Places& opens,
                                     const CTag_Places& closes) {
  std::int64_t listStart = 0;
  std::int64_t listEnd = 0;
  try {
    listStart = CTagFile_Manager::FindOpenTag(file, "<tokenlist>", 0);
    listEnd = CTagFile_Manager::FindCloseTag(file, "</tokenlist>", 0);
  } catch (const CTagFile_Manager::TagNotFound&) {
    throw GrammarTokenListError();
  }
  std::int64_t position = listStart;
  std::int64_t search = listStart;
  while (position < listEnd) {
    std::int64_t itemStart = 0;
    try {
      itemStart = opens.FindOpen(search);
      search = closes.FindClose(itemStart);
    } catch (const CTagFile_Manager::TagNotFound&) {
      throw GrammarTokenListError();
    }
    // The search for the next item is not bounded by the list: the first item that ends
    // after "</tokenlist>" begins is the one that ends the list.
    const std::int64_t afterItem = search + 1 + static_cast<std::int64_t>(kItemClose.size());
    if (afterItem > listEnd + 1) {
      return;
    }
    CToken_Tree tree;
    tree.name = std::string(Bytes(file, itemStart, search));
    position = itemStart + static_cast<std::int64_t>(tree.name.size());
    grammar->AddTokenTree(std::move(tree));
  }
}

void CGrammar_Manager::LoadExpansionList(std::string_view file, const CTag_Places& opens,
                                         const CTag_Places& closes) {
  std::int64_t listStart = 0;
  try {
    listStart = CTagFile_Manager::FindOpenTag(file, "<expansionlist>", 0);
    CTagFile_Manager::FindCloseTag(file, "</expansionlist>", 0);
  } catch (const CTagFile_Manager::TagNotFound&) {
    throw GrammarExpansionError();
  }
  const CSection_Finder sections(file, static_cast<std::size_t>(listStart), opens, closes);
  const auto treeCount = static_cast<std::int32_t>(grammar->GetTokenTreeCount());
  for (std::int32_t i = 0; i < treeCount; ++i) {
    CToken_Tree& tree = grammar->GetTokenTree(i);
    // An empty name has no first byte after which "/" could make its closing name.
    if (tree.name.empty()) {
      throw GrammarExpansionError();
    }
    std::string closingName = tree.name;
    closingName.insert(1, 1, '/');
    const std::size_t opening = sections.Find(tree.name);
    const std::size_t closing = sections.Find(closingName);
    if (opening == std::string_view::npos || closing == std::string_view::npos) {
      throw GrammarExpansionError();
    }
    const auto sectionStart = static_cast<std::int64_t>(opening + tree.name.size());
    const auto sectionEnd = static_cast<std::int64_t>(closing) - 1;
    try {
      LoadSection(file, tree, sectionStart, sectionEnd, opens, closes);
    } catch (const ParseFailed&) {
      throw GrammarExpansionError();
    }
  }
}

void CGrammar_Manager::ParseExpansion(CToken_Tree& tree, std::string_view text) {
  CExpansion_Node expansion;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t lt = text.find('<', pos);
    std::size_t end = 0;
    if (lt == std::string_view::npos) {
      if (text.find('>', pos) != std::string_view::npos) {
        throw ParseFailed();
      }
      end = text.size();
    } else if (lt > pos) {
      end = lt;  // literal text up to the token; it may hold ">" bytes
    } else {
      const std::size_t gt = text.find('>', pos);
      if (gt == std::string_view::npos) {
        throw ParseFailed();
      }
      end = gt + 1;
    }
    std::string piece(text.substr(pos, end - pos));
    const std::int32_t isLiteral = piece.front() == '<' ? 0 : 1;
    expansion.AddSegment(CSegment(isLiteral, std::move(piece)));
    pos = end;
  }
  tree.AddExpansion(std::move(expansion));
}

}  // namespace Tarv
