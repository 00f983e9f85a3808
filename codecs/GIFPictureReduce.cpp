// Colour reduction: scan-line access to bitmaps, the octree quantiser, the optimised and fixed
// palettes, and ReduceColors, which turns a bitmap of any format into an 8-bit bitmap with a
// 256-entry colour table.
#include <algorithm>
#include <cstring>
#include <new>

#include "codecs/GIFPicture.h"

namespace mq {

// ---------------------------------------------------------------------------------------------
// Scan lines.

TPixelFormat GetBitmapPixelFormat(const TBitmap& Bitmap) { return Bitmap.PixelFormat(); }

// The pixel format is changed on the bitmap itself, so a caller that still needs the old format
// must work on a copy.
void SetBitmapPixelFormat(TBitmap& Bitmap, TPixelFormat Format) { Bitmap.SetPixelFormat(Format); }

// Converts the source bitmap in place before a row is read, so rows fetched through the reader are
// already in the requested format. ProcessImage steps through them three bytes at a time and
// therefore needs a pf24bit reader.
TDIBReader::TDIBReader(TBitmap& ABitmap, TPixelFormat APixelFormat) : TDIB(ABitmap, APixelFormat) {
  SetBitmapPixelFormat(Bitmap, PixelFormat);
}

// Only checks and stores the arguments. The target bitmap is first touched when GetScanline is
// called, so the palette handle must stay valid at least until then.
TDIBWriter::TDIBWriter(TBitmap& ABitmap, TPixelFormat APixelFormat, int32_t AWidth, int32_t AHeight,
                       HPALETTE APalette)
    : TDIB(ABitmap, APixelFormat), Palette(APalette), Height(AHeight), Width(AWidth) {
  if (PixelFormat != TPixelFormat::pf8bit && PixelFormat != TPixelFormat::pf24bit) GIFError(sUnsupportedPixelFormat);
  if (Width <= 0 || Height <= 0) GIFError(sInvalidDimensions);
}

// The pixels go straight into the target bitmap: bottom-up rows, and for 8 bits a colour table
// of 256 entries, the palette's first and zero entries after them.
void TDIBWriter::CreateDIB() {
  // Checked before the target is cleared, so a refused size leaves the old picture in place.
  if (!PictureSizeAllowed(Width, Height)) throw EOutOfMemory(sOutOfMemDIB);
  HPALETTE Table = nullptr;
  if (PixelFormat == TPixelFormat::pf8bit) {
    TPaletteEntry E[256] = {};
    // E starts zeroed, so a palette with fewer than 256 entries leaves the rest black. With 20
    // entries, slots 20 to 255 stay zero.
    GetPaletteEntries(Palette, 0, 256, E);
    // Flags such as PC_NOCOLLAPSE matter to palette mapping, not to a bitmap's colour table, so
    // only the colours are carried over.
    for (TPaletteEntry& P : E) P.peFlags = 0;
    Table = GDICheck(CreatePalette(E, 256));
  }
  try {
    Bitmap.Assign(nullptr);
    Bitmap.SetPixelFormat(PixelFormat);
    Bitmap.SetPalette(Table);
    // From here on the bitmap owns the palette. Clearing the handle keeps the catch blocks from
    // deleting it a second time if SetSize throws.
    Table = nullptr;
    Bitmap.SetSize(Width, Height);
  } catch (const std::bad_alloc&) {
    DeletePalette(Table);
    throw EOutOfMemory(sOutOfMemDIB);
  } catch (...) {
    DeletePalette(Table);
    throw;
  }
  // Set only after every step has succeeded, so a failed creation is tried again by the next
  // GetScanline.
  Created_ = true;
}

// Creates the bitmap on the first request and then hands out rows of that same bitmap. Errors of
// CreateDIB therefore surface here rather than in the constructor.
uint8_t* TDIBWriter::GetScanline(int32_t Row) {
  if (!Created_) CreateDIB();
  return Bitmap.ScanLine(Row);
}

// ---------------------------------------------------------------------------------------------
// The octree.

TColorQuantizer::TColorQuantizer(int32_t AMaxColors, int32_t AColorBits) : MaxColors(AMaxColors), ColorBits(AColorBits) {
  // No leaf would do for 0 colours, and the colour table has 256 entries.
  if (MaxColors < 1 || MaxColors > 256) GIFError(sInvalidColorCount);
  // ChildIndex shifts by 7 - Level and the deepest inner level is ColorBits - 1, so 8 is the
  // largest depth that keeps the shift from going negative.
  if (ColorBits < 1 || ColorBits > 8) GIFError(sInvalidColorBits);
  // At most MaxColors + 1 leaves, each below at most ColorBits inner nodes, exist at once.
  const size_t Most = static_cast<size_t>((MaxColors + 1) * (ColorBits + 1) + 1);
  // For 256 colours and 8 bits this is 257 * 9 + 1 = 2314 nodes, the extra one being node 0.
  Nodes.reserve(Most);
  Links.reserve(Most);
  // Node 0 is a placeholder that stands for "no node". Its links are all 0, which lets AddColor
  // walk through a gap without testing at each level.
  Nodes.emplace_back();
  Links.emplace_back();
}

// Takes a node from the free list if there is one, otherwise appends one. A reused node is reset
// in both arrays, since it still holds old sums, links and its leaf mark.
TOctreeIndex TColorQuantizer::NewNode() {
  TOctreeIndex N = Free_;
  if (N != 0) {
    Free_ = Nodes[N].Next;
    Nodes[N] = TOctreeNode{};
    Links[N] = TOctreeLinks{};
    return N;
  }
  if (Nodes.size() > 0xFFFF) GIFError(sInvalidColorCount);  // beyond the bound above: never
  Nodes.emplace_back();
  Links.emplace_back();
  return static_cast<TOctreeIndex>(Nodes.size() - 1);
}

// A leaf's eight links point back to itself, so a walk that goes on below it stays there. Code
// that descends through children must test IsLeaf first, or it would never end.
void TColorQuantizer::MakeLeaf(TOctreeIndex Node) {
  Nodes[Node].IsLeaf = true;
  for (TOctreeIndex& C : Links[Node].Children) C = Node;
}

// Frees the node and everything below it by pushing them on the free list. Next also chains the
// reducible nodes, so an inner node must be off that list before it is freed; ReduceTree meets
// this because the children it frees are leaves.
void TColorQuantizer::FreeNode(TOctreeIndex Node) {
  if (!Nodes[Node].IsLeaf)
    for (int I = 7; I >= 0; --I)
      if (Links[Node].Children[I] != 0) FreeNode(Links[Node].Children[I]);
  Nodes[Node].Next = Free_;
  Free_ = Node;
}

namespace {
// The child of a node of Level for a colour: bit 7 - Level of each channel.
inline int ChildIndex(uint8_t Red, uint8_t Green, uint8_t Blue, int Level) {
  // Colour (200, 100, 50) has top bits 1, 0, 0 and goes to child 4 at level 0; the next bits 1, 1,
  // 0 lead to child 6 at level 1.
  const int Shift = 7 - Level;
  return (((Red >> Shift) & 1) << 2) | (((Green >> Shift) & 1) << 1) | ((Blue >> Shift) & 1);
}
}  // namespace

// Adds one pixel and returns the leaf that took it. The top four bits of each channel select a
// remembered node partway down the tree, which saves the upper levels of the walk. Colour (200,
// 100, 50) gives key 0xC63.
TOctreeIndex TColorQuantizer::AddColor(uint8_t Red, uint8_t Green, uint8_t Blue) {
  const int Key = (Red >> 4) << 8 | (Green >> 4) << 4 | (Blue >> 4);
  TOctreeIndex N = ShortcutNode_[Key];
  if (ColorBits <= ShortcutLevel || N == 0) return AddColorFromRoot(Red, Green, Blue);
  // From the shortcut down to the leaves' level; a leaf higher up keeps the walk on itself, and a
  // missing node leads to node 0, whose links lead nowhere else.
  for (int Level = ShortcutDepth_[Key]; Level < ColorBits; ++Level) N = Links[N].Children[ChildIndex(Red, Green, Blue, Level)];
  // The walk ran into a gap, so the full walk has to build the missing nodes.
  if (N == 0) return AddColorFromRoot(Red, Green, Blue);
  TOctreeNode& Leaf = Nodes[N];
  ++Leaf.PixelCount;
  Leaf.RedSum += Red;
  Leaf.GreenSum += Green;
  Leaf.BlueSum += Blue;
  return N;
}

// The walk that makes what is missing: a new node at the leaves' level is a leaf, any other one
// joins the reducible nodes of its level.
TOctreeIndex TColorQuantizer::AddColorFromRoot(uint8_t Red, uint8_t Green, uint8_t Blue) {
  const bool Shortcut = ColorBits > ShortcutLevel;
  const int Key = (Red >> 4) << 8 | (Green >> 4) << 4 | (Blue >> 4);
  TOctreeIndex Parent = 0, N = Tree;
  int Slot = 0;
  for (int Level = 0;; ++Level) {
    if (N == 0) {
      N = NewNode();
      if (Parent == 0)
        Tree = N;
      else
        Links[Parent].Children[Slot] = N;
      if (Level == ColorBits) {
        MakeLeaf(N);
        ++LeafCount;
      } else {
        Nodes[N].Next = ReducibleNodes[Level];
        ReducibleNodes[Level] = N;
      }
    }
    // The reference is taken after NewNode, which may append to the vector.
    TOctreeNode& Node = Nodes[N];
    // Remembers the node at ShortcutLevel, or a leaf met above it, together with its depth, so
    // that AddColor knows at which bit to go on.
    if (Shortcut && Level <= ShortcutLevel && (Level == ShortcutLevel || Node.IsLeaf)) {
      ShortcutNode_[Key] = N;
      ShortcutDepth_[Key] = static_cast<uint8_t>(Level);
    }
    if (Node.IsLeaf) {
      ++Node.PixelCount;
      Node.RedSum += Red;
      Node.GreenSum += Green;
      Node.BlueSum += Blue;
      return N;
    }
    Slot = ChildIndex(Red, Green, Blue, Level);
    Parent = N;
    N = Links[N].Children[Slot];
  }
}

// Folds one inner node of the deepest level that has any into a leaf, adding up its children's
// counts and sums. Nothing reducible lies deeper, so the children are all leaves. Returns false
// when no inner node is left, which ends the caller's loop.
bool TColorQuantizer::ReduceTree() {
  int Level = ColorBits - 1;
  while (Level > 0 && ReducibleNodes[Level] == 0) --Level;
  const TOctreeIndex Index = ReducibleNodes[Level];
  if (Index == 0) return false;
  TOctreeNode& Node = Nodes[Index];
  // The node becomes a leaf, so it must leave the reducible list.
  ReducibleNodes[Level] = Node.Next;
  int Children = 0;
  for (TOctreeIndex& Child : Links[Index].Children) {
    if (Child == 0) continue;
    const TOctreeNode& C = Nodes[Child];
    Node.PixelCount += C.PixelCount;
    Node.RedSum += C.RedSum;
    Node.GreenSum += C.GreenSum;
    Node.BlueSum += C.BlueSum;
    FreeNode(Child);
    Child = 0;
    ++Children;
  }
  MakeLeaf(Index);
  // The children go and one leaf takes their place: three children lower the count by 2, a single
  // child by 0. That is why ProcessImage may need several calls to get under the limit.
  LeafCount -= Children - 1;
  // Nodes freed here may be remembered as shortcuts, and their numbers will be reused. A fold at
  // ShortcutLevel or deeper frees only nodes below the shortcuts, so the table stays valid.
  if (Level < ShortcutLevel) {
    std::fill(std::begin(ShortcutNode_), std::end(ShortcutNode_), TOctreeIndex{0});
  }
  return true;
}

// Feeds all pixels to the tree and folds it whenever there are more than MaxColors leaves, so
// memory stays bounded whatever the number of colours in the picture.
bool TColorQuantizer::ProcessImage(TDIB& Reader) {
  const int32_t W = Reader.Bitmap.Width(), H = Reader.Bitmap.Height();
  if (W <= 0) return true;  // an empty picture adds no colour
  for (int32_t Y = 0; Y < H; ++Y) {
    const uint8_t* P = Reader.GetScanline(Y);
    // A run of one colour reaches the same leaf as long as the tree keeps its shape.
    TOctreeIndex Last = 0;
    uint8_t LR = 0, LG = 0, LB = 0;
    for (int32_t X = 0; X < W; ++X, P += 3) {
      // 24-bit rows store blue, green, red in that order.
      const uint8_t R = P[2], G = P[1], B = P[0];
      if (Last != 0 && R == LR && G == LG && B == LB) {
        TOctreeNode& N = Nodes[Last];
        ++N.PixelCount;
        N.RedSum += R;
        N.GreenSum += G;
        N.BlueSum += B;
        continue;
      }
      Last = AddColor(R, G, B);
      LR = R, LG = G, LB = B;
      if (LeafCount > MaxColors) {
        while (LeafCount > MaxColors && ReduceTree()) {
        }
        // The fold may have freed the leaf of the current run, so the next pixel has to look it up
        // again.
        Last = 0;
      }
    }
  }
  return true;
}

namespace {
// Walks depth first in child order and writes each leaf's mean colour, rounded down: reds 10 and
// 11 give 21 / 2 = 10.
void CollectLeaves(const std::vector<TOctreeNode>& Nodes, const std::vector<TOctreeLinks>& Links, TOctreeIndex Index,
                   TRGBQuad (&Table)[256], int& Count) {
  const TOctreeNode& Node = Nodes[Index];
  if (Node.IsLeaf) {
    if (Count >= 256) return;
    TRGBQuad& Q = Table[Count++];
    Q = {};
    if (Node.PixelCount > 0) {
      Q.rgbRed = static_cast<uint8_t>(Node.RedSum / Node.PixelCount);
      Q.rgbGreen = static_cast<uint8_t>(Node.GreenSum / Node.PixelCount);
      Q.rgbBlue = static_cast<uint8_t>(Node.BlueSum / Node.PixelCount);
    }
    return;
  }
  for (TOctreeIndex Child : Links[Index].Children)
    if (Child != 0) CollectLeaves(Nodes, Links, Child, Table, Count);
}
}  // namespace

// Returns the number of entries filled, which can be less than MaxColors. Entries beyond it are
// left as the caller set them.
int TColorQuantizer::GetColorTable(TRGBQuad (&Table)[256]) const {
  int Count = 0;
  if (Tree != 0) CollectLeaves(Nodes, Links, Tree, Table, Count);
  return Count;
}

// ---------------------------------------------------------------------------------------------
// Palettes.

namespace {
constexpr uint8_t PC_NOCOLLAPSE = 4;

// The system palette's static colours: ten dark ones, then ten light ones.
constexpr uint8_t StockColors[20][3] = {
    {0x00, 0x00, 0x00}, {0x80, 0x00, 0x00}, {0x00, 0x80, 0x00}, {0x80, 0x80, 0x00}, {0x00, 0x00, 0x80},
    {0x80, 0x00, 0x80}, {0x00, 0x80, 0x80}, {0xC0, 0xC0, 0xC0}, {0xC0, 0xDC, 0xC0}, {0xA6, 0xCA, 0xF0},
    {0xFF, 0xFB, 0xF0}, {0xA0, 0xA0, 0xA4}, {0x80, 0x80, 0x80}, {0xFF, 0x00, 0x00}, {0x00, 0xFF, 0x00},
    {0xFF, 0xFF, 0x00}, {0x00, 0x00, 0xFF}, {0xFF, 0x00, 0xFF}, {0x00, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF}};

TPaletteEntry Stock(int I) { return {StockColors[I][0], StockColors[I][1], StockColors[I][2], 0}; }

HPALETTE GreyPalette(std::initializer_list<uint8_t> Levels) {
  TPaletteEntry E[256];
  int N = 0;
  for (uint8_t L : Levels) E[N++] = {L, L, L, PC_NOCOLLAPSE};
  return GDICheck(CreatePalette(E, N));
}
}  // namespace

HPALETTE CreateStockDefaultPalette() {
  TPaletteEntry E[20];
  for (int I = 0; I < 20; ++I) E[I] = Stock(I);
  return GDICheck(CreatePalette(E, 20));
}

HPALETTE CreateGrayScalePalette() {
  TPaletteEntry E[256];
  for (int I = 0; I < 256; ++I) E[I] = {static_cast<uint8_t>(I), static_cast<uint8_t>(I), static_cast<uint8_t>(I), PC_NOCOLLAPSE};
  return GDICheck(CreatePalette(E, 256));
}

HPALETTE CreateMonochromePalette() { return GreyPalette({0x00, 0xFF}); }

HPALETTE CreateWindowsGrayPalette() { return GreyPalette({0x00, 0x80, 0xC0, 0xFF}); }

// There is no screen device here to ask: the halftone palette of a 256-colour screen is the
// static colours at both ends, the 6 x 6 x 6 colour cube and twenty greys between them.
HPALETTE CreateScreenHalftonePalette() {
  // The layout is 10 dark static colours, 216 cube colours from 10, 20 greys from 226 and 10 light
  // static colours from 246, 256 in all. Cube entry I = 100 becomes (102, 204, 204) at index 110.
  TPaletteEntry E[256];
  for (int I = 0; I < 10; ++I) {
    E[I] = Stock(I);
    E[246 + I] = Stock(10 + I);
  }
  for (int I = 0; I < 216; ++I)
    E[10 + I] = {static_cast<uint8_t>(I / 36 * 51), static_cast<uint8_t>(I / 6 % 6 * 51), static_cast<uint8_t>(I % 6 * 51), 0};
  for (int I = 0; I < 20; ++I) {
    // Runs from 12 to 242, leaving out black and white, which the cube already has.
    const uint8_t L = static_cast<uint8_t>((I + 1) * 255 / 21);
    E[226 + I] = {L, L, L, 0};
  }
  return GDICheck(CreatePalette(E, 256));
}

// Builds a palette from the colours of the reader's picture. With Windows set, the passed Colors
// is replaced by 236, and the static colours take ten slots at each end. If the picture yields
// fewer colours, the unused entries are black, and the palette keeps its full length.
HPALETTE CreateOptimizedPalette(TDIB& Reader, int32_t Colors, int32_t ColorBits, bool Windows) {
  TPaletteEntry E[256] = {};
  int Offset = 0, EntryCount = Colors;
  if (Windows) {
    for (int I = 0; I < 10; ++I) {
      E[I] = Stock(I);
      E[246 + I] = Stock(10 + I);
    }
    Colors = 236;
    Offset = 10;
    EntryCount = 256;
  }
  TRGBQuad Table[256] = {};
  {
    // The constructor rejects a Colors outside 1 to 256 before the copy loop below indexes the
    // tables with it.
    TColorQuantizer Q(Colors, ColorBits);
    Q.ProcessImage(Reader);
    Q.GetColorTable(Table);
  }
  for (int I = 0; I < Colors; ++I)
    E[Offset + I] = {Table[I].rgbRed, Table[I].rgbGreen, Table[I].rgbBlue, Table[I].rgbReserved};
  return GDICheck(CreatePalette(E, EntryCount));
}

HPALETTE CreateOptimizedPaletteForBitmap(TBitmap& Bitmap, int32_t Colors, int32_t ColorBits, bool Windows) {
  TDIBReader Reader(Bitmap, TPixelFormat::pf24bit);
  return CreateOptimizedPalette(Reader, Colors, ColorBits, Windows);
}

// ---------------------------------------------------------------------------------------------
// ReduceColors.

namespace {
// Frees the palette on every way out of ReduceColors, including early returns and exceptions.
struct TPaletteOwner {
  HPALETTE P = nullptr;
  ~TPaletteOwner() { DeletePalette(P); }
};
}  // namespace

// Picks a palette, a matching colour lookup and a ditherer, then lets DitherRows fill the 8-bit
// result. crNone instead returns a 24-bit copy and leaves the source as it was; the other
// reductions convert the source to 24 bits. An unknown reduction or dither mode gives a bitmap
// without pixels.
std::unique_ptr<TBitmap> ReduceColors(TBitmap& Bitmap, TGIFColorReduction ColorReduction, TGIFDitherMode DitherMode,
                                      int32_t ReductionBits, HPALETTE CustomPalette) {
  auto Result = std::make_unique<TBitmap>();
  if (ColorReduction == crNone) {
    Result->Assign(&Bitmap);
    Result->SetPixelFormat(TPixelFormat::pf24bit);
    return Result;
  }
  const int32_t W = Bitmap.Width(), H = Bitmap.Height();
  if (int64_t{W} * H > 500000) Result->SetPixelFormat(TPixelFormat::pf1bit);
  // 1 shl ReductionBits colours must fit the colour table.
  if (ColorReduction == crQuantize && (ReductionBits < 1 || ReductionBits > 8)) GIFError(sInvalidColorBits);

  TDIBReader Reader(Bitmap, TPixelFormat::pf24bit);
  TPaletteOwner Palette;
  switch (ColorReduction) {
    case crWindows20: Palette.P = CreateStockDefaultPalette(); break;
    case crWindowsHalftone: Palette.P = CreateScreenHalftonePalette(); break;
    case crWindowsGray: Palette.P = CreateWindowsGrayPalette(); break;
    case crMonochrome: Palette.P = CreateMonochromePalette(); break;
    case crGrayScale: Palette.P = CreateGrayScalePalette(); break;
    case crNetscape: Palette.P = CreateWebPalette(); break;
    // ReductionBits sets the number of colours, 3 giving 8, while the tree always uses the full 8
    // bits per channel.
    case crQuantize: Palette.P = CreateOptimizedPalette(Reader, 1 << ReductionBits, 8, false); break;
    case crQuantizeWindows: Palette.P = CreateOptimizedPaletteForBitmap(Bitmap, 256, 8, true); break;
    // Copied because the owner deletes its palette, while the caller keeps the custom one.
    case crPalette: Palette.P = CopyPalette(CustomPalette); break;
    default: return Result;
  }

  std::unique_ptr<TColorLookup> Lookup;
  switch (ColorReduction) {
    case crMonochrome: Lookup = std::make_unique<TMonochromeLookup>(Palette.P); break;
    case crGrayScale: Lookup = std::make_unique<TGrayScaleLookup>(Palette.P); break;
    case crNetscape: Lookup = std::make_unique<TNetscapeColorLookup>(Palette.P); break;
    default: Lookup = std::make_unique<TFastColorLookup>(Palette.P); break;
  }
  // Without palette entries there is nothing to map pixels to, so the result stays without pixels.
  if (Lookup->Colors == 0) return Result;

  // The ditherers get a bare pointer to the lookup, so Lookup is declared first and destroyed
  // after them.
  std::unique_ptr<TDitherEngine> Ditherer;
  switch (DitherMode) {
    case dmNearest: Ditherer = std::make_unique<TDitherEngine>(W, Lookup.get()); break;
    case dmFloydSteinberg: Ditherer = std::make_unique<TFloydSteinbergDitherer>(W, Lookup.get()); break;
    case dmStucki: Ditherer = std::make_unique<TStuckiDitherer>(W, Lookup.get()); break;
    case dmSierra: Ditherer = std::make_unique<TSierraDitherer>(W, Lookup.get()); break;
    case dmJaJuNi: Ditherer = std::make_unique<TJaJuNiDitherer>(W, Lookup.get()); break;
    case dmSteveArche: Ditherer = std::make_unique<TSteveArcheDitherer>(W, Lookup.get()); break;
    case dmBurkes: Ditherer = std::make_unique<TBurkesDitherer>(W, Lookup.get()); break;
    default: return Result;
  }

  // The bitmap is created from Palette.P when the first row is requested, so the palette must live
  // through DitherRows.
  TDIBWriter Writer(*Result, TPixelFormat::pf8bit, W, H, Palette.P);
  DitherRows(*Ditherer, *Lookup, Reader, Writer, W, H);
  return Result;
}

}  // namespace mq
