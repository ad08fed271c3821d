// SPDX-License-Identifier: MIT
// Whole runs of the built tarv-gen on texts of megabytes, under an address-space limit far
// above what a few texts in flight need and far below what a copy of each text per slot
// takes, so that only memory that grows with the number of jobs hits it; the figures
// themselves are measured by bench/, never here.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <string>

#include "testsupport/CTarv_Process.h"
#include "testsupport/CTest_Files.h"
#include "testsupport/Test_Texts.h"

namespace Tarv {
namespace {

using Testing::CTarv_Process;
using Testing::CTest_Files;
using Testing::kSanitized;

// 200,000 KiB of address space (as `ulimit -v 200000`) and 20 CPU seconds.
constexpr rlim_t kAddressLimit = rlim_t{200'000} << 10;
constexpr rlim_t kCpuLimit = 20;

// <l6> is ten <l5>, each ten <l4>, and so on down to a million words of 5 or 6 bytes: texts
// of about 5.75 MB.
void WriteMillionWords(const CTest_Files& files) {
  files.Write("words.tpl",
              "<template><head><tarv_version>1</tarv_version><grammar_file>words.grammar"
              "</grammar_file></head><body><l6></body></template>");
  files.Write("words.grammar", Testing::LayeredWordsGrammar(6));
}

struct CSized_Run {
  int status = -1;
  std::string sum;  // cksum's line: the checksum and the byte count of standard output
};

CSized_Run RunGen(const CTest_Files& files, int jobs) {
  CTarv_Process run(files.Dir());
  // The texts go to cksum, so that the test holds none of them; tarv-gen's status to a file.
  run.Program("/bin/sh")
      .Args({"-c", "{ '" TARV_GEN "' --seed=3 --count=24 --jobs=" + std::to_string(jobs) +
                       " words.tpl; echo $? >status.txt; } | cksum"})
      .Limits(kAddressLimit, kCpuLimit)
      // glibc reserves 64 MiB of address space for each thread's heap, which the limit
      // counts though no page of it is used; one heap for all leaves only what is used.
      .Env("MALLOC_ARENA_MAX", "1");
  run.Run();
  return {std::stoi("0" + CTest_Files::Read(files.Path("status.txt"))), run.Console()};
}

TEST(GenSizeTest, TextsOfMegabytesNeedNoMoreMemoryWithMoreJobs) {
  if (kSanitized) GTEST_SKIP() << "sanitizers need more address space than the limit";
  const CTest_Files files;
  WriteMillionWords(files);
  const CSized_Run one = RunGen(files, 1);
  ASSERT_EQ(one.status, 0);
  EXPECT_NE(one.sum.find(" 1380"), std::string::npos) << "24 texts of about 5.75 MB: " << one.sum;
  for (const int jobs : {2, 8}) {
    const CSized_Run many = RunGen(files, jobs);
    EXPECT_EQ(many.status, 0) << jobs << " jobs";
    EXPECT_EQ(many.sum, one.sum) << jobs << " jobs";
  }
}

}  // namespace
}  // namespace Tarv
