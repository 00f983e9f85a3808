// The main window's commands besides the file list and the batch run: colours by dialog and by
// hexadecimal text, help pages, the output folder, the angle keys, the reset labels, viewing a
// listed file, the about box, the link labels' hover colours and the window's keys.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>

#include "app/MqWidgets.h"
#include "app/UVistrane2.h"
#include "app/VmEdit.h"
#include "app/WAboutEx.h"
#include "app/WHelpDoc.h"
#include "app/WMain.h"
#include "app/WMainPrivate.h"
#include "picture/UGraphicUtils.h"
#include "platform/ui/ListBoxQt.h"
#include "support/UExportUtility.h"
#include "support/ULBItems.h"
#include "support/UPlatform.h"
#include "support/USelectFolder.h"

namespace mq {

// ---- Colours ----

bool IsValidColorText(const std::string& Text, uint32_t& Color) {
  // The length is tested first, so an empty text, "FFF" or "#FF8000" is refused before any digit
  // is looked at. Color is written only on success; a caller's value survives a refusal.
  if (Text.size() != 6) return false;
  for (char C : UpperCase(Text))
    if (!((C >= '0' && C <= '9') || (C >= 'A' && C <= 'F'))) return false;
  // Both letter cases pass the test above, which looks at an upper-case copy; HtmlToColor gets the
  // text as it was typed.
  Color = HtmlToColor(Text);
  return true;
}

void TfrmMain::PickColor(TMqColorPanel* Panel) {
  uint32_t Color = Panel->Color();
  // A cancelled dialog returns before SetColor, so the panel keeps its colour and its hint.
  if (!Ui().ChooseColor(Color, this)) return;
  Panel->SetColor(Color);
  SetColorHints();
}

void TfrmMain::PanelColorDblClick(TMqColorPanel* Panel) {
  TInputRequest R;
  // The panel's Tag picks the caption, so the three colour panels need the tags 0, 1 and 2.
  switch (Panel->Tag) {
    case 0: R.Caption = MessageText(115); break;
    case 1: R.Caption = MessageText(116); break;
    case 2: R.Caption = MessageText(117); break;
    default: break;
  }
  R.Prompt = MessageText(114);
  R.Owner = this;  // centred over the window, from the menu as from the panel
  std::string Value = ColorToHtml(Panel->Color());
  if (!Ui().InputQuery(R, Value)) return;
  uint32_t Color = 0;
  if (IsValidColorText(Value, Color)) {
    Panel->SetColor(Color);
    SetColorHints();
  } else {
    // Refused text leaves the panel's colour alone and the input is not asked for again; the user
    // has to start the command anew.
    WarningBox(MessageText(916));
  }
}

// Finds the panel by its Tag and goes the same way as a double click on it. A tag that no panel
// has does nothing.
void TfrmMain::InputColorClick(int Tag) {
  for (TMqColorPanel* P : {pnlFrameColor, pnlSnapColor, pnlShadowBackColor})
    if (P->Tag == Tag) {
      PanelColorDblClick(P);
      return;
    }
}

void TfrmMain::SetColorHints() {
  const std::string Tip = MessageText(118);
  for (TMqColorPanel* P : {pnlFrameColor, pnlSnapColor, pnlShadowBackColor}) {
    // The tooltip holds the colour as text, so it goes stale unless this method runs after each
    // SetColor, as both colour commands do.
    P->setToolTip(QString::fromStdString(ColorToHtml(P->Color())));
    P->setStatusTip(QString::fromStdString(Tip));
  }
}

// ---- Help ----

std::string GetHelpDirectory() { return ApplicationDir(true) + "Help/"; }

void OpenHelpDocument(QWidget* Owner, int HelpContext, const std::string& Caption) {
  Log(llEvent, "Open help document.");
  // Page names are the context padded to four digits: 1010 gives "1010.htm" and 50 would give
  // "0050.htm".
  const std::string Page = GetHelpDirectory() + Format("%.4d.htm", {HelpContext});
  ShowHelpDocument(Owner, Page, Caption.empty() ? ApplicationBaseName() + " Help" : Caption);
  BringHelpToFront();
}

void TfrmMain::SetHelpHome() { SetHelpHomeUrl(GetHelpDirectory() + "1000.htm"); }

void TfrmMain::OpenHelpHome() { OpenHelpDocument(this, 1000, ""); }

void TfrmMain::FormHelp(QWidget* Focused) {
  int Context = 0;
  // Walks from the focused control up through its parents until one carries a positive
  // HelpContext. A widget without the property yields 0, so a field inside gbSize ends at the
  // group's 1020. With a null Focused the loop does not run.
  for (QWidget* W = Focused; W && Context <= 0; W = W->parentWidget()) Context = W->property("HelpContext").toInt();
  // The window's own number is the fallback, set to 1000 in CreateControls.
  if (Context <= 0) Context = property("HelpContext").toInt();
  OpenHelpDocument(this, Context, "");
}

// ---- Output folder ----

std::string TfrmMain::OutputDirectory() const {
  const QString Shown = edOutputFileDirectory->text();
  // The stored bytes are returned while the field still shows them, because a path that is not
  // UTF-8 would be changed by the conversion to QString and back. Once the user edits the field,
  // its text counts.
  return QString::fromStdString(FOutputDirectory) == Shown ? FOutputDirectory : Shown.toStdString();
}

void TfrmMain::SetOutputDirectory(const std::string& Folder) {
  FOutputDirectory = Folder;
  edOutputFileDirectory->setText(QString::fromStdString(Folder));
}

void TfrmMain::btnOutputSelectDirectoryClick() {
  std::string Folder;
  SelectFolder(this, MessageText(101), OutputDirectory(), sfmShellBrowse, Folder);
  // An empty Folder means that nothing was chosen, and the present output folder stays.
  if (!Folder.empty()) SetOutputDirectory(Folder);
}

// Only an existing folder is opened: the text is the user's, and the desktop would otherwise
// open whatever file or address it names.
void TfrmMain::OpenOutputDirectory() {
  const std::string Folder = OutputDirectory();
  if (Folder.empty() || !DirectoryExists(Folder)) return;
  Ui().SetCursor(TCursor::crHourGlass);
  try {
    ShellRun(this, Folder, "open", "", 5, false, false);
  } catch (...) {
    // The hourglass has to go on the failing path too, before the exception travels on.
    Ui().SetCursor(TCursor::crDefault);
    throw;
  }
  Ui().SetCursor(TCursor::crDefault);
}

// ---- Angle and effect values ----

namespace {

// The angle text one step up or down; the message to show, 0 for none.
int StepAngle(const std::string& Text, int Delta, std::string& NewText) {
  // Presetting the result means that both refusals below leave the field's text as it was.
  NewText = Text;
  if (Text.empty()) {
    NewText = "0";
    return 0;
  }
  int Value = 0;
  if (!TryStrToInt(Text, Value)) return 914;
  // The sum is taken in 64 bits, so a typed 2147483647 plus 1 does not overflow before the range
  // test.
  const int64_t Sum = int64_t{Value} + Delta;
  // Stepping "9999" up gives 10000, so message 913 is returned and the text stays "9999"; stepping
  // "-9998" down gives "-9999", which still passes.
  if (Sum < -9999 || Sum > 9999) return 913;
  NewText = IntToStr(Sum);
  return 0;
}

}  // namespace

void TfrmMain::edAngleKeyDown(int Key) {
  int Delta;
  if (Key == Qt::Key_Up)
    Delta = 1;
  else if (Key == Qt::Key_Down)
    Delta = -1;
  else
    return;
  std::string NewText;
  const int Message = StepAngle(edAngle->text().toStdString(), Delta, NewText);
  edAngle->setText(QString::fromStdString(NewText));
  // A successful step passes an empty string, which clears the message of an earlier refused one.
  SetMessagePanel(Message ? MessageText(Message) : std::string());
}

void TfrmMain::lbRotateDblClick() { edAngle->setText("0"); }
// The reset goes through the up-down control and not through the text of edSharp, so that position
// and field do not drift apart. 0 lies within the ranges of both udSharp and udGamma.
void TfrmMain::lbSharpDblClick() { udSharp->SetPosition(0); }
void TfrmMain::lbGammaDblClick() { udGamma->SetPosition(0); }

// ---- Viewing, about box, links, keys ----

void TfrmMain::ViewSelectFile(QWidget* Focused) {
  if (Focused != ListBox || ListBox->count() == 0) return;
  // Exactly one row must be selected; the test of currentRow keeps -1 away from ItemPath, which
  // uses the item without a null check.
  if (SelectedRows().size() == 1 && ListBox->currentRow() >= 0) {
    const std::string Path = ItemPath(ListBox->currentRow());
    LogFmt(llEvent, "Viewing : %s", {Path});
    ViewPictureFile(Path);
  } else {
    WarningBox(MessageText(920));
  }
}

void TfrmMain::mVersionClick() {
  TfrmAboutEx About(this);
  About.SetAboutIcon(windowIcon());
  About.SetAboutTitle("%s Version %s", {QApplication::applicationName().toStdString(), ProgramVersionText()});
  std::string Notice;
  RightsNoticeText("2008,2009", 0, Notice);
  About.SetAboutCopyright(Notice);
  TOSVersionInfo Info;
  GetOSVersionInfo(Info);
  About.UnitInfo.Add(Format("Platform : %s", {PlatformName(DetectPlatform())}));
  About.UnitInfo.Add(Format("Operating System Version : %d.%d (Build %d: %s)",
                            {Info.dwMajorVersion, Info.dwMinorVersion, Info.dwBuildNumber, Info.szCSDVersion}));
  About.UnitInfo.Add(Format("Path : %s", {ApplicationDir(false)}));
  About.exec();
}

void TfrmMain::LinkLabelMouseEnter(TMqLinkLabel* Label) { Label->SetHot(true); }
void TfrmMain::LinkLabelMouseLeave(TMqLinkLabel* Label) { Label->SetHot(false); }

void TfrmMain::FormKeyDown(int Key, Qt::KeyboardModifiers Shift, QWidget* Focused) {
  switch (Key) {
    case Qt::Key_Escape:
      Log(llInformation, "Pushed key : ESC");
      // While the window is locked, as during a folder walk, Escape is only logged, so the window
      // does not close under a running loop.
      if (!IsLocked()) mCloseClick();
      break;
    case Qt::Key_Delete:
      Log(llInformation, "Pushed key : DELETE");
      if (Focused == ListBox) {
        DeleteItem();
        // Runs after a declined deletion as well; besides the count and the range it clears the
        // message panel.
        RefreshFileList();
      }
      break;
    case Qt::Key_A:
      Log(llInformation, "Pushed key : A");
      // Without Ctrl the letter does nothing here. The count test also keeps the range below from
      // becoming 0 to -1.
      if (Focused == ListBox && ListBox->count() > 0 && (Shift & Qt::ControlModifier)) {
        Log(llInformation, "With shift key");
        // Selecting the whole range may scroll the list, so the position is saved first and put
        // back before redrawing is switched on again; the user sees no jump.
        const int Top = ListBox->verticalScrollBar()->value();
        TQtListBox Seam(ListBox);
        SetListRedraw(Seam, false);
        SelectItemRange(Seam, 0, ListBox->count() - 1, true);
        ListBox->verticalScrollBar()->setValue(Top);
        SetListRedraw(Seam, true);
      }
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      Log(llInformation, "Pushed key : RETURN");
      if (Shift & Qt::ShiftModifier) {
        Log(llInformation, "With shift key");
        if (Focused == ListBox && ListBox->count() > 0) {
          // Shift+Enter views a file only for a single selection and passes ListBox itself, which
          // satisfies the focus test in ViewSelectFile.
          if (SelectedRows().size() == 1)
            ViewSelectFile(ListBox);
          else
            WarningBox(MessageText(920));
        }
      }
      break;
    default:
      break;
  }
}

}  // namespace mq
