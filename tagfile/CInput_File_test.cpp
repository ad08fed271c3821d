// SPDX-License-Identifier: MIT
#include "tagfile/CInput_File.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "testsupport/CTest_Files.h"

namespace Tarv {
namespace {

using Testing::CTest_Files;

// Checks reading against real files: which names open, what bytes they give, and which file an
// input knows itself to be. The helper looks the name up again and compares device and inode, so
// it is false for a name that cannot be found as well as for another file. It uses stat and opens
// nothing, so asking about a FIFO does not wait for a writer.
bool IsFileNamed(const CInput_File& input, const std::string& name) {
  struct stat status {};
  return ::stat(name.c_str(), &status) == 0 && input.IsFile(status.st_dev, status.st_ino);
}

TEST(InputFileTest, ReadsEveryByteOnce) {
  const CTest_Files files;
  // The length is given because a plain C string would end at the zero byte, after 10 of the 20
  // bytes.
  const std::string bytes("<body>a\r\nb\0c\r</body>", 20);
  // An empty file states size 0 and gives nothing, so it opens.
  for (const std::string& content : {bytes, std::string()}) {
    const std::string name = files.Write("t.txt", content);
    const CInput_File input = CInput_File::Read(name);
    ASSERT_TRUE(input.IsOpen()) << content;
    EXPECT_EQ(input.Bytes(), content);
    EXPECT_EQ(input.Name(), name);
    EXPECT_TRUE(IsFileNamed(input, name));
  }
}

TEST(InputFileTest, RefusesWhatIsNoReadableRegularFile) {
  const CTest_Files files;
  std::vector<std::string> names = files.UnopenableNames("<body>x</body>");
  // A FIFO would block an ordinary open until a writer came; a device never ends; the
  // system's own files state size 0 yet give data.
  const std::string fifo = files.Path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // /proc/self/status fills the one byte that is read beyond its stated size of 0, and 1 > 0
  // refuses it.
  names.insert(names.end(), {fifo, "/dev/zero", "/proc/self/status", "/proc/self/pagemap"});
  for (const std::string& name : names) {
    const CInput_File input = CInput_File::Read(name);
    EXPECT_FALSE(input.IsOpen()) << name;
    EXPECT_EQ(input.Bytes(), "") << name;
  }
}

TEST(InputFileTest, KnowsItsFileEvenWhenItsContentIsRefused) {
  const CTest_Files files;
  const std::string fifo = files.Path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Read notes device and inode before it checks the kind of file, so the refusal keeps them.
  EXPECT_TRUE(IsFileNamed(CInput_File::Read(fifo), fifo));
  const std::string other = files.Write("other", "x");
  // Both files hold "x", so only their identity tells them apart.
  EXPECT_FALSE(IsFileNamed(CInput_File::Read(files.Write("t", "x")), other));
  EXPECT_FALSE(IsFileNamed(CInput_File::Read(files.Path("missing")), other));
}

TEST(InputFileTest, BytesMadeInMemoryAreNoFile) {
  const CTest_Files files;
  const std::string name = files.Write("t", "on disk");
  const CInput_File input = CInput_File::FromBytes(name, "in memory");
  EXPECT_TRUE(input.IsOpen());
  EXPECT_EQ(input.Name(), name);
  EXPECT_EQ(input.Bytes(), "in memory");
  // The name exists on disk, but FromBytes records no device or inode.
  EXPECT_FALSE(IsFileNamed(input, name));
  EXPECT_FALSE(CInput_File().IsOpen());
}

TEST(InputFileTest, BytesBeyondTheLargestFileAreRefusedLikeSuchAFile) {
#ifdef TARV_SANITIZED
  GTEST_SKIP() << "2 GiB of bytes is too much for a sanitizer's shadow memory";
#endif
  // Beyond this the 32-bit offsets would wrap: a template from standard input, say.
  const CInput_File input =
      CInput_File::FromBytes("huge", std::string(CInput_File::kMaxSize + 1, 'x'));
  // kMaxSize is 64 bits wide, so adding 1 gives 2147483648 without overflow.
  EXPECT_FALSE(input.IsOpen());
  EXPECT_TRUE(input.Bytes().empty());
}

}  // namespace
}  // namespace Tarv
