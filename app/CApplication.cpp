// SPDX-License-Identifier: MIT
#include "app/CApplication.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <iostream>
#include <new>
#include <string_view>
#include <utility>

#include "app/CFile_Writer.h"
#include "app/COutput_Stream.h"

namespace Tarv {

namespace {

constexpr std::string_view kLine60 =
    "------------------------------------------------------------\n";

constexpr std::string_view kOutOfMemory = "*-> Out of memory. Template or Grammar too large.\n";

// True when the name now resolves to the file that `file` has open. A name holding a zero
// byte names no file.
bool NameIsFile(const std::string& name, const CFile_Writer& file) {
  struct stat status {};
  return !name.empty() && name.find('\0') == std::string::npos &&
         ::stat(name.c_str(), &status) == 0 && file.IsFile(status.st_dev, status.st_ino);
}

// A closed descriptor 0, 1 or 2 would be the first one that the next open hands out, so a
// file that Tarv opens could take the console's place and receive its lines.
void OpenStandardDescriptors() {
  for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
    if (::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) {
      continue;
    }
    const int opened = ::open("/dev/null", descriptor == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != descriptor) {
      ::dup2(opened, descriptor);
      ::close(opened);
    }
  }
}

}  // namespace

CApplication::CApplication(int argc, const char* const* argv)
    : generator(std::make_unique<CText_Generator>()),
      grammarManager(std::make_unique<CGrammar_Manager>()),
      templateManager(std::make_unique<CTemplate_Manager>()),
      output(std::make_unique<COutput_Channel>()),
      console(std::make_unique<COutput_Channel>()),
      log(std::make_unique<COutput_Channel>()) {
  OpenStandardDescriptors();
  try {
    Dispatch(argc, argv);
  } catch (const std::bad_alloc&) {
    // Only reading the command line gets here; a run has its own handler.
    *console << kOutOfMemory;
    ShowClosing();
  }
  std::cout.flush();
}

void CApplication::Dispatch(int argc, const char* const* argv) {
  if (!ParseCommandLine(argc, argv, settings)) {
    ShowBanner();
    ShowHelp();
    ShowClosing();
  } else if (settings.help) {
    ShowBanner();
    ShowHelp();
  } else {
    // Silence reaches the channels only here, so help is shown even with /s.
    if (settings.silent) {
      output->SetSilent(true);
      console->SetSilent(true);
      log->SetSilent(true);
    }
    ShowBanner();
    try {
      Run();
    } catch (const std::bad_alloc&) {
      *console << kOutOfMemory;
    }
    FinishLog();
    ShowClosing();
  }
}

bool CApplication::ParseCommandLine(int argc, const char* const* argv, CSettings& settings) {
  bool result = true;
  bool templatePending = false;
  bool outputPending = false;
  bool logPending = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument(argv[i]);
    if (argument.size() == 2 && argument[0] == '/') {
      switch (std::tolower(static_cast<unsigned char>(argument[1]))) {
        case 'p': settings.pseudoRandom = true; break;
        case 'h': settings.help = true; break;
        case 's': settings.silent = true; break;
        case 't': templatePending = true; break;
        case 'o': outputPending = true; break;
        case 'l': logPending = true; break;
        default: break;  // unknown switches are ignored
      }
    } else if (templatePending) {
      settings.templateFileName = argument;
      templatePending = false;
    } else if (outputPending) {
      settings.outputFileName = argument;
      settings.outputFile = true;
      outputPending = false;
    } else if (logPending) {
      settings.logFileName = argument;
      settings.logFile = true;
      logPending = false;
    } else {
      result = false;
    }
  }
  return result;
}

void CApplication::ShowBanner() {
  *console << "\n--------------------------------\n"
           << "   -- Tarv Version 1.2 Beta --\n"
           << "--------------------------------\n"
           << "Use the /h switch for parameter information.\n"
           << "Tarv_Readme.txt for further information.\n"
           << "\n------------------------------------------------\n";
}

void CApplication::ShowHelp() {
  *console << "-= Syntax =-\n"
           << " Tarv.exe [<general_switches>] [/t <template_file>] [/o <output_file>] "
              "[/l <Error_log_file>]\n"
           << "--------------------------------\n"
           << "-= General Switches =-\n"
           << " -> Optional\n"
           << "/h or /H -> Help. Produces this help screen.\n"
           << "         -> The help switch will cause everything else to be ignored.\n"
           << "/p or /P -> Psuedo Random Mode. Used for development or testing.\n"
           << "/s or /S -> Silent mode. No Screen Display.\n"
           << " The general switches can occur anywhere in the command line but\n"
           << " should not occur between a /t or /o and the filename.\n"
           << "--------------------------------\n"
           << "-= Template File =-\n"
           << " -> Optional\n"
           << " The template file is indicated by the /t.\n"
           << " Followed by the absolute or relative file name for the template file.\n"
           << " -> e.g. Tarv.exe /t FoodLetter.tpl\n"
           << "--------------------------------\n"
           << "-= Output File =-\n"
           << " -> Optional\n"
           << " The output file is indicated by the /o switch\n"
           << " Followed by the absolute or relative file name for the output file.\n"
           << "-> e.g. Tarv.exe /t FoodLetter.tpl /o Output.txt\n"
           << "--------------------------------\n"
           << "-= Error Log File =-\n"
           << "-> Optional\n"
           << " The log file is indicated by the /l switch\n"
           << " Followed by the absolute or relative file name for the log file.\n"
           << "-> e.g. Tarv.exe /t FoodLetter.tpl /o Output.txt /l ErrorLog.txt\n"
           << "--------------------------------\n";
}

void CApplication::ShowClosing() {
  *console << kLine60 << " -- Thank you for using Tarv -- \n" << kLine60;
}

void CApplication::ReadInputs() {
  // Both inputs are read before any output file is opened, so that the grammar protected
  // from the outputs is the one that the template's bytes, as loaded, name.
  if (settings.templateFileName.empty()) {
    return;
  }
  templateManager->ReadTemplate(settings.templateFileName);
  inputGrammarName = templateManager->GrammarFileNameOfInput();
  if (!inputGrammarName.empty()) {
    grammarManager->ReadGrammar(inputGrammarName);
  }
}

bool CApplication::IsInput(const CFile_Writer& file) const {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  if (file.Identify(device, inode) &&
      (templateManager->IsInputFile(device, inode) || grammarManager->IsInputFile(device, inode))) {
    return true;
  }
  // An input that was missing has no identity to compare; if opening the channel has just
  // made a file under its name, that file must not stand in for it.
  return NameIsFile(settings.templateFileName, file) || NameIsFile(inputGrammarName, file);
}

void CApplication::OpenChannels() {
  if (settings.outputFile) {
    OpenChannel(*output, settings.outputFileName, nullptr);
  }
  if (settings.logFile) {
    OpenChannel(*log, settings.logFileName, output.get());
    log->OnFirstFailure([this] {
      *console << "*-> Failed to write the log to -> " << settings.logFileName << " <-\n";
    });
  }
}

void CApplication::OpenChannel(COutput_Channel& channel, const std::string& fileName,
                               COutput_Channel* earlier) {
  // The file is opened without emptying it, and emptied only once it is known to be none
  // of the files that must stay as they are.
  auto file = std::make_unique<CFile_Writer>();
  if (!file->Open(fileName)) {
    return;
  }
  if (IsInput(*file)) {
    // As if the file could not be created: the channel falls back to the console.
    file->RemoveCreated();
    return;
  }
  if (file->IsStandardOutput()) {
    // The shell opened it as the user asked; a second descriptor would overwrite the
    // console's lines from its own offset.
    channel.ShareConsole();
    return;
  }
  if (earlier != nullptr && earlier->File() != nullptr && earlier->File()->IsSameFileAs(*file)) {
    // Two descriptors on one file would each overwrite what the other wrote.
    channel.ShareFileOf(*earlier);
    return;
  }
  if (file->Empty()) {
    channel.Attach(std::move(file));
  }
}

void CApplication::Run() {
  const std::string& templateName = settings.templateFileName;
  *console << "*-> Template File "
           << " -> " << templateName << " <-\n"
           << "*-> Output File   "
           << " -> " << settings.outputFileName << " <-\n"
           << kLine60;
  *console << (settings.pseudoRandom ? "*-> Operating in Pseudo Random Mode.\n"
                                     : "*-> Operating in True Random Mode.\n");
  ReadInputs();
  OpenChannels();
  if (templateName.empty()) {
    return;
  }
  try {
    if (!settings.pseudoRandom) {
      generator->Seed();
    }
    templateManager->ValidateTemplate(*log);
    templateManager->LoadTemplate(*log);
    *console << "*-> Template File Loaded Successfully -> " << templateName << " <-\n";
    const std::string& grammarName = templateManager->GetTemplate().grammarFileName;
    grammarManager->ValidateGrammar(*log);
    grammarManager->LoadGrammar(*log);
    *console << "*-> Grammar File Loaded Successfully -> " << grammarName << " <-\n";
    const CGrammar& grammar = grammarManager->GetGrammar();
    GenerateText(grammar);
    *console << "*-> Text generated Successfully.\n";
    WriteText();
  } catch (const CTemplate_Manager::InvalidTemplate&) {
    *console << "*-> Template File Failed Validation -> " << templateName << " <-\n";
  } catch (const CTemplate_Manager::NoTemplateLoaded&) {
    *console << "*-> Template File load Failed -> " << templateName << " <-\n";
  } catch (const CGrammar_Manager::InvalidGrammar&) {
    *console << "*-> Grammar File Failed Validation -> "
             << templateManager->GetTemplate().grammarFileName << "<-\n";
  } catch (const CGrammar_Manager::NoGrammarLoaded&) {
    *console << "*-> Grammar File load Failed -> " << templateManager->GetTemplate().grammarFileName
             << "<-\n";
  } catch (const CText_Generator::GenerateError&) {
    *console << "*-> Text Generation Error. Template or Grammar may be buggy.\n";
  }
}

void CApplication::GenerateText(const CGrammar& grammar) {
  COutput_Stream stream(*output);
  streamed = COutput_Stream::Fits(*output, *log);
  generator->StreamTo(streamed ? &stream : nullptr);
  try {
    generator->Generate(templateManager->GetTemplate(), grammar);
  } catch (...) {
    // The file holds no part of a text that failed, as when the text is written at the end.
    generator->StreamTo(nullptr);
    if (stream.Taken()) output->TakeBack();
    throw;
  }
  generator->StreamTo(nullptr);
}

void CApplication::WriteText() {
  if (!output->HasOwnFile()) {
    // On the console the text follows its lines, as it always has.
    WriteTextLines("*-> Text written to -> ");
    *output << generator->GetText();
    return;
  }
  std::string_view text;
  try {
    text = generator->GetText();
  } catch (const CText_Generator::GenerateError&) {
    WriteTextLines("*-> Text written to -> ");
    throw;
  }
  // The text is in its file before the line says so, and the line says whether it is. The
  // rest of a streamed text whose write failed is dropped, as the rest of one write is.
  if (!streamed || output->File()->Good()) *output << text;
  WriteTextLines(output->Flush() ? "*-> Text written to -> "
                                 : "*-> Failed to write the text to -> ");
}

void CApplication::WriteTextLines(std::string_view verdict) {
  *console << verdict << settings.outputFileName << " <-\n" << kLine60;
}

void CApplication::FinishLog() {
  // A failure found now is reported before the closing block, by the channel's notice.
  log->Flush();
}

}  // namespace Tarv
