// The reader registry: what module start registers, the lookups, registering and removing, and
// the choice of a reader by content.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "readers/GraphicReaders.h"

namespace mq {
namespace {

TEST(GraphicFormatList, ModuleStartRegistersSeventeenClassesInTestOrder) {
  // This is the list that module start fills and the whole program shares. The tests on it must
  // leave it as they found it; those that register formats successfully use lists of their own.
  const TFileFormatList& L = GraphicFormatList();
  const std::vector<std::string> Names = {
      "TBitmap",     "TIcon",       "TMetafile",   "TJPEGImage",       "TTargaGraphic", "TTIFFGraphic",
      "TEPSGraphic", "TPCXGraphic", "TRLAGraphic", "TSGIGraphic",      "TPSDGraphic",   "TPPMGraphic",
      "TAutodeskGraphic", "TPCDGraphic", "TCUTGraphic", "TPSPGraphic", "TPNGGraphic"};
  // An assertion that ends the test, because the loops below index the list by position.
  ASSERT_EQ(L.ClassList().size(), Names.size());
  for (size_t I = 0; I < Names.size(); ++I) {
    // The position is part of the contract: when content is tested, the earliest class that
    // accepts it wins.
    EXPECT_STREQ(L.ClassList()[I]->GraphicClass->ClassName, Names[I].c_str()) << I;
    // The first four are the class library's own and never asked; the others are readers.
    EXPECT_EQ(L.ClassList()[I]->ReaderClass != nullptr, I >= 4) << Names[I];
  }
  // Count is the number of extensions that point to the class. The counts add up to 39, the number
  // of rows in the extension test below, so a new extension needs a change in both tables.
  const struct {
    const char* Class;
    const char* Description;
    int Count;
  } Classes[] = {
      {"TBitmap", "Windows bitmaps", 3},
      {"TIcon", "Windows icons", 1},
      {"TMetafile", "Windows metafiles", 2},
      {"TJPEGImage", "JPG images", 4},
      {"TTargaGraphic", "Truevision images", 5},
      {"TTIFFGraphic", "Tagged image file format images", 3},
      {"TEPSGraphic", "Encapsulated Postscript images", 1},
      {"TPCXGraphic", "ZSoft Paintbrush images", 3},
      {"TRLAGraphic", "Alias/Wavefront images", 2},
      {"TSGIGraphic", "SGI images", 4},
      {"TPSDGraphic", "Photoshop images", 2},
      {"TPPMGraphic", "Portable map images", 3},
      {"TAutodeskGraphic", "Autodesk images", 2},
      {"TPCDGraphic", "Kodak Photo-CD images", 1},
      {"TCUTGraphic", "Dr. Halo images", 1},
      {"TPSPGraphic", "Paintshop Pro images", 1},
      {"TPNGGraphic", "Portable network graphic images", 1},
  };
  // Rows are matched by position. The class name in the table only labels a failure.
  for (size_t I = 0; I < std::size(Classes); ++I) {
    EXPECT_EQ(L.ClassList()[I]->Description, Classes[I].Description) << Classes[I].Class;
    EXPECT_EQ(L.ClassList()[I]->Count, Classes[I].Count) << Classes[I].Class;
  }
}

TEST(GraphicFormatList, ModuleStartRegistersThirtyNineExtensions) {
  // The rows stand in order of registration, not grouped by class: rle and dib come after the JPEG
  // extensions although bmp opens the list. An empty description means that the entry has no text
  // of its own.
  const struct {
    const char* Extension;
    const char* Class;
    TFormatKinds Types;
    const char* Description;
  } Rows[] = {
      {"bmp", "TBitmap", 8, ""},
      {"ico", "TIcon", 8, ""},
      {"wmf", "TMetafile", 16, ""},
      {"emf", "TMetafile", 16, "Windows enhanced meta files"},
      {"jfif", "TJPEGImage", 8, "JFIF images"},
      {"jpg", "TJPEGImage", 8, "JPG images"},
      {"jpe", "TJPEGImage", 8, "JPE images"},
      {"jpeg", "TJPEGImage", 8, "JPEG images"},
      {"rle", "TBitmap", 8, "Run length encoded Windows bitmaps"},
      {"dib", "TBitmap", 8, "Device independant Windows bitmaps"},
      {"win", "TTargaGraphic", 8, ""},
      {"vst", "TTargaGraphic", 8, ""},
      {"vda", "TTargaGraphic", 8, ""},
      {"tga", "TTargaGraphic", 8, ""},
      {"icb", "TTargaGraphic", 8, ""},
      {"tiff", "TTIFFGraphic", 12, "Macintosh TIFF images"},
      {"tif", "TTIFFGraphic", 12, "PC TIF images"},
      {"fax", "TTIFFGraphic", 12, "GFI fax images"},
      {"eps", "TEPSGraphic", 8, ""},
      {"pcx", "TPCXGraphic", 8, ""},
      {"pcc", "TPCXGraphic", 8, ""},
      {"scr", "TPCXGraphic", 8, "Word 5.x screen capture images"},
      {"rpf", "TRLAGraphic", 8, ""},
      {"rla", "TRLAGraphic", 8, ""},
      {"sgi", "TSGIGraphic", 8, "SGI true color images"},
      {"rgba", "TSGIGraphic", 8, "SGI true color images with alpha"},
      {"rgb", "TSGIGraphic", 8, "SGI true color images"},
      {"bw", "TSGIGraphic", 8, "SGI black/white images"},
      {"psd", "TPSDGraphic", 10, ""},
      {"pdd", "TPSDGraphic", 10, ""},
      {"ppm", "TPPMGraphic", 8, "Portable pixel map images"},
      {"pgm", "TPPMGraphic", 8, "Portable gray map images"},
      {"pbm", "TPPMGraphic", 8, "Portable bitmap images"},
      {"cel", "TAutodeskGraphic", 8, ""},
      {"pic", "TAutodeskGraphic", 8, ""},
      {"pcd", "TPCDGraphic", 8, ""},
      {"cut", "TCUTGraphic", 8, ""},
      {"psp", "TPSPGraphic", 24, ""},
      {"png", "TPNGGraphic", 8, ""},
  };
  const TFileFormatList& L = GraphicFormatList();
  ASSERT_EQ(L.ExtensionList().size(), std::size(Rows));
  for (size_t I = 0; I < std::size(Rows); ++I) {
    const TExtensionEntry& E = *L.ExtensionList()[I];
    EXPECT_EQ(E.Extension, Rows[I].Extension);
    // An extension entry leads to its class through ClassEntry, the record shared by all
    // extensions of that class.
    EXPECT_STREQ(E.ClassEntry->GraphicClass->ClassName, Rows[I].Class) << E.Extension;
    EXPECT_EQ(E.FileTypes, Rows[I].Types) << E.Extension;
    EXPECT_EQ(E.Description, Rows[I].Description) << E.Extension;
  }
  // The picture registry has them too, with the class's description where the entry has none.
  EXPECT_EQ(TPicture::FileFormatClass("tga"), &TTargaGraphic::ClassInfo);
  // The row for tga has an empty text, so the picture registry shows the class's common one; tif
  // has its own, and that one takes precedence.
  EXPECT_EQ(TPicture::FileFormatDescription("tga"), "Truevision images");
  EXPECT_EQ(TPicture::FileFormatDescription("tif"), "PC TIF images");
}

TEST(GraphicFormatList, FindsExtensionsWithoutRegardToCase) {
  const TFileFormatList& L = GraphicFormatList();
  // The result is an index into ExtensionList, or -1 if there is no such entry, so it must be
  // checked before the cast to size_t.
  const int Tif = L.FindExtension("tif");
  ASSERT_GE(Tif, 0);
  EXPECT_EQ(L.ExtensionList()[static_cast<size_t>(Tif)]->Extension, "tif");
  EXPECT_EQ(L.FindExtension("TIF"), Tif);
  EXPECT_EQ(L.FindExtension("Tif"), Tif);
  EXPECT_EQ(L.FindExtension(""), -1);
  EXPECT_EQ(L.FindExtension("xyz"), -1);
  // The leading dot is not stripped; callers pass the bare extension.
  EXPECT_EQ(L.FindExtension(".tif"), -1);
  // Indices start at 0, so 16 is the last of the seventeen classes.
  EXPECT_EQ(L.FindGraphicClass(&TPNGGraphic::ClassInfo), 16);
}

TEST(GraphicFormatList, ARegisteredExtensionRaisesAndChangesNothing) {
  TFileFormatList& L = GraphicFormatList();
  const size_t Classes = L.ClassList().size(), Extensions = L.ExtensionList().size();
  // A copy, not a reference: the text in the entry could be overwritten by the call under test,
  // and the comparison would then prove nothing.
  const std::string Description = L.ClassList()[4]->Description;
  try {
    // The false asks for no replacing, so the clash of TIF with tif must raise. The call names the
    // Targa class, entry 4, with a new common text: had the entry been updated before the check,
    // its description or its count of 5 would have changed.
    L.AddFormat("TIF", "Something else", "Other", fkRaster, false, &TTargaGraphic::ClassInfo);
    FAIL() << "no exception";
  } catch (const EInvalidGraphic& E) {
    // The message repeats the extension in the caller's spelling, not in the registered one.
    EXPECT_EQ(E.Message(), "Attempt to register TIF twice.");
  }
  EXPECT_EQ(L.ClassList().size(), Classes);
  EXPECT_EQ(L.ExtensionList().size(), Extensions);
  EXPECT_EQ(L.ClassList()[4]->Description, Description);
  EXPECT_EQ(L.ClassList()[4]->Count, 5);
  EXPECT_EQ(TPicture::FileFormatClass("tif"), &TTIFFGraphic::ClassInfo);
}

TEST(GraphicFormatList, NoReaderIsChosenForWhatNoneAccepts) {
  // A TIFF header whose directory lies past the end.
  const uint8_t Bytes[] = {'I', 'I', 42, 0, 200, 0, 0, 0, 0x89, 'P', 'N', 'G'};
  TReadOnlyMemoryStream S(Bytes, sizeof Bytes);
  // A null result, not an exception, says that no reader accepts the content. The PNG letters at
  // offset 9 do not count either, as they are not at the start.
  EXPECT_EQ(GraphicFormatList().ClassByContent(S), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Lists of their own, with test classes whose content test looks at the first byte.

template <uint8_t Wanted>
struct TByteReader : TReaderGraphic {
  static bool IsReadableStream(TStream& Stream) {
    // The position is kept and restored even when the read fails, since the list asks one reader
    // after another on the same stream. Without that, the next reader would look at the second
    // byte.
    const int64_t Here = Stream.Position();
    uint8_t B = 0;
    // On an empty stream nothing is read, and Got keeps the untouched B from being taken for a
    // match.
    const bool Got = Stream.Read(&B, 1) == 1;
    Stream.Seek(Here, TSeekOrigin::soBeginning);
    return Got && B == Wanted;
  }
  const char* FormatName() const override { return "TEST"; }
};
using TReaderA = TByteReader<'A'>;
using TReaderB = TByteReader<'B'>;

std::unique_ptr<TGraphic> NewPlain() { return std::make_unique<TBitmap>(); }
// A record with a name and a factory but no content test, like those of the class library's own
// formats. The lists identify classes by the address of such a record, so the records live at
// namespace scope and outlast the lists.
const TGraphicClassInfo PlainClass{"TPlainTest", &NewPlain};
// A reader's record adds the content test to the name and the factory. The test is a plain
// function pointer, so it can be asked without creating a reader.
const TReaderGraphicClassInfo ReaderA{{"TReaderA", &NewReaderGraphic<TReaderA>}, &TReaderA::IsReadableStream};
const TReaderGraphicClassInfo ReaderB{{"TReaderB", &NewReaderGraphic<TReaderB>}, &TReaderB::IsReadableStream};
// A second class that accepts what ReaderA accepts.
const TReaderGraphicClassInfo ReaderA2{{"TReaderA2", &NewReaderGraphic<TReaderA>}, &TReaderA::IsReadableStream};

// Runs the content choice on the text without its terminating zero, so "" stands for an empty
// stream. It also checks that the stream is back at the start, whichever readers were asked.
TReaderGraphicClass Pick(const TFileFormatList& L, const char* Bytes) {
  TReadOnlyMemoryStream S(Bytes, static_cast<int64_t>(std::strlen(Bytes)));
  S.Seek(0, TSeekOrigin::soBeginning);
  TReaderGraphicClass C = L.ClassByContent(S);
  EXPECT_EQ(S.Position(), 0) << "a content test moved the stream";
  return C;
}

TEST(TFileFormatList, TheEarlierReaderWinsAndPlainClassesAreNotAsked) {
  TFileFormatList L;
  // A list also enters its formats in the picture registry, which is shared by the whole process.
  // The made-up zz extensions keep these entries apart from those of module start.
  L.AddFormat("zzp", "Plain", "", fkRaster, false, &PlainClass);
  L.AddFormat("zza", "A files", "", fkRaster, false, &ReaderA);
  L.AddFormat("zzb", "B files", "", fkRaster, false, &ReaderB);
  L.AddFormat("zzc", "Also A", "", fkRaster, false, &ReaderA2);
  // ReaderA2 would accept this too but was registered later, and PlainClass, though first, has no
  // test to be asked.
  EXPECT_EQ(Pick(L, "A..."), &ReaderA);
  EXPECT_EQ(Pick(L, "B..."), &ReaderB);
  EXPECT_EQ(Pick(L, "C..."), nullptr);
  EXPECT_EQ(Pick(L, ""), nullptr);
  // A class registered first as a plain class becomes a reader with its reader record.
  TFileFormatList M;
  M.AddFormat("zzq", "B", "", fkRaster, false, &ReaderB);
  M.AddFormat("zzr", "A", "", fkRaster, false, &ReaderA);
  // ReaderB is asked first here and declines, so the search goes on to ReaderA.
  EXPECT_EQ(Pick(M, "A"), &ReaderA);
  TReaderGraphicClass Made = Pick(M, "B");
  ASSERT_NE(Made, nullptr);
  std::unique_ptr<TGraphic> G = Made->Create();
  // The record that was picked is enough to make the matching reader: its factory gives a
  // TReaderB.
  EXPECT_NE(dynamic_cast<TReaderB*>(G.get()), nullptr);
}

TEST(TFileFormatList, RegistersReplacesAndRemoves) {
  TFileFormatList L;
  L.AddFormat("", "Nothing", "", fkRaster, false, &ReaderA);  // an empty extension is ignored
  EXPECT_TRUE(L.ClassList().empty());
  L.AddFormat("zza", "A files", "", fkRaster, false, &ReaderA);
  L.AddFormat("zzb", "", "Second A", fkRaster, false, &ReaderA);
  L.AddFormat("zzc", "Later text", "", fkRaster, false, &ReaderA);
  ASSERT_EQ(L.ClassList().size(), 1u);
  // Three extensions share one class entry; Count goes up instead of a second entry being made.
  EXPECT_EQ(L.ClassList()[0]->Count, 3);
  EXPECT_EQ(L.ClassList()[0]->Description, "Later text");  // a later common text overwrites
  EXPECT_EQ(TPicture::FileFormatDescription("zzb"), "Second A");
  // The class's text is "Later text" by now, but the picture registry keeps the text that zza was
  // registered with.
  EXPECT_EQ(TPicture::FileFormatDescription("zza"), "A files");

  // Replacing with the same class changes nothing; with another class moves the extension.
  L.AddFormat("ZZA", "", "", fkRaster, true, &ReaderA);
  // ZZA is taken for zza, so the count stays at 3 and does not become 4.
  EXPECT_EQ(L.ClassList()[0]->Count, 3);
  // The extension goes from ReaderA (3 to 2) to ReaderB, which gets a new class entry with a count
  // of 1. The extension keeps its place at index 0.
  L.AddFormat("zza", "B files", "", fkRaster, true, &ReaderB);
  ASSERT_EQ(L.ClassList().size(), 2u);
  EXPECT_EQ(L.ClassList()[0]->Count, 2);
  EXPECT_EQ(L.ClassList()[1]->Count, 1);
  EXPECT_EQ(L.ExtensionList()[0]->ClassEntry->GraphicClass, &ReaderB);
  EXPECT_EQ(TPicture::FileFormatClass("zza"), &ReaderB);

  // One extension away; the class stays while it has others.
  L.RemoveFormat("zzb", &ReaderA);
  EXPECT_EQ(L.ExtensionList().size(), 2u);
  // Only zzc is left for ReaderA, as zza has moved and zzb is gone.
  EXPECT_EQ(L.ClassList()[0]->Count, 1);
  // An unknown extension is passed over without an exception.
  L.RemoveFormat("nothere", &ReaderA);
  EXPECT_EQ(L.ExtensionList().size(), 2u);
  // Every extension of a class away: the class leaves both registries.
  L.RemoveFormat("", &ReaderA);
  // An empty extension stands for all extensions of the class. ReaderB keeps its entry with zza,
  // so one class and one extension remain.
  ASSERT_EQ(L.ClassList().size(), 1u);
  EXPECT_EQ(L.ExtensionList().size(), 1u);
  EXPECT_EQ(TPicture::FileFormatClass("zzc"), nullptr);
  EXPECT_EQ(TPicture::FileFormatClass("zza"), &ReaderB);
  L.Clear();
  EXPECT_TRUE(L.ClassList().empty());
  EXPECT_TRUE(L.ExtensionList().empty());
  // Clearing the list takes its entries out of the picture registry too.
  EXPECT_EQ(TPicture::FileFormatClass("zza"), nullptr);
}

TEST(TFileFormatList, ClearOnDestructionUnregistersFromThePictureRegistry) {
  {
    // The inner block ends the list's life before the second check. Without the clean-up the
    // picture registry would go on offering a format whose list is gone.
    TFileFormatList L;
    L.AddFormat("zzd", "D", "", fkRaster, false, &PlainClass);
    EXPECT_EQ(TPicture::FileFormatClass("zzd"), &PlainClass);
  }
  EXPECT_EQ(TPicture::FileFormatClass("zzd"), nullptr);
}

TEST(TFileFormatList, ClassByFileContentOpensTheFile) {
  TFileFormatList L;
  L.AddFormat("zzb", "B files", "", fkRaster, false, &ReaderB);
  // A writable array, since mkstemp replaces the six X with the name it has chosen.
  char Name[] = "/tmp/mq-registry-XXXXXX";
  const int Fd = mkstemp(Name);
  ASSERT_GE(Fd, 0);
  ASSERT_EQ(write(Fd, "B", 1), 1);
  // The file is closed before the lookup, which opens it again by name.
  close(Fd);
  EXPECT_EQ(L.ClassByFileContent(Name), &ReaderB);
  EXPECT_TRUE(ReaderB.IsReadableFile(Name));
  EXPECT_FALSE(ReaderA.IsReadableFile(Name));
  unlink(Name);
  // The name is the same but the file is gone: failing to open raises, unlike unknown content,
  // which gives null.
  EXPECT_THROW(L.ClassByFileContent(Name), EFOpenError);
}

}  // namespace
}  // namespace mq
