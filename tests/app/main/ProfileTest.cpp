// The settings file: what a first start writes, what odd hand-edited values become, and that
// whatever the window does not own survives a start.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include "app/MqWidgets.h"
#include "picture/UGraphicUtils.h"
#include "app/VmEdit.h"
#include "platform/core/IniFiles.h"
#include "tests/app/main/MainTestSupport.h"

namespace mq::test {
namespace {

using ProfileTest = MainWindowTest;

// No settings file exists here, so what the controls show are the built-in defaults. The second
// half reads the file that closing the window wrote.
TEST_F(ProfileTest, FirstStartShowsTheDefaultsAndWritesEveryKey) {
  TfrmMain& W = Open();
  EXPECT_EQ(W.cbxSurfaceSize->currentText().toStdString(), "原寸");
  EXPECT_EQ(W.cbxSurfaceSize->count(), 9);
  EXPECT_EQ(W.edWidth->text(), "0");
  EXPECT_EQ(W.edHeight->text(), "0");
  EXPECT_FALSE(W.chkZoom->isChecked() || W.chkAspect->isChecked() || W.chkFrameColor->isChecked() ||
               W.chkSnapColor->isChecked() || W.chkDropShadow->isChecked() || W.chkFilePrefix->isChecked() ||
               W.chkBaseSuffix->isChecked() || W.chkFileNameOnly->isChecked());
  EXPECT_EQ(ColorToHtml(W.pnlFrameColor->Color()), "202020");
  EXPECT_EQ(ColorToHtml(W.pnlSnapColor->Color()), "FFFFFF");
  EXPECT_EQ(ColorToHtml(W.pnlShadowBackColor->Color()), "FFFFFF");
  EXPECT_EQ(W.cbShadowOffset->currentText().toStdString(), "3 (標準)");
  EXPECT_EQ(W.cbShadowRange->currentText().toStdString(), "3 (標準)");
  EXPECT_EQ(W.cbShadowDepth->currentText().toStdString(), "4 (標準)");
  EXPECT_EQ(W.udSharp->Position(), 0);
  EXPECT_EQ(W.udGamma->Position(), 0);
  EXPECT_EQ(W.edAngle->text(), "0");
  EXPECT_EQ(W.cbOutputFileFormat->currentText(), "JPG");
  EXPECT_FALSE(W.edOutputFileDirectory->text().isEmpty());
  // This is the method number used in memory; the file holds the setting number, so the same
  // default appears as 1 in the check at the end of this test.
  EXPECT_EQ(W.FShrinkingMode, 7);
  EXPECT_EQ(W.FFileListMax, 5000);
  EXPECT_EQ(W.pos(), QPoint(5, 5));
  CloseAndDestroy();

  // Opened after CloseAndDestroy(), because closing is what writes the settings; an object made
  // earlier could not be relied on to hold them.
  const TIniFile Ini(IniPath);
  const std::vector<std::pair<std::string, std::vector<std::string>>> Keys = {
      {"Environment", {"Top", "Left", "Logfile", "OverWrite", "ShrinkingMode"}},
      {"Files", {"FileName", "LastDir"}},
      {"Size", {"Surface", "Width", "Height", "Zoom", "AspectRatio"}},
      {"Style", {"Frame", "Snap", "FrameColor", "SnapColor"}},
      {"Effect", {"DropShadow", "ShadowOffset", "ShadowRange", "ShadowDepth", "ShadowBackColor", "Sharp", "Gamma", "Rotate"}},
      {"Output", {"Format", "Directory", "Prefix", "BaseSuffix", "JpgQuality", "PngCompress"}},
  };
  for (const auto& [Section, Idents] : Keys)
    for (const std::string& Ident : Idents) EXPECT_TRUE(Ini.ValueExists(Section, Ident)) << Section << "/" << Ident;
  // The limit is read but not written on its own account, so it appears in the file only if
  // someone put it there.
  EXPECT_FALSE(Ini.ValueExists("Environment", "FileListMax"));
  EXPECT_EQ(Ini.ReadString("Style", "FrameColor", ""), "202020");
  EXPECT_EQ(Ini.ReadString("Effect", "Rotate", "?"), "0");
  // The file stores the item index, not the number shown: index 2 is the item "3 (標準)". The
  // fallback of -9 makes a missing key fail the comparison.
  EXPECT_EQ(Ini.ReadInteger("Effect", "ShadowOffset", -9), 2);
  EXPECT_EQ(Ini.ReadInteger("Output", "JpgQuality", -9), 80);
  EXPECT_EQ(Ini.ReadInteger("Environment", "ShrinkingMode", -9), 1);
}

TEST_F(ProfileTest, OddValuesAreReadAsTheControlsTakeThemAndForeignContentSurvives) {
  // Section and key names are written in mixed case on purpose, since they must be found
  // regardless of case. The [Help Environment] section repeats Top, Left and Width, so a lookup
  // that matched part of a section name would pick up or overwrite the wrong values.
  WriteFile(IniPath,
            "; kept as it stands\r\n"
            "[environment]\r\n"
            "top=-20\r\n"
            "LEFT=30\r\n"
            "LogFile=0\r\n"
            "OverWrite=1\r\n"
            "shrinkingmode=5\r\n"
            "FileListMax=7\r\n"
            "[SIZE]\r\n"
            "Surface=12\r\n"
            "Width=200\r\n"
            "Height=-3\r\n"
            "Zoom=1\r\n"
            "[Style]\r\n"
            "FrameColor=ff8000\r\n"
            "SnapColor=#00FF00\r\n"
            "Comment=keep me\r\n"
            "[Effect]\r\n"
            "ShadowOffset=20\r\n"
            "ShadowDepth=9\r\n"
            "Sharp=99\r\n"
            "Gamma=-50\r\n"
            "Rotate=abc\r\n"
            "[Output]\r\n"
            "Format=2\r\n"
            "JpgQuality=300\r\n"
            "[Help Environment]\r\n"
            "Top=7\r\n"
            "Left=-3\r\n"
            "Width=600\r\n");
  TfrmMain& W = Open();
  // Each coordinate is judged alone: the negative top becomes 5 while the left stays 30.
  EXPECT_EQ(W.pos(), QPoint(30, 5));
  EXPECT_FALSE(W.FLogfile);
  EXPECT_TRUE(W.FOverWrite);
  // Setting 5 stands for no known method, so it falls back to 7 and goes back to the file as 1.
  EXPECT_EQ(W.FShrinkingMode, 7);
  EXPECT_EQ(W.FFileListMax, 7);
  EXPECT_EQ(W.cbxSurfaceSize->currentIndex(), -1);  // no such size item: no selection
  EXPECT_EQ(W.edWidth->text(), "200");
  EXPECT_EQ(W.edHeight->text(), "-3");
  EXPECT_TRUE(W.chkZoom->isChecked());
  // Colours are held with red in the lowest byte, while the text is in RRGGBB order: "ff8000" has
  // red FF, green 80 and blue 00, which gives 0x0080FF. The pure green below reads the same both
  // ways and shows that a leading # is accepted.
  EXPECT_EQ(W.pnlFrameColor->Color(), 0x0080FFu);
  EXPECT_EQ(W.pnlSnapColor->Color(), 0x00FF00u);
  // An offset index outside the list clears the selection, unlike the depth on the next line,
  // which is moved to the last item. Both results are what gets written back, -1 and 7.
  EXPECT_EQ(W.cbShadowOffset->currentIndex(), -1);
  EXPECT_EQ(W.cbShadowDepth->currentIndex(), 7);  // brought into the list
  EXPECT_EQ(W.udSharp->Position(), 10);           // brought into 0..10
  EXPECT_EQ(W.udGamma->Position(), -9);           // brought into -9..15
  EXPECT_EQ(W.edSharp->text(), "10");
  EXPECT_EQ(W.edGamma->text(), "-9");
  EXPECT_EQ(W.edAngle->text(), "0");
  EXPECT_EQ(W.cbOutputFileFormat->currentText(), "BMP");
  EXPECT_EQ(JpegQuality, 44);  // the low byte of 300
  W.edWidth->setText("x1");    // a text that is no number is written back as 0
  CloseAndDestroy();

  const std::string Text = ReadFile(IniPath);
  EXPECT_NE(Text.find("; kept as it stands\r\n"), std::string::npos);
  EXPECT_NE(Text.find("Comment=keep me\r\n"), std::string::npos);
  // The whole block is compared, line ends included, so a changed value, a reordered key or a
  // converted line end would all be noticed.
  EXPECT_NE(Text.find("[Help Environment]\r\nTop=7\r\nLeft=-3\r\nWidth=600\r\n"), std::string::npos);
  const TIniFile Ini(IniPath);
  // The file receives the state of the controls and not the text that was read: Sharp=99 returns
  // as 10, "#00FF00" without its #, and Rotate=abc as 0.
  const std::vector<std::tuple<std::string, std::string, std::string>> Expected = {
      {"Environment", "Top", "5"},          {"Environment", "Left", "30"},
      {"Environment", "Logfile", "0"},      {"Environment", "OverWrite", "1"},
      {"Environment", "ShrinkingMode", "1"}, {"Environment", "FileListMax", "7"},
      {"Size", "Surface", "-1"},            {"Size", "Width", "0"},
      {"Size", "Height", "-3"},             {"Style", "FrameColor", "FF8000"},
      {"Style", "SnapColor", "00FF00"},     {"Effect", "ShadowOffset", "-1"},
      {"Effect", "ShadowDepth", "7"},       {"Effect", "Sharp", "10"},
      {"Effect", "Gamma", "-9"},            {"Effect", "Rotate", "0"},
      {"Output", "Format", "2"},            {"Output", "JpgQuality", "44"},
  };
  for (const auto& [Section, Ident, Value] : Expected)
    EXPECT_EQ(Ini.ReadString(Section, Ident, "(missing)"), Value) << Section << "/" << Ident;
  // JpegQuality does not belong to the window, so the 44 would outlive it and reach later tests;
  // 80 is the value a first start writes.
  JpegQuality = 80;
}

// The boxes take a settings text whole even where the user could type fewer characters: an
// angle of -12345 must stay a refused angle, not become -1234.
TEST_F(ProfileTest, LongTextsReachTheBoxesWholeAndComeBackUnchanged) {
  WriteFile(IniPath, "[Size]\r\nSurface=1\r\nWidth=123456\r\nHeight=99999\r\n[Effect]\r\nRotate=-12345\r\n");
  TfrmMain& W = Open();
  // Qt's line edit cuts a text at its maximum length even when the program sets it, so relying on
  // that limit alone to restrict typing would shorten these values on loading.
  EXPECT_EQ(W.edWidth->text(), "123456");
  EXPECT_EQ(W.edHeight->text(), "99999");
  EXPECT_EQ(W.edAngle->text(), "-12345");
  CloseAndDestroy();
  const TIniFile Ini(IniPath);
  EXPECT_EQ(Ini.ReadString("Size", "Width", ""), "123456");
  EXPECT_EQ(Ini.ReadString("Size", "Height", ""), "99999");
  EXPECT_EQ(Ini.ReadString("Effect", "Rotate", ""), "-12345");
}

TEST_F(ProfileTest, AnUnreadableColourIsReportedAndWhatCameBeforeItStays) {
  WriteFile(IniPath, "[Size]\r\nWidth=77\r\n[Style]\r\nFrameColor=zz\r\n[Effect]\r\nSharp=3\r\n");
  TfrmMain& W = Open();
  ASSERT_EQ(Ui.Messages.size(), 1u);
  EXPECT_EQ(Ui.Messages[0].Caption, "エラー");
  // Reading stops at the bad colour: the width from the earlier section has arrived, whereas
  // Sharp=3 in the later one has not, leaving the position at 0.
  EXPECT_EQ(W.edWidth->text(), "77");
  EXPECT_EQ(W.udSharp->Position(), 0);
  // The offset shows its standard item although [Effect] was not reached, so the default must be
  // in place before that section is read.
  EXPECT_EQ(W.cbShadowOffset->currentIndex(), 2);
  EXPECT_FALSE(W.CreationFailed());
}

// The values differ from the first-start defaults, so a setting that failed to be saved or loaded
// would show up as its default. The inner block ends the first reference, which dangles once
// CloseAndDestroy() has freed the window.
TEST_F(ProfileTest, EveryValueComesBackAfterARestart) {
  {
    TfrmMain& W = Open();
    W.move(40, 50);
    W.cbxSurfaceSize->setCurrentIndex(5);
    W.edWidth->setText("120");
    W.edHeight->setText("90");
    W.chkAspect->setChecked(true);
    W.chkSnapColor->setChecked(true);
    W.pnlSnapColor->SetColor(0x00FF00);
    W.edAngle->setText("-45");
    W.chkDropShadow->setChecked(true);
    W.cbShadowOffset->setCurrentIndex(9);
    W.cbShadowRange->setCurrentIndex(0);
    W.cbShadowDepth->setCurrentIndex(7);
    W.udSharp->SetPosition(4);
    W.udGamma->SetPosition(15);
    W.cbOutputFileFormat->setCurrentIndex(4);
    W.edOutputFileDirectory->setText(QString::fromStdString(Dir.string()));
    W.chkFilePrefix->setChecked(true);
    W.chkFileNameOnly->setChecked(true);
    W.LastDir = "/srv";
    CloseAndDestroy();
  }
  TfrmMain& W = Open();
  EXPECT_EQ(W.pos(), QPoint(40, 50));
  EXPECT_EQ(W.cbxSurfaceSize->currentText().toStdString(), "192 x 144");
  EXPECT_EQ(W.edWidth->text(), "120");
  EXPECT_EQ(W.edHeight->text(), "90");
  EXPECT_TRUE(W.chkAspect->isChecked() && W.chkSnapColor->isChecked() && W.chkDropShadow->isChecked() &&
              W.chkFilePrefix->isChecked() && W.chkFileNameOnly->isChecked());
  EXPECT_EQ(W.pnlSnapColor->Color(), 0x00FF00u);
  EXPECT_EQ(W.edAngle->text(), "-45");
  // Index 9 shows 10 and depth index 7 shows 8, while range index 0 shows 0: the number shown is
  // one above the index in the first two lists but equals it in the range list.
  EXPECT_EQ(W.cbShadowOffset->currentText().toStdString(), "10 (遠)");
  EXPECT_EQ(W.cbShadowRange->currentText().toStdString(), "0 (無)");
  EXPECT_EQ(W.cbShadowDepth->currentText().toStdString(), "8 (濃)");
  EXPECT_EQ(W.udSharp->Position(), 4);
  EXPECT_EQ(W.udGamma->Position(), 15);
  EXPECT_EQ(W.cbOutputFileFormat->currentText(), "TIFF");
  EXPECT_EQ(W.edOutputFileDirectory->text().toStdString(), Dir.string());
  EXPECT_EQ(W.LastDir, "/srv");
}

// "Left" and "Top" are the frame's top-left corner: read, shown and closed, the window writes back
// what it read (a negative value having become 5), so that it never creeps from start to start.
// The offscreen platform frames a window as a window manager does (2 pixels a side).
TEST_F(ProfileTest, TheWindowComesBackWhereItWasClosed) {
  // Zero is a valid position and stays; only a negative coordinate is replaced, and its partner is
  // kept, as in -3,12 becoming 5,12.
  const struct {
    int Left, Top, WantLeft, WantTop;
  } Cases[] = {{30, 40, 30, 40}, {0, 0, 0, 0}, {-3, 12, 5, 12}, {12, -1, 12, 5}, {1, 1, 1, 1}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::to_string(C.Left) + "," + std::to_string(C.Top));
    // Written once per case, outside the loop over starts, so the second and third start read what
    // the one before wrote and any drift adds up.
    WriteFile(IniPath, "[Environment]\r\nLeft=" + std::to_string(C.Left) + "\r\nTop=" + std::to_string(C.Top) + "\r\n");
    for (int Start = 0; Start < 3; ++Start) {
      TfrmMain& W = Open();
      // A window that was not shown has no frame yet, and closing it must still write the same
      // corner.
      const bool Shown = Start < 2;  // the last start closes before the window is shown
      if (Shown) {
        W.show();
        for (int I = 0; I < 5; ++I) QCoreApplication::processEvents();
        // Without a frame both rectangles coincide, and mistaking the client corner for the frame
        // corner would go unnoticed.
        EXPECT_NE(W.frameGeometry(), W.geometry()) << "no frame to tell frame and client apart";
        EXPECT_EQ(W.frameGeometry().topLeft(), QPoint(C.WantLeft, C.WantTop)) << "start " << Start;
      }
      CloseAndDestroy();
      const TIniFile Ini(IniPath);
      EXPECT_EQ(Ini.ReadInteger("Environment", "Left", -9), C.WantLeft) << "start " << Start;
      EXPECT_EQ(Ini.ReadInteger("Environment", "Top", -9), C.WantTop) << "start " << Start;
    }
  }
}

TEST(ShrinkingMode, MapsBothWays) {
  const struct {
    int Setting, Method, Back;
  } Cases[] = {{0, 100, 0}, {1, 7, 1}, {2, 6, 2}, {5, 7, 1}, {-1, 7, 1}};
  // Method to setting is not a plain inverse: 5 and -1 both become method 7, which maps back to 1,
  // whereas 0 makes the full round trip through 100.
  for (const auto& C : Cases) {
    EXPECT_EQ(ShrinkingModeFromProfile(C.Setting), C.Method) << C.Setting;
    EXPECT_EQ(ShrinkingModeToProfile(C.Method), C.Back) << C.Method;
  }
  // Method 3 results from none of the settings above, and it too is written as the default setting
  // 1.
  EXPECT_EQ(ShrinkingModeToProfile(3), 1);
}

}  // namespace
}  // namespace mq::test
