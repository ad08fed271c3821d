#include "app/CApplication.h"

#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <iostream>
#include <new>
#include <string_view>
#include <system_error>

namespace Tarv {

namespace {

constexpr std::string_view kLine60 =
    "------------------------------------------------------------\n";

// True when both names exist and are the same file, however each is written.
bool IsSameFile(const std::string& first, const std::string& second) {
  if (first.empty() || second.empty() || first.find('\0') != std::string::npos ||
      second.find('\0') != std::string::npos) {
    return false;
  }
  std::error_code error;
  return std::filesystem::equivalent(first, second, error) && !error;
}

}  // namespace

CApplication::CApplication(int argc, const char* const* argv)
    : generator(std::make_unique<CText_Generator>()),
      grammarManager(std::make_unique<CGrammar_Manager>()),
      templateManager(std::make_unique<CTemplate_Manager>()),
      output(std::make_unique<COutput_Channel>()),
      console(std::make_unique<COutput_Channel>()),
      log(std::make_unique<COutput_Channel>()) {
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
    ReadInputs();
    OpenChannels();
    ShowBanner();
    Run();
    ShowClosing();
  }
  FlushChannels();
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
  const std::string grammarName = templateManager->GrammarFileNameOfInput();
  if (!grammarName.empty()) {
    grammarManager->ReadGrammar(grammarName);
  }
}

bool CApplication::IsInput(const std::string& name) const {
  struct stat status {};
  if (name.empty() || name.find('\0') != std::string::npos || ::stat(name.c_str(), &status) != 0) {
    return false;
  }
  return templateManager->IsInputFile(status.st_dev, status.st_ino) ||
         grammarManager->IsInputFile(status.st_dev, status.st_ino);
}

void CApplication::OpenChannels() {
  // Opening empties the file, so a channel never opens a file the run is about to read,
  // the template or the grammar it names: it behaves as if its file could not be created.
  if (settings.outputFile && !IsInput(settings.outputFileName)) {
    output->Open(settings.outputFileName);
  }
  if (settings.logFile && !IsInput(settings.logFileName)) {
    // Two streams on one file would each overwrite what the other wrote.
    if (output->IsOpen() && IsSameFile(settings.logFileName, settings.outputFileName)) {
      log->ShareFileOf(*output);
    } else {
      log->Open(settings.logFileName);
    }
  }
}

void CApplication::Run() {
  const std::string& templateName = settings.templateFileName;
  *console << "*-> Template File " << " -> " << templateName << " <-\n"
           << "*-> Output File   " << " -> " << settings.outputFileName << " <-\n"
           << kLine60;
  *console << (settings.pseudoRandom ? "*-> Operating in Pseudo Random Mode.\n"
                                     : "*-> Operating in True Random Mode.\n");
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
    generator->Generate(templateManager->GetTemplate(), grammar);
    *console << "*-> Text generated Successfully.\n";
    *console << "*-> Text written to -> " << settings.outputFileName << " <-\n" << kLine60;
    *output << generator->GetText();
  } catch (const CTemplate_Manager::InvalidTemplate&) {
    *console << "*-> Template File Failed Validation -> " << templateName << " <-\n";
  } catch (const CTemplate_Manager::NoTemplateLoaded&) {
    *console << "*-> Template File load Failed -> " << templateName << " <-\n";
  } catch (const CGrammar_Manager::InvalidGrammar&) {
    *console << "*-> Grammar File Failed Validation -> "
             << templateManager->GetTemplate().grammarFileName << "<-\n";
  } catch (const CGrammar_Manager::NoGrammarLoaded&) {
    *console << "*-> Grammar File load Failed -> "
             << templateManager->GetTemplate().grammarFileName << "<-\n";
  } catch (const CText_Generator::GenerateError&) {
    *console << "*-> Text Generation Error. Template or Grammar may be buggy.\n";
  } catch (const std::bad_alloc&) {
    *console << "*-> Out of memory. Template or Grammar too large.\n";
  }
}

void CApplication::FlushChannels() {
  // The channels' files must be complete when the process ends, whether or not this
  // object is ever destroyed.
  output->Flush();
  log->Flush();
  std::cout.flush();
}

}  // namespace Tarv
