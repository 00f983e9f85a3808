#include "app/WHelpDoc.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>

#include "app/UGeneric.h"
#include "platform/core/IniFiles.h"
#include "support/UApplicationCommon.h"

namespace mq {

namespace {
TfrmWHelp* GHelpForm = nullptr;
std::string GHomeUrl;
std::string GSettingsFile;
const char* const kSection = "Help Environment";

QUrl UrlOf(const std::string& Text) {
  const QString S = QString::fromStdString(Text);
  if (S.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) return QUrl(S);
  return QUrl::fromLocalFile(S);
}

// Stands in when the help folder lacks its missing-page page too.
const char* const kBuiltInMissingPage =
    "<html><head><title>ページが見つかりません</title></head><body>"
    "<h2>ページが見つかりません</h2><p>指定されたヘルプページはありません。</p></body></html>";
}  // namespace

void SetHelpHomeUrl(const std::string& Url) { GHomeUrl = Url; }
const std::string& HelpHomeUrl() { return GHomeUrl; }
TfrmWHelp* HelpForm() { return GHelpForm; }
void SetHelpSettingsFile(const std::string& Path) { GSettingsFile = Path; }
std::string HelpSettingsFile() { return GSettingsFile.empty() ? ApplicationIniPath() : GSettingsFile; }

THelpBrowser::THelpBrowser(QWidget* Parent) : QTextBrowser(Parent) {
  // Back and forward reach pages without doSetSource.
  connect(this, &QTextBrowser::sourceChanged, this, [this](const QUrl& Url) {
    Missing_ = Url.fileName() == QLatin1String(HelpMissingPageName);
  });
}

void THelpBrowser::doSetSource(const QUrl& Name, QTextDocument::ResourceType Type) {
  Missing_ = false;
  // A link of a page is relative to that page.
  const QUrl Url = Name.isRelative() && source().isLocalFile() ? source().resolved(Name) : Name;
  if (Url.isLocalFile() && !QFileInfo(Url.toLocalFile()).isFile()) {
    Missing_ = true;
    const QString MissingPage = QFileInfo(Url.toLocalFile()).absolutePath() + QLatin1Char('/') +
                                QLatin1String(HelpMissingPageName);
    if (QFileInfo(MissingPage).isFile()) {
      QTextBrowser::doSetSource(QUrl::fromLocalFile(MissingPage), Type);
    } else {
      setHtml(QString::fromUtf8(kBuiltInMissingPage));
    }
    Missing_ = true;
    return;
  }
  QTextBrowser::doSetSource(Url, Type);
}

void ShowHelpDocument(QWidget* Owner, const std::string& Url, const std::string& Caption) {
  const std::string Page = StringReplaceAll(Url, "\\", "/");
  if (!GHelpForm) new TfrmWHelp(Owner);
  TfrmWHelp* Form = GHelpForm;
  if (!Caption.empty()) Form->setWindowTitle(QString::fromStdString(Caption));
  WriteLogFmt(llInformation, "URL : %s", {Page});
  NavigateHelp(Page);
  if (!Form->isVisible()) Form->show();
}

void BringHelpToFront() {
  if (GHelpForm) ForceForegroundWindow(static_cast<QWidget*>(GHelpForm));
}

void NavigateHelp(const std::string& Url) {
  if (GHelpForm) GHelpForm->WebBrowser->setSource(UrlOf(Url));
}

// Every tool button shows a 32 x 32 image, as the tool bar's image lists hold them (normal, hot,
// disabled). A standard icon without an image that large is scaled up to it: a smaller one would
// be drawn at its own size and lift its caption above the others'.
constexpr int ToolImageSide = 32;

static QIcon ToolIcon(const QIcon& Source) {
  constexpr int Side = ToolImageSide;
  QIcon Icon;
  for (const QIcon::Mode Mode : {QIcon::Normal, QIcon::Active, QIcon::Disabled}) {
    const QPixmap Found = Source.pixmap(QSize(Side, Side), 1.0, Mode);
    QPixmap Image(Side, Side);
    Image.fill(Qt::transparent);
    if (!Found.isNull()) {
      const QPixmap Scaled = Found.scaled(Side, Side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
      QPainter P(&Image);
      P.drawPixmap((Side - Scaled.width()) / 2, (Side - Scaled.height()) / 2, Scaled);
    }
    Icon.addPixmap(Image, Mode);
  }
  return Icon;
}

static QIcon ToolIcon(QStyle::StandardPixmap Which) { return ToolIcon(QApplication::style()->standardIcon(Which)); }

// "メイン": a window with its caption bar, drawn at the tool bar's size (the styles have no
// standard image of a program window that large).
static QIcon MainWindowToolIcon() {
  constexpr int Side = ToolImageSide;
  QPixmap Image(Side, Side);
  Image.fill(Qt::transparent);
  QPainter P(&Image);
  P.setRenderHint(QPainter::Antialiasing);
  const QRectF Frame(2.5, 4.5, Side - 5, Side - 9);
  P.setPen(QPen(QColor(40, 70, 130), 1));
  P.setBrush(Qt::white);
  P.drawRoundedRect(Frame, 2, 2);
  P.setPen(Qt::NoPen);
  P.setBrush(QColor(60, 110, 190));
  P.drawRect(QRectF(Frame.left() + 0.5, Frame.top() + 0.5, Frame.width() - 1, 6));
  P.setBrush(QColor(200, 215, 235));
  P.drawRect(QRectF(Frame.left() + 3, Frame.top() + 10, Frame.width() - 6, 3));
  P.drawRect(QRectF(Frame.left() + 3, Frame.top() + 15, Frame.width() / 2, 3));
  P.end();
  return ToolIcon(QIcon(Image));
}

TfrmWHelp::TfrmWHelp(QWidget* Owner) : QMainWindow(nullptr), Owner_(Owner) {
  // A window of its own, not kept above the main window, so that "メイン" can bring that one
  // back in front of it; it goes when its owner goes.
  GHelpForm = this;
  setAttribute(Qt::WA_DeleteOnClose);
  // Closing the main window ends the program even while help is open.
  setAttribute(Qt::WA_QuitOnClose, false);
  SetFormFont(this);
  setWindowTitle(QStringLiteral("Help document"));
  resize(498, 361);

  ToolBar1 = new QToolBar(this);
  ToolBar1->setMovable(false);
  ToolBar1->setFloatable(false);
  ToolBar1->setIconSize(QSize(32, 32));
  ToolBar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  addToolBar(Qt::TopToolBarArea, ToolBar1);
  const auto AddButton = [this](const QIcon& Icon, const char* Text, const char* Hint) {
    QAction* A = ToolBar1->addAction(Icon, QString::fromUtf8(Text));
    A->setToolTip(QString::fromUtf8(Hint));
    A->setStatusTip(QString::fromUtf8(Hint));
    return A;
  };
  tbPrev = AddButton(ToolIcon(QStyle::SP_ArrowBack), "戻る", "前のページ");
  tbNext = AddButton(ToolIcon(QStyle::SP_ArrowForward), "進む", "次のページ");
  tbHome = AddButton(ToolIcon(QStyle::SP_DirHomeIcon), "ホーム", "ホームページに戻る");
  ToolBar1->addSeparator();
  tbMain = AddButton(MainWindowToolIcon(), "メイン", "メインウィンドウ表示");

  WebBrowser = new THelpBrowser(this);
  WebBrowser->setOpenExternalLinks(false);
  setCentralWidget(WebBrowser);
  StatusBar = new QStatusBar(this);
  setStatusBar(StatusBar);

  connect(tbPrev, &QAction::triggered, this, [this] { tbPrevClick(); });
  connect(tbNext, &QAction::triggered, this, [this] { tbNextClick(); });
  connect(tbHome, &QAction::triggered, this, [this] { tbHomeClick(); });
  connect(tbMain, &QAction::triggered, this, [this] { tbMainClick(); });
  connect(WebBrowser, &QTextBrowser::sourceChanged, this, [this] { DocumentComplete(); });
  connect(WebBrowser, qOverload<const QUrl&>(&QTextBrowser::highlighted), this, [this](const QUrl& Link) {
    if (Link.isEmpty()) DocumentComplete();
    else StatusBar->showMessage(Link.toString());
  });
  // Deleted at once: the event loop may already be over when the owner goes.
  if (Owner) connect(Owner, &QObject::destroyed, this, [this] { delete this; });
  connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { delete this; });

  ReadPlacement();
  setFocusProxy(WebBrowser);
  WebBrowser->setFocus();
}

TfrmWHelp::~TfrmWHelp() {
  WritePlacement();
  if (GHelpForm == this) GHelpForm = nullptr;
}

void TfrmWHelp::ReadPlacement() {
  try {
    const TIniFile Ini(HelpSettingsFile());
    const auto Read = [&Ini](const char* Key, int Default) {
      const int V = Ini.ReadInteger(kSection, Key, Default);
      return V < 0 ? Default : V;
    };
    const int Top = Read("Top", 5);
    const int Left = Read("Left", 5);
    const int Width = Read("Width", 588);
    const int Height = Read("Height", 472);
    move(Left, Top);
    resize(Width, Height);
  } catch (const std::exception& E) {
    WriteLog(llException, E.what());
  }
}

void TfrmWHelp::WritePlacement() {
  try {
    TIniFile Ini(HelpSettingsFile());
    Ini.WriteInteger(kSection, "Top", y());
    Ini.WriteInteger(kSection, "Left", x());
    Ini.WriteInteger(kSection, "Width", width());
    Ini.WriteInteger(kSection, "Height", height());
  } catch (const std::exception& E) {
    WriteLog(llException, E.what());
  }
}

// The status text of the shown document: its title.
void TfrmWHelp::DocumentComplete() { StatusBar->showMessage(WebBrowser->documentTitle()); }

void TfrmWHelp::tbPrevClick() { HistoryStep(false); }
void TfrmWHelp::tbNextClick() { HistoryStep(true); }

void TfrmWHelp::HistoryStep(bool Forward) {
  try {
    if (!(Forward ? WebBrowser->isForwardAvailable() : WebBrowser->isBackwardAvailable()))
      throw EInvalidOperation(Forward ? "There is no next page." : "There is no previous page.");
    if (Forward) WebBrowser->forward();
    else WebBrowser->backward();
  } catch (const std::exception& E) {
    WriteLog(llException, E.what());
  }
}

void TfrmWHelp::tbHomeClick() {
  try {
    ShowHelpDocument(this, GHomeUrl, "");
  } catch (const std::exception& E) {
    WriteLog(llException, E.what());
  }
}

void TfrmWHelp::tbMainClick() {
  if (Owner_) ForceForegroundWindow(static_cast<QWidget*>(Owner_->window()));
}

void TfrmWHelp::keyPressEvent(QKeyEvent* E) {
  if (E->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QMainWindow::keyPressEvent(E);
}

}  // namespace mq
