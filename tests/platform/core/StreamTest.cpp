/*
 * Covers the memory, read-only memory and file streams: growth, seeking, short transfers, copying
 * and the messages of failed opens. Read may return fewer bytes than asked for, while ReadBuffer
 * and WriteBuffer must raise when they cannot transfer the full count. The file tests work in a
 * scratch folder and compare the bytes left on disk.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "TempDir.h"
#include "platform/core/Classes.h"

namespace mq {
namespace {

TEST(MemoryStream, GrowsSeeksAndReadsWhatIsLeft) {
  TMemoryStream M;
  std::vector<uint8_t> Big(100000);
  // The pattern repeats after 256 bytes, and 10000 leaves a remainder of 16, so neighbouring
  // blocks start with different values and a block written to the wrong place is noticed.
  for (size_t I = 0; I < Big.size(); ++I) Big[I] = static_cast<uint8_t>(I * 7);
  for (int I = 0; I < 10; ++I) M.WriteBuffer(Big.data() + I * 10000, 10000);
  ASSERT_EQ(M.Size(), 100000);
  EXPECT_EQ(std::memcmp(M.Memory(), Big.data(), Big.size()), 0);

  EXPECT_EQ(M.Seek(-4, TSeekOrigin::soEnd), 99996);
  uint8_t Buf[16];
  EXPECT_EQ(M.Read(Buf, sizeof Buf), 4);
  EXPECT_EQ(M.Read(Buf, sizeof Buf), 0);

  // Position 100010 lies ten bytes past the end; the one-byte write there makes the size 100011
  // and leaves 100000 to 100009 as the gap.
  M.Seek(10, TSeekOrigin::soEnd);
  EXPECT_EQ(M.Size(), 100000);  // seeking alone does not extend
  M.WriteBuffer("z", 1);
  EXPECT_EQ(M.Size(), 100011);
  EXPECT_EQ(static_cast<const uint8_t*>(M.Memory())[100005], 0);  // the gap reads as zeros

  M.SetSize(3);
  // Shrinking pulls the position back from 100011 to the new end.
  EXPECT_EQ(M.Position(), 3);
  EXPECT_EQ(M.Seek(-1, TSeekOrigin::soBeginning), 3);  // a seek before the start is refused
}

TEST(Stream, ShortTransfersRaise) {
  const char Data[] = "abc";
  TReadOnlyMemoryStream R(Data, 3);
  char Buf[8];
  try {
    R.ReadBuffer(Buf, 4);
    FAIL();
  } catch (const EReadError& E) {
    EXPECT_EQ(E.Message(), "Stream read error");
  }
  EXPECT_THROW(R.WriteBuffer("x", 1), EWriteError);
  // Rewinds first, because the failed read may already have consumed bytes.
  R.SetPosition(0);
  R.ReadBuffer(Buf, 3);
  EXPECT_EQ(std::string(Buf, 3), "abc");
}

TEST(FileStream, CreatesReadsAndCopies) {
  test::TempDir Dir;
  {
    TFileStream F(Dir / "f.bin", fmCreate);
    F.WriteBuffer("hello world", 11);
    F.SetSize(5);
  }
  TFileStream F(Dir / "f.bin", fmOpenRead | fmShareDenyWrite);
  EXPECT_EQ(F.Size(), 5);
  TMemoryStream M;
  // A count of 0 copies the whole source, here the five bytes left by SetSize.
  EXPECT_EQ(M.CopyFrom(F, 0), 5);
  EXPECT_EQ(std::string(static_cast<const char*>(M.Memory()), 5), "hello");
  {
    TFileStream T(Dir / "f.bin", fmCreate);  // truncates
  }
  EXPECT_EQ(test::ReadBytes(Dir / "f.bin"), "");
}

TEST(FileStream, RefusesWhatIsNotARegularFile) {
  test::TempDir Dir;
  const std::string Fifo = Dir / "pipe";
  // A plain open of a FIFO for reading blocks until a writer appears, so the constructor has to
  // refuse it without waiting.
  ASSERT_EQ(::mkfifo(Fifo.c_str(), 0600), 0);
  struct {
    std::string Name;
    std::string Why;
  } const Cases[] = {
      {Fifo, "Not a regular file"},
      {Dir.Path(), "Not a regular file"},
      {Dir / "missing", "No such file or directory"},
  };
  for (const auto& C : Cases) {
    try {
      TFileStream F(C.Name, fmOpenRead);
      ADD_FAILURE() << C.Name;
    } catch (const EFOpenError& E) {
      EXPECT_EQ(E.Message(), "Cannot open file \"" + C.Name + "\". " + C.Why);
    }
  }
  try {
    TFileStream F(Dir / "none/x", fmCreate);
    FAIL();
  } catch (const EFCreateError& E) {
    // The / binds tighter than +, so the path is joined before the message is put together.
    EXPECT_EQ(E.Message(), "Cannot create file \"" + Dir / "none/x" + "\". No such file or directory");
  }
}

}  // namespace
}  // namespace mq
