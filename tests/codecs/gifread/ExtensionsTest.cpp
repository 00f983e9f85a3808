// The extensions: their bytes as written, read back, kept when unknown, copied with a frame, and
// the registries that choose their classes.
#include <gtest/gtest.h>

#include "tests/codecs/gifread/GifReadSupport.h"

namespace mq::test {
namespace {

// Eleven bytes, the length that the size byte 0x0B announces. As a byte list it has no terminating
// zero, which would otherwise break the searches in saved files.
const TBytes Netscape = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};

// The frame's pixels and colour table are made by Assign from a 24-bit bitmap, red where x equals
// y and blue elsewhere, so the tests using it start with a frame and no file.
std::unique_ptr<TGIFPicture> OneFrame() {
  auto Gif = std::make_unique<TGIFPicture>();
  auto B = MakeBitmap24(4, 3, [](int X, int Y) { return X == Y ? clRed : clBlue; });
  Gif->Assign(B.get());
  return Gif;
}

TBytes Saved(TGIFPicture& Gif) {
  TMemoryStream M;
  Gif.SaveToStream(M);
  return Bytes(M);
}

template <class T>
T* Nth(TGIFSubImage* F, int I) {
  return dynamic_cast<T*>(F->Extensions.GetExtension(I));
}

// The file is checked three ways: as raw bytes, through the project's own loader and through
// giflib. A mistake made alike in writing and reading would cancel out in the second check, but
// not in the other two.
TEST(GifExtensions, LoopCommentAndTextWrittenAndReadBack) {
  auto Gif = OneFrame();
  TGIFSubImage* F = Gif->Images->GetFrame(0);
  auto* Loop = new TGIFAppExtNSLoop(F);
  Loop->Loops = 5;
  F->Extensions.Add(Loop);
  auto* Comment = new TGIFCommentExtension(F);
  // 300 characters do not fit one sub-block, whose size byte ends at 255, so this single string
  // forces a split.
  Comment->Text.Add(std::string(300, 'c'));
  F->Extensions.Add(Comment);
  auto* Text = new TGIFTextExtension(F);
  Text->Block.Left = 1;
  Text->Block.Width = 4;
  Text->Block.CellWidth = 2;
  Text->Block.TextFGColorIndex = 3;
  Text->Text.Add("ab");
  F->Extensions.Add(Text);
  // A second loop extension in the same frame. Loops is left alone here and BufferSize is left
  // alone in the first one, so each shows what is written for a field nobody set.
  auto* Buffered = new TGIFAppExtNSLoop(F);
  Buffered->BufferSize = 0x01020304;
  F->Extensions.Add(Buffered);
  const TBytes File = Saved(*Gif);
  EXPECT_EQ(std::string(File.begin(), File.begin() + 6), "GIF89a");

  // 21 FF 0B, the identifier, 03 01 05 00 00.
  TBytes LoopBytes = {0x21, 0xFF, 0x0B};
  LoopBytes.insert(LoopBytes.end(), Netscape.begin(), Netscape.end());
  // A sub-block of 3 bytes: id 1, then the count 5 as two bytes, low byte first. The last zero
  // ends the extension, so this also proves that an unset BufferSize writes no sub-block.
  LoopBytes.insert(LoopBytes.end(), {3, 1, 5, 0, 0});
  EXPECT_NE(std::search(File.begin(), File.end(), LoopBytes.begin(), LoopBytes.end()), File.end());
  // The comment as one sub-block of 255 bytes and one of 45.
  TBytes CommentHead = {0x21, 0xFE, 255, 'c'};
  const auto At = std::search(File.begin(), File.end(), CommentHead.begin(), CommentHead.end());
  ASSERT_NE(At, File.end());
  // At + 2 is the first size byte and At + 3 the first character, so 255 characters further on
  // stands the second size byte, and 1 + 45 past that the zero that ends the comment.
  EXPECT_EQ(*(At + 3 + 255), 45);
  EXPECT_EQ(*(At + 3 + 255 + 1 + 45), 0);
  // The loop count 0 is written first, then a sub-block of 5 bytes: id 2 and 0x01020304 from the
  // low byte up, 4, 3, 2, 1.
  TBytes BufferBytes = {3, 1, 0, 0, 5, 2, 4, 3, 2, 1, 0};
  EXPECT_NE(std::search(File.begin(), File.end(), BufferBytes.begin(), BufferBytes.end()), File.end());

  const TLoaded L = Load(File);
  ASSERT_EQ(L.Error, "");
  TGIFSubImage* R = L.Frame(0);
  ASSERT_EQ(R->Extensions.Count(), 4);
  EXPECT_EQ(Nth<TGIFAppExtNSLoop>(R, 0)->Loops, 5);
  // Reading makes one string of each sub-block, so the one string written returns as two, and only
  // the joined text can be compared.
  ASSERT_EQ(Nth<TGIFCommentExtension>(R, 1)->Text.Count(), 2);
  EXPECT_EQ(Nth<TGIFCommentExtension>(R, 1)->Text[0] + Nth<TGIFCommentExtension>(R, 1)->Text[1], std::string(300, 'c'));
  const TGIFTextExtension* T = Nth<TGIFTextExtension>(R, 2);
  // Compares the whole block, including the fields the test never set. Text is still alive here
  // because Gif, whose frame holds it, is.
  EXPECT_EQ(std::memcmp(&T->Block, &Text->Block, sizeof T->Block), 0);
  EXPECT_EQ(T->Text[0], "ab");
  EXPECT_EQ(Nth<TGIFAppExtNSLoop>(R, 3)->BufferSize, 0x01020304u);
  EXPECT_EQ(R->Data, F->Data);
  // giflib reads the file with the same pixels.
  const TOracle O = Oracle(File);
  ASSERT_EQ(O.Error, "");
  ExpectSameAsGiflib(L, O.Gif, "written");
}

TEST(GifExtensions, ApplicationBlocks) {
  const TBytes Xmp = {'X', 'M', 'P', ' ', 'D', 'a', 't', 'a', 'X', 'M', 'P'};
  TBytes Unknown = {0x21, 0xFF, 11};
  Unknown.insert(Unknown.end(), Xmp.begin(), Xmp.end());
  // Two sub-blocks, "abc" and "d", then the zero that ends the extension.
  Unknown.insert(Unknown.end(), {3, 'a', 'b', 'c', 1, 'd', 0});
  TBytes Anim = {0x21, 0xFF, 11, 'A', 'N', 'I', 'M', 'E', 'X', 'T', 'S', '1', '.', '0', 3, 1, 7, 0, 0};
  TBytes Ten = {0x21, 0xFF, 10, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 2, 'x', 'y', 0};
  TBytes Twelve = {0x21, 0xFF, 12};
  Twelve.insert(Twelve.end(), Netscape.begin(), Netscape.end());
  Twelve.insert(Twelve.end(), {'Z', 3, 1, 9, 0, 0});
  const TBytes Four = {0, 1, 1, 0};
  // The pointer to the block also selects the branch below. The pixels are checked for all four,
  // because a reader that stopped one byte early or late in the extension would not find the image
  // after it.
  for (const TBytes* Block : {&Unknown, &Anim, &Ten, &Twelve}) {
    const TLoaded L = Load(TGifBuilder(2, 2).Raw(*Block).Pixels(0, 0, 2, 2, Four).Trailer().Bytes);
    ASSERT_EQ(L.Error, "");
    ASSERT_EQ(L.Gif->Images->Count(), 1);
    ASSERT_EQ(L.Frame(0)->Extensions.Count(), 1);
    EXPECT_EQ(L.Frame(0)->Data, Four);
    TGIFSubImage* F = L.Frame(0);
    if (Block == &Unknown) {
      auto* U = Nth<TGIFUnknownAppExtension>(F, 0);
      ASSERT_NE(U, nullptr);
      EXPECT_EQ(std::memcmp(U->Identifier, Xmp.data(), 11), 0);
      ASSERT_EQ(U->Blocks.size(), 2u);
      EXPECT_EQ(U->Blocks[0]->Data, TBytes({'a', 'b', 'c'}));
      // Written back unchanged.
      const TBytes Out = Saved(*L.Gif);
      EXPECT_NE(std::search(Out.begin(), Out.end(), Unknown.begin(), Unknown.end()), Out.end());
    } else if (Block == &Anim) {
      // Read as a loop extension, written as NETSCAPE2.0.
      ASSERT_NE(Nth<TGIFAppExtNSLoop>(F, 0), nullptr);
      EXPECT_EQ(Nth<TGIFAppExtNSLoop>(F, 0)->Loops, 7);
      const TBytes Out = Saved(*L.Gif);
      EXPECT_NE(std::search(Out.begin(), Out.end(), Netscape.begin(), Netscape.end()), Out.end());
    } else if (Block == &Ten) {
      // A block of 10: the identifier takes the byte after it, which also begins the data.
      auto* U = Nth<TGIFUnknownAppExtension>(F, 0);
      ASSERT_NE(U, nullptr);
      EXPECT_EQ(std::memcmp(U->Identifier, "ABCDEFGHIJ\x02", 11), 0);
      ASSERT_EQ(U->Blocks.size(), 1u);
      EXPECT_EQ(U->Blocks[0]->Data, TBytes({'x', 'y'}));
    } else {
      // A longer block keeps its identifier; the bytes past it are passed over.
      ASSERT_NE(Nth<TGIFAppExtNSLoop>(F, 0), nullptr);
      EXPECT_EQ(Nth<TGIFAppExtNSLoop>(F, 0)->Loops, 9);
    }
  }
}

TEST(GifExtensions, GraphicControlOfAFrame) {
  // The first graphic control is the frame's; a second one stays in the list beside it.
  const TLoaded L = Load(TGifBuilder(2, 2).Control(2, 30).Control(1, 40, 1).Pixels(0, 0, 2, 2, {0, 1, 1, 0}).Trailer().Bytes);
  ASSERT_EQ(L.Error, "");
  TGIFSubImage* F = L.Frame(0);
  ASSERT_EQ(F->Extensions.Count(), 2);
  EXPECT_EQ(F->GraphicControlExtension, F->Extensions.GetExtension(0));
  EXPECT_EQ(F->GraphicControlExtension->GetDelay(), 30);
  EXPECT_EQ(F->GraphicControlExtension->GetDisposal(), 2);
  // Transparent and GraphicControlExtension can therefore come from different blocks.
  EXPECT_TRUE(F->Transparent);  // the second one's transparent bit
  // Freeing the frame's one leaves the frame without.
  F->Extensions.Delete(0);
  // The second control is still in the list but does not move up to take the place of the deleted
  // one.
  EXPECT_EQ(F->GraphicControlExtension, nullptr);
  // A cut short block warns and leaves the frame opaque.
  const TLoaded S = Load(TGifBuilder(2, 2).Raw({0x21, 0xF9, 4, 1, 0}).Bytes);
  ASSERT_EQ(S.Error, "");
  EXPECT_EQ(S.Count(sOutOfData), 1);
  // The block announces 4 bytes and the file ends after 2. The flag byte 1 did carry the
  // transparent bit, so an opaque frame means that a partly read block is not applied.
  EXPECT_FALSE(S.Frame(0)->Transparent);
  // A transparent index past the table: an error when set, kept as read when loaded.
  auto Gif = OneFrame();
  TGIFSubImage* G = Gif->Images->GetFrame(0);
  std::vector<std::string> W;
  Gif->OnWarning = [&](TObject*, uint8_t, const std::string& M) { W.push_back(M); };
  auto* C = new TGIFGraphicControlExtension(G);
  G->Extensions.Add(C);
  // Count is the first index past the table, the smallest value that must be refused.
  C->SetTransparentColorIndex(G->ColorMap.Count);
  EXPECT_EQ(W, std::vector<std::string>{sBadColorIndex});
  EXPECT_EQ(C->GetTransparentColorIndex(), 0);
  const TLoaded Far = Load(TGifBuilder(2, 2).Control(0, 0, 200).Pixels(0, 0, 2, 2, {0, 1, 1, 0}).Trailer().Bytes);
  EXPECT_EQ(Far.Frame(0)->TransparentIndex(), 200);
}

TEST(GifExtensions, CopiedWithTheirFrame) {
  const TLoaded L = Load(TGifBuilder(2, 2).Loop(0).Comment("copy me").Control(3, 12, 1).Pixels(0, 0, 2, 2, {0, 1, 1, 0}).Trailer().Bytes);
  ASSERT_EQ(L.Error, "");
  TGIFPicture Copy;
  Copy.Assign(L.Gif.get());
  TGIFSubImage* F = Copy.Images->GetFrame(0);
  ASSERT_EQ(F->Extensions.Count(), 3);
  EXPECT_EQ(Nth<TGIFAppExtNSLoop>(F, 0)->Loops, 0);
  EXPECT_EQ(Nth<TGIFCommentExtension>(F, 1)->Text[0], "copy me");
  // The pointer must lead to the copy's own third extension; one carried over from the source
  // would dangle once the source is freed. The checks of SubImage and Image below hold the same
  // rule for the links back to frame and picture.
  EXPECT_EQ(F->GraphicControlExtension, F->Extensions.GetExtension(2));
  EXPECT_EQ(F->GraphicControlExtension->GetDelay(), 12);
  EXPECT_EQ(F->GraphicControlExtension->SubImage, F);
  EXPECT_TRUE(F->Transparent);
  EXPECT_EQ(F->Extensions.GetExtension(0)->Image, &Copy);
  EXPECT_EQ(Saved(Copy), Saved(*L.Gif));
}

// A class of this test's own, registered for a label and for an identifier no file uses.
class TTestExtension : public TGIFCommentExtension {
 public:
  using TGIFCommentExtension::TGIFCommentExtension;
  uint8_t GetExtensionType() const override { return 0x03; }
  // Hides the ClassInfo of the base class. The registry hands back this very address, so the
  // object has to be static and outlive every load.
  static const TGIFExtensionClassInfo ClassInfo;
};
// The factory makes the class whose label was registered; reading the sub-blocks into Text is
// inherited from the comment extension.
const TGIFExtensionClassInfo TTestExtension::ClassInfo = {
    "TTestExtension", [](TGIFSubImage* S) -> TGIFExtension* { return new TTestExtension(S); }, &TGIFExtension::FindSubExtension};

class TTestAppExtension : public TGIFUnknownAppExtension {
 public:
  using TGIFUnknownAppExtension::TGIFUnknownAppExtension;
  static const TGIFExtensionClassInfo ClassInfo;
};
const TGIFExtensionClassInfo TTestAppExtension::ClassInfo = {
    "TTestAppExtension", [](TGIFSubImage* S) -> TGIFExtension* { return new TTestAppExtension(S); },
    &TGIFApplicationExtension::FindSubExtension};

// The null checks must come before the registrations, which nothing here takes back. The label
// must also be one that no other test needs unknown: HostileFilesAreRefused relies on 0x02 for
// that.
TEST(GifExtensions, Registries) {
  EXPECT_EQ(FindExtensionClass(0x01), &TGIFTextExtension::ClassInfo);
  EXPECT_EQ(FindExtensionClass(0xF9), &TGIFGraphicControlExtension::ClassInfo);
  EXPECT_EQ(FindExtensionClass(0xFE), &TGIFCommentExtension::ClassInfo);
  // 0xFF leads only to the general application class; the identifier picks the particular one
  // through the second registry.
  EXPECT_EQ(FindExtensionClass(0xFF), &TGIFApplicationExtension::ClassInfo);
  EXPECT_EQ(FindExtensionClass(0x03), nullptr);
  TGIFApplicationIdentifier Id;
  std::memcpy(Id, "ANIMEXTS1.0", 11);
  EXPECT_EQ(FindAppExtensionClass(Id), &TGIFAppExtNSLoop::ClassInfo);
  // Two spaces pad the name to 8 characters, and with "1.0" it fills the 11 bytes. The bytes in
  // App must match it exactly.
  std::memcpy(Id, "MQTEST  1.0", 11);
  EXPECT_EQ(FindAppExtensionClass(Id), nullptr);

  RegisterExtension(0x03, &TTestExtension::ClassInfo);
  RegisterAppExtension(Id, &TTestAppExtension::ClassInfo);
  EXPECT_EQ(FindExtensionClass(0x03), &TTestExtension::ClassInfo);
  TBytes App = {0x21, 0xFF, 11, 'M', 'Q', 'T', 'E', 'S', 'T', ' ', ' ', '1', '.', '0', 1, 'q', 0};
  // No image follows, so both extensions land in a frame without pixels, which is still Frame(0).
  const TLoaded L = Load(TGifBuilder(2, 2).Raw({0x21, 0x03, 2, 'h', 'i', 0}).Raw(App).Trailer().Bytes);
  ASSERT_EQ(L.Error, "");
  ASSERT_EQ(L.Frame(0)->Extensions.Count(), 2);
  auto* T = Nth<TTestExtension>(L.Frame(0), 0);
  ASSERT_NE(T, nullptr);
  EXPECT_EQ(T->Text[0], "hi");
  EXPECT_NE(Nth<TTestAppExtension>(L.Frame(0), 1), nullptr);
}

}  // namespace
}  // namespace mq::test
