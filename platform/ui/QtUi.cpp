/*
 * Shows the program's dialogs, cursor shapes and window actions with Qt widgets, and turns the
 * outcomes back into the program's result codes and UTF-8 strings. InstallQtUi registers one host
 * object that lives as long as the process. A dialog call picks an owner window, builds the dialog
 * on the stack, arranges for it to be centred, runs it modally and touches the caller's output
 * only after acceptance. File filters are rewritten into Qt's syntax on the way in, and the
 * translation of Qt's own dialogs is installed separately.
 */
#include "platform/ui/QtUi.h"

#include <QApplication>
#include <QColorDialog>
#include <QCoreApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <QTranslator>
#include <QWidget>
#include <utility>
#include <vector>

#include "platform/system/Process.h"
#include "platform/system/VersionData.h"
#include "platform/ui/UiSeam.h"
#include "platform/ui/WindowPlacement.h"

namespace mq {

namespace {

// Passes the length explicitly, so a zero byte inside the string does not cut it short.
QString Q(const std::string& S) { return QString::fromUtf8(S.data(), static_cast<qsizetype>(S.size())); }
std::string S(const QString& Q) { return Q.toUtf8().toStdString(); }

// The owner a request names, else the window the user is working in.
QWidget* OwnerWindow(TWindowHandle Owner) {
  // The handle may name any child widget; window() climbs to its top-level window. It must really
  // point to a QWidget, since the cast checks nothing.
  if (Owner) return static_cast<QWidget*>(Owner)->window();
  if (QWidget* Modal = QApplication::activeModalWidget()) return Modal;
  return QApplication::activeWindow();
}

QMessageBox::Icon IconOf(TMsgDlgType T) {
  switch (T) {
    case TMsgDlgType::mtWarning: return QMessageBox::Warning;
    case TMsgDlgType::mtError: return QMessageBox::Critical;
    case TMsgDlgType::mtInformation: return QMessageBox::Information;
    case TMsgDlgType::mtConfirmation: return QMessageBox::Question;
    case TMsgDlgType::mtCustom: break;
  }
  return QMessageBox::NoIcon;
}

// Ties one bit of a request's button mask to the result code returned for it and to the caption
// and role Qt needs.
struct TButtonKind {
  unsigned Bit;
  int Result;
  const char* Text;
  QMessageBox::ButtonRole Role;
};

// In the order the class library lays them out, with its Japanese captions.
constexpr TButtonKind ButtonKinds[] = {
    {mbYes, mrYes, "はい", QMessageBox::YesRole},
    {mbNo, mrNo, "いいえ", QMessageBox::NoRole},
    {mbOK, mrOk, "OK", QMessageBox::AcceptRole},
    {mbCancel, mrCancel, "キャンセル", QMessageBox::RejectRole},
    {mbAbort, mrAbort, "中止", QMessageBox::DestructiveRole},
    {mbRetry, mrRetry, "再試行", QMessageBox::AcceptRole},
    {mbIgnore, mrIgnore, "無視", QMessageBox::AcceptRole},
};

class TQtUi final : public IUiHost {
 public:
  // Adds a button for each known bit in the mask and remembers its result code. The answer is
  // found by comparing the clicked button with that list, since exec() has no useful code for
  // custom buttons.
  int MessageBox(const TMessageRequest& R) override {
    QMessageBox Box(OwnerWindow(nullptr));
    Box.setWindowTitle(Q(R.Caption));
    Box.setText(Q(R.Text));
    Box.setIcon(IconOf(R.Type));
    std::vector<std::pair<QPushButton*, int>> Buttons;
    for (const auto& K : ButtonKinds) {
      if (!(R.Buttons & K.Bit)) continue;
      QPushButton* B = Box.addButton(QString::fromUtf8(K.Text), K.Role);
      Buttons.emplace_back(B, K.Result);
      if (K.Result == R.DefaultResult) Box.setDefaultButton(B);
      // Escape and the window's close box then count as a click on this button.
      if (K.Result == R.EscapeResult) Box.setEscapeButton(B);
    }
    // A mask with no known bit still gets a button to close the box with. It is not entered in
    // Buttons, so clicking it returns EscapeResult.
    if (Buttons.empty()) Box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    // Boxes are centred on the screen, whoever owns them.
    CentreWhenShown(&Box, nullptr);
    Box.exec();
    for (const auto& [B, Result] : Buttons)
      if (Box.clickedButton() == B) return Result;
    return R.EscapeResult;
  }

  bool OpenFiles(const TOpenFilesRequest& R, std::vector<std::string>& Files) override {
    QWidget* Owner = OwnerWindow(R.Owner);
    QFileDialog Dialog(Owner, Q(R.Title), Q(R.InitialDir));
    CentreWhenShown(&Dialog, Owner);
    Dialog.setNameFilter(Q(QtFileFilter(R.Filter)));
    Dialog.setFileMode(R.MultiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    Dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (Dialog.exec() != QDialog::Accepted) return false;
    // Cleared only after acceptance: a cancelled dialog leaves the caller's earlier list as it
    // was.
    Files.clear();
    for (const QString& F : Dialog.selectedFiles()) Files.push_back(S(F));
    return !Files.empty();
  }

  bool SelectFolder(const TFolderRequest& R, std::string& Folder) override {
    QWidget* Owner = OwnerWindow(R.Owner);
    QFileDialog Dialog(Owner, Q(R.Title), Q(R.InitialDir));
    Dialog.setFileMode(QFileDialog::Directory);
    Dialog.setOption(QFileDialog::ShowDirsOnly);
    CentreWhenShown(&Dialog, Owner);
    if (Dialog.exec() != QDialog::Accepted) return false;
    const QStringList Chosen = Dialog.selectedFiles();
    if (Chosen.isEmpty() || Chosen.first().isEmpty()) return false;
    Folder = S(Chosen.first());
    return true;
  }

  bool ChooseColor(uint32_t& Color, TWindowHandle Owner) override {
    // A TColor keeps red in its lowest byte.
    QWidget* Parent = OwnerWindow(Owner);
    // For example 0x00FF8040 opens with red 0x40, green 0x80 and blue 0xFF. Bits above the lowest
    // 24 are ignored here and come back as zero.
    QColorDialog Dialog(QColor(Color & 0xFF, (Color >> 8) & 0xFF, (Color >> 16) & 0xFF), Parent);
    CentreWhenShown(&Dialog, Parent);
    if (Dialog.exec() != QDialog::Accepted) return false;
    const QColor C = Dialog.selectedColor();
    if (!C.isValid()) return false;
    Color = static_cast<uint32_t>(C.red()) | (static_cast<uint32_t>(C.green()) << 8) |
            (static_cast<uint32_t>(C.blue()) << 16);
    return true;
  }

  bool InputQuery(const TInputRequest& R, std::string& Value) override {
    QWidget* Owner = OwnerWindow(R.Owner);
    QInputDialog Dialog(Owner);
    Dialog.setInputMode(QInputDialog::TextInput);
    Dialog.setWindowTitle(Q(R.Caption));
    Dialog.setLabelText(Q(R.Prompt));
    // Value is both the initial text and the result; cancelling leaves it unchanged.
    Dialog.setTextValue(Q(Value));
    CentreWhenShown(&Dialog, Owner);
    if (Dialog.exec() != QDialog::Accepted) return false;
    Value = S(Dialog.textValue());
    return true;
  }

  bool Launch(const std::vector<std::string>& Argv, bool Wait, int* ExitCode) override {
    return LaunchProcess(Argv, Wait, ExitCode);
  }

  // Qt stacks override cursors. A second shape replaces the top entry instead of pushing another,
  // and crDefault empties the whole stack, so calls need not be paired. Any shape other than
  // crDefault and crHourGlass appears as the busy cursor.
  void SetCursor(TCursor C) override {
    if (C == TCursor::crDefault) {
      while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
      return;
    }
    QCursor Shape(C == TCursor::crHourGlass ? Qt::WaitCursor : Qt::BusyCursor);
    if (QGuiApplication::overrideCursor()) QGuiApplication::changeOverrideCursor(Shape);
    else QGuiApplication::setOverrideCursor(Shape);
  }

  void ProcessMessages() override { QCoreApplication::processEvents(); }

  void BringToFront(TWindowHandle Window) override {
    auto* W = static_cast<QWidget*>(Window);
    if (!W) return;
    W = W->window();
    // raise() only changes the stacking order, so a minimised window has to be restored first.
    if (W->isMinimized()) W->showNormal();
    W->raise();
    W->activateWindow();
  }

  void RunOnMainThread(std::function<void()> Call) override {
    QCoreApplication* App = QCoreApplication::instance();
    if (!App) return;
    // Queued even when the caller is already on the main thread: Call runs later from the event
    // loop, never inside this function. Without an application object it is dropped.
    QMetaObject::invokeMethod(App, std::move(Call), Qt::QueuedConnection);
  }
};

}  // namespace

void InstallQtUi() {
  // Static because SetUi stores only the address.
  static TQtUi Host;
  const TVersionNumbers& V = EmbeddedProductVersion();
  QCoreApplication::setApplicationVersion(
      QStringLiteral("%1.%2.%3.%4").arg(V[0]).arg(V[1]).arg(V[2]).arg(V[3]));
  SetUi(&Host);
}

bool InstallQtTranslations() {
  // The interface is Japanese whatever the desktop's language, and so are Qt's own dialogs.
  static QTranslator Translator;
  // Set before the load, so the Japanese locale applies even when the translation file is missing
  // and the function returns false.
  QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
  if (!Translator.load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    return false;
  // Qt keeps a pointer to the translator without owning it, hence the static object.
  QCoreApplication::installTranslator(&Translator);
  return true;
}

// Splits at every bar, then joins the parts in pairs. "Images (*.jpg;*.png)|*.jpg;*.png|All|*.*"
// becomes "Images (*.jpg *.png);;All (*)".
std::string QtFileFilter(const std::string& Filter) {
  std::vector<std::string> Parts;
  std::size_t Start = 0;
  for (;;) {
    std::size_t Bar = Filter.find('|', Start);
    // Empty parts are kept, otherwise later texts and patterns would pair up wrongly.
    Parts.push_back(Filter.substr(Start, Bar == std::string::npos ? std::string::npos : Bar - Start));
    if (Bar == std::string::npos) break;
    Start = Bar + 1;
  }
  std::string Out;
  // Steps over text and pattern together; a last text without a pattern is left out.
  for (std::size_t I = 0; I + 1 < Parts.size(); I += 2) {
    std::string Patterns;
    std::size_t P = 0;
    const std::string& List = Parts[I + 1];
    while (P <= List.size()) {
      std::size_t Semi = List.find(';', P);
      std::string One = List.substr(P, Semi == std::string::npos ? std::string::npos : Semi - P);
      while (!One.empty() && One.front() == ' ') One.erase(0, 1);
      while (!One.empty() && One.back() == ' ') One.pop_back();
      if (One == "*.*") One = "*";
      // Blank entries, as from "*.a;;*.b" or a trailing semicolon, add nothing.
      if (!One.empty()) Patterns += (Patterns.empty() ? "" : " ") + One;
      if (Semi == std::string::npos) break;
      P = Semi + 1;
    }
    // A pair whose pattern list turns out empty is skipped whole, text included.
    if (Patterns.empty()) continue;
    // "Text (*.jpg;*.png)|*.jpg;*.png" already shows its patterns; Qt reads the last
    // parentheses, so the shown ones give way to Qt's instead of standing twice.
    std::string Text = Parts[I];
    const std::string Shown = " (" + List + ")";
    // The comparison is strict, so a text consisting of nothing but its shown patterns is kept
    // instead of becoming empty.
    if (Text.size() > Shown.size() && Text.ends_with(Shown)) Text.resize(Text.size() - Shown.size());
    if (!Out.empty()) Out += ";;";
    Out += Text + " (" + Patterns + ")";
  }
  return Out;
}

}  // namespace mq
