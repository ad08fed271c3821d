// SPDX-License-Identifier: MIT
#include "app/CFile_Writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "testsupport/CTest_Files.h"

namespace Tarv {
namespace {

using Testing::CTest_Files;

namespace fs = std::filesystem;

// Exercises the file writer on real files and on /dev/full: opening, identity, removal, failure
// and buffering. Opening leaves old contents in place, so a test that replaces them calls Empty
// before the first Write. Written bytes may stay in the writer's buffer, so the file is read back
// only after a Flush or after the writer is destroyed.
TEST(FileWriterTest, OpeningKeepsTheFileUntilItIsEmptied) {
  const CTest_Files files;
  const std::string path = files.Write("out.txt", "earlier");
  CFile_Writer writer;
  ASSERT_TRUE(writer.Open(path));
  EXPECT_FALSE(writer.Created());
  EXPECT_EQ(CTest_Files::Read(path), "earlier");
  ASSERT_TRUE(writer.Empty());
  EXPECT_TRUE(writer.Write("new\r\n") && writer.Flush());
  EXPECT_EQ(CTest_Files::Read(path), "new\r\n");
}

TEST(FileWriterTest, RemovesOnlyAFileThatItsOpenMade) {
  const CTest_Files files;
  const std::string existing = files.Write("there.txt", "kept");
  const std::string made = files.Path("made.txt");
  // A link to a file that does not exist yet: opening makes the file it points to.
  const std::string target = files.Path("target.txt");
  const std::string link = files.Path("link.txt");
  fs::create_symlink(target, link);
  // Each path takes another route through Open: the existing file fails the exclusive open and is
  // reopened, the new name is made at once, and the link is made through. For the link, the writer
  // swaps its stored name for the target's, so the removal deletes the target and leaves the link.
  for (const std::string& path : {existing, made, link}) {
    CFile_Writer writer;
    ASSERT_TRUE(writer.Open(path)) << path;
    EXPECT_EQ(writer.Created(), path != existing) << path;
    writer.RemoveCreated();
  }
  EXPECT_EQ(CTest_Files::Read(existing), "kept");
  EXPECT_FALSE(fs::exists(made));
  EXPECT_FALSE(fs::exists(target));
  EXPECT_TRUE(fs::is_symlink(link));
}

TEST(FileWriterTest, TellsItsFileByIdentity) {
  const CTest_Files files;
  const std::string path = files.Write("out.txt", "");
  CFile_Writer first;
  CFile_Writer second;
  CFile_Writer other;
  // The second path spells the same file differently, so comparing names would miss the match that
  // device and inode show.
  ASSERT_TRUE(first.Open(path) && second.Open(files.Dir().string() + "/./out.txt") &&
              other.Open(files.Path("other.txt")));
  EXPECT_TRUE(first.IsSameFileAs(second));
  EXPECT_FALSE(first.IsSameFileAs(other));
  struct stat status {};
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  EXPECT_TRUE(second.IsFile(status.st_dev, status.st_ino));
  EXPECT_FALSE(other.IsFile(status.st_dev, status.st_ino));
}

TEST(FileWriterTest, NamesThatCannotBeOpenedMakeNoFile) {
  const CTest_Files files;
  // Without the check for a zero byte, the third name would reach open(2) cut short to "out".
  for (const std::string& name : {files.Path("missing/out.txt"), files.Dir().string(),
                                  std::string("out\0.txt", 8), std::string()}) {
    CFile_Writer writer;
    EXPECT_FALSE(writer.Open(name)) << name;
    EXPECT_FALSE(writer.Write("x")) << name;
  }
  EXPECT_FALSE(fs::exists(files.Path("out")));
}

TEST(FileWriterTest, AFailedWriteStaysFailed) {
  CFile_Writer writer;
  ASSERT_TRUE(writer.Open("/dev/full"));
  // Eight bytes fit in the buffer, so Write succeeds and the device's error first shows at Flush.
  EXPECT_TRUE(writer.Write("buffered"));
  EXPECT_FALSE(writer.Flush());
  EXPECT_FALSE(writer.Good());
  EXPECT_FALSE(writer.Write("after"));
  // The buffer is empty by now, but the failed state still makes Flush return false.
  EXPECT_FALSE(writer.Flush());
}

TEST(FileWriterTest, TextsOfAnySizeArriveWholeAndInOrder) {
  const CTest_Files files;
  const std::string path = files.Path("out.txt");
  std::string expected;
  {
    CFile_Writer writer;
    ASSERT_TRUE(writer.Open(path));
    // With a 65,536-byte buffer, the 1 byte waits, the 3 MiB text fills the buffer, sends 47 whole
    // buffers directly and leaves 1 byte, and the 70,000 leave 4,465. The last 5 bytes raise that
    // to 4,470, which the destructor writes.
    for (const std::size_t size : {std::size_t{1}, std::size_t{3} << 20, std::size_t{70'000},
                                   std::size_t{0}, std::size_t{65'536}, std::size_t{5}}) {
      const std::string text(size, static_cast<char>('a' + expected.size() % 26));
      expected += text;
      ASSERT_TRUE(writer.Write(text)) << size;
    }
  }
  // A plain comparison keeps megabytes of text out of a failure message.
  EXPECT_TRUE(CTest_Files::Read(path) == expected);
}

}  // namespace
}  // namespace Tarv
