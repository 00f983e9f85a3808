// The imaging layer's hand-over in two parts: the container reads the headers with its BMP reader
// and takes the rows over; and the own size that travels with a reduced decode.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "BmpBuilder.h"
#include "picture/PxDIB.h"

namespace mq {
namespace {

using test::TBmp;

// The image split after bfOffBits: the headers as a stream, the rows as a block of their own.
struct TParts {
  TMemoryStream Headers;
  TPixelBlock Rows;
};
void Split(const std::vector<uint8_t>& Image, size_t OffBits, TParts& P, int64_t Extra = 0) {
  P.Headers.WriteBuffer(Image.data(), static_cast<int64_t>(OffBits));
  P.Headers.Seek(0, TSeekOrigin::soBeginning);
  const int64_t N = static_cast<int64_t>(Image.size() - OffBits) + Extra;
  ASSERT_TRUE(P.Rows.Allocate(static_cast<uint64_t>(N), true));
  std::memcpy(P.Rows.Data(), Image.data() + OffBits, std::min<size_t>(Image.size() - OffBits, static_cast<size_t>(N)));
}

void ExpectSameData(const TPxDIB& A, const TPxDIB& B, const char* What) {
  const TPxDIBInfos &I = A.Data().Infos, &J = B.Data().Infos;
  ASSERT_EQ(I.BitsSize, J.BitsSize) << What;
  EXPECT_EQ(std::memcmp(&I.Header, &J.Header, sizeof I.Header), 0) << What;
  EXPECT_EQ(std::memcmp(I.Colors, J.Colors, 256 * sizeof(TRGBQuad)), 0) << What;
  EXPECT_EQ(std::memcmp(I.Bits, J.Bits, I.BitsSize), 0) << What;
}

std::vector<uint8_t> Image(int Bits, int W, int H, int Colours) {
  TBmp B;
  B.Width = W;
  B.Height = H;
  B.BitCount = static_cast<uint16_t>(Bits);
  B.ClrUsed = static_cast<uint32_t>(Colours);
  for (int I = 0; I < Colours; ++I) B.Table.insert(B.Table.end(), {uint8_t(I), uint8_t(2 * I), uint8_t(3 * I), 0});
  B.Pixels.resize(size_t((W * Bits + 31) / 32 * 4) * H);
  for (size_t I = 0; I < B.Pixels.size(); ++I) B.Pixels[I] = static_cast<uint8_t>(I * 13 + 1);
  return B.Bytes();
}

// Plain rows are taken over, not copied; 32-bit rows become 24-bit ones as the reader makes
// them; either way the data is what reading the whole image gives.
TEST(HandOverParts, RowsAreTakenOverAndTheDataIsThatOfTheWholeImage) {
  const struct {
    int Bits, Colours;
    bool TakenOver;
    const char* What;
  } Cases[] = {{24, 0, true, "24 bits"}, {8, 256, true, "8 bits"}, {1, 2, true, "1 bit"}, {32, 0, false, "32 bits"}};
  for (const auto& C : Cases) {
    const std::vector<uint8_t> Bytes = Image(C.Bits, 300, 220, C.Colours);
    TPxDIB Whole, FromParts;
    TMemoryStream All;
    All.WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
    All.Seek(0, TSeekOrigin::soBeginning);
    Whole.LoadFromStream(All);
    TParts P;
    Split(Bytes, 54 + 4 * size_t(C.Colours), P);
    const uint8_t* Block = P.Rows.Data();
    FromParts.LoadFromBmpParts(P.Headers, P.Rows);
    ExpectSameData(Whole, FromParts, C.What);
    EXPECT_EQ(FromParts.Data().Infos.Bits == Block, C.TakenOver) << C.What;
    EXPECT_EQ(static_cast<bool>(P.Rows), !C.TakenOver) << C.What;
  }
}

// Rows that fall short of what the headers say fail as a short stream would, and the container
// keeps its picture; rows beyond it are copied as far as the image goes.
TEST(HandOverParts, ShortRowsFailAndLongerOnesAreCopied) {
  const std::vector<uint8_t> Bytes = Image(24, 40, 30, 0);
  TPxDIB D;
  D.SetBitCount(24);
  D.SetWidth(7);
  TParts Short;
  Split(Bytes, 54, Short, -1);
  try {
    D.LoadFromBmpParts(Short.Headers, Short.Rows);
    ADD_FAILURE() << "no error";
  } catch (const EReadError& E) {
    EXPECT_STREQ(E.what(), "Stream read error");
  }
  EXPECT_EQ(D.Width(), 7);

  TParts Long;
  Split(Bytes, 54, Long, 100);
  D.LoadFromBmpParts(Long.Headers, Long.Rows);
  EXPECT_EQ(D.Width(), 40);
  EXPECT_TRUE(Long.Rows);
  EXPECT_EQ(std::memcmp(D.Data().Infos.Bits, Bytes.data() + 54, D.Data().Infos.BitsSize), 0);
}

// The own size of a reduced decode travels with the data: sharing and a private copy keep it,
// new data drops it, and setting the pixels' own size clears it.
TEST(HandOverParts, TheOwnSizeTravelsWithTheData) {
  TPxDIB D;
  D.SetBitCount(24);
  D.SetWidth(126);
  D.SetHeight(94);
  EXPECT_FALSE(D.Reduced());
  EXPECT_EQ(D.OwnWidth(), 126);
  D.SetOwnSize(1001, 750);
  EXPECT_TRUE(D.Reduced());
  TPxDIB Shared;
  Shared.Assign(&D);
  EXPECT_EQ(std::make_pair(Shared.OwnWidth(), Shared.OwnHeight()), std::make_pair(1001, 750));
  Shared.GetScanLine(0);  // a private copy
  EXPECT_FALSE(Shared.SharesDataWith(D));
  EXPECT_EQ(Shared.OwnWidth(), 1001);
  Shared.SetPixelFormat(pxPf8Bit);
  EXPECT_EQ(Shared.OwnHeight(), 750);
  Shared.SetWidth(50);
  EXPECT_FALSE(Shared.Reduced());
  EXPECT_EQ(Shared.OwnWidth(), 50);
  D.SetOwnSize(126, 94);
  EXPECT_FALSE(D.Reduced());
}

}  // namespace
}  // namespace mq
