// Kodak Photo CD image packs and overview packs. An image pack is read at its base resolution,
// 768 x 512, stored uncompressed at sector 96 as row pairs of luma with one row of each chroma
// component at half resolution; an overview pack gives its first image, 192 x 128 at sector 5,
// laid out the same way. The chroma is upsampled, Photo YCC becomes blue-green-red, and the
// picture is turned as the pack's rotation byte says.
#include <cstring>
#include <span>
#include <utility>
#include <vector>

#include "platform/core/ByteOrder.h"
#include "readers/GraphicReaders.h"
#include "readers/GraphicStrings.h"

namespace mq {

namespace {
constexpr int64_t Sector = 2048;
constexpr int64_t HeaderBytes = 3 * Sector;
constexpr int64_t ImagePackMarkAt = Sector;
constexpr int64_t RotationAt = 0xE02;
constexpr uint32_t BaseResolution = 2;
constexpr uint32_t MaxResolution = 5;
constexpr int64_t OverviewSector = 5;
constexpr int64_t BaseSector = 96;

bool IsOverview(const uint8_t* H) { return std::memcmp(H, "PCD_OPA", 7) == 0; }
bool IsImagePack(const uint8_t* H) { return std::memcmp(H + ImagePackMarkAt, "PCD", 3) == 0; }
}  // namespace

struct TPCDGraphic::TState {};

MQ_READER_CLASS_INFO(TPCDGraphic);

TPCDGraphic::TPCDGraphic() = default;
TPCDGraphic::~TPCDGraphic() = default;

const char* TPCDGraphic::FormatName() const { return "PCD"; }

bool TPCDGraphic::IsReadableStream(TStream& Stream) {
  if (ReaderLimits::Remaining(Stream) <= HeaderBytes) return false;
  const int64_t Start = Stream.Position();
  uint8_t H[ImagePackMarkAt + 3];
  const bool Got = Stream.Read(H, sizeof H) == sizeof H;
  Stream.SetPosition(Start);
  return Got && (IsOverview(H) || IsImagePack(H));
}

// ImageIndex is the resolution asked for (0 is 192 x 128, each step doubles both sides, at most
// 5); an overview pack holds resolution 0 only.
bool TPCDGraphic::ReadHeaderProperties(TStream& Stream, uint32_t ImageIndex) {
  TReaderGraphic::ReadHeaderProperties(Stream, ImageIndex);
  ReaderLimits(Stream, FormatName()).Length(HeaderBytes);
  std::vector<uint8_t> H(HeaderBytes);
  Stream.ReadBuffer(H.data(), HeaderBytes);
  const bool Overview = IsOverview(H.data());
  if (!Overview && !IsImagePack(H.data())) return false;
  TImageProperties& P = ImageProperties;
  const uint32_t R = Overview ? 0 : (ImageIndex < MaxResolution ? ImageIndex : MaxResolution);
  P.Overview = Overview;
  P.Rotate = H[RotationAt] & 3;
  P.Width = 192u << R;
  P.Height = 128u << R;
  if (P.Rotate & 1) std::swap(P.Width, P.Height);
  P.ColorScheme = csPhotoYCC;
  P.BitsPerSample = 8;
  P.SamplesPerPixel = 3;
  P.BitsPerPixel = 24;
  P.Compression = R > BaseResolution ? icPhotoCDHuffman : icNone;
  P.PhotoCDWord = GetBE16(H.data() + 10);
  return true;
}

void TPCDGraphic::LoadFromStream(TStream& Stream) {
  BeginLoad(Stream);
  if (!ReadHeaderProperties(Stream, BaseResolution)) return;
  TImageProperties& P = ImageProperties;
  StartPreparing();

  // The image as stored, before it is turned.
  const uint32_t R = P.Overview ? 0 : BaseResolution;
  const int64_t W = 192 << R;
  const int64_t H = 128 << R;
  P.Width = static_cast<uint32_t>(W);
  P.Height = static_cast<uint32_t>(H);
  const bool Turned = (P.Rotate & 1) != 0;
  const ReaderLimits Limits = this->Limits();
  Limits.Picture(Turned ? H : W, Turned ? W : H, 24);
  const int64_t Start = BasePosition + (P.Overview ? OverviewSector : BaseSector) * Sector;
  if (Start > Stream.Size()) Limits.Fail();
  Stream.SetPosition(Start);
  Limits.Length(W * H * 3 / 2);
  std::vector<uint8_t> Luma(Limits.Buffer(W, H));
  std::vector<uint8_t> Chroma1(Luma.size());
  std::vector<uint8_t> Chroma2(Luma.size());

  SetColorSource();
  SetColorTarget(csBGR, 8, 3);
  ColorManager.SetYCbCrParameters({0.2125f, 0.7154f, 0.0721f}, 2, 2);
  Notify(TProgressStage::psEnding, 0, false, "");

  // Row pairs of luma, each with one row of either chroma component; the chroma rows go a full
  // row apart, as the upsampling doubles them in place.
  Notify(TProgressStage::psStarting, 0, false, rsLoadingData);
  for (int64_t Y = 0; Y < H; Y += 2) {
    Notify(TProgressStage::psRunning, static_cast<uint8_t>(Y * 100 / H), false, "");
    Stream.ReadBuffer(Luma.data() + Y * W, 2 * W);
    Stream.ReadBuffer(Chroma1.data() + Y / 2 * W, W / 2);
    Stream.ReadBuffer(Chroma2.data() + Y / 2 * W, W / 2);
  }
  Notify(TProgressStage::psEnding, 0, false, "");
  Notify(TProgressStage::psStarting, 0, false, rsUpsampling);
  UpsamplePlane(static_cast<int32_t>(W / 2), static_cast<int32_t>(H / 2), W, Chroma1.data());
  Notify(TProgressStage::psRunning, 80, false, "");
  UpsamplePlane(static_cast<int32_t>(W / 2), static_cast<int32_t>(H / 2), W, Chroma2.data());
  Notify(TProgressStage::psRunning, 100, false, "");
  Notify(TProgressStage::psEnding, 0, false, "");

  // Rotation 1 turns a quarter to the left (the right-hand column becomes the top row), 3 a
  // quarter to the right; 2 is read as 0.
  SetPixelFormat(TPixelFormat::pf24bit);
  SetSize(static_cast<int32_t>(Turned ? H : W), static_cast<int32_t>(Turned ? W : H));
  Notify(TProgressStage::psStarting, 0, false, rsTransfering);
  std::vector<uint8_t*> Rows(static_cast<size_t>(Height()));
  for (int32_t Y = 0; Y < Height(); ++Y) Rows[static_cast<size_t>(Y)] = ScanLine(Y);
  std::vector<uint8_t> Turning(Turned ? static_cast<size_t>(W * 3) : 0);
  const size_t Plane = static_cast<size_t>(W);
  for (int64_t Y = 0; Y < H; ++Y) {
    const size_t At = static_cast<size_t>(Y * W);
    const void* Source[3] = {Luma.data() + At, Chroma1.data() + At, Chroma2.data() + At};
    uint8_t* Target = Turned ? Turning.data() : Rows[static_cast<size_t>(Y)];
    const size_t TargetSize = Turned ? Turning.size() : static_cast<size_t>(RowSize());
    ColorManager.ConvertRow(std::span<const void* const>(Source), Plane, Target, TargetSize, static_cast<uint32_t>(W), 0xFF);
    if (Turned)
      for (int64_t X = 0; X < W; ++X) {
        uint8_t* Pixel = P.Rotate == 1 ? Rows[static_cast<size_t>(W - 1 - X)] + Y * 3
                                       : Rows[static_cast<size_t>(X)] + (H - 1 - Y) * 3;
        std::memcpy(Pixel, Turning.data() + X * 3, 3);
      }
    NotifyRow(static_cast<uint32_t>(Y));
  }
  Notify(TProgressStage::psEnding, 0, false, "");
}

}  // namespace mq
