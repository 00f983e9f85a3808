// The list helpers and the drop conversion over real (offscreen) Qt widgets.
#include <QApplication>
#include <QListWidget>
#include <QMimeData>
#include <QUrl>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ui/DropQt.h"
#include "platform/ui/ListBoxQt.h"
#include "support/ULBItems.h"

namespace {

struct TTag : mq::TObject {};

// Qt needs a QApplication before the first widget is created, so each test calls this first. The
// object is built on the first call and shared afterwards. Argc and Argv are static as well,
// because QApplication keeps referring to them for as long as it lives.
QApplication& App() {
  static int Argc = 1;
  static char Name[] = "test";
  static char* Argv[] = {Name, nullptr};
  static QApplication A(Argc, Argv);
  return A;
}

TEST(QtListBox, DeletingSelectedItemsKeepsTextAndObjectsOfTheRest) {
  App();
  QListWidget Widget;
  Widget.setObjectName("ListBox");
  Widget.setSelectionMode(QAbstractItemView::ExtendedSelection);
  mq::TQtListBox L(&Widget);
  std::vector<TTag> Tags(5);
  for (int I = 0; I < 5; ++I) L.AddItem("ファイル" + std::to_string(I), &Tags[static_cast<size_t>(I)]);
  mq::SetItemSelected(L, 1, true);
  mq::SetItemSelected(L, 3, true);
  mq::DeleteListItems(L, mq::dimSelected);
  ASSERT_EQ(L.Count(), 3);
  // Removing rows 1 and 3 of five leaves old rows 0, 2 and 4, so new row K must carry the text and
  // object of old row 2 * K.
  for (int K = 0; K < 3; ++K) {
    EXPECT_EQ(L.ItemText(K), "ファイル" + std::to_string(2 * K));
    EXPECT_EQ(L.ItemObject(K), &Tags[static_cast<size_t>(2 * K)]);
    EXPECT_FALSE(L.Selected(K));
  }
  EXPECT_TRUE(Widget.updatesEnabled());
  mq::SetListRedraw(L, false);
  EXPECT_FALSE(Widget.updatesEnabled());
  mq::SetListRedraw(L, true);

  EXPECT_TRUE(L.EnableForcusRect());
  L.SetEnableForcusRect(false);
  EXPECT_FALSE(mq::TQtListBox::FocusRectEnabled(&Widget));

  // The same list took selections while the widget was in extended mode. The check follows the
  // widget's present mode, so the range call now throws.
  Widget.setSelectionMode(QAbstractItemView::SingleSelection);
  EXPECT_THROW(mq::SelectItemRange(L, 0, -1, true), mq::Exception);
}

TEST(QtDrop, LocalFilesInOrderOtherUrlsLeftOut) {
  App();
  QMimeData Data;
  // The web address stands between the two files to show that it is skipped without disturbing
  // their order.
  Data.setUrls({QUrl::fromLocalFile("/d/b c.jpg"), QUrl("https://example.org/x.png"),
                QUrl::fromLocalFile("/d/画像.png")});
  EXPECT_EQ(mq::DropMessageFrom(&Data).Names, (std::vector<std::string>{"/d/b c.jpg", "/d/画像.png"}));
  EXPECT_TRUE(mq::DropMessageFrom(nullptr).Names.empty());
}

TEST(QtDrop, NamesThatAreNoUtf8KeepTheirBytes) {
  App();
  QMimeData Data;
  // What a file manager puts on the drop for a file named "a\xff b.jpg" (Latin-1 byte 0xFF).
  Data.setData("text/uri-list", "file:///d/a%FF%20b.jpg\r\n");
  EXPECT_EQ(mq::DropMessageFrom(&Data).Names, (std::vector<std::string>{"/d/a\xff b.jpg"}));
}

}  // namespace
