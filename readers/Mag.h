// The MAG picture class: keeps a MAG file's bytes in shared data and decodes them into an
// internal 4- or 8-bit bitmap, which is what a picture assigned from it receives. It can also
// write a MAG file of its bitmap. Registered with the picture registry as "MAG".
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/Classes.h"
#include "platform/graphics/Graphics.h"
#include "readers/MagTypes.h"

namespace mq {

// "MAG image error:" directly followed by the text.
class EMagError : public Exception {
 public:
  explicit EMagError(const std::string& Text) : Exception("MAG image error:" + Text) {}
  const char* ClassName() const override { return "EMagError"; }
};

// "MAG invaild operation:" directly followed by the text.
class EInvalidMagOperation : public EInvalidGraphicOperation {
 public:
  explicit EInvalidMagOperation(const std::string& Text) : EInvalidGraphicOperation("MAG invaild operation:" + Text) {}
  const char* ClassName() const override { return "EInvalidMagOperation"; }
};

// The file as read, shared between pictures assigned from one another.
struct TMagData {
  TMemoryStream Data;  // the whole file
  TMagFileStart FileStart = {};
  TMagHeader Header = {};
  int64_t HeaderPosition = 0;  // where the parser found the header
  int32_t Width = 0;
  int32_t Height = 0;
  bool HasFile() { return Data.Size() > 0; }
};

class TMAGImage : public TGraphic {
 public:
  MQ_CLASSNAME(TMAGImage)
  TMAGImage();
  ~TMAGImage() override;

  static std::unique_ptr<TGraphic> NewGraphic();  // for the picture registry
  static const TGraphicClassInfo ClassInfo;

  void Assign(const TPersistent* Source) override;
  void Draw(TCanvas& ACanvas, const TRect& R) const override;
  // Another picture sharing the same file data.
  bool Equals(const TGraphic& Other) const;
  bool GetEmpty() const override;
  int32_t GetWidth() const override;
  int32_t GetHeight() const override;
  HPALETTE GetPalette() const override;
  void SetPalette(HPALETTE Value) override;
  // Raise EInvalidMagOperation "range over" when the offset plus the size passes 65535.
  void SetWidth(int32_t Value) override;  // rounded up to whole flag bytes
  void SetHeight(int32_t Value) override;

  // The bytes from the position to the end are the file.
  void LoadFromStream(TStream& Stream) override;
  // The file's own bytes while the picture is unmodified, else a new encoding.
  void SaveToStream(TStream& Stream) const override;
  // The same, preceded by a 32-bit byte count.
  void ReadData(TStream& Stream);
  void WriteData(TStream& Stream) const;
  void LoadFromClipboardFormat(uint16_t AFormat, THandle AData, HPALETTE APalette) override;
  void SaveToClipboardFormat(uint16_t& AFormat, THandle& AData, HPALETTE& APalette) const override;

  // The decoded picture, made on first need; stays owned by the image.
  TBitmap* GetBitmap() const;
  void SetHeaderDefaults();

  uint8_t ColorMode = 0;  // 0 16 colours, 1 256 colours
  std::string UserName;
  std::string Comment;
  bool ScreenModeBit0 = false;
  uint16_t Top = 0;
  uint16_t Left = 0;

  // Makes a bitmap one that a MAG file can hold: 1 bit becomes 4, any depth but 4 and 8 becomes
  // 8, the width is rounded up to whole flag bytes.
  static void NormalizeMagBitmap(TBitmap& Bitmap);

 protected:
  void AssignTo(TPersistent* Dest) const override;

 private:
  void NewMagData();
  void ReadMagStream(int64_t Size, TStream& Stream);
  void DecodeMag() const;
  void LoadMagPalette() const;
  void EncodeMag(TStream& Stream) const;

  std::shared_ptr<TMagData> MagData_;
  mutable std::unique_ptr<TBitmap> Bitmap_;
  mutable HPALETTE Palette_ = nullptr;
};

}  // namespace mq
