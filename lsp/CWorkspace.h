// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lsp/CDocument.h"
#include "tarv/analysis.h"
#include "tarv/tarv.h"

namespace Tarv {

// The files the server answers about: the editor's open buffers, and files read from disk
// when no buffer holds them (read again each time, since not every editor reports changes
// on disk). Paths are absolute and normal; a file's Source is named by its path.
class CWorkspace {
 public:
  struct COpen_File {
    // Edited in place; its bytes are copied at an edit only while a check or an outline
    // still reads them (CDocument::SharedText).
    std::shared_ptr<CDocument> document;
    CDocument::EKind kind;
    std::uint64_t generation;  // a new one at every change
  };
  // Where a template's grammar is opened from.
  struct CGrammar_Place {
    std::string path;
    std::string folder;
    bool outsideWorkspaceFolder = false;  // a note says which folder
  };

  void SetFolders(std::vector<std::string> folders) { workspaceFolders = std::move(folders); }
  // The folder tarv would be run from, when the editor names one.
  void SetRunFolder(std::string folder) { runFolder = std::move(folder); }

  void Open(const std::string& path, std::string text);
  void Close(const std::string& path);
  COpen_File* Find(const std::string& path);
  const std::map<std::string, COpen_File>& OpenFiles() const { return open; }
  void Touch(COpen_File& file) { file.generation = ++generations; }

  // The buffer's text, else the file's bytes from disk, else nothing.
  std::shared_ptr<const CDocument> Read(const std::string& path) const;
  static Source SourceOf(const std::string& path, const CDocument& document) {
    return Source::FromShared(path, document.SharedText());
  }
  CDocument::EKind KindOf(const std::string& path) const;

  // The grammar a template names, opened as tarv would open it: relative to the run
  // folder, the editor's, else the template's own folder or the nearest above it, up to the
  // workspace folder, from which the name opens, else the workspace folder.
  CGrammar_Place GrammarOf(const std::string& templatePath, const std::string& grammarName) const;
  // The templates of the workspace and the open ones that name the grammar at `path`.
  std::vector<std::string> TemplatesNaming(const std::string& grammarPath) const;

  // The outlines of the file at `path` as it is now (null when it cannot be read).
  std::shared_ptr<const GrammarOutline> GrammarAt(const std::string& path);
  std::shared_ptr<const TemplateOutline> TemplateAt(const std::string& path);
  // An open file's outlines keep the texts of each token's first items (hover shows five,
  // completion three), not the file's bytes, so that an edit need not copy the text they
  // would share with the document.
  static constexpr std::size_t kItemsKept = 5;
  // Of each, the bytes that hover (200 and the next, to tell whether it cuts) and completion
  // (80 of the first three) can show: a long item is not kept whole.
  static constexpr std::size_t kItemBytesKept = 256;
  // What completion shows of a token: 80 bytes of its first three items, and the next byte
  // to tell whether it cuts.
  static constexpr std::size_t kDetailItemsKept = 3;
  static constexpr std::size_t kDetailBytesKept = 81;
  static std::shared_ptr<const GrammarOutline> Kept(GrammarOutline outline);
  // The outline of an open grammar as it is now, made by a check's load.
  void Keep(const std::string& path, std::shared_ptr<const GrammarOutline> outline);
  // The outline of an open grammar's older text that loaded, for completion only.
  void KeepLastLoaded(const std::string& path, std::shared_ptr<const GrammarOutline> outline);
  // Drops the grammar outlines kept of an open file, once a newer text loads.
  void DropGrammarOutlines(const std::string& path);
  // Before a check loads an open grammar again: lets its outlines go, keeping of the last
  // that loaded only what completion reads (NamesOnly), in case the new text does not load.
  void ShrinkGrammarOutlines(const std::string& path);
  // Makes the outline of an open file now, so that a later broken text can be completed.
  void Remember(const std::string& path);
  // Makes the outline of an open grammar before its first edit, when no check has made
  // one of it yet, so that a text broken at once is completed from the one opened.
  void RememberBeforeEdit(const std::string& path);
  // The last outline of an open file that loaded, for completion while the file is broken.
  std::shared_ptr<const GrammarOutline> LastLoadedGrammar(const std::string& path);
  std::string LastGrammarName(const std::string& path);

  static std::string PathOf(const std::string& uri);
  static std::string UriOf(const std::string& path);

 private:
  bool Exists(const std::string& path) const;
  std::string FolderOf(const std::string& path) const;
  std::vector<std::string> WorkspaceTemplates() const;

  struct CCached {
    std::uint64_t generation = 0;
    std::shared_ptr<const GrammarOutline> grammar;
    std::shared_ptr<const TemplateOutline> tpl;
  };

  std::vector<std::string> workspaceFolders;
  std::string runFolder;
  std::map<std::string, COpen_File> open;
  std::uint64_t generations = 0;
  std::map<std::string, CCached> cache;       // of open files, by generation
  std::map<std::string, CCached> lastLoaded;  // of open files
};

}  // namespace Tarv
