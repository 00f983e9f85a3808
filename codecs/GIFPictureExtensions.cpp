// The extension blocks of a frame: the common part, the registries that tell a block's class by
// its label (and an application's by its identifier), the extension list of a frame, and the
// graphic control, text, comment and application extensions with the loop count.
#include <algorithm>
#include <array>
#include <cstring>

#include "codecs/GIFPicture.h"

namespace mq {

namespace {

// Each ClassInfo stores an instance of this as its Create function, so a class picked at run time
// can be built without naming its type. The object comes back as a raw pointer that the caller
// owns.
template <class T>
TGIFExtension* Make(TGIFSubImage* SubImage) {
  return new T(SubImage);
}

struct TLabelRecord {
  TGIFExtensionClass Class;
  uint8_t Label;
};
// The identifier is held as a std::array because a search compares whole identifiers with ==,
// which on built-in arrays would compare addresses.
struct TAppRecord {
  TGIFExtensionClass Class;
  std::array<uint8_t, 11> Identifier;
};

std::array<uint8_t, 11> ToArray(const TGIFApplicationIdentifier& Id) {
  std::array<uint8_t, 11> A;
  std::memcpy(A.data(), Id, 11);
  return A;
}

// The table is a local static, built on the first call, so a registration made during the static
// initialisation of another source file still finds the built-in records in place before its own.
std::vector<TLabelRecord>& ExtensionRegistry() {
  static std::vector<TLabelRecord> R = {{&TGIFTextExtension::ClassInfo, bsPlainTextExtension},
                                        {&TGIFGraphicControlExtension::ClassInfo, bsGraphicControlExtension},
                                        {&TGIFCommentExtension::ClassInfo, bsCommentExtension},
                                        {&TGIFApplicationExtension::ClassInfo, bsApplicationExtension}};
  return R;
}

const TGIFApplicationIdentifier NetscapeLoop = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
const TGIFApplicationIdentifier AnimExtsLoop = {'A', 'N', 'I', 'M', 'E', 'X', 'T', 'S', '1', '.', '0'};

// Both loop identifiers lead to the same class, which reads either of them.
std::vector<TAppRecord>& AppExtensionRegistry() {
  static std::vector<TAppRecord> R = {{&TGIFAppExtNSLoop::ClassInfo, ToArray(NetscapeLoop)},
                                      {&TGIFAppExtNSLoop::ClassInfo, ToArray(AnimExtsLoop)}};
  return R;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Registries: searched from the last record down, so that a later registration wins.

void RegisterExtension(uint8_t Label, TGIFExtensionClass Class) { ExtensionRegistry().push_back({Class, Label}); }

// Returns null for a label nobody registered; the extension list turns that into
// sUnknownExtension.
TGIFExtensionClass FindExtensionClass(uint8_t Label) {
  const auto& R = ExtensionRegistry();
  for (auto It = R.rbegin(); It != R.rend(); ++It)
    if (It->Label == Label) return It->Class;
  return nullptr;
}

void RegisterAppExtension(const TGIFApplicationIdentifier& Identifier, TGIFExtensionClass Class) {
  AppExtensionRegistry().push_back({Class, ToArray(Identifier)});
}

// All 11 bytes must match exactly, case included. Null means no class of its own, and
// FindSubExtension then falls back to TGIFUnknownAppExtension.
TGIFExtensionClass FindAppExtensionClass(const TGIFApplicationIdentifier& Identifier) {
  const auto& R = AppExtensionRegistry();
  const auto Id = ToArray(Identifier);
  for (auto It = R.rbegin(); It != R.rend(); ++It)
    if (It->Identifier == Id) return It->Class;
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// The common part.

TGIFExtension::TGIFExtension(TGIFSubImage* ASubImage) : TGIFItem(ASubImage->Image), SubImage(ASubImage) {}

// Unlinks the extension from its frame's list, so the frame and its list must still be alive when
// an extension is destroyed.
TGIFExtension::~TGIFExtension() { SubImage->Extensions.Remove(this); }

void TGIFExtension::SaveToStream(TStream& Stream) {
  const uint8_t Head[2] = {bsExtensionIntroducer, GetExtensionType()};
  Stream.WriteBuffer(Head, 2);
}

// Reads the introducer and label again although the list loader has already looked at them: the
// stream must stand on the introducer, and the label must be the one this class writes.
void TGIFExtension::LoadFromStream(TStream& Stream) {
  uint8_t Head[2];
  ReadCheck(Stream, Head, 2);
  if (Head[0] != bsExtensionIntroducer) GIFError(sBadExtensionIntroducer);
  if (Head[1] != GetExtensionType()) GIFError(sBadExtensionLabel);
}

// Expects the stream just past the introducer and peeks: once a label has been read and the search
// has ended, the position is put back. A class is asked for a more specific one until it answers
// with itself. For a loop block the application label gives TGIFApplicationExtension, the 11-byte
// identifier gives TGIFAppExtNSLoop, and that class, asked in turn, meets the data size 3, too
// short for an identifier, and returns itself.
TGIFExtensionClass TGIFExtension::FindExtension(TStream& Stream) {
  const int64_t Start = Stream.Position();
  uint8_t Label;
  if (!NextByte(Stream, Label)) return nullptr;
  TGIFExtensionClass Class = FindExtensionClass(Label);
  // Each step reads on, so the search ends at the latest with the stream.
  while (Class != nullptr) {
    const TGIFExtensionClass Next = Class->FindSubExtension(Class, Stream);
    if (Next == Class) break;
    Class = Next;
  }
  Stream.SetPosition(Start);
  return Class;
}

// Reads extensions until an image separator or trailer, which is left unread for the caller. A
// foreign byte ends the list the same way, but with a warning. If the stream runs out there is no
// byte to give back, so those paths return without seeking.
void TGIFExtensionList::LoadFromStream(TStream& Stream, TObject* Parent) {
  auto* Frame = static_cast<TGIFSubImage*>(Parent);
  uint8_t B;
  if (!NextByte(Stream, B)) return;
  while (B != bsImageSeparator && B != bsTrailer) {
    if (B != bsExtensionIntroducer) {
      Warning(1, sBadExtensionIntroducer);
      break;
    }
    const TGIFExtensionClass Class = TGIFExtension::FindExtension(Stream);
    if (Class == nullptr) GIFError(sUnknownExtension);
    // FindExtension left the stream after the introducer; one step back puts it where the
    // extension's own LoadFromStream starts.
    Stream.Seek(-1, TSeekOrigin::soCurrent);
    // Held by a unique_ptr until loading has succeeded, so an exception from LoadFromStream frees
    // the half-read extension instead of leaking it.
    std::unique_ptr<TGIFExtension> E(Class->Create(Frame));
    E->LoadFromStream(Stream);
    Add(E.release());
    if (!NextByte(Stream, B)) return;
  }
  Stream.Seek(-1, TSeekOrigin::soCurrent);
}

// ---------------------------------------------------------------------------------------------
// Graphic control.

const TGIFExtensionClassInfo TGIFGraphicControlExtension::ClassInfo = {
    "TGIFGraphicControlExtension", &Make<TGIFGraphicControlExtension>, &TGIFExtension::FindSubExtension};

// The first graphic control extension of a frame becomes the one the frame points to; a further
// one does not replace it while that pointer is set.
TGIFGraphicControlExtension::TGIFGraphicControlExtension(TGIFSubImage* ASubImage) : TGIFExtension(ASubImage) {
  if (SubImage->GraphicControlExtension == nullptr) SubImage->GraphicControlExtension = this;
}

// Runs before the base destructor and clears the frame's pointer only if it is this object, so
// that destroying a second extension does not detach the first.
TGIFGraphicControlExtension::~TGIFGraphicControlExtension() {
  if (GetTransparent()) SubImage->Transparent = false;
  if (SubImage->GraphicControlExtension == this) SubImage->GraphicControlExtension = nullptr;
}

// The transparency state lives in two places, bit 0 of Packed and the frame's flag, and both must
// change together. The other bits of Packed are kept: 0x08 becomes 0x09 for true and 0x08 again
// for false.
void TGIFGraphicControlExtension::SetTransparent(bool Value) {
  SubImage->Transparent = Value;
  Block.Packed = static_cast<uint8_t>(Value ? Block.Packed | 0x01 : Block.Packed & ~0x01);
}

// An index outside the active colour map is replaced by 0 with a warning: with 4 colours, 3 is
// kept and 4 becomes 0. An empty map gives nothing to check against, so the index is stored as its
// low eight bits.
void TGIFGraphicControlExtension::SetTransparentColorIndex(int Index) {
  const TGIFColorMap& Map = SubImage->ActiveColorMap();
  if (Map.Count > 0 && (Index < 0 || Index >= Map.Count)) {
    Warning(1, sBadColorIndex);
    Index = 0;
  }
  Block.TransparentColorIndex = static_cast<uint8_t>(Index);
}

void TGIFGraphicControlExtension::SaveToStream(TStream& Stream) {
  TGIFExtension::SaveToStream(Stream);
  // The structure goes out as raw memory, so its member order and packing are the file format;
  // LoadFromStream relies on the same layout.
  Stream.WriteBuffer(&Block, sizeof Block);
}

// The block size and terminator are kept as read and written back unchanged.
void TGIFGraphicControlExtension::LoadFromStream(TStream& Stream) {
  TGIFExtension::LoadFromStream(Stream);
  if (Stream.Read(&Block, sizeof Block) != static_cast<int64_t>(sizeof Block)) {
    Warning(1, sOutOfData);
    return;
  }
  // Only ever raises the frame's flag; a block without the transparent bit leaves it as it was.
  if (GetTransparent()) SubImage->Transparent = true;
}

// ---------------------------------------------------------------------------------------------
// Plain text and comment.

const TGIFExtensionClassInfo TGIFTextExtension::ClassInfo = {"TGIFTextExtension", &Make<TGIFTextExtension>,
                                                             &TGIFExtension::FindSubExtension};

void TGIFTextExtension::SaveToStream(TStream& Stream) {
  TGIFExtension::SaveToStream(Stream);
  Stream.WriteBuffer(&Block, sizeof Block);
  WriteStrings(Stream, Text);
}

void TGIFTextExtension::LoadFromStream(TStream& Stream) {
  TGIFExtension::LoadFromStream(Stream);
  ReadCheck(Stream, &Block, sizeof Block);
  ReadStrings(Stream, Text);
}

const TGIFExtensionClassInfo TGIFCommentExtension::ClassInfo = {"TGIFCommentExtension", &Make<TGIFCommentExtension>,
                                                                &TGIFExtension::FindSubExtension};

void TGIFCommentExtension::SaveToStream(TStream& Stream) {
  TGIFExtension::SaveToStream(Stream);
  WriteStrings(Stream, Text);
}

void TGIFCommentExtension::LoadFromStream(TStream& Stream) {
  TGIFExtension::LoadFromStream(Stream);
  ReadStrings(Stream, Text);
}

// ---------------------------------------------------------------------------------------------
// Application extensions.

const TGIFExtensionClassInfo TGIFApplicationExtension::ClassInfo = {
    "TGIFApplicationExtension", &Make<TGIFApplicationExtension>, &TGIFApplicationExtension::FindSubExtension};

// A block of 10 bytes is an identifier cut short; blocks of 11 bytes or more carry a full one
// (bytes past it are skipped). Only blocks too short for any identifier keep the class asked on,
// whose load then refuses them.
TGIFExtensionClass TGIFApplicationExtension::FindSubExtension(TGIFExtensionClass Self, TStream& Stream) {
  // The stream stands on the block size byte here.
  const int64_t Start = Stream.Position();
  uint8_t Size;
  if (!NextByte(Stream, Size)) return nullptr;
  // Registered identifiers have 11 bytes, so a 10-byte one is not looked up and goes straight to
  // the unknown class.
  if (Size == 10) {
    uint8_t Id[10];
    return Stream.Read(Id, 10) == 10 ? &TGIFUnknownAppExtension::ClassInfo : nullptr;
  }
  TGIFApplicationIdentifier Id;
  if (Size >= 11 && Stream.Read(Id, 11) == 11) {
    // Moves to the end of the block, so that the class found, when asked in its turn, starts
    // reading at the block after the identifier.
    SkipBytes(Stream, Size - 11);
    const TGIFExtensionClass Class = FindAppExtensionClass(Id);
    return Class != nullptr ? Class : &TGIFUnknownAppExtension::ClassInfo;
  }
  Stream.SetPosition(Start);
  return Self;
}

// SaveData is the subclass's part and must write the data sub-blocks together with the closing
// zero byte.
void TGIFApplicationExtension::SaveToStream(TStream& Stream) {
  TGIFExtension::SaveToStream(Stream);
  WriteByte(Stream, sizeof Identifier);
  Stream.WriteBuffer(Identifier, sizeof Identifier);
  SaveData(Stream);
}

void TGIFApplicationExtension::LoadFromStream(TStream& Stream) {
  TGIFExtension::LoadFromStream(Stream);
  uint8_t Size = 0;
  NextByte(Stream, Size);  // a missing byte reads as 0 and is refused below
  if (Size == 10)
    std::memset(Identifier, 0, sizeof Identifier);
  else if (Size < 11)
    GIFError(sBadAppExtBlockSize);
  ReadCheck(Stream, Identifier, sizeof Identifier);
  // A block of 10: the identifier took the byte after the block too, which is the first of the
  // data; bytes past an identifier of a longer block are not kept.
  if (Size == 10)
    Stream.Seek(-1, TSeekOrigin::soCurrent);
  else
    SkipBytes(Stream, Size - 11);
  LoadData(Stream);
}

// The base class has no data of its own; only its subclasses are ever read or written.
void TGIFApplicationExtension::SaveData(TStream& Stream) { GIFError(sUnsupportedClass); }

void TGIFApplicationExtension::LoadData(TStream& Stream) { GIFError(sUnsupportedClass); }

void TGIFBlock::SaveToStream(TStream& Stream) const {
  WriteByte(Stream, static_cast<uint8_t>(Size));
  Stream.WriteBuffer(Data.data(), Size);
}

// Unlike SaveToStream, this does not handle the size byte: the caller has already read it and
// passed it to the constructor.
void TGIFBlock::LoadFromStream(TStream& Stream) { ReadCheck(Stream, Data.data(), Size); }

const TGIFExtensionClassInfo TGIFUnknownAppExtension::ClassInfo = {
    "TGIFUnknownAppExtension", &Make<TGIFUnknownAppExtension>, &TGIFApplicationExtension::FindSubExtension};

void TGIFUnknownAppExtension::SaveData(TStream& Stream) {
  for (const auto& B : Blocks) B->SaveToStream(Stream);
  WriteByte(Stream, 0);
}

// Keeps the data sub-blocks as they are, so SaveData can write them back in the same order and
// sizes. A zero size ends the data, and so does the end of the stream, without an error.
void TGIFUnknownAppExtension::LoadData(TStream& Stream) {
  Blocks.clear();
  uint8_t N;
  while (NextByte(Stream, N) && N != 0) {
    auto B = std::make_unique<TGIFBlock>(N);
    B->LoadFromStream(Stream);
    Blocks.push_back(std::move(B));
  }
}

const TGIFExtensionClassInfo TGIFAppExtNSLoop::ClassInfo = {"TGIFAppExtNSLoop", &Make<TGIFAppExtNSLoop>,
                                                            &TGIFApplicationExtension::FindSubExtension};

TGIFAppExtNSLoop::TGIFAppExtNSLoop(TGIFSubImage* ASubImage) : TGIFApplicationExtension(ASubImage) {
  std::memcpy(Identifier, NetscapeLoop, sizeof Identifier);
}

// Loading may have stored the other accepted identifier; setting it again here means the block is
// written under NetscapeLoop whichever one it was read with.
void TGIFAppExtNSLoop::SaveToStream(TStream& Stream) {
  std::memcpy(Identifier, NetscapeLoop, sizeof Identifier);
  TGIFApplicationExtension::SaveToStream(Stream);
}

// Each sub-block is its size, an id and a little-endian value. Loops = 300 gives 3, 1, 44, 1,
// since 300 = 44 + 1 * 256. A BufferSize of 0 is written as no sub-block at all.
void TGIFAppExtNSLoop::SaveData(TStream& Stream) {
  const uint8_t Loop[4] = {3, 1, static_cast<uint8_t>(Loops), static_cast<uint8_t>(Loops >> 8)};
  Stream.WriteBuffer(Loop, 4);
  if (BufferSize != 0) {
    const uint8_t Buffer[6] = {5,
                               2,
                               static_cast<uint8_t>(BufferSize),
                               static_cast<uint8_t>(BufferSize >> 8),
                               static_cast<uint8_t>(BufferSize >> 16),
                               static_cast<uint8_t>(BufferSize >> 24)};
    Stream.WriteBuffer(Buffer, 6);
  }
  WriteByte(Stream, 0);
}

// N is the number of bytes left in the current sub-block and is then reused for the next size. A
// loop sub-block starts at 3, drops to 2 after the id and to 0 after the count. Running out of
// stream at a size or id byte ends the load quietly, keeping what was read so far.
void TGIFAppExtNSLoop::LoadData(TStream& Stream) {
  uint8_t N;
  if (!NextByte(Stream, N)) return;
  while (N != 0) {
    uint8_t Id;
    if (!NextByte(Stream, Id)) return;
    --N;
    if ((Id & 7) == 1) {
      // Must come before the subtraction below: N is an unsigned byte, so taking 2 from 1 would
      // wrap to 255 and the skip would run far into the following data.
      if (N < 2) GIFError(sInvalidData);
      uint8_t L[2];
      ReadCheck(Stream, L, 2);
      Loops = static_cast<uint16_t>(L[0] | L[1] << 8);
      N -= 2;
    } else if ((Id & 7) == 2) {
      if (N < 4) GIFError(sInvalidData);
      uint8_t B[4];
      ReadCheck(Stream, B, 4);
      BufferSize = uint32_t{B[0]} | uint32_t{B[1]} << 8 | uint32_t{B[2]} << 16 | uint32_t{B[3]} << 24;
      N -= 4;
    }
    // Passes over surplus bytes and whole sub-blocks with other ids, so the next byte read is a
    // size again.
    SkipBytes(Stream, N);
    if (!NextByte(Stream, N)) return;
  }
}

}  // namespace mq
