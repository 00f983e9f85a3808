// The texts of the readers, the colour manager and the decoders, and the descriptions the
// reader registry gives its file formats. A "%s" is filled with the reader's own format name
// ("TIF/TIFF", "PNG", ...) or, where said, with another of these texts.
#pragma once

namespace mq {

// Registry.
extern const char* const rsRegisterTwice;             // "Attempt to register %s twice."

// Readers.
extern const char* const rsInvalidImage;              // "Cannot load image. Invalid or unexpected %s image format."
extern const char* const rsInvalidColorFormat;        // "Invalid color format in %s file."
extern const char* const rsStreamReadError;           // "Stream read error in %s file."
extern const char* const rsNotSupported;              // "Cannot load image. %s not supported for %s files."
extern const char* const rsCRCError;                  // "Cannot load image. CRC error found in %s file."
extern const char* const rsCompressionError;          // "Cannot load image. Compression error found in %s file."
extern const char* const rsExtraCompressedData;       // "Cannot load image. Extra compressed data found in %s file."
extern const char* const rsInvalidPalette;            // "Cannot load image. Palette in %s file is invalid."
extern const char* const rsUnknownCriticalChunk;      // "Cannot load PNG image. Unexpected but critical chunk detected."
extern const char* const rsCompressionScheme;         // "The compression scheme is" (first %s of rsNotSupported)

// Colour manager.
extern const char* const rsIndexedNotSupported;       // "Conversion between indexed and non-indexed pixel formats is not supported."
extern const char* const rsConversionUnsupported;     // "Color conversion failed. Could not find a proper method."
extern const char* const rsInvalidColorDepth;         // "Color depth is invalid. Bits per sample must be 1, 2, 4, 8 or 16."
extern const char* const rsSampleCountMismatch;       // "Sample count per pixel does not correspond to the given color scheme."
extern const char* const rsInvalidSubsampling;        // "Subsampling value is invalid. Allowed are 1, 2 and 4."
extern const char* const rsVerticalSubsamplingError;  // "Vertical subsampling value must be <= horizontal subsampling value."

// Progress.
extern const char* const rsPreparing;                 // "Preparing..."
extern const char* const rsLoadingData;               // "Loading data..."
extern const char* const rsUpsampling;                // "Upsampling..."
extern const char* const rsTransfering;               // "Transfering..."

// Decoders.
extern const char* const rsLZ77Error;                 // "LZ77 decompression error."
extern const char* const rsJPEGEOI;                   // "JPEG decompression error. Unexpected end of input."
extern const char* const rsJPEGStripSize;             // "Improper JPEG strip/tile size."
extern const char* const rsJPEGComponentCount;        // "Improper JPEG component count."
extern const char* const rsJPEGDataPrecision;         // "Improper JPEG data precision."
extern const char* const rsJPEGSamplingFactors;       // "Improper JPEG sampling factors."
extern const char* const rsJPEGBogusTableField;       // "Bogus JPEG tables field."
extern const char* const rsJPEGFractionalLine;        // "Fractional JPEG scanline unsupported."
extern const char* const rsWarning;                   // "Warning" (caption of the JPEG warning box)
// Our own: the Targa encoder refuses to write past its output buffer.
extern const char* const rsRLEBufferTooSmall;         // "RLE encoding failed. The output buffer is too small."

// Format descriptions of the registry (the 33 distinct texts of its table).
extern const char* const rsDescWindowsBitmaps;        // "Windows bitmaps"
extern const char* const rsDescWindowsIcons;          // "Windows icons"
extern const char* const rsDescWindowsMetafiles;      // "Windows metafiles"
extern const char* const rsDescEnhancedMetafiles;     // "Windows enhanced meta files"
extern const char* const rsDescJPGImages;             // "JPG images"
extern const char* const rsDescJFIFImages;            // "JFIF images"
extern const char* const rsDescJPEImages;             // "JPE images"
extern const char* const rsDescJPEGImages;            // "JPEG images"
extern const char* const rsDescRLEBitmaps;            // "Run length encoded Windows bitmaps"
extern const char* const rsDescDIBBitmaps;            // "Device independant Windows bitmaps"
extern const char* const rsDescTruevision;            // "Truevision images"
extern const char* const rsDescTIFF;                  // "Tagged image file format images"
extern const char* const rsDescMacTIFF;               // "Macintosh TIFF images"
extern const char* const rsDescPCTIF;                 // "PC TIF images"
extern const char* const rsDescFax;                   // "GFI fax images"
extern const char* const rsDescEPS;                   // "Encapsulated Postscript images"
extern const char* const rsDescPCX;                   // "ZSoft Paintbrush images"
extern const char* const rsDescScreenCapture;         // "Word 5.x screen capture images"
extern const char* const rsDescRLA;                   // "Alias/Wavefront images"
extern const char* const rsDescSGI;                   // "SGI images"
extern const char* const rsDescSGITrueColor;          // "SGI true color images"
extern const char* const rsDescSGITrueColorAlpha;     // "SGI true color images with alpha"
extern const char* const rsDescSGIMono;               // "SGI black/white images"
extern const char* const rsDescPhotoshop;             // "Photoshop images"
extern const char* const rsDescPortable;              // "Portable map images"
extern const char* const rsDescPortablePixel;         // "Portable pixel map images"
extern const char* const rsDescPortableGray;          // "Portable gray map images"
extern const char* const rsDescPortableMono;          // "Portable bitmap images"
extern const char* const rsDescAutodesk;              // "Autodesk images"
extern const char* const rsDescKodakPhotoCD;          // "Kodak Photo-CD images"
extern const char* const rsDescHalo;                  // "Dr. Halo images"
extern const char* const rsDescPaintshopPro;          // "Paintshop Pro images"
extern const char* const rsDescPortableNetworkGraphic;  // "Portable network graphic images"

}  // namespace mq
