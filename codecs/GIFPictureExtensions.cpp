// The extension blocks of a frame: the common part and the graphic control extension that a
// transparent frame carries.
#include "codecs/GIFPicture.h"

namespace mq {

TGIFExtension::TGIFExtension(TGIFSubImage* ASubImage) : TGIFItem(ASubImage->Image), SubImage(ASubImage) {}

TGIFExtension::~TGIFExtension() { SubImage->Extensions.Remove(this); }

void TGIFExtension::SaveToStream(TStream& Stream) {
  const uint8_t Head[2] = {bsExtensionIntroducer, GetExtensionType()};
  Stream.WriteBuffer(Head, 2);
}

TGIFGraphicControlExtension::TGIFGraphicControlExtension(TGIFSubImage* ASubImage) : TGIFExtension(ASubImage) {
  if (SubImage->GraphicControlExtension == nullptr) SubImage->GraphicControlExtension = this;
}

TGIFGraphicControlExtension::~TGIFGraphicControlExtension() {
  if (GetTransparent()) SubImage->Transparent = false;
  if (SubImage->GraphicControlExtension == this) SubImage->GraphicControlExtension = nullptr;
}

void TGIFGraphicControlExtension::SetTransparent(bool Value) {
  SubImage->Transparent = Value;
  Block.Packed = static_cast<uint8_t>(Value ? Block.Packed | 0x01 : Block.Packed & ~0x01);
}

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
  Stream.WriteBuffer(&Block, sizeof Block);
}

}  // namespace mq
