/*
 * Drives the program's one help window through ShowHelpDocument and HelpForm and checks
 * navigation, missing pages, placement, ownership and the shipped pages themselves. The Help
 * fixture points the settings and the log to files under Dir before a window exists, and the tests
 * then compare the browser's source, the ini file and the log lines with what they expect. Closing
 * takes two steps, the close and a flush of deferred deletions, and only after both does
 * HelpForm() give null.
 */
#include <QAction>
#include <QRegularExpression>
#include <QStatusBar>

#include "DialogTestSupport.h"
#include "app/WHelpDoc.h"
#include "platform/core/IniFiles.h"
#include "support/UApplicationCommon.h"

namespace mq {
namespace {

// Ends in a slash, so a page name can be appended as it is.
const std::string kHelp = std::string(MQ_SOURCE_DIR) + "/resources/Help/";

class Help : public test::DialogTest {
 protected:
  void SetUp() override {
    test::DialogTest::SetUp();
    IniPath = (Dir / "marrowquill.ini").string();
    SetHelpSettingsFile(IniPath);
    LogPath = (Dir / "app.log").string();
    ASSERT_TRUE(OpenApplicationLog(LogPath));
  }
  // The window goes first, while the settings path still names this test's file, because closing
  // writes the placement there. The path and the home URL outlive the fixture, so they are reset
  // for the next test.
  void TearDown() override {
    CloseHelp();
    CloseApplicationLog();
    SetHelpSettingsFile("");
    SetHelpHomeUrl("");
    test::DialogTest::TearDown();
  }
  // Closes the window as the user does and lets it go.
  static void CloseHelp() {
    // A test may already have closed the window itself, as the first one does with Esc.
    if (!HelpForm()) return;
    HelpForm()->close();
    // Deferred deletions wait for an event loop, which no test runs here. Sending them by hand
    // destroys the window before the next step asks HelpForm() again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // Needs an open window, since HelpForm() is used without a null check.
  static std::string Shown() {
    return HelpForm()->WebBrowser->source().toLocalFile().toStdString();
  }
  // Reads the log afresh at each call and counts from the start of the test, so the expected
  // numbers add up: 1 after the first failed step, 2 after the second.
  int ExceptionLines() const {
    const std::string Log = test::ReadFile(LogPath);
    int N = 0;
    for (size_t P = Log.find(",Exception,"); P != std::string::npos; P = Log.find(",Exception,", P + 1)) ++N;
    return N;
  }
  std::string IniPath, LogPath;
};

TEST_F(Help, OneWindowNavigatesBackForwardAndHome) {
  QWidget Owner;
  ShowHelpDocument(&Owner, kHelp + "1000.htm", "marrowquill Help");
  TfrmWHelp* F = HelpForm();
  ASSERT_NE(F, nullptr);
  EXPECT_TRUE(F->isVisible());
  ShowHelpDocument(&Owner, kHelp + "1020.htm", "second");
  EXPECT_EQ(HelpForm(), F);
  EXPECT_EQ(F->windowTitle(), QStringLiteral("second"));
  EXPECT_EQ(Shown(), kHelp + "1020.htm");
  EXPECT_FALSE(F->StatusBar->currentMessage().isEmpty());  // the page's title

  F->tbPrevClick();
  EXPECT_EQ(Shown(), kHelp + "1000.htm");
  F->tbNextClick();
  EXPECT_EQ(Shown(), kHelp + "1020.htm");
  EXPECT_EQ(ExceptionLines(), 0);
  F->tbNextClick();  // nothing ahead: the page stays, one line in the log
  EXPECT_EQ(Shown(), kHelp + "1020.htm");
  EXPECT_EQ(ExceptionLines(), 1);

  SetHelpHomeUrl(kHelp + "1000.htm");
  F->tbHomeClick();
  EXPECT_EQ(Shown(), kHelp + "1000.htm");
  EXPECT_EQ(F->windowTitle(), QStringLiteral("second"));  // home keeps the caption
  // Home is a step in the history like others, which now holds 1000, 1020, 1000. Two steps back
  // reach 1020 and the first 1000; the third has nowhere to go, so the page stays and the log gets
  // its second exception line.
  F->tbPrevClick();
  F->tbPrevClick();
  F->tbPrevClick();  // back past the first page
  EXPECT_EQ(Shown(), kHelp + "1000.htm");
  EXPECT_EQ(ExceptionLines(), 2);

  // Backslashes of a request become slashes.
  ShowHelpDocument(&Owner, kHelp + "\\1030.htm", "");
  // kHelp already ends in a slash, so the converted backslash makes a double one, and the path is
  // expected to keep it.
  EXPECT_EQ(Shown(), kHelp + "/1030.htm");
  EXPECT_NE(test::ReadFile(LogPath).find("URL : " + kHelp + "/1030.htm"), std::string::npos);

  F->tbMainClick();
  EXPECT_EQ(Script.Raised, std::vector<TWindowHandle>{&Owner});
  test::PressKey(F->WebBrowser, Qt::Key_Escape);  // Esc closes the window
  // Esc only closes the window; HelpForm() turns null once the deferred deletion has been sent.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(HelpForm(), nullptr);
}

TEST_F(Help, AMissingPageShowsTheMissingPagePage) {
  ShowHelpDocument(nullptr, kHelp + "0999.htm", "");
  ASSERT_NE(HelpForm(), nullptr);
  EXPECT_TRUE(HelpForm()->WebBrowser->ShowsMissingPage());
  // The source is the missing page's own file, not the name that was asked for.
  EXPECT_EQ(HelpForm()->WebBrowser->source().toLocalFile().toStdString(), kHelp + HelpMissingPageName);
  // A folder without that page still gets a page that says so.
  ShowHelpDocument(nullptr, (Dir / "1000.htm").string(), "");
  EXPECT_TRUE(HelpForm()->WebBrowser->ShowsMissingPage());
  EXPECT_TRUE(HelpForm()->WebBrowser->toPlainText().contains(QStringLiteral("ページが見つかりません")));
  ShowHelpDocument(nullptr, kHelp + "1010.htm", "");
  EXPECT_FALSE(HelpForm()->WebBrowser->ShowsMissingPage());
  // A link of a page to a page that is not there.
  HelpForm()->WebBrowser->setSource(QUrl(QStringLiteral("0998.htm")));
  EXPECT_TRUE(HelpForm()->WebBrowser->ShowsMissingPage());
  EXPECT_EQ(HelpForm()->WebBrowser->source().toLocalFile().toStdString(), kHelp + HelpMissingPageName);
  // The missing page lies in the same folder, so a relative link still resolves against kHelp
  // after a failed one.
  HelpForm()->WebBrowser->setSource(QUrl(QStringLiteral("1050.htm")));
  EXPECT_EQ(HelpForm()->WebBrowser->source().toLocalFile().toStdString(), kHelp + "1050.htm");
}

TEST_F(Help, PlacementIsReadWithDefaultsAndKeptOnClosing) {
  struct Case {
    const char* Ini;
    QRect Placement;  // left, top, width, height
  };
  // Each value falls back on its own: Left=-7 gives 5 and Height=-1 gives 472, while Top and Width
  // of the same section are kept. The last case shows that the section name is matched without
  // regard to case.
  const Case Cases[] = {
      {"", QRect(5, 5, 588, 472)},
      {"[Other]\r\nLeft=40\r\n", QRect(5, 5, 588, 472)},
      {"[Help Environment]\r\nTop=30\r\nLeft=-7\r\nWidth=400\r\nHeight=-1\r\n", QRect(5, 30, 400, 472)},
      {"[help environment]\r\nTop=12\r\nLeft=34\r\nWidth=500\r\nHeight=300\r\n", QRect(34, 12, 500, 300)},
  };
  for (const Case& C : Cases) {
    test::WriteFile(IniPath, C.Ini);
    ShowHelpDocument(nullptr, kHelp + "1000.htm", "");
    const TfrmWHelp* F = HelpForm();
    EXPECT_EQ(QRect(F->x(), F->y(), F->width(), F->height()), C.Placement) << C.Ini;
    // An open window would be reused and would not read the next case's file. The placement this
    // close saves does no harm, as the next round overwrites the file first.
    CloseHelp();
  }

  ShowHelpDocument(nullptr, kHelp + "1000.htm", "");
  HelpForm()->move(61, 72);
  HelpForm()->resize(430, 350);
  CloseHelp();
  // Opened only after the close, so it reads what was really written. The default 0 differs from
  // the four expected numbers, so a missing key fails.
  const TIniFile Ini(IniPath);
  EXPECT_EQ(Ini.ReadInteger("Help Environment", "Left", 0), 61);
  EXPECT_EQ(Ini.ReadInteger("Help Environment", "Top", 0), 72);
  EXPECT_EQ(Ini.ReadInteger("Help Environment", "Width", 0), 430);
  EXPECT_EQ(Ini.ReadInteger("Help Environment", "Height", 0), 350);
  ShowHelpDocument(nullptr, kHelp + "1000.htm", "");
  const TfrmWHelp* F = HelpForm();
  EXPECT_EQ(QRect(F->x(), F->y(), F->width(), F->height()), QRect(61, 72, 430, 350));
}

TEST_F(Help, TheOwnerTakesTheWindowWithIt) {
  auto* Owner = new QWidget;
  ShowHelpDocument(Owner, kHelp + "1000.htm", "");
  ASSERT_NE(HelpForm(), nullptr);
  // Nobody closes the help window here, yet its placement must still reach the settings file.
  delete Owner;
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(HelpForm(), nullptr);
  EXPECT_TRUE(TIniFile(IniPath).SectionExists("Help Environment"));
}

TEST_F(Help, EveryPageOfTheProgramIsThereAndLinksOnlyToPagesThatAre) {
  // The capture stops at a quote or "#", so "1020.htm#top" is checked as 1020.htm and a bare
  // "#top" is not matched at all. Every other target is looked up as a file below kHelp, so a web
  // address in a page would fail.
  const QRegularExpression Href(QStringLiteral("href=\"([^\"#]+)"));
  for (const char* Page : {"1000.htm", "1010.htm", "1020.htm", "1030.htm", "1040.htm", "1050.htm", "notfound.htm"}) {
    const std::string Text = test::ReadFile(kHelp + Page);
    ASSERT_FALSE(Text.empty()) << Page;
    EXPECT_NE(Text.find("charset=utf-8"), std::string::npos) << Page;
    auto It = Href.globalMatch(QString::fromStdString(Text));
    while (It.hasNext()) {
      const std::string Target = It.next().captured(1).toStdString();
      EXPECT_TRUE(std::filesystem::exists(kHelp + Target)) << Page << " -> " << Target;
    }
    ShowHelpDocument(nullptr, kHelp + Page, "");
    EXPECT_FALSE(HelpForm()->WebBrowser->documentTitle().isEmpty()) << Page;
  }
}

// The pages name the menus and buttons as the user sees them on the screen: without the "&"
// that marks their mnemonic in the program's captions ("作成 (B)", not "作成 (&B)").
TEST_F(Help, PagesShowCaptionsAsTheUserSeesThem) {
  // Run over the plain text, where HTML entities are already decoded. An ampersand followed by a
  // space, as in "A & B", is no marker.
  const QRegularExpression Marker(QStringLiteral("&[A-Za-z0-9]"));
  for (const char* Page : {"1000.htm", "1010.htm", "1020.htm", "1030.htm", "1040.htm", "1050.htm", "notfound.htm"}) {
    ShowHelpDocument(nullptr, kHelp + Page, "");
    const QString Text = HelpForm()->WebBrowser->toPlainText();
    const QRegularExpressionMatch M = Marker.match(Text);
    // Shows 24 characters around the hit; a match at 5 would start at -7, so the start is held at
    // 0.
    EXPECT_FALSE(M.hasMatch()) << Page << ": " << Text.mid(std::max<qsizetype>(0, M.capturedStart() - 12), 24).toStdString();
  }
  ShowHelpDocument(nullptr, kHelp + "1000.htm", "");
  EXPECT_TRUE(HelpForm()->WebBrowser->toPlainText().contains(QString::fromUtf8("作成 (B)")));
}

}  // namespace
}  // namespace mq
