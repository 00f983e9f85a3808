/*
 * Checks a buffered stream laid over a memory stream that counts the calls reaching it, so the
 * tests see both the bytes and the moment at which they are passed on. Written bytes wait in the
 * buffer until it fills, a seek moves away or the destructor runs; reads fetch ahead. The wrapped
 * stream's position can therefore differ from the logical one, and the tests pin down when the two
 * are brought together again.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "picture/PxStream.h"

namespace mq {
namespace {

// A memory stream that counts the calls that reach it and can refuse part of a write.
class TWatchedStream : public TMemoryStream {
 public:
  int64_t Read(void* Buffer, int64_t Count) override {
    ++Reads;
    return TMemoryStream::Read(Buffer, Count);
  }
  int64_t Write(const void* Buffer, int64_t Count) override {
    ++Writes;
    // Passing on a smaller count makes the base class report a short write, which is how a full
    // disk would look to the caller.
    return TMemoryStream::Write(Buffer, std::min(Count, WriteLimit));
  }
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override {
    // A seek by 0 from the current position merely asks where the stream is, so it does not count
    // as a move.
    if (!(Offset == 0 && Origin == TSeekOrigin::soCurrent)) ++Seeks;
    return TMemoryStream::Seek(Offset, Origin);
  }
  int Reads = 0, Writes = 0, Seeks = 0;
  int64_t WriteLimit = INT64_MAX;
};

TEST(BufferedStream, WriteSeekReadReturnsTheBytes) {
  TWatchedStream M;
  // M is declared before B so that it outlives it: B's destructor still writes what is left in the
  // buffer to M.
  TPxBufferedStream B(M, 16);
  const char Data[] = "0123456789";
  EXPECT_EQ(B.Write(Data, 10), 10);
  EXPECT_EQ(M.Size(), 0) << "still buffered";
  EXPECT_EQ(B.Position(), 10);
  // Moving away forces the waiting bytes out first, which is why M grows from 0 to 10 here.
  EXPECT_EQ(B.Seek(0, TSeekOrigin::soBeginning), 0);
  EXPECT_EQ(M.Size(), 10);
  char Back[10];
  EXPECT_EQ(B.Read(Back, 10), 10);
  EXPECT_EQ(std::memcmp(Back, Data, 10), 0);
}

TEST(BufferedStream, ReadsAcrossFillsAndStopsAtTheEnd) {
  TWatchedStream M;
  M.WriteBuffer("abcdef", 6);
  M.SetPosition(0);
  TPxBufferedStream B(M, 4);
  char Out[10] = {};
  // Ten bytes are asked for and six exist: the short count is the answer and nothing is raised.
  // The read after it gives 0.
  EXPECT_EQ(B.Read(Out, 10), 6);
  EXPECT_EQ(std::string(Out, 6), "abcdef");
  EXPECT_EQ(B.Read(Out, 1), 0);
}

TEST(BufferedStream, SeekToTheCurrentPositionKeepsTheBuffer) {
  TWatchedStream M;
  M.WriteBuffer("abcdefgh", 8);
  M.SetPosition(0);
  TPxBufferedStream B(M, 64);
  char C[3];
  B.Read(C, 3);
  // The first small read has already fetched all 8 bytes. Neither seek below leaves position 3, so
  // the counters must stand still.
  const int Reads = M.Reads, Seeks = M.Seeks;
  EXPECT_EQ(B.Seek(0, TSeekOrigin::soCurrent), 3);
  EXPECT_EQ(B.Seek(3, TSeekOrigin::soBeginning), 3);
  EXPECT_EQ(M.Reads, Reads);
  EXPECT_EQ(M.Seeks, Seeks);
  EXPECT_EQ(B.Read(C, 1), 1);
  EXPECT_EQ(C[0], 'd');
  EXPECT_EQ(B.Seek(-2, TSeekOrigin::soEnd), 6);
  EXPECT_EQ(B.Read(C, 2), 2);
  EXPECT_EQ(std::string(C, 2), "gh");
}

TEST(BufferedStream, WritingAfterReadingStartsAtTheLogicalPosition) {
  TWatchedStream M;
  M.WriteBuffer("abcdefgh", 8);
  M.SetPosition(0);
  {
    TPxBufferedStream B(M, 64);
    char C[3];
    B.Read(C, 3);
    EXPECT_EQ(M.Position(), 8) << "read ahead";
    B.Write("XY", 2);
    // The new bytes are still buffered, but M already stands at 3, the logical position, and not
    // at 8. The flush then replaces 'd' and 'e'.
    EXPECT_EQ(M.Position(), 3) << "set back before writing";
  }
  EXPECT_EQ(std::string(static_cast<const char*>(M.Memory()), 8), "abcXYfgh") << "the destructor flushes";
}

TEST(BufferedStream, LargeReadsGoPastTheBufferAndReadingGoesOn) {
  TWatchedStream M;
  std::vector<uint8_t> Data(100);
  for (size_t I = 0; I < Data.size(); ++I) Data[I] = static_cast<uint8_t>(I);
  M.WriteBuffer(Data.data(), 100);
  M.SetPosition(0);
  TPxBufferedStream B(M, 8);
  std::vector<uint8_t> Out(100);
  EXPECT_EQ(B.Read(Out.data(), 3), 3);
  // Forty bytes are more than the 8-byte buffer holds, and some bytes are still waiting in it from
  // the first read; those must come out before the rest is read directly.
  EXPECT_EQ(B.Read(Out.data() + 3, 40), 40);
  EXPECT_EQ(B.Read(Out.data() + 43, 5), 5);
  EXPECT_EQ(B.Position(), 48);
  // 48 of the 100 bytes are consumed, so a request for 60 yields the remaining 52.
  EXPECT_EQ(B.Read(Out.data() + 48, 60), 52);
  EXPECT_EQ(Out, Data);

  TWatchedStream W;
  {
    TPxBufferedStream BW(W, 8);
    EXPECT_EQ(BW.Write(Data.data(), 3), 3);
    EXPECT_EQ(BW.Write(Data.data() + 3, 40), 40);
    EXPECT_EQ(BW.Write(Data.data() + 43, 57), 57);
    EXPECT_EQ(BW.Position(), 100);
  }
  ASSERT_EQ(W.Size(), 100);
  EXPECT_EQ(std::memcmp(W.Memory(), Data.data(), 100), 0);
}

TEST(BufferedStream, ReadOfZeroFillsOnce) {
  TWatchedStream M;
  M.WriteBuffer("abc", 3);
  M.SetPosition(0);
  TPxBufferedStream B(M, 64);
  // A null buffer is allowed because nothing is copied, yet the wrapped stream is still read once
  // to fill the buffer.
  EXPECT_EQ(B.Read(nullptr, 0), 0);
  EXPECT_EQ(M.Reads, 1);
}

TEST(BufferedStream, ErrorsOfTheArguments) {
  TWatchedStream M;
  struct TCase {
    std::function<void()> Do;
    const char* Text;
  };
  const TCase Cases[] = {
      {[&] { TPxBufferedStream B(M, 0); }, "TPxBufferedStream.Create: バッファサイズが不正です"},
      {[&] { TPxBufferedStream B(M, 8); char C; B.Read(&C, -1); }, "TPxBufferedStream.Read: Count が負です"},
      {[&] { TPxBufferedStream B(M, 8); B.Write("", -1); }, "TPxBufferedStream.Write: Count が負です"},
  };
  for (const TCase& C : Cases) {
    try {
      C.Do();
      ADD_FAILURE() << C.Text;
    } catch (const EPxSTreamError& E) {
      EXPECT_EQ(E.Message(), C.Text);
    }
  }
}

TEST(BufferedStream, AShortWriteOfTheWrappedStreamIsAnError) {
  // Either when a full buffer is passed on or when a seek flushes it: the bytes the wrapped
  // stream refused are not reported as written.
  for (int64_t Size : {4, 64}) {
    TWatchedStream M;
    M.WriteLimit = 3;
    TPxBufferedStream B(M, static_cast<int32_t>(Size));
    const std::vector<uint8_t> Data(10, 7);
    // With 4 bytes of buffer the write itself reaches the wrapped stream and fails. With 64 all
    // ten bytes fit, so the write succeeds and the failure surfaces at the seek.
    if (Size == 4) {
      EXPECT_THROW(B.Write(Data.data(), 10), EWriteError);
    } else {
      EXPECT_EQ(B.Write(Data.data(), 10), 10);
      EXPECT_THROW(B.Seek(0, TSeekOrigin::soBeginning), EWriteError);
    }
  }
}

}  // namespace
}  // namespace mq
