// SPDX-License-Identifier: MIT
#include "app/COutput_Channel.h"

#include <gtest/gtest.h>

#include <string>

#include "testsupport/CConsole_Capture.h"
#include "testsupport/CTest_Files.h"

namespace Tarv {
namespace {

using Testing::CConsole_Capture;
using Testing::CTest_Files;

// Pins down where a channel's text ends up: its own file, another channel's file, the console or
// nowhere. Console output is captured and files are read back, so both destinations can be
// checked. Tests that read a file first flush the channel or let it go out of scope, because short
// texts wait in the writer's buffer. Failing writes come from /dev/full, which opens normally but
// refuses bytes.
TEST(OutputChannelTest, UnopenedChannelWritesToTheConsoleUnlessSilent) {
  CConsole_Capture console;
  COutput_Channel loud;
  loud << "one " << std::string("two\n");
  COutput_Channel quiet;
  quiet.SetSilent(true);
  quiet << "dropped\n";
  EXPECT_EQ(console.Text(), "one two\n");
}

TEST(OutputChannelTest, OpenedChannelWritesBytesUnchangedAndNothingToTheConsole) {
  const CTest_Files files;
  const std::string path = files.Path("out.txt");
  CConsole_Capture console;
  {
    COutput_Channel channel;
    // Silence affects only the fallback to the console, so the open file still gets its text.
    channel.SetSilent(true);
    channel.Open(path);
    ASSERT_TRUE(channel.IsOpen());
    // The explicit length of 10 carries the zero byte through; with the 6 and 5 bytes around it,
    // the file holds 21.
    channel << "line\r\n" << std::string("zero\0byte\n", 10) << "last\n";
  }
  EXPECT_EQ(CTest_Files::Read(path), std::string("line\r\nzero\0byte\nlast\n", 21));
  EXPECT_EQ(console.Text(), "");
}

TEST(OutputChannelTest, OpenEmptiesAnExistingFile) {
  const CTest_Files files;
  const std::string path = files.Write("out.txt", "old contents");
  {
    COutput_Channel channel;
    channel.Open(path);
    channel << "new";
  }
  EXPECT_EQ(CTest_Files::Read(path), "new");
}

TEST(OutputChannelTest, FileThatCannotBeCreatedFallsBackToTheConsole) {
  const CTest_Files files;
  // A missing folder, a folder, a name with a zero byte and an empty name each leave the channel
  // unopened, so the loud one falls back to the console and the silent one drops its text.
  for (const std::string& name : {files.Path("missing/out.txt"), files.Dir().string(),
                                  std::string("out\0.txt", 8), std::string()}) {
    CConsole_Capture console;
    COutput_Channel channel;
    channel.Open(name);
    EXPECT_FALSE(channel.IsOpen()) << name;
    channel << "shown\n";
    COutput_Channel silent;
    silent.SetSilent(true);
    silent.Open(name);
    silent << "dropped\n";
    EXPECT_EQ(console.Text(), "shown\n") << name;
  }
  EXPECT_FALSE(std::filesystem::exists(files.Path("out")));
}

TEST(OutputChannelTest, WriteThatFailsLaterSendsLaterTextsToTheConsole) {
  CConsole_Capture console;
  COutput_Channel channel;
  channel.Open("/dev/full");
  ASSERT_TRUE(channel.IsOpen());
  // Larger than any stream buffer, so the failure shows during the write itself.
  channel << std::string(1 << 20, 'x');
  channel << "after\n";
  // The megabyte that failed is lost rather than redirected; only texts written after the failure
  // reach the console.
  EXPECT_EQ(console.Text(), "after\n");
  // Open means that a file was attached, not that its writes still succeed.
  EXPECT_TRUE(channel.IsOpen());
}

TEST(OutputChannelTest, SharedFileReceivesBothChannelsInWriteOrder) {
  const CTest_Files files;
  const std::string path = files.Path("both.txt");
  {
    COutput_Channel first;
    first.Open(path);
    COutput_Channel second;
    second.ShareFileOf(first);
    first << "1 ";
    second << "2 ";
    first << "3";
    // Flushing either channel writes the one shared buffer. The second channel is also destroyed
    // first, while the first still owns the file.
    second.Flush();
  }
  EXPECT_EQ(CTest_Files::Read(path), "1 2 3");
}

TEST(OutputChannelTest, FlushPutsEveryByteInTheFileWhileTheChannelLives) {
  const CTest_Files files;
  const std::string path = files.Path("out.txt");
  COutput_Channel channel;
  channel.Open(path);
  channel << "kept";
  channel.Flush();
  EXPECT_EQ(CTest_Files::Read(path), "kept");
}

TEST(OutputChannelTest, ChannelSharingTheConsoleWritesThereInOrderEvenWhenSilent) {
  CConsole_Capture console;
  COutput_Channel plain;
  COutput_Channel shared;
  shared.SetSilent(true);
  shared.ShareConsole();
  plain << "1 ";
  shared << "2 ";
  plain << "3";
  EXPECT_TRUE(shared.IsOpen());
  // Sharing the console leaves the channel open with no target, which is why it ignores silence
  // and why Flush has nothing to do and returns true.
  EXPECT_FALSE(shared.HasOwnFile());
  EXPECT_TRUE(shared.Flush());
  EXPECT_EQ(console.Text(), "1 2 3");
}

TEST(OutputChannelTest, FirstFailedWriteIsNoticedOnceAndLaterTextsGoToTheConsole) {
  CConsole_Capture console;
  int notices = 0;
  COutput_Channel channel;
  channel.Open("/dev/full");
  channel.OnFirstFailure([&] { ++notices; });
  channel << "buffered ";
  // The text is still in the buffer, so no write has been tried and no failure is known.
  EXPECT_EQ(notices, 0);
  EXPECT_FALSE(channel.Flush());
  EXPECT_EQ(notices, 1);
  channel << "after\n";
  // Flush keeps reporting the failure, while the notice stays at one call.
  EXPECT_FALSE(channel.Flush());
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(console.Text(), "after\n");
}

}  // namespace
}  // namespace Tarv
