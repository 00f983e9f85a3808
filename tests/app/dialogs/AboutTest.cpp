/*
 * Checks that the about dialog shows the texts its caller sets and has fixed defaults before that.
 * Since exec() blocks until the dialog closes, each test first queues a callback with WhenModal,
 * which runs inside the modal loop and presses the key that ends it. Without that callback the
 * test would hang.
 */
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "DialogTestSupport.h"
#include "app/WAboutEx.h"

namespace mq {
namespace {

class About : public test::DialogTest {};

TEST_F(About, ShowsTheCallersTextsAndOnlyItsOwnLines) {
  const std::vector<std::vector<std::string>> Runs = {
      {"Platform : ", "Operating System Version : 6.1 (Build 0: x)", "Path : /opt/a b"},
      {"only line"},
  };
  for (const auto& Lines : Runs) {
    TfrmAboutEx D;
    D.SetAboutTitle("%s Version %s", {"marrowquill", "1.01.0"});
    D.SetAboutCopyright("Copyright (C) 2008,2009");
    D.SetAboutExInfo("extra");
    for (const std::string& L : Lines) D.UnitInfo.Add(L);
    QString Memo;
    bool ReadOnly = false;
    // The memo is copied while the dialog is still open, before Escape is sent, because closing
    // empties UnitInfo. The labels keep their texts and can be read after exec().
    test::WhenModal([&] {
      Memo = D.moUnitInfo->toPlainText();
      ReadOnly = D.moUnitInfo->isReadOnly();
      test::PressKey(&D, Qt::Key_Escape);
    });
    D.exec();
    QStringList Expected;
    for (const std::string& L : Lines) Expected << QString::fromStdString(L);
    EXPECT_EQ(Memo, Expected.join(QLatin1Char('\n')));
    EXPECT_TRUE(ReadOnly);
    EXPECT_EQ(D.lblApplicationTitle->text(), QStringLiteral("marrowquill Version 1.01.0"));
    EXPECT_EQ(D.lblCopyright->text(), QStringLiteral("Copyright (C) 2008,2009"));
    EXPECT_EQ(D.lblExInfo->text(), QStringLiteral("extra"));
    EXPECT_EQ(D.UnitInfo.Count(), 0);  // closing empties the lines
  }
}

TEST_F(About, DefaultsBeforeTheCallerFillsIt) {
  TfrmAboutEx D;
  EXPECT_EQ(D.windowTitle(), QStringLiteral(" バージョン情報"));
  // The name in the default title is the one EnsureApplication passes to QApplication as its first
  // argument; renaming it there breaks this line.
  EXPECT_EQ(D.lblApplicationTitle->text(), QStringLiteral("test_app_dialogs Version 1.00.0"));
  EXPECT_TRUE(D.lblExInfo->text().isEmpty());
  EXPECT_EQ(D.size(), QSize(394, 276));
  EXPECT_EQ(D.moUnitInfo->geometry(), QRect(14, 89, 365, 128));
  test::WhenModal([&] { test::PressKey(D.btnOK, Qt::Key_Return); });
  EXPECT_EQ(D.exec(), QDialog::Accepted);
}

}  // namespace
}  // namespace mq
