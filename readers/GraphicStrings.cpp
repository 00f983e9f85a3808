// The texts as the program shows and raises them; see the header for who uses which.
#include "readers/GraphicStrings.h"

namespace mq {

// The namespace-scope const pointers here would be private to this source file if the included
// header had not first declared them extern; a text defined without its declaration there cannot
// be linked from the readers. Each pointer is set to a literal at constant initialisation, so it
// is already usable while other files' static objects are being constructed.
const char* const rsRegisterTwice = "Attempt to register %s twice.";
// With the Targa reader's format name this becomes "Cannot load image. Invalid or unexpected TGA
// image format."
const char* const rsInvalidImage = "Cannot load image. Invalid or unexpected %s image format.";
const char* const rsInvalidColorFormat = "Invalid color format in %s file.";
const char* const rsStreamReadError = "Stream read error in %s file.";
// Takes two texts in this order: what is unsupported, then the format name. With
// rsCompressionScheme and "PNG" it reads "Cannot load image. The compression scheme is not
// supported for PNG files."
const char* const rsNotSupported = "Cannot load image. %s not supported for %s files.";
const char* const rsCRCError = "Cannot load image. CRC error found in %s file.";
const char* const rsCompressionError = "Cannot load image. Compression error found in %s file.";
const char* const rsExtraCompressedData = "Cannot load image. Extra compressed data found in %s file.";
const char* const rsInvalidPalette = "Cannot load image. Palette in %s file is invalid.";
// Names its format outright and has no placeholder, unlike the reader texts above it that take a
// format name.
const char* const rsUnknownCriticalChunk = "Cannot load PNG image. Unexpected but critical chunk detected.";
const char* const rsCompressionScheme = "The compression scheme is";
const char* const rsIndexedNotSupported = "Conversion between indexed and non-indexed pixel formats is not supported.";
const char* const rsConversionUnsupported = "Color conversion failed. Could not find a proper method.";
// The permitted depths are spelled out in the text, not filled in, so they have to be kept in step
// by hand with what the check accepts.
const char* const rsInvalidColorDepth = "Color depth is invalid. Bits per sample must be 1, 2, 4, 8 or 16.";
const char* const rsSampleCountMismatch = "Sample count per pixel does not correspond to the given color scheme.";
const char* const rsInvalidSubsampling = "Subsampling value is invalid. Allowed are 1, 2 and 4.";
// By this wording, horizontal 2 with vertical 2 is allowed, while horizontal 1 with vertical 2 is
// not.
const char* const rsVerticalSubsamplingError = "Vertical subsampling value must be <= horizontal subsampling value.";
// The Targa writer passes this when it starts the header and colour-map stage, and rsTransfering
// when it starts on the rows; its running and ending calls pass an empty text.
const char* const rsPreparing = "Preparing...";
const char* const rsLoadingData = "Loading data...";
const char* const rsUpsampling = "Upsampling...";
const char* const rsTransfering = "Transfering...";
const char* const rsLZ77Error = "LZ77 decompression error.";
const char* const rsJPEGEOI = "JPEG decompression error. Unexpected end of input.";
const char* const rsJPEGStripSize = "Improper JPEG strip/tile size.";
const char* const rsJPEGComponentCount = "Improper JPEG component count.";
const char* const rsJPEGDataPrecision = "Improper JPEG data precision.";
const char* const rsJPEGSamplingFactors = "Improper JPEG sampling factors.";
const char* const rsJPEGBogusTableField = "Bogus JPEG tables field.";
const char* const rsJPEGFractionalLine = "Fractional JPEG scanline unsupported.";
const char* const rsWarning = "Warning";
// The Targa writer gives the encoder two bytes of room per byte of row. At worst each pixel has
// its own control byte, so 100 one-byte pixels need 200 bytes, which just fits.
const char* const rsRLEBufferTooSmall = "RLE encoding failed. The output buffer is too small.";
// From here on the texts are complete descriptions without placeholders. The MAG class registers
// with a literal of its own, so changing this block does not affect it.
const char* const rsDescWindowsBitmaps = "Windows bitmaps";
const char* const rsDescWindowsIcons = "Windows icons";
const char* const rsDescWindowsMetafiles = "Windows metafiles";
const char* const rsDescEnhancedMetafiles = "Windows enhanced meta files";
const char* const rsDescJPGImages = "JPG images";
const char* const rsDescJFIFImages = "JFIF images";
const char* const rsDescJPEImages = "JPE images";
const char* const rsDescJPEGImages = "JPEG images";
const char* const rsDescRLEBitmaps = "Run length encoded Windows bitmaps";
const char* const rsDescDIBBitmaps = "Device independant Windows bitmaps";
const char* const rsDescTruevision = "Truevision images";
const char* const rsDescTIFF = "Tagged image file format images";
const char* const rsDescMacTIFF = "Macintosh TIFF images";
const char* const rsDescPCTIF = "PC TIF images";
const char* const rsDescFax = "GFI fax images";
const char* const rsDescEPS = "Encapsulated Postscript images";
const char* const rsDescPCX = "ZSoft Paintbrush images";
const char* const rsDescScreenCapture = "Word 5.x screen capture images";
const char* const rsDescRLA = "Alias/Wavefront images";
const char* const rsDescSGI = "SGI images";
const char* const rsDescSGITrueColor = "SGI true color images";
const char* const rsDescSGITrueColorAlpha = "SGI true color images with alpha";
const char* const rsDescSGIMono = "SGI black/white images";
const char* const rsDescPhotoshop = "Photoshop images";
const char* const rsDescPortable = "Portable map images";
const char* const rsDescPortablePixel = "Portable pixel map images";
const char* const rsDescPortableGray = "Portable gray map images";
const char* const rsDescPortableMono = "Portable bitmap images";
const char* const rsDescAutodesk = "Autodesk images";
const char* const rsDescKodakPhotoCD = "Kodak Photo-CD images";
const char* const rsDescHalo = "Dr. Halo images";
const char* const rsDescPaintshopPro = "Paintshop Pro images";
// Last of the 33 descriptions the header counts; adding or removing one means changing its
// declaration and that count too.
const char* const rsDescPortableNetworkGraphic = "Portable network graphic images";

}  // namespace mq
