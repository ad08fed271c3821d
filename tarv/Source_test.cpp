// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tarv/tarv.h"
#include "testsupport/CTest_Files.h"

namespace Tarv {
namespace {

// What a read end of a pipe gives once `Source::FromDescriptor` has taken its share: the
// source, or the check of the finding it threw, and the bytes it left behind.
struct CRead {
  std::string bytesOrCheck;
  std::string left;
};

CRead ReadFromPipe(const std::string& written, std::size_t maxBytes) {
  int ends[2];
  EXPECT_EQ(::pipe(ends), 0);
  EXPECT_EQ(::write(ends[1], written.data(), written.size()), static_cast<ssize_t>(written.size()));
  ::close(ends[1]);
  CRead read;
  try {
    read.bytesOrCheck = Source::FromDescriptor("<stdin>", ends[0], maxBytes).Bytes();
  } catch (const Error& error) {
    read.bytesOrCheck = "[" + error.Diagnostics().at(0).check + "] " + error.Diagnostics()[0].file;
  }
  char buffer[256];
  for (ssize_t got = 0; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;) {
    read.left.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(ends[0]);
  return read;
}

// The bound of 2 GiB, made small: an input past it is refused having read one byte more.
TEST(SourceTest, ADescriptorIsReadUpToItsBoundAndNeverFurther) {
  struct CCase {
    std::string written;
    std::size_t maxBytes;
    std::string bytesOrCheck;
    std::string left;
  };
  const CCase cases[] = {
      {"", 10, "", ""},
      {"0123456789", 10, "0123456789", ""},
      {"0123456789A", 10, "[cannot-open] <stdin>", ""},
      {"0123456789ABCDEFGHIJ", 10, "[cannot-open] <stdin>", "BCDEFGHIJ"},
  };
  for (const CCase& c : cases) {
    const CRead read = ReadFromPipe(c.written, c.maxBytes);
    EXPECT_EQ(read.bytesOrCheck, c.bytesOrCheck) << c.written;
    EXPECT_EQ(read.left, c.left) << c.written;
  }
  EXPECT_EQ(Source::kMaxDescriptorBytes, 0x7FFFFFFFU);
}

// A file is named by a std::filesystem::path, whose bytes become the Source's name as they
// are: here a blank and a byte that is not UTF-8.
TEST(SourceTest, AFileIsReadByItsPathAndNamedByItsBytes) {
  const Testing::CTest_Files files;
  const std::filesystem::path path = files.Dir() / "night \xE9.tpl";
  files.Write(path.filename().string(), "<template>bytes</template>\r\n");
  const Source source = Source::FromFile(path);
  EXPECT_EQ(source.Name(), path.string());
  EXPECT_EQ(source.Bytes(), "<template>bytes</template>\r\n");
  try {
    Source::FromFile(files.Dir() / "missing.tpl");
    ADD_FAILURE() << "a missing file was read";
  } catch (const Error& error) {
    ASSERT_EQ(error.Diagnostics().size(), 1U);
    EXPECT_EQ(error.Diagnostics()[0].check, "cannot-open");
    EXPECT_EQ(error.Diagnostics()[0].file, (files.Dir() / "missing.tpl").string());
  }
}

}  // namespace
}  // namespace Tarv
