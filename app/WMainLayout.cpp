// The main window as designed: its controls, their captions, items, hints and help contexts,
// their places in the fixed 535 x 496 client area, and the wiring of their events.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include "app/MqWidgets.h"
#include "app/UGeneric.h"
#include "app/VmEdit.h"
#include "app/WMain.h"
#include "app/WMainPrivate.h"

namespace mq {

namespace {

// A hint as the class library splits it: the part before "|" is the tooltip, the part after it
// the long hint shown in the status bar; without "|" both are the whole text.
void SetHint(QWidget* W, const char* Hint) {
  const QString H = QString::fromUtf8(Hint);
  // For "A|B" the bar is at 1, the tooltip becomes "A" and the status text "B". A hint that starts
  // with the bar, like that of ListBox, gets an empty tooltip and only the status text.
  const int Bar = H.indexOf('|');
  W->setToolTip(Bar < 0 ? H : H.left(Bar));
  W->setStatusTip(Bar < 0 ? H : H.mid(Bar + 1));
}

QLabel* NewLabel(QWidget* Parent, const char* Text, int X, int Y) {
  // The parent owns the label, as with the other controls made here, so nothing has to delete it.
  auto* L = new QLabel(QString::fromUtf8(Text), Parent);
  L->move(X, Y);
  // Sizes the label to its text; a free label has no layout to do this for it.
  L->adjustSize();
  return L;
}

QCheckBox* NewCheck(QWidget* Parent, const char* Text, int X, int Y, int W) {
  auto* C = new QCheckBox(QString::fromUtf8(Text), Parent);
  C->setGeometry(X, Y, W, 17);
  return C;
}

QComboBox* NewList(QWidget* Parent, std::initializer_list<const char*> Items, int X, int Y, int W) {
  auto* C = new QComboBox(Parent);
  C->setGeometry(X, Y, W, 20);
  // An empty list is allowed; the size and operation boxes are made that way and get their items
  // later.
  for (const char* I : Items) C->addItem(QString::fromUtf8(I));
  return C;
}

QPushButton* NewButton(QWidget* Parent, const char* Text, int X, int Y, int W, int H) {
  auto* B = new QPushButton(QString::fromUtf8(Text), Parent);
  B->setGeometry(X, Y, W, H);
  return B;
}

TVmEdit* NewEdit(QWidget* Parent, int X, int Y, int W, int MaxLength, bool Digits) {
  auto* E = new TVmEdit(Parent);
  E->setGeometry(X, Y, W, 20);
  E->SetAlignment(TAlignment::taRightJustify);
  // Digits is true for width and height only. The angle and gamma fields need false because their
  // values can be negative.
  E->SetNumlOnly(Digits);
  E->SetMaxLength(MaxLength);
  // Starts the field with a number, so code that converts its text does not meet an empty one.
  E->setText("0");
  return E;
}

QGroupBox* NewGroup(QWidget* Parent, const char* Caption, int HelpContext, int X, int Y, int W, int H) {
  auto* G = new QGroupBox(QString::fromUtf8(Caption), Parent);
  G->setGeometry(X, Y, W, H);
  // FormHelp finds this property when it walks up from a focused control, so the controls inside a
  // group need no number of their own.
  G->setProperty("HelpContext", HelpContext);
  return G;
}

TMqColorPanel* NewColorPanel(QWidget* Parent, int X, int Y, int W) {
  auto* P = new TMqColorPanel(Parent);
  P->setGeometry(X, Y, W, 21);
  return P;
}

// The labels whose double click puts their value back to 0.
TMqLabel* NewResetLabel(QWidget* Parent, const char* Text, int X, int Y) {
  auto* L = new TMqLabel(QString::fromUtf8(Text), Parent);
  L->move(X, Y);
  L->adjustSize();
  // The hint has no bar, so tooltip and status bar show the same sentence. The reset itself is
  // connected in ConnectControls.
  SetHint(L, "ダブルクリックで 0 に戻します。");
  return L;
}

QMenu* NewHelpPopup(QWidget* Owner, int HelpContext) {
  auto* M = new QMenu(Owner);
  QAction* A = M->addAction(QString::fromUtf8("ヘルプ"));
  // The page number travels in the action's data, so a single kind of handler can serve all the
  // help menus.
  A->setData(HelpContext);
  return M;
}

}  // namespace

// Has to run before ConnectControls, which uses the pointers set here. The order inside matters as
// well: a parent comes before its children, and the list before its delegate.
void TfrmMain::CreateControls() {
  SetFormFont(this);
  setWindowTitle(QString::fromUtf8("タイトル"));
  // The number FormHelp falls back on when no control on the way up has one.
  setProperty("HelpContext", 1000);
  // With CustomizeWindowHint only the listed buttons appear; the maximise button is left out
  // because the window has a fixed size.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

  Client = new QWidget(this);
  // The designed client height of 496 includes the status bar, so its 19 pixels come off and 477
  // remain. The 19 must match the status bar's fixed height below.
  Client->setFixedSize(535, 496 - 19);
  setCentralWidget(Client);

  // ---- File list ----
  gbFile = NewGroup(Client, "ファイル一覧(&L)", 0, 8, 4, 519, 190);
  // Replaces the 0 passed above, which FormHelp would take for no number at all. pmFile opens the
  // same page.
  gbFile->setProperty("HelpContext", 1010);
  ListBox = new QListWidget(gbFile);
  ListBox->setGeometry(12, 22, 495, 132);
  // Several rows can be selected at once; commands for a single file therefore test the number of
  // selected rows.
  ListBox->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // The view may take one row's size for all, which holds because the delegate's sizeHint ignores
  // the index.
  ListBox->setUniformItemSizes(true);
  ListBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Lets ConnectControls open pmListBox itself, after its entries have been enabled or disabled.
  ListBox->setContextMenuPolicy(Qt::CustomContextMenu);
  SetHint(ListBox, "|作成対象のファイルの一覧です。");
  // Needs ListBox to exist and comes before anything measures or paints the rows with the
  // delegate.
  InstallListDrawing();
  ListBox->addItem(QStringLiteral("ListBox"));  // the designed placeholder, removed at start

  pnlListBoxInfo = new QFrame(gbFile);
  // Without this the panel would not paint its own background, and the list colour that
  // tmTimerTimer puts into its palette would not show.
  pnlListBoxInfo->setAutoFillBackground(true);
  pnlListBoxInfo->setContextMenuPolicy(Qt::CustomContextMenu);
  Image1 = new QLabel(pnlListBoxInfo);
  Image1->setPixmap(style()->standardIcon(QStyle::SP_DirOpenIcon).pixmap(32, 32));
  Image1->setGeometry(16, 14, 32, 32);
  lbPortalMsg1 = NewLabel(pnlListBoxInfo, "画像ファイルまたはディレクトリをドラッグ＆ドロップするか、", 60, 16);
  lbPortalMsg2 = NewLabel(pnlListBoxInfo, "以下の処理から何れかを選んで実行します。", 60, 34);
  // The link labels repeat commands of the menus; ConnectControls gives them the same operation
  // numbers.
  lbpAppendFile = new TMqLinkLabel(QString::fromUtf8("ファイルの選択"), pnlListBoxInfo);
  lbpAppendFile->move(80, 62);
  lbpAppendDirectory = new TMqLinkLabel(QString::fromUtf8("ディレクトリの選択"), pnlListBoxInfo);
  lbpAppendDirectory->move(80, 80);
  lbpOpenDoc = new TMqLinkLabel(QString::fromUtf8("ヘルプドキュメントを開く"), pnlListBoxInfo);
  lbpOpenDoc->move(260, 62);
  lbpAppTerm = new TMqLinkLabel(QString::fromUtf8("アプリケーションの終了"), pnlListBoxInfo);
  lbpAppTerm->move(260, 80);

  // Made without items. Those added later must stand in the order of the cases 0 to 4 in
  // ExecuteFileListOperation, since btnApply passes on the bare index.
  cbxFileListOperation = NewList(gbFile, {}, 12, 160, 200);
  btnApply = NewButton(gbFile, "適用 (&A)", 218, 159, 75, 23);
  // Changes only how rows are drawn and measured; the items keep their full paths.
  chkFileNameOnly = NewCheck(gbFile, "ファイル名のみ表示", 370, 162, 140);

  // ---- Size ----
  gbSize = NewGroup(Client, " サイズ(&S) ", 1020, 8, 198, 258, 96);
  lbSize = NewLabel(gbSize, "作成サイズ", 12, 24);
  cbxSurfaceSize = NewList(gbSize, {}, 80, 20, 166);
  // Placeholders so that any index the settings may hold can be set before the real items come.
  for (int I = 0; I < 13; ++I) cbxSurfaceSize->addItem(QString::number(I));
  SetHint(cbxSurfaceSize, "サムネイルのサイズ|作成するサムネイルのサイズを選択します。");
  NewLabel(gbSize, "幅", 12, 50);
  // Digits only and at most four of them, so the largest entry is 9999.
  edWidth = NewEdit(gbSize, 32, 46, 48, 4, true);
  SetHint(edWidth, "描画枠の幅|作成サイズが[設定値]の場合、画像の幅を指定します。 (最小値 48pix)");
  NewLabel(gbSize, "x", 86, 50);
  NewLabel(gbSize, "高さ", 98, 50);
  edHeight = NewEdit(gbSize, 126, 46, 48, 4, true);
  SetHint(edHeight, "描画枠の高さ|作成サイズが[設定値]の場合、画像の高さを指定します。 (最小値 48pix)");
  chkZoom = NewCheck(gbSize, "拡大", 12, 72, 60);
  SetHint(chkZoom, "画像の拡大|作成サイズより画像が小さい場合は拡大します。");
  chkAspect = NewCheck(gbSize, "縦横比固定", 80, 72, 100);
  SetHint(chkAspect, "縦横比固定|縦横比を変えずに拡大・縮小します。");

  // ---- Style ----
  gbStyle = NewGroup(Client, " スタイル(&T) ", 1030, 8, 298, 258, 96);
  chkFrameColor = NewCheck(gbStyle, "枠線", 12, 22, 70);
  SetHint(chkFrameColor, "枠線の描画|画像の周囲に枠線を描画します。");
  pnlFrameColor = NewColorPanel(gbStyle, 86, 20, 60);
  btnFrameColor = NewButton(gbStyle, "...", 150, 20, 24, 21);
  SetHint(btnFrameColor, "色選択ダイアログボックスの表示|枠線の色を選択・設定します。");
  chkSnapColor = NewCheck(gbStyle, "縁付き", 12, 46, 70);
  SetHint(chkSnapColor, "縁取りの付加|画像に写真のような縁取りを加えます。");
  pnlSnapColor = NewColorPanel(gbStyle, 86, 44, 60);
  btnSnapColor = NewButton(gbStyle, "...", 150, 44, 24, 21);
  SetHint(btnSnapColor, "色選択ダイアログボックスの表示|縁取りの色を選択・設定します。");
  // A double click sets the angle text to 0; the other two reset labels act on their up-down
  // controls.
  lbRotate = NewResetLabel(gbStyle, "回転", 12, 72);
  // Five characters are just enough for "-9999", the lowest angle that StepAngle yields.
  edAngle = NewEdit(gbStyle, 86, 68, 60, 5, false);
  SetHint(edAngle, "画像の回転度数|時計周りに回転する度数を指定します。 反時計回りにする場合はマイナス値を指定します。");
  NewLabel(gbStyle, "度", 150, 72);

  // ---- Effect ----
  gbEffect = NewGroup(Client, " 効果(&E) ", 1040, 270, 198, 257, 196);
  chkDropShadow = NewCheck(gbEffect, "ドロップシャドウ", 12, 20, 140);
  SetHint(chkDropShadow, "画像の影|画像に影を付けます。");
  NewLabel(gbEffect, "オフセット", 28, 44);
  // The index is one less than the number shown: "3 (標準)" has index 2.
  cbShadowOffset = NewList(gbEffect, {"1 (近)", "2", "3 (標準)", "4", "5", "6", "7", "8", "9", "10 (遠)"}, 100, 40, 90);
  SetHint(cbShadowOffset, "影の位置|値が大きくなる程、影の位置が遠くなります。");
  NewLabel(gbEffect, "拡散", 28, 68);
  // This list starts at 0, so here index and number are equal, unlike in the offset and depth
  // lists.
  cbShadowRange = NewList(gbEffect, {"0 (無)", "1", "2", "3 (標準)", "4", "5 (大)"}, 100, 64, 90);
  SetHint(cbShadowRange, "影のボカシ|値が大きくなる程、背景との境界をボカシます。");
  NewLabel(gbEffect, "濃淡", 28, 92);
  // Starts at 1 again: "4 (標準)" has index 3.
  cbShadowDepth = NewList(gbEffect, {"1 (薄)", "2", "3", "4 (標準)", "5", "6", "7", "8 (濃)"}, 100, 88, 90);
  SetHint(cbShadowDepth, "影の濃さ|値が大きくなる程、影が濃くなります。");
  NewLabel(gbEffect, "背景色", 28, 116);
  pnlShadowBackColor = NewColorPanel(gbEffect, 100, 112, 60);
  btnShadowBackColor = NewButton(gbEffect, "...", 164, 112, 24, 21);
  SetHint(btnShadowBackColor, "色選択ダイアログボックスの表示|影を投射する背景の色を選択・設定します。");
  lbSharp = NewResetLabel(gbEffect, "シャープネス", 12, 144);
  edSharp = NewEdit(gbEffect, 100, 140, 40, 0, false);
  // The sharpness cannot be typed, only stepped through udSharp, so the text never needs checking.
  edSharp->setReadOnly(true);
  // The range is 0 to 10; the reset to 0 is its lower end.
  udSharp = new TMqUpDown(0, 10, gbEffect);
  udSharp->setGeometry(142, 140, 36, 20);
  udSharp->SetAssociate(edSharp);
  SetHint(udSharp, "シャープ強度設定|画質を先鋭化します。");
  lbGamma = NewResetLabel(gbEffect, "ガンマ補正", 12, 168);
  edGamma = NewEdit(gbEffect, 100, 164, 40, 0, false);
  // The range of -9 to 15 is not symmetric, and 0, the reset value, lies inside it. Unlike
  // edSharp, edGamma can be typed in, and ConnectControls passes the finished entry to this
  // control.
  udGamma = new TMqUpDown(-9, 15, gbEffect);
  udGamma->setGeometry(142, 164, 36, 20);
  udGamma->SetAssociate(edGamma);
  SetHint(udGamma, "ガンマ値設定|輝度を調整します。");

  // ---- Output ----
  gbOutput = NewGroup(Client, " 出力(&O) ", 1050, 8, 398, 430, 74);
  NewLabel(gbOutput, "フォーマット", 12, 24);
  cbOutputFileFormat = NewList(gbOutput, {"JPG", "PNG", "BMP", "GIF", "TIFF"}, 84, 20, 70);
  SetHint(cbOutputFileFormat, "画像のフォーマット|出力画像のフォーマットを選択します。");
  chkFilePrefix = NewCheck(gbOutput, "プレフィックスを付加", 168, 22, 130);
  SetHint(chkFilePrefix, "ファイル名のプレフィックス有無|ファイル名に日時・連番からなるプレフィックスを付加します。");
  chkBaseSuffix = NewCheck(gbOutput, "元の拡張子を残す", 300, 22, 124);
  SetHint(chkBaseSuffix, "元の拡張子の有無|元の拡張子を残したまま、出力フォーマットの拡張子を付けます。");
  lbpOutputDirectory = new TMqLinkLabel(QString::fromUtf8("ディレクトリ"), gbOutput);
  lbpOutputDirectory->move(12, 50);
  lbpOutputDirectory->adjustSize();
  SetHint(lbpOutputDirectory, "|出力ディレクトリを開きます。");
  // Users may type a path here. OutputDirectory compares the text with the stored folder to tell
  // whether it was edited.
  edOutputFileDirectory = new QLineEdit(gbOutput);
  edOutputFileDirectory->setGeometry(84, 46, 310, 21);
  SetHint(edOutputFileDirectory, "出力ディレクトリ|結果ファイルの出力先ディレクトリを指定します。");
  btnOutputSelectDirectory = NewButton(gbOutput, "...", 398, 46, 24, 21);
  SetHint(btnOutputSelectDirectory,
          "ディレクトリの選択ダイアログボックスの表示|作成したサムネイルを出力するディレクトリを選択します。");

  btnExecute = NewButton(Client, "作成 (&B)", 446, 444, 81, 28);
  SetHint(btnExecute, "サムネイル作成の開始");

  // ---- Status bar: the file count and the message panel ----
  StatusBar = new QStatusBar(this);
  // The window cannot be resized, so a size grip would have no use.
  StatusBar->setSizeGripEnabled(false);
  StatusBar->setFixedHeight(19);
  // Placeholder text, like that of the second panel; UpdateFileCount puts the real count in its
  // place.
  StatusPanel0 = new QLabel(QString::fromUtf8("0000 ﾌｧｲﾙ"));
  StatusPanel0->setFixedWidth(70);
  StatusPanel0->setAlignment(Qt::AlignCenter);
  StatusPanel1 = new QLabel(QString::fromUtf8("メッセージ"));
  StatusPanel1->setMinimumWidth(50);
  StatusBar->addWidget(StatusPanel0);
  // The stretch factor of 1 gives the message panel all the width that the count panel leaves.
  StatusBar->addWidget(StatusPanel1, 1);
  setStatusBar(StatusBar);

  // ---- Main menu ----
  mFile = menuBar()->addMenu(QString::fromUtf8("ファイル(&F)"));
  mOpenOutputDirectory = mFile->addAction(QString::fromUtf8("出力ディレクトリを開く(&O)"));
  // The entries below ask for a colour as hexadecimal text; the small buttons beside the panels
  // open the colour dialog instead.
  mInputColor = mFile->addMenu(QString::fromUtf8("色値の入力"));
  QMenu* StyleMenu = mInputColor->addMenu(QString::fromUtf8("スタイル"));
  mInputFrameColor = StyleMenu->addAction(QString::fromUtf8("枠線の色"));
  mInputSnapColor = StyleMenu->addAction(QString::fromUtf8("縁(フチ)の色"));
  QMenu* EffectMenu = mInputColor->addMenu(QString::fromUtf8("効果"));
  mInputBackgroundColor = EffectMenu->addAction(QString::fromUtf8("ドロップシャドウの背景色"));
  mFile->addSeparator();
  mClose = mFile->addAction(style()->standardIcon(QStyle::SP_DialogCloseButton), QString::fromUtf8("終了(&X)"));
  mInformation = menuBar()->addMenu(QString::fromUtf8("ヘルプ(&H)"));
  mHelp = mInformation->addAction(QString::fromUtf8("ヘルプ(&H)"));
  mVersion = mInformation->addAction(style()->standardIcon(QStyle::SP_MessageBoxInformation),
                                     QString::fromUtf8("バージョン情報(&A)..."));

  // ---- Popup menus ----
  pmListBox = new QMenu(this);
  pmAppendFile = pmListBox->addAction(QString::fromUtf8("ファイルの選択"));
  pmAppendDirectory = pmListBox->addAction(QString::fromUtf8("ディレクトリの選択"));
  // This entry and the next are disabled by pmListBoxPopup while the list is empty. The last entry
  // stays enabled, and its command returns at once for an empty list.
  pmSelectItemDelete = pmListBox->addAction(QString::fromUtf8("ファイルの削除"));
  pmListClear = pmListBox->addAction(QString::fromUtf8("一覧のクリア"));
  pmFileDirOpen = pmListBox->addAction(QString::fromUtf8("ファイルのディレクトリを開く"));
  // The hint panel has its own menu with just the two ways of adding files, since it is visible
  // only when there is nothing to delete or clear.
  pmFileInitialPanel = new QMenu(this);
  pmAppendFile2 = pmFileInitialPanel->addAction(QString::fromUtf8("ファイルの選択"));
  pmAppendDirectory2 = pmFileInitialPanel->addAction(QString::fromUtf8("ディレクトリの選択"));
  // The numbers of these five menus must equal the HelpContext of their groups, so that the menu
  // and FormHelp open the same page.
  pmFile = NewHelpPopup(this, 1010);
  pmSize = NewHelpPopup(this, 1020);
  pmStyle = NewHelpPopup(this, 1030);
  pmEffect = NewHelpPopup(this, 1040);
  pmOutput = NewHelpPopup(this, 1050);

  // The designed values, which are also the settings file's defaults.
  pnlFrameColor->SetColor(0x202020);
  // Index 2 selects "3 (標準)" because the offset list starts at 1.
  cbShadowOffset->setCurrentIndex(2);
  // Index 3 selects "3 (標準)" because the range list starts at 0.
  cbShadowRange->setCurrentIndex(3);
  // Index 3 selects "4 (標準)" because the depth list starts at 1.
  cbShadowDepth->setCurrentIndex(3);

  tmTimer = new QTimer(this);
  // Only the interval is set here and the timer stands still until it is started; from then on
  // tmTimerTimer runs once a second.
  tmTimer->setInterval(1000);
  // Must be set before the first painting, as the delegate uses it for items without an icon.
  ImageNG = style()->standardIcon(QStyle::SP_FileIcon);

  cbxFileListOperation->setFocus();  // the first focused control
  // The window keeps its designed size: single border, no maximise box.
  layout()->setSizeConstraint(QLayout::SetFixedSize);
}

// Expects CreateControls to have run, and must run once only: a second run would connect
// everything twice and each command would be executed twice.
void TfrmMain::ConnectControls() {
  auto Popup = [this](QWidget* W, QMenu* M) {
    W->setContextMenuPolicy(Qt::CustomContextMenu);
    // W and M are captured by value, since the connection outlives this call. The position arrives
    // in W's own coordinates, hence the mapping to the screen.
    connect(W, &QWidget::customContextMenuRequested, this,
            [W, M](const QPoint& P) { M->popup(W->mapToGlobal(P)); });
  };
  Popup(gbFile, pmFile);
  Popup(gbSize, pmSize);
  Popup(gbStyle, pmStyle);
  Popup(gbEffect, pmEffect);
  Popup(gbOutput, pmOutput);
  Popup(pnlListBoxInfo, pmFileInitialPanel);
  // Not made with Popup, because the entries must be enabled or disabled first. For a scroll area
  // Qt gives the position in the viewport's coordinates, so the viewport does the mapping.
  connect(ListBox, &QWidget::customContextMenuRequested, this, [this](const QPoint& P) {
    pmListBoxPopup();
    pmListBox->popup(ListBox->viewport()->mapToGlobal(P));
  });
  // One handler body for the five menus: the chosen action's data tells which page to open.
  for (QMenu* M : {pmFile, pmSize, pmStyle, pmEffect, pmOutput})
    connect(M, &QMenu::triggered, this,
            [this](QAction* A) { Unguarded([&] { OpenHelpDocument(this, A->data().toInt(), ""); }); });

  // Returns a handler for one operation number. Index is copied into it, because the parameter is
  // gone by the time the signal comes.
  auto Op = [this](int Index) { return [this, Index] { Unguarded([&] { ExecuteFileListOperation(Index); }); }; };
  connect(pmAppendFile, &QAction::triggered, this, Op(0));
  connect(pmAppendDirectory, &QAction::triggered, this, Op(1));
  connect(pmSelectItemDelete, &QAction::triggered, this, Op(2));
  connect(pmListClear, &QAction::triggered, this, Op(3));
  connect(pmFileDirOpen, &QAction::triggered, this, Op(4));
  connect(pmAppendFile2, &QAction::triggered, this, Op(0));
  connect(pmAppendDirectory2, &QAction::triggered, this, Op(1));
  connect(lbpAppendFile, &TMqLinkLabel::clicked, this, Op(0));
  connect(lbpAppendDirectory, &TMqLinkLabel::clicked, this, Op(1));
  // The index is read at the click and not when connecting. With nothing chosen it is -1, which
  // runs no operation and only refreshes the list.
  connect(btnApply, &QPushButton::clicked, this,
          [this] { Unguarded([&] { ExecuteFileListOperation(cbxFileListOperation->currentIndex()); }); });
  connect(lbpOpenDoc, &TMqLinkLabel::clicked, this, [this] { Unguarded([&] { OpenHelpHome(); }); });
  connect(lbpAppTerm, &TMqLinkLabel::clicked, this, [this] { mCloseClick(); });
  for (TMqLinkLabel* L : {lbpAppendFile, lbpAppendDirectory, lbpOpenDoc, lbpAppTerm, lbpOutputDirectory}) {
    // L is copied into the handler, since the loop variable does not outlive the loop.
    connect(L, &TMqLinkLabel::mouseEntered, this, [this, L] { LinkLabelMouseEnter(L); });
    connect(L, &TMqLinkLabel::mouseLeft, this, [this, L] { LinkLabelMouseLeave(L); });
  }

  connect(ListBox, &QListWidget::itemClicked, this, [this] { Unguarded([&] { ListBoxClick(); }); });
  // Passes ListBox as the focused control, so the focus test in ViewSelectFile holds for a double
  // click.
  connect(ListBox, &QListWidget::itemDoubleClicked, this, [this] { Unguarded([&] { ViewSelectFile(ListBox); }); });
  // The clicked signal comes from the user's action and not from setChecked, so code that sets the
  // box must refresh the list itself.
  connect(chkFileNameOnly, &QCheckBox::clicked, this, [this] { Unguarded([&] { RefreshFileList(); }); });
  connect(tmTimer, &QTimer::timeout, this, [this] { tmTimerTimer(); });

  // The buttons choose a colour by dialog, while a double click on the panel asks for it as text.
  // Both end in SetColor and SetColorHints.
  connect(btnFrameColor, &QPushButton::clicked, this, [this] { Unguarded([&] { PickColor(pnlFrameColor); }); });
  connect(btnSnapColor, &QPushButton::clicked, this, [this] { Unguarded([&] { PickColor(pnlSnapColor); }); });
  connect(btnShadowBackColor, &QPushButton::clicked, this,
          [this] { Unguarded([&] { PickColor(pnlShadowBackColor); }); });
  for (TMqColorPanel* P : {pnlFrameColor, pnlSnapColor, pnlShadowBackColor})
    connect(P, &TMqColorPanel::doubleClicked, this, [this, P] { Unguarded([&] { PanelColorDblClick(P); }); });
  for (QAction* A : {mInputFrameColor, mInputSnapColor, mInputBackgroundColor})
    connect(A, &QAction::triggered, this, [this, A] { Unguarded([&] { InputColorClick(A->data().toInt()); }); });

  connect(lbRotate, &TMqLabel::doubleClicked, this, [this] { lbRotateDblClick(); });
  connect(lbSharp, &TMqLabel::doubleClicked, this, [this] { lbSharpDblClick(); });
  connect(lbGamma, &TMqLabel::doubleClicked, this, [this] { lbGammaDblClick(); });
  // A typed gamma value moves the up-down control, which keeps it in its range.
  connect(edGamma, &QLineEdit::editingFinished, this, [this] {
    int V = 0;
    // A typed "5" becomes the new position. Text that is no number, such as "abc", sets the
    // present position again, so the value is kept.
    udGamma->SetPosition(TryStrToInt(edGamma->text().toStdString(), V) ? V : udGamma->Position());
  });

  // The link and the menu entry share one command, which does nothing when the folder does not
  // exist.
  connect(lbpOutputDirectory, &TMqLinkLabel::clicked, this, [this] { Unguarded([&] { OpenOutputDirectory(); }); });
  connect(mOpenOutputDirectory, &QAction::triggered, this, [this] { Unguarded([&] { OpenOutputDirectory(); }); });
  connect(btnOutputSelectDirectory, &QPushButton::clicked, this,
          [this] { Unguarded([&] { btnOutputSelectDirectoryClick(); }); });
  connect(btnExecute, &QPushButton::clicked, this, [this] { btnExecuteClick(); });

  connect(mClose, &QAction::triggered, this, [this] { mCloseClick(); });
  connect(mHelp, &QAction::triggered, this, [this] { Unguarded([&] { OpenHelpHome(); }); });
  connect(mVersion, &QAction::triggered, this, [this] { Unguarded([&] { mVersionClick(); }); });
}

}  // namespace mq
