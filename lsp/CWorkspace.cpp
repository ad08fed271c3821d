// SPDX-License-Identifier: MIT
#include "lsp/CWorkspace.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <system_error>

#include "tagfile/CTagFile_Manager.h"

namespace Tarv {

namespace {

namespace fs = std::filesystem;

// Maps URIs to paths, finds the grammar a template names and the templates that name a grammar,
// and keeps outlines of open files. Reads go to the open buffer first and to the disk otherwise.
// An outline in `cache` counts as current only while its generation equals the open file's, so a
// changed buffer needs a Touch; `lastLoaded` ignores generations and serves while the present text
// does not load. Paths are compared as strings and used as map keys, so they must be in normal
// form.
constexpr std::string_view kFileScheme = "file://";
// Bounds on the walk that finds the workspace's templates.
constexpr std::size_t kMaxWalkedEntries = 20000;
// Entries directly in a workspace folder have depth 0, and a directory at depth 12 is not entered.
constexpr int kMaxWalkDepth = 12;
constexpr std::size_t kSniffBytes = 1024;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes in one pass, so "%2541" gives "%41" and not "A". A "%" without two hex digits after it
// is kept as it stands, as in "%4" or "%zz".
std::string PercentDecoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() + 0 && HexValue(text[i + 1]) >= 0 &&
        HexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

bool KeptInUri(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~' || c == '/';
}

// Works on the text alone: "/a/./b/../c" gives "/a/c" without touching the disk, so the file need
// not exist and symbolic links are not resolved.
std::string Normal(const fs::path& path) { return path.lexically_normal().string(); }

bool StartsWith(std::string_view text, std::string_view start) {
  return text.substr(0, start.size()) == start;
}

// Whether the file at `path` looks like a template: by its name, or by its first bytes.
bool LooksLikeTemplate(const fs::path& path) {
  if (path.extension() == ".tpl") return true;
  std::ifstream in(path, std::ios::binary);
  std::string start(kSniffBytes, '\0');
  in.read(start.data(), static_cast<std::streamsize>(start.size()));
  // A file shorter than the buffer leaves zero bytes behind its text; they are cut off before the
  // kind is judged.
  start.resize(static_cast<std::size_t>(in.gcount()));
  return CDocument::KindOf(path.string(), start) == CDocument::EKind::kTemplate;
}

}  // namespace

// What is not a file URI with an absolute path is returned whole and undecoded, so an unsaved
// buffer's URI can still serve as its key.
std::string CWorkspace::PathOf(const std::string& uri) {
  if (!StartsWith(uri, kFileScheme)) return uri;
  std::string rest = uri.substr(kFileScheme.size());
  // Nine characters go, not ten, so that the slash stays: "localhost/tmp/a" becomes "/tmp/a".
  if (StartsWith(rest, "localhost/")) rest.erase(0, 9);
  const std::string path = PercentDecoded(rest);
  if (path.empty() || path.front() != '/') return uri;
  return Normal(path);
}

std::string CWorkspace::UriOf(const std::string& path) {
  if (path.empty() || path.front() != '/') return path;
  std::string uri(kFileScheme);
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char c : path) {
    // A plain char may be negative, and its shifted value would then index outside kHex. A space,
    // byte 0x20, gives digits 2 and 0, so "%20".
    const auto byte = static_cast<unsigned char>(c);
    if (KeptInUri(byte)) {
      uri += c;
    } else {
      uri += '%';
      uri += kHex[byte >> 4];
      uri += kHex[byte & 15];
    }
  }
  return uri;
}

void CWorkspace::Open(const std::string& path, std::string text) {
  // The kind is judged before the text is moved into the document.
  const CDocument::EKind kind = CDocument::KindOf(path, text);
  open.insert_or_assign(path, COpen_File{std::make_shared<CDocument>(std::move(text)), kind, 0});
  // Generations start at 1, so a fresh cache entry with generation 0 never matches an open file,
  // nor does an entry left from an earlier buffer at this path.
  Touch(open.at(path));
}

void CWorkspace::Close(const std::string& path) {
  open.erase(path);
  cache.erase(path);
  lastLoaded.erase(path);
}

// The pointer stays valid while other files are opened, as map nodes do not move, but not past
// Close of this path.
CWorkspace::COpen_File* CWorkspace::Find(const std::string& path) {
  const auto found = open.find(path);
  return found == open.end() ? nullptr : &found->second;
}

// For an open file the result is the live document, which later edits change in place. A relative
// path is not looked for on disk, and an Error while loading gives null.
std::shared_ptr<const CDocument> CWorkspace::Read(const std::string& path) const {
  const auto found = open.find(path);
  if (found != open.end()) return found->second.document;
  std::error_code error;
  if (path.empty() || path.front() != '/' || !fs::is_regular_file(path, error)) return nullptr;
  try {
    return std::make_shared<const CDocument>(Source::FromFile(path).Bytes());
  } catch (const Error&) {
    return nullptr;
  }
}

CDocument::EKind CWorkspace::KindOf(const std::string& path) const {
  const auto found = open.find(path);
  if (found != open.end()) return found->second.kind;
  const std::shared_ptr<const CDocument> read = Read(path);
  return read ? CDocument::KindOf(path, read->Text()) : CDocument::EKind::kOther;
}

// An open buffer counts even when it has not been saved to disk.
bool CWorkspace::Exists(const std::string& path) const {
  std::error_code error;
  return open.count(path) != 0 || fs::is_regular_file(path, error);
}

// The longest matching folder wins: with "/w" and "/w/lib", "/w/lib/a.tpl" belongs to "/w/lib".
// The added slash keeps "/w/library/a.tpl" out of it. Folders must not be empty strings, because
// of back(); an empty result means that none matched.
std::string CWorkspace::FolderOf(const std::string& path) const {
  std::string best;
  for (const std::string& folder : workspaceFolders) {
    const std::string prefix = folder.back() == '/' ? folder : folder + "/";
    if (StartsWith(path, prefix) && folder.size() > best.size()) best = folder;
  }
  return best;
}

CWorkspace::CGrammar_Place CWorkspace::GrammarOf(const std::string& templatePath,
                                                 const std::string& grammarName) const {
  // An absolute grammar name replaces the folder when joined, so it is opened as written.
  const auto at = [&](const fs::path& folder) { return Normal(folder / grammarName); };
  const std::string workspace = FolderOf(templatePath);
  if (!runFolder.empty()) return {at(runFolder), runFolder, runFolder != workspace};
  const fs::path own = fs::path(templatePath).parent_path();
  if (workspace.empty()) return {at(own), own.string(), !workspaceFolders.empty()};
  // For "/w/a/b/t.tpl" in workspace "/w" this tries "/w/a/b", "/w/a", then "/w". A hit in "/w/a"
  // sets the flag, which means a folder other than the workspace folder itself, even one below it.
  for (fs::path folder = own;; folder = folder.parent_path()) {
    if (Exists(at(folder))) return {at(folder), folder.string(), Normal(folder) != workspace};
    // Tested after the lookup, so the workspace folder is tried too. The root is its own parent,
    // which would otherwise loop forever.
    if (Normal(folder) == workspace || folder == folder.parent_path()) break;
  }
  // Nothing was found, so the path returned may name no file.
  return {at(workspace), workspace, false};
}

std::vector<std::string> CWorkspace::WorkspaceTemplates() const {
  std::vector<std::string> found;
  std::size_t walked = 0;
  for (const std::string& folder : workspaceFolders) {
    std::error_code error;
    fs::recursive_directory_iterator walk(folder, fs::directory_options::skip_permission_denied,
                                          error);
    for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
      // The count runs on across all folders and includes directories and hidden entries; at the
      // bound, the templates found so far are returned.
      if (++walked > kMaxWalkedEntries) return found;
      const fs::path& path = walk->path();
      const bool hidden = path.filename().string().front() == '.';
      if (walk->is_directory(error)) {
        // This takes effect at the next increment, which then steps over the directory's contents.
        if (hidden || walk.depth() >= kMaxWalkDepth) walk.disable_recursion_pending();
        continue;
      }
      if (!hidden && walk->is_regular_file(error) && LooksLikeTemplate(path)) {
        found.push_back(Normal(path));
      }
    }
  }
  return found;
}

// Open templates are added besides the walk, as they may be unsaved, outside the folders or beyond
// its bounds; the set removes duplicates. Templates that do not load are left out, since their
// grammar's name is not known.
std::vector<std::string> CWorkspace::TemplatesNaming(const std::string& grammarPath) const {
  std::set<std::string> candidates;
  for (const auto& [path, file] : open) {
    if (file.kind == CDocument::EKind::kTemplate) candidates.insert(path);
  }
  for (std::string& path : WorkspaceTemplates()) candidates.insert(std::move(path));
  std::vector<std::string> naming;
  for (const std::string& path : candidates) {
    const std::shared_ptr<const CDocument> document = Read(path);
    if (!document) continue;
    const TemplateOutline outline = TemplateOutline::Of(SourceOf(path, *document));
    if (outline.Loaded() && GrammarOf(path, outline.GrammarFileName()).path == grammarPath) {
      naming.push_back(path);
    }
  }
  return naming;
}

// A closed file is outlined anew at each call and not stored. For an open one, an outline that
// failed to load is cached too, which spares repeated work on broken text, but it does not replace
// the last one that loaded.
std::shared_ptr<const GrammarOutline> CWorkspace::GrammarAt(const std::string& path) {
  const COpen_File* file = Find(path);
  if (file != nullptr && cache[path].generation == file->generation && cache[path].grammar) {
    return cache[path].grammar;
  }
  const std::shared_ptr<const CDocument> document = Read(path);
  if (!document) return nullptr;
  if (file == nullptr) {
    return std::make_shared<const GrammarOutline>(GrammarOutline::Of(SourceOf(path, *document)));
  }
  std::shared_ptr<const GrammarOutline> outline =
      Kept(GrammarOutline::Of(SourceOf(path, *document)));
  cache[path].generation = file->generation;
  cache[path].grammar = outline;
  if (outline->Loaded()) lastLoaded[path].grammar = outline;
  return outline;
}

std::shared_ptr<const TemplateOutline> CWorkspace::TemplateAt(const std::string& path) {
  const COpen_File* file = Find(path);
  if (file != nullptr && cache[path].generation == file->generation && cache[path].tpl) {
    return cache[path].tpl;
  }
  const std::shared_ptr<const CDocument> document = Read(path);
  if (!document) return nullptr;
  auto outline =
      std::make_shared<const TemplateOutline>(TemplateOutline::Of(SourceOf(path, *document)));
  if (file != nullptr) {
    cache[path].generation = file->generation;
    cache[path].tpl = outline;
    if (outline->Loaded()) lastLoaded[path].tpl = outline;
  }
  return outline;
}

std::shared_ptr<const GrammarOutline> CWorkspace::Kept(GrammarOutline outline) {
  outline.KeepFirstItems(kItemsKept, kItemBytesKept);
  return std::make_shared<const GrammarOutline>(std::move(outline));
}

// The outline must be of the buffer's present text, since it is stamped with the present
// generation. If the file has been closed meanwhile, it is dropped.
void CWorkspace::Keep(const std::string& path, std::shared_ptr<const GrammarOutline> outline) {
  const COpen_File* file = Find(path);
  if (file == nullptr) return;
  if (outline->Loaded()) lastLoaded[path].grammar = outline;
  cache[path].generation = file->generation;
  cache[path].grammar = std::move(outline);
  // Both outlines share one generation, so a template outline of older text would now pass as
  // current.
  cache[path].tpl.reset();
}

// `cache` is left alone, so GrammarAt still makes an outline of the present text.
void CWorkspace::KeepLastLoaded(const std::string& path,
                                std::shared_ptr<const GrammarOutline> outline) {
  if (Find(path) != nullptr && outline->Loaded()) lastLoaded[path].grammar = std::move(outline);
}

// The entries stay, only emptied: GrammarAt then makes the outline again, while RememberBeforeEdit
// still sees that the file has had one.
void CWorkspace::DropGrammarOutlines(const std::string& path) {
  if (const auto found = cache.find(path); found != cache.end()) found->second.grammar.reset();
  if (const auto found = lastLoaded.find(path); found != lastLoaded.end()) {
    found->second.grammar.reset();
  }
}

void CWorkspace::ShrinkGrammarOutlines(const std::string& path) {
  if (const auto found = cache.find(path); found != cache.end()) found->second.grammar.reset();
  const auto found = lastLoaded.find(path);
  if (found == lastLoaded.end() || !found->second.grammar) return;
  // The reduced copy is made from the full outline, which can be released only after that.
  auto names = std::make_shared<const GrammarOutline>(
      found->second.grammar->NamesOnly(kDetailItemsKept, kDetailBytesKept));
  found->second.grammar = std::move(names);
}

void CWorkspace::Remember(const std::string& path) {
  const COpen_File* file = Find(path);
  if (file == nullptr) return;
  if (file->kind == CDocument::EKind::kGrammar) GrammarAt(path);
  if (file->kind == CDocument::EKind::kTemplate) TemplateAt(path);
}

// Must run before the buffer changes, since GrammarAt reads it as it stands.
void CWorkspace::RememberBeforeEdit(const std::string& path) {
  const COpen_File* file = Find(path);
  if (file != nullptr && file->kind == CDocument::EKind::kGrammar && cache.count(path) == 0) {
    GrammarAt(path);
  }
}

// The last resort is the present outline, so callers may get one that did not load, or null for an
// unreadable file. One from `lastLoaded` may hold only what ShrinkGrammarOutlines kept.
std::shared_ptr<const GrammarOutline> CWorkspace::LastLoadedGrammar(const std::string& path) {
  std::shared_ptr<const GrammarOutline> now = GrammarAt(path);
  if (now && now->Loaded()) return now;
  const auto found = lastLoaded.find(path);
  if (found != lastLoaded.end() && found->second.grammar) return found->second.grammar;
  return now;
}

std::string CWorkspace::LastGrammarName(const std::string& path) {
  std::shared_ptr<const TemplateOutline> now = TemplateAt(path);
  if (now && now->Loaded()) return now->GrammarFileName();
  const auto found = lastLoaded.find(path);
  if (found != lastLoaded.end() && found->second.tpl) return found->second.tpl->GrammarFileName();
  // Never loaded: the element's text, as the loader would read it once the file loads.
  const std::shared_ptr<const CDocument> document = Read(path);
  // An unreadable file and a failed search for the element both give an empty name.
  try {
    return document ? CTagFile_Manager::GetDelimited(document->Text(), "<grammar_file>",
                                                     "</grammar_file>")
                    : std::string();
  } catch (const CTagFile_Manager::DelimetedFailure&) {
    return {};
  }
}

}  // namespace Tarv
