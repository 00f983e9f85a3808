// The flat API: bitmaps, contexts, encoders, saving. Every entry point catches everything and
// answers with a status, so no exception ever reaches a caller through here.
#include "platform/gdiplus/GdiPlus.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <iterator>
#include <mutex>
#include <new>
#include <set>
#include <vector>

#include "platform/gdiplus/GpImage.h"
#include "platform/gdiplus/LargeBlock.h"

namespace mq {

namespace {

// Startups not yet matched by a shutdown. The calls that create bitmaps refuse to work while it is
// zero.
std::atomic<int32_t> StartCount{0};

// Files and streams larger than the largest picture a decoder accepts, plus room for headers,
// are refused before anything is read.
constexpr int64_t MaxSourceBytes = GpMaxPixels * 4 + (int64_t(64) << 20);

constexpr GUID FormatBMP = {0xb96b3cab, 0x0728, 0x11d3, {0x9d, 0x7b, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
constexpr GUID FormatJPEG = {0xb96b3cae, 0x0728, 0x11d3, {0x9d, 0x7b, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
constexpr GUID FormatTIFF = {0xb96b3cb1, 0x0728, 0x11d3, {0x9d, 0x7b, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};

const ImageCodecInfo AllEncoders[] = {
    {{0x6d7a3a01, 0x4e1b, 0x4c2f, {0x8a, 0x11, 0x4d, 0x51, 0x20, 0x00, 0x00, 0x01}}, FormatBMP,
     "Built-in BMP Codec", "BMP", "*.BMP;*.DIB;*.RLE", "image/bmp"},
    {{0x6d7a3a01, 0x4e1b, 0x4c2f, {0x8a, 0x11, 0x4d, 0x51, 0x20, 0x00, 0x00, 0x02}}, FormatJPEG,
     "Built-in JPEG Codec", "JPEG", "*.JPG;*.JPEG;*.JPE;*.JFIF", "image/jpeg"},
    {{0x6d7a3a01, 0x4e1b, 0x4c2f, {0x8a, 0x11, 0x4d, 0x51, 0x20, 0x00, 0x00, 0x03}}, FormatTIFF,
     "Built-in TIFF Codec", "TIFF", "*.TIF;*.TIFF", "image/tiff"},
};
// The values are places in AllEncoders. EncoderIndex returns such a place and Encode switches on
// it, so the table and this list must keep the same order.
enum EncoderKind { EncBmp = 0, EncJpeg = 1, EncTiff = 2 };

// Guards Hidden, which callers may change while another thread lists encoders or saves.
std::mutex HiddenLock;
std::set<std::string> Hidden;

// Returns copies, so the lock is not held while a caller works with the list. The order of
// AllEncoders is kept, but an encoder's place moves down when one before it is hidden.
std::vector<ImageCodecInfo> VisibleEncoders() {
  std::lock_guard<std::mutex> G(HiddenLock);
  std::vector<ImageCodecInfo> R;
  for (const auto& E : AllEncoders)
    if (!Hidden.count(E.MimeType)) R.push_back(E);
  return R;
}

bool Started() { return StartCount.load() > 0; }

// Runs Body and turns any exception into a status.
template <class F>
GpStatus Guard(F&& Body) {
  try {
    return Body();
  } catch (const GpError& E) {
    // A GpError brings its own status. The handlers go from the particular to the general, and the
    // last one also stops things that are not std::exception.
    return E.Status;
  } catch (const std::bad_alloc&) {
    return OutOfMemory;
  } catch (...) {
    return GenericError;
  }
}

// A regular file opened for reading; anything else (a folder, FIFO, device) fails at once,
// without blocking on the open.
class TSourceFile {
 public:
  explicit TSourceFile(const std::string& Path) {
    Fd_ = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (Fd_ < 0) throw GpError(errno == ENOENT ? FileNotFound : (errno == EACCES ? AccessDenied : Win32Error), "open");
    struct stat St {};
    // The open descriptor is tested, not the path, so the answer holds for the very file that will
    // be read.
    if (::fstat(Fd_, &St) != 0 || !S_ISREG(St.st_mode) || St.st_size > MaxSourceBytes) {
      ::close(Fd_);
      // The destructor does not run for an object whose constructor throws, hence the close by
      // hand just before.
      throw GpError(GenericError, "not a readable picture file");
    }
    Left_ = St.st_size;
  }
  ~TSourceFile() { ::close(Fd_); }
  TSourceFile(const TSourceFile&) = delete;
  TSourceFile& operator=(const TSourceFile&) = delete;

  int Fd() const { return Fd_; }
  // Bytes the file may still give: its size when opened less what was read.
  int64_t Left() const { return Left_; }
  // Appends up to Count more bytes to Data; a file that shrank meanwhile gives what it has.
  void ReadMore(std::vector<uint8_t>& Data, int64_t Count) {
    // Never asks for more than the size seen at the open, so a file that grows meanwhile does not
    // get past the size limit.
    Count = std::min(Count, Left_);
    const size_t Had = Data.size();
    Data.resize(Had + static_cast<size_t>(Count));
    size_t Got = 0;
    while (Got < static_cast<size_t>(Count)) {
      ssize_t N = ::read(Fd_, Data.data() + Had + Got, static_cast<size_t>(Count) - Got);
      if (N < 0 && errno == EINTR) continue;
      if (N <= 0) {
        // End of file and a read error are treated alike: what has arrived is kept, and zero here
        // makes later calls add nothing.
        Left_ = 0;
        break;
      }
      Got += static_cast<size_t>(N);
    }
    // The buffer was enlarged for the whole request; this cuts off the part that was not filled.
    Data.resize(Had + Got);
    if (Left_ > 0) Left_ -= static_cast<int64_t>(Got);
  }

 private:
  int Fd_ = -1;
  int64_t Left_ = 0;
};

// Enough of a file's first bytes for every content test.
constexpr int64_t HeadSize = 65536;

// The bytes decide, not the file name's extension. Keep goes to the BMP decoder alone, which can
// leave its rows in the source; the others get no stream to hold.
void DecodeByContent(const GpSource& S, GpImage& Image, IStream* Keep) {
  if (GpIsBmp(S)) return GpDecodeBmp(S, Image, Keep);
  if (GpIsJpeg(S)) return GpDecodeJpeg(S, Image);
  if (GpIsPng(S)) return GpDecodePng(S, Image);
  if (GpIsGif(S)) return GpDecodeGif(S, Image);
  if (GpIsTiff(S)) return GpDecodeTiff(S, Image);
  throw GpError(UnknownImageFormat, "unknown image format");
}

GpStatus FromFile(const std::wstring& FileName, const GpDecodeHint* Hint, GpBitmap** Bitmap) {
  if (!Bitmap) return InvalidParameter;
  *Bitmap = nullptr;
  if (!Started()) return GdiplusNotInitialized;
  return Guard([&] {
    TSourceFile File(WideToUtf8(FileName));
    std::vector<uint8_t> Data;
    // One short read is enough to recognise a JPEG, which is then decoded from the descriptor with
    // these bytes as its beginning. For the other formats the rest is appended to the same buffer.
    File.ReadMore(Data, HeadSize);
    auto Image = std::make_unique<GpImage>();
    if (Hint) Image->Reserve = &Hint->Reserve;
    const GpSource Head{Data.data(), Data.size()};
    if (GpIsJpeg(Head)) {
      // A JPEG is read in pieces as it is decoded, the same bytes in the same order.
      GpDecodeJpegFile(File.Fd(), File.Left(), Data, *Image, Hint ? &Hint->DrawSize : nullptr);
    } else {
      File.ReadMore(Data, File.Left());
      // No stream is passed, because Data dies with this call and the image must not borrow from
      // it.
      DecodeByContent(GpSource{Data.data(), Data.size()}, *Image, nullptr);
    }
    // Reserve points into the caller's hint, which may be gone after the return, so the finished
    // image must not keep it.
    Image->Reserve = nullptr;
    *Bitmap = Image.release();
    return Ok;
  });
}

GpStatus FromStream(IStream* Stream, GpBitmap** Bitmap) {
  if (!Bitmap || !Stream) return InvalidParameter;
  *Bitmap = nullptr;
  if (!Started()) return GdiplusNotInitialized;
  return Guard([&] {
    TStream& St = Stream->Stream();
    // The picture starts at the stream's current position, not at its beginning. Position 100 in a
    // stream of 500 bytes leaves 400 to decode.
    int64_t Pos = St.Position();
    int64_t Size = St.Size();
    if (Pos < 0 || Size < Pos) throw GpError(InvalidParameter, "stream position");
    int64_t Left = Size - Pos;
    if (Left > MaxSourceBytes) throw GpError(ValueOverflow, "stream too large");
    auto Image = std::make_unique<GpImage>();
    // A memory stream is decoded where it lies: no copy of a hand-over image.
    const uint8_t* View = nullptr;
    if (auto* Mem = dynamic_cast<TMemoryStream*>(&St)) View = static_cast<const uint8_t*>(Mem->Memory());
    if (auto* Large = dynamic_cast<TLargeMemoryStream*>(&St)) View = Large->Memory();
    // A memory stream without a block gives a null View and takes the reading path below, where
    // zero bytes end as an unknown format.
    if (View) {
      GpSource S{View + Pos, static_cast<size_t>(Left)};
      // The stream goes along so that a BMP can borrow its rows and keep their memory alive. Such
      // an image depends on those bytes staying unchanged.
      DecodeByContent(S, *Image, Stream);
      // Leaves the position at the end, where reading all the bytes would have left it.
      St.Seek(Size, TSeekOrigin::soBeginning);
    } else {
      std::vector<uint8_t> Data(static_cast<size_t>(Left));
      int64_t Got = 0;
      while (Got < Left) {
        int64_t N = St.Read(Data.data() + Got, Left - Got);
        // A stream that gives less than its size promised is decoded as far as it came; the
        // decoder judges whether that suffices.
        if (N <= 0) break;
        Got += N;
      }
      DecodeByContent(GpSource{Data.data(), static_cast<size_t>(Got)}, *Image, nullptr);
    }
    *Bitmap = Image.release();
    return Ok;
  });
}

}  // namespace

// ---------------------------------------------------------------------------------------------

uint32_t IStream::Release() {
  // The count is held in a local because the object may already be deleted when it is returned.
  uint32_t N = --Refs_;
  if (N == 0) delete this;
  return N;
}

IStream::~IStream() {
  // Without ownership the wrapped stream stays the caller's, and must outlive the adapter and any
  // image that holds on to it.
  if (Owns_) delete Stream_;
}

IStream* CreateStreamAdapter(TStream* Stream, bool Owns) { return new IStream(Stream, Owns); }

GpStatus GdiplusStartup(uintptr_t* Token, const GdiplusStartupInput* Input, void* Output) {
  if (!Token || !Input) return InvalidParameter;
  if (Input->GdiplusVersion != 1) return UnsupportedGdiplusVersion;
  // Startups nest, and each successful one needs its own shutdown. All of them get the same token,
  // so it only tells success from zero.
  ++StartCount;
  *Token = 1;
  return Ok;
}

void GdiplusShutdown(uintptr_t Token) {
  if (Token != 0 && StartCount.load() > 0) --StartCount;
}

// Gives the two numbers that GdipGetImageEncoders expects. The size is in bytes, the count times
// sizeof(ImageCodecInfo).
GpStatus GdipGetImageEncodersSize(uint32_t* NumEncoders, uint32_t* Size) {
  if (!NumEncoders || !Size) return InvalidParameter;
  auto E = VisibleEncoders();
  *NumEncoders = static_cast<uint32_t>(E.size());
  *Size = static_cast<uint32_t>(E.size() * sizeof(ImageCodecInfo));
  return Ok;
}

GpStatus GdipGetImageEncoders(uint32_t NumEncoders, uint32_t Size, ImageCodecInfo* Encoders) {
  auto E = VisibleEncoders();
  // The count must match the list as it is now. If an encoder was hidden or shown since the sizes
  // were asked for, the call fails and the caller has to ask again.
  if (!Encoders || NumEncoders != E.size() || Size < E.size() * sizeof(ImageCodecInfo)) return InvalidParameter;
  for (size_t I = 0; I < E.size(); ++I) Encoders[I] = E[I];
  return Ok;
}

// Works on listing and saving alike, since EncoderIndex searches the visible list. The MIME type
// is compared exactly, upper and lower case included, and a repeated call changes nothing.
void GdipSetEncoderAvailable(const std::string& MimeType, bool Available) {
  std::lock_guard<std::mutex> G(HiddenLock);
  if (Available)
    Hidden.erase(MimeType);
  else
    Hidden.insert(MimeType);
}

GpStatus GdipCreateBitmapFromFile(const std::wstring& FileName, GpBitmap** Bitmap) {
  return FromFile(FileName, nullptr, Bitmap);
}
// Colour management is never applied, so both forms decode alike.
GpStatus GdipCreateBitmapFromFileICM(const std::wstring& FileName, GpBitmap** Bitmap) {
  return FromFile(FileName, nullptr, Bitmap);
}
GpStatus GdipCreateBitmapFromFileHinted(const std::wstring& FileName, const GpDecodeHint& Hint, GpBitmap** Bitmap) {
  return FromFile(FileName, &Hint, Bitmap);
}
GpStatus GdipCreateBitmapFromStream(IStream* Stream, GpBitmap** Bitmap) { return FromStream(Stream, Bitmap); }
GpStatus GdipCreateBitmapFromStreamICM(IStream* Stream, GpBitmap** Bitmap) { return FromStream(Stream, Bitmap); }

GpStatus GdipCreateBitmapFromScan0(int32_t Width, int32_t Height, int32_t Stride, PixelFormat Format,
                                   uint8_t* Scan0, GpBitmap** Bitmap) {
  if (!Bitmap) return InvalidParameter;
  *Bitmap = nullptr;
  if (!Started()) return GdiplusNotInitialized;
  // Only a new bitmap with its own rows can be made here; pixels supplied by the caller, or a
  // stride of their own, are turned down.
  if (Scan0 || Stride != 0) return NotImplemented;
  switch (Format) {
    case PixelFormat1bppIndexed:
    case PixelFormat4bppIndexed:
    case PixelFormat8bppIndexed:
    case PixelFormat24bppRGB:
    case PixelFormat32bppRGB:
    case PixelFormat32bppARGB:
      break;
    default:
      return InvalidParameter;
  }
  return Guard([&] {
    auto Image = std::make_unique<GpImage>();
    Image->Allocate(Width, Height, Format, true);
    // The table has one entry for each possible index, all opaque black: 2, 16 or 256 of them.
    if (IsIndexedPixelFormat(Format)) Image->Palette.assign(size_t(1) << GetPixelFormatSize(Format), 0xFF000000u);
    *Bitmap = Image.release();
    return Ok;
  });
}

GpStatus GdipGetImageWidth(GpImage* Image, uint32_t* Width) {
  if (!Image || !Width) return InvalidParameter;
  *Width = static_cast<uint32_t>(Image->Width);
  return Ok;
}

GpStatus GdipGetImageHeight(GpImage* Image, uint32_t* Height) {
  if (!Image || !Height) return InvalidParameter;
  *Height = static_cast<uint32_t>(Image->Height);
  return Ok;
}

GpStatus GdipGetImageFileSize(GpImage* Image, uint32_t* Width, uint32_t* Height) {
  if (!Image || !Width || !Height) return InvalidParameter;
  *Width = static_cast<uint32_t>(Image->FileWidth);
  *Height = static_cast<uint32_t>(Image->FileHeight);
  return Ok;
}

GpStatus GdipGetImagePixelFormat(GpImage* Image, PixelFormat* Format) {
  if (!Image || !Format) return InvalidParameter;
  *Format = Image->Format;
  return Ok;
}

// The context points at its target without owning it, so the image must outlive it. The mode set
// here applies to later draws.
class GpGraphics {
 public:
  GpImage* Target = nullptr;
  int32_t Mode = InterpolationModeBilinear;
};

GpStatus GdipGetImageGraphicsContext(GpImage* Image, GpGraphics** Graphics) {
  if (!Image || !Graphics) return InvalidParameter;
  *Graphics = nullptr;
  // Drawing would need colours the table may not have, so indexed images are refused, with
  // OutOfMemory as the status and not InvalidParameter.
  if (IsIndexedPixelFormat(Image->Format)) return OutOfMemory;
  return Guard([&] {
    // The rows may still be borrowed from a stream or a DIB, so the image is made writable before
    // a context can draw on it.
    Image->MakeWritable();
    auto G = std::make_unique<GpGraphics>();
    G->Target = Image;
    *Graphics = G.release();
    return Ok;
  });
}

GpStatus GdipSetInterpolationMode(GpGraphics* Graphics, int32_t Mode) {
  if (!Graphics || Mode < InterpolationModeDefault || Mode > InterpolationModeHighQualityBicubic)
    return InvalidParameter;
  Graphics->Mode = Mode;
  return Ok;
}

GpStatus GdipGetInterpolationMode(GpGraphics* Graphics, int32_t* Mode) {
  if (!Graphics || !Mode) return InvalidParameter;
  *Mode = Graphics->Mode;
  return Ok;
}

GpStatus GdipDrawImageRect(GpGraphics* Graphics, GpImage* Image, float X, float Y, float Width, float Height) {
  if (!Graphics || !Image || !std::isfinite(X) || !std::isfinite(Y) || !std::isfinite(Width) ||
      !std::isfinite(Height))
    return InvalidParameter;
  // Whole pixels: the destination rectangle is rounded to the pixel grid.
  auto R = [](float V) { return static_cast<int64_t>(std::nearbyint(static_cast<double>(V))); };
  // Keeps the conversion to int64_t within its range, and must therefore come before R is called.
  if (std::fabs(X) > 1e9f || std::fabs(Y) > 1e9f || std::fabs(Width) > 1e9f || std::fabs(Height) > 1e9f)
    return ValueOverflow;
  return Guard([&] {
    GpDrawScaled(*Graphics->Target, *Image, R(X), R(Y), R(Width), R(Height), Graphics->Mode);
    return Ok;
  });
}

GpStatus GdipDrawImageRectI(GpGraphics* Graphics, GpImage* Image, int32_t X, int32_t Y, int32_t Width,
                            int32_t Height) {
  if (!Graphics || !Image) return InvalidParameter;
  return Guard([&] {
    GpDrawScaled(*Graphics->Target, *Image, X, Y, Width, Height, Graphics->Mode);
    return Ok;
  });
}

GpStatus GdipDeleteGraphics(GpGraphics* Graphics) {
  if (!Graphics) return InvalidParameter;
  // Only the context goes; the target image keeps what was drawn and is disposed of separately.
  delete Graphics;
  return Ok;
}

GpStatus GdipCloneBitmapAreaI(int32_t X, int32_t Y, int32_t Width, int32_t Height, PixelFormat Format,
                              GpBitmap* Source, GpBitmap** Result) {
  if (!Source || !Result) return InvalidParameter;
  *Result = nullptr;
  // The area must lie wholly inside the source, nothing is clipped. The sums are 64-bit, so a
  // large X plus Width cannot wrap round and pass the test.
  if (Width <= 0 || Height <= 0 || X < 0 || Y < 0 || int64_t(X) + Width > Source->Width ||
      int64_t(Y) + Height > Source->Height)
    return InvalidParameter;
  bool Same = Format == Source->Format;
  bool ToTrue = Format == PixelFormat24bppRGB || Format == PixelFormat32bppRGB || Format == PixelFormat32bppARGB;
  // A format can be kept or turned into a true-colour one. Turning pixels into indexes would need
  // a choice of colours, and is refused.
  if (!Same && !ToTrue) return InvalidParameter;
  return Guard([&] {
    auto Image = std::make_unique<GpImage>();
    Image->Allocate(Width, Height, Format, false);
    if (Same) {
      Image->Palette = Source->Palette;
      int32_t Bits = GetPixelFormatSize(Format);
      // Pixels may start inside a byte. At 4 bits, X = 2 is bit 8 and the row is copied from byte
      // 1; at 1 bit, X = 3 starts in the middle of byte 0 and goes bit by bit.
      int64_t BitOffset = int64_t(X) * Bits;
      int64_t Bytes = Image->RowBytes();
      for (int32_t R = 0; R < Height; ++R) {
        const uint8_t* S = Source->Row(Y + R);
        uint8_t* D = Image->Row(R);
        if (BitOffset % 8 == 0) {
          std::memcpy(D, S + BitOffset / 8, static_cast<size_t>(Bytes));
        } else {
          // The loop below only sets bits, so the row has to be zero first.
          std::memset(D, 0, static_cast<size_t>(Bytes));
          for (int64_t I = 0; I < int64_t(Width) * Bits; ++I) {
            int64_t SB = BitOffset + I;
            // The leftmost pixel is in the highest bit. Source bit 3 is reached by a shift of 4,
            // and the first target bit is 0x80.
            if ((S[SB >> 3] >> (7 - (SB & 7))) & 1) D[I >> 3] |= uint8_t(0x80 >> (I & 7));
          }
        }
      }
    } else {
      // Holds one whole source row as four bytes a pixel. GpRowToBGRA converts the full width, and
      // the wanted part is then taken from X on.
      std::vector<uint8_t> Line(size_t(Source->Width) * 4);
      bool Alpha = IsAlphaPixelFormat(Source->Format);
      for (int32_t R = 0; R < Height; ++R) {
        GpRowToBGRA(*Source, Y + R, Line.data());
        const uint8_t* S = Line.data() + size_t(X) * 4;
        uint8_t* D = Image->Row(R);
        if (Format == PixelFormat24bppRGB) {
          for (int32_t I = 0; I < Width; ++I) {
            // Alpha over black, as drawing it onto a cleared 24-bit surface does.
            uint32_t A = Alpha ? S[I * 4 + 3] : 255;
            // 127 is half of 255 and rounds to the nearest: colour 100 at alpha 128 gives (12800 +
            // 127) / 255 = 50.
            for (int C = 0; C < 3; ++C) D[I * 3 + C] = static_cast<uint8_t>((S[I * 4 + C] * A + 127) / 255);
          }
        } else {
          std::memcpy(D, S, size_t(Width) * 4);
          // The fourth byte becomes opaque when the target has no alpha or the source had none to
          // give. Only an alpha source going to 32-bit ARGB keeps its own values.
          if (Format == PixelFormat32bppRGB || !Alpha)
            for (int32_t I = 0; I < Width; ++I) D[I * 4 + 3] = 255;
        }
      }
    }
    *Result = Image.release();
    return Ok;
  });
}

namespace {

// The kind of a listed encoder (its place in AllEncoders); -1 for one not listed now.
int EncoderIndex(const CLSID* Encoder) {
  if (!Encoder) return -1;
  // The visible list is searched first so that a hidden encoder is not found, and then its fixed
  // place in AllEncoders is looked up. With BMP hidden, JPEG is first in the visible list but the
  // result is still 1.
  for (const auto& E : VisibleEncoders())
    if (E.Clsid == *Encoder)
      for (size_t K = 0; K < std::size(AllEncoders); ++K)
        if (AllEncoders[K].Clsid == *Encoder) return static_cast<int>(K);
  return -1;
}

// The quality of a JPEG save: 75 without parameters; a bad parameter is InvalidParameter.
int32_t JpegQuality(const EncoderParameters* Params) {
  int32_t Q = 75;
  if (!Params) return Q;
  // Looks at no more than 16 entries, whatever Count says. Other parameters are skipped, and when
  // the quality is given twice the last one counts.
  for (uint32_t I = 0; I < Params->Count && I < 16; ++I) {
    const EncoderParameter& P = Params->Parameter[I];
    if (P.Guid == EncoderQuality) {
      if (P.Type != EncoderParameterValueTypeLong || P.NumberOfValues != 1 || !P.Value)
        throw GpError(InvalidParameter, "EncoderQuality");
      // The value is read as 32 bits, so a negative number from the caller shows up as a large one
      // and fails the check against 100.
      uint32_t V = *static_cast<const uint32_t*>(P.Value);
      if (V > 100) throw GpError(InvalidParameter, "EncoderQuality above 100");
      Q = static_cast<int32_t>(V);
    }
  }
  return Q;
}

// Parameters matter for JPEG alone; BMP and TIFF ignore them, even bad ones.
void Encode(GpImage& Image, int Kind, const EncoderParameters* Params, TStream& Out) {
  switch (Kind) {
    case EncBmp:
      return GpEncodeBmp(Image, Out);
    case EncJpeg:
      return GpEncodeJpeg(Image, JpegQuality(Params), Out);
    case EncTiff:
      return GpEncodeTiff(Image, Out);
  }
  throw GpError(InvalidParameter, "encoder");
}

}  // namespace

GpStatus GdipSaveImageToStream(GpImage* Image, IStream* Stream, const CLSID* Encoder,
                               const EncoderParameters* Params) {
  if (!Image || !Stream) return InvalidParameter;
  int Kind = EncoderIndex(Encoder);
  // An encoder that is unknown, hidden or null is reported as FileNotFound, before anything is
  // written.
  if (Kind < 0) return FileNotFound;
  return Guard([&] {
    // The encoder writes straight into the caller's stream, from its current position. If it fails
    // half way, what was written up to then stays there.
    Encode(*Image, Kind, Params, Stream->Stream());
    return Ok;
  });
}

GpStatus GdipSaveImageToFile(GpImage* Image, const std::wstring& FileName, const CLSID* Encoder,
                             const EncoderParameters* Params) {
  if (!Image) return InvalidParameter;
  int Kind = EncoderIndex(Encoder);
  if (Kind < 0) return FileNotFound;
  std::string Path = WideToUtf8(FileName);
  return Guard([&] {
    // Encoded into memory first: a parameter or encoder failure leaves no file behind.
    TMemoryStream Mem;
    // The file is opened only after this has succeeded, so an existing picture is still whole if
    // the encoder throws.
    Encode(*Image, Kind, Params, Mem);
    int Fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
    if (Fd < 0) throw GpError(errno == EACCES ? AccessDenied : Win32Error, "create");
    struct stat St {};
    // The open can also succeed on something that is not a file, such as a device, and the picture
    // is not written there.
    if (::fstat(Fd, &St) != 0 || !S_ISREG(St.st_mode)) {
      ::close(Fd);
      throw GpError(AccessDenied, "not a regular file");
    }
    const uint8_t* P = static_cast<const uint8_t*>(Mem.Memory());
    int64_t Left = Mem.Size();
    bool Fine = true;
    while (Left > 0) {
      // A write may take only part of the data, so the loop moves on by what was accepted. An
      // interrupted call is simply repeated.
      ssize_t N = ::write(Fd, P, static_cast<size_t>(Left));
      if (N < 0 && errno == EINTR) continue;
      if (N <= 0) {
        Fine = false;
        break;
      }
      P += N;
      Left -= N;
    }
    // Some file systems report a failed write only at the close, so its result counts as well.
    // After a failure the incomplete file is removed.
    if (::close(Fd) != 0) Fine = false;
    if (!Fine) {
      ::unlink(Path.c_str());
      throw GpError(Win32Error, "write");
    }
    return Ok;
  });
}

GpStatus GdipDisposeImage(GpImage* Image) {
  if (!Image) return InvalidParameter;
  // Also lets go of whatever memory or stream the image was borrowing its rows from.
  delete Image;
  return Ok;
}

GpStatus GdipCreateBitmapFromGdiDib(const TBitmapInfoHeader* Header, const TRGBQuad* Colors, const uint8_t* Bits,
                                    uint64_t BitsSize, std::shared_ptr<const void> Keep, GpBitmap** Bitmap) {
  if (!Bitmap) return InvalidParameter;
  *Bitmap = nullptr;
  if (!Header || !Bits) return InvalidParameter;
  if (!Started()) return GdiplusNotInitialized;
  // Widened before the sign is changed, because the most negative 32-bit height has no positive
  // counterpart in 32 bits.
  const int64_t W = Header->biWidth, H = Header->biHeight < 0 ? -int64_t{Header->biHeight} : Header->biHeight;
  const uint32_t BitCount = Header->biBitCount;
  // An indexed picture without a table has a BMP image whose decoder looks for colours where
  // the rows are: that rare picture keeps the road through the image.
  if (Header->biCompression != BI_RGB || Header->biPlanes != 1 ||
      (BitCount != 1 && BitCount != 4 && BitCount != 8 && BitCount != 24) || (BitCount <= 8 && Header->biClrUsed == 0))
    return NotImplemented;
  if (W < 1 || H < 1 || W > GpMaxSide || H > GpMaxSide || W * H > GpMaxPixels) return InvalidParameter;
  const PixelFormat F = BitCount == 1 ? PixelFormat1bppIndexed
                      : BitCount == 4 ? PixelFormat4bppIndexed
                      : BitCount == 8 ? PixelFormat8bppIndexed
                                      : PixelFormat24bppRGB;
  const int64_t Stride = GpImage::Stride(W, F);
  // All rows must be there with their padding, the same demand the BMP decoder makes before it
  // borrows.
  if (static_cast<uint64_t>(Stride) * static_cast<uint64_t>(H) > BitsSize) return InvalidParameter;
  return Guard([&] {
    auto Image = std::make_unique<GpImage>();
    if (BitCount <= 8) {
      // As the BMP decoder reads the table the BMP writer puts in front of these rows: as many
      // entries as the header says, at most the bit count allows; the rest black.
      const uint32_t Max = 1u << BitCount;
      const uint32_t Count = std::min(Header->biClrUsed, Max);
      Image->Palette.assign(Max, 0xFF000000u);
      // Without Colors the loop does not run and the table stays black.
      for (uint32_t I = 0; I < Count && Colors; ++I)
        Image->Palette[I] = 0xFF000000u | (uint32_t(Colors[I].rgbRed) << 16) | (uint32_t(Colors[I].rgbGreen) << 8) |
                            Colors[I].rgbBlue;
    }
    const bool TopDown = Header->biHeight < 0;
    // Top is the first row as seen, which a bottom-up DIB stores last. With H = 3 it lies two
    // strides into Bits, and the negative stride then leads back to the start.
    const uint8_t* Top = TopDown ? Bits : Bits + (H - 1) * Stride;
    // No pixels are copied. The image takes over Keep, which has to hold Bits alive for as long as
    // the rows are borrowed.
    Image->Borrow(static_cast<int32_t>(W), static_cast<int32_t>(H), F, Top, TopDown ? Stride : -Stride, std::move(Keep));
    *Bitmap = Image.release();
    return Ok;
  });
}

GpStatus GdipSaveImageToBmpParts(GpImage* Image, std::vector<uint8_t>& Headers, TPixelBlock& Rows) {
  if (!Image) return InvalidParameter;
  return Guard([&] {
    // These are the same bytes GpEncodeBmp writes in front of the rows. They describe bottom-up
    // rows, so a caller that joins the parts puts Headers first.
    Headers = GpBmpHeaders(*Image);
    Rows = Image->TakeBmpRows();
    return Ok;
  });
}

GpStatus GdipGetImageRow(GpImage* Image, int32_t Y, const uint8_t** Row) {
  if (!Image || !Row || Y < 0 || Y >= Image->Height) return InvalidParameter;
  *Row = Image->Row(Y);
  // Y counts from the top, however the rows are stored. The pointer leads to the image's rows and
  // must not be used once the image is disposed of.
  return Ok;
}

GpStatus GdipGetImagePaletteEntries(GpImage* Image, const uint32_t** Entries, int32_t* Count) {
  // A true-colour image is no error: it gives a Count of 0, and Entries must then not be read. The
  // pointer belongs to the image.
  if (!Image || !Entries || !Count) return InvalidParameter;
  *Entries = Image->Palette.data();
  *Count = static_cast<int32_t>(Image->Palette.size());
  return Ok;
}

// ---------------------------------------------------------------------------------------------

std::wstring Utf8ToWide(const std::string& S) {
  // The lead byte tells how many bytes follow and gives the top bits, and each following byte adds
  // six more. 0xC3 0xA9 starts with 3 and becomes 3 * 64 + 0x29 = 0xE9.
  std::wstring R;
  size_t I = 0;
  while (I < S.size()) {
    uint8_t C = static_cast<uint8_t>(S[I]);
    uint32_t Cp = C;
    size_t N = 0;
    if (C >= 0xF0 && C < 0xF8) {
      Cp = C & 0x07;
      N = 3;
    } else if (C >= 0xE0) {
      Cp = C & 0x0F;
      N = 2;
    } else if (C >= 0xC0) {
      Cp = C & 0x1F;
      N = 1;
    } else if (C >= 0x80) {
      N = SIZE_MAX;  // a stray continuation byte
    }
    bool Bad = N == SIZE_MAX || (N > 0 && I + N >= S.size());
    for (size_t K = 1; !Bad && K <= N; ++K) {
      uint8_t D = static_cast<uint8_t>(S[I + K]);
      if ((D & 0xC0) != 0x80) Bad = true;
      Cp = (Cp << 6) | (D & 0x3F);
    }
    if (Bad) {
      // File names are bytes: a byte that is no UTF-8 travels as a lone surrogate that
      // WideToUtf8 turns back into the same byte.
      R.push_back(static_cast<wchar_t>(0xDC00 | C));
      // Only the one byte is used up. The bytes after it are looked at afresh, so a good character
      // behind a broken lead byte survives.
      ++I;
      continue;
    }
    // One wchar_t holds a whole code point, even above 0xFFFF. WideToUtf8 counts on that and does
    // not join surrogate pairs.
    R.push_back(static_cast<wchar_t>(Cp));
    I += N + 1;
  }
  return R;
}

std::string WideToUtf8(const std::wstring& S) {
  std::string R;
  for (wchar_t W : S) {
    uint32_t C = static_cast<uint32_t>(W);
    // Must come before the three-byte case, which would otherwise take these values. 0xDC80 gives
    // back the single byte 0x80.
    if (C >= 0xDC80 && C <= 0xDCFF) {
      R.push_back(static_cast<char>(C & 0xFF));
    } else if (C < 0x80) {
      R.push_back(static_cast<char>(C));
    } else if (C < 0x800) {
      R.push_back(static_cast<char>(0xC0 | (C >> 6)));
      R.push_back(static_cast<char>(0x80 | (C & 0x3F)));
    } else if (C < 0x10000) {
      // Splits 16 bits into 4 + 6 + 6: 0x20AC becomes 0xE2 0x82 0xAC.
      R.push_back(static_cast<char>(0xE0 | (C >> 12)));
      R.push_back(static_cast<char>(0x80 | ((C >> 6) & 0x3F)));
      R.push_back(static_cast<char>(0x80 | (C & 0x3F)));
    } else {
      R.push_back(static_cast<char>(0xF0 | (C >> 18)));
      R.push_back(static_cast<char>(0x80 | ((C >> 12) & 0x3F)));
      R.push_back(static_cast<char>(0x80 | ((C >> 6) & 0x3F)));
      R.push_back(static_cast<char>(0x80 | (C & 0x3F)));
    }
  }
  return R;
}

}  // namespace mq
