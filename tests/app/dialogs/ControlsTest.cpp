/*
 * Tests the custom controls by their results: the rounded label's geometry, flags, shortened text
 * and pixels, the edit's limits on typing, and the list delegate's focus rectangle. Rules are
 * checked through tables of cases, each with a fresh control so that no setting carries over.
 * Typing goes through key events, because the edit treats typed text and text set by the program
 * differently. Painting goes into an image filled with a known colour, where every pixel that
 * differs counts as drawn.
 */
#include <QFontMetrics>
#include <QImage>
#include <QListWidget>
#include <QPainter>

#include "DialogTestSupport.h"
#include "app/ListDelegate.h"
#include "app/VmEdit.h"
#include "app/VmRRLabel.h"

namespace mq {
namespace {

using test::DialogTest;

class Controls : public DialogTest {};

// Types Keys into the edit one printable character at a time.
void TypeInto(TVmEdit& E, const char* Keys) {
  for (const char* P = Keys; *P; ++P) {
    // The character gives both the key code and the event's text. Each byte is taken as Latin-1,
    // so Keys must not hold multi-byte characters.
    const QString T = QString(QLatin1Char(*P));
    test::PressKey(&E, QKeySequence(T)[0].key(), Qt::NoModifier, T);
  }
}

// Without Round the corner is 0, whatever AutoRound says; with Round alone it is 15 at any size.
// AutoRound halves a side chosen by the alignment, rounding down: the width for alLeft and alRight
// (201 gives 100), the height for alTop and alBottom (31 gives 15), the shorter side otherwise.
// Since 30 / 2 is also 15, the 41 x 41 case with its 20 is the one that tells alNone's halving
// from the fixed corner.
TEST_F(Controls, RoundedLabelCornerRule) {
  struct Case {
    bool Round, AutoRound;
    TAlign Align;
    int W, H, Corner;
  };
  const Case Cases[] = {
      {false, false, TAlign::alNone, 200, 30, 0},  {false, true, TAlign::alLeft, 200, 30, 0},
      {true, false, TAlign::alNone, 200, 30, 15},  {true, false, TAlign::alLeft, 40, 300, 15},
      {true, true, TAlign::alNone, 200, 30, 15},   {true, true, TAlign::alNone, 30, 200, 15},
      {true, true, TAlign::alNone, 41, 41, 20},    {true, true, TAlign::alLeft, 200, 30, 100},
      {true, true, TAlign::alRight, 201, 30, 100}, {true, true, TAlign::alTop, 30, 201, 100},
      {true, true, TAlign::alBottom, 200, 31, 15}, {true, true, TAlign::alClient, 200, 31, 15},
  };
  for (const Case& C : Cases) {
    TVmRRLabel L;
    L.SetRound(C.Round);
    L.SetAutoRound(C.AutoRound);
    L.SetAlign(C.Align);
    L.resize(C.W, C.H);
    SCOPED_TRACE(testing::Message() << C.W << "x" << C.H << " align " << int(C.Align));
    EXPECT_EQ(L.CornerWidth(), C.Corner);
    EXPECT_EQ(L.CornerHeight(), C.Corner);
    // The text keeps 4 pixels free at the left and right and 3 at the top and bottom, however
    // large the corner is.
    EXPECT_EQ(L.TextRect(), QRect(4, 3, C.W - 8, C.H - 6));
  }
}

// Left alignment, top layout and teNormal add no flag of their own, so the first two rows show
// them by the absence of a bit. DT_SINGLELINE is in every row.
TEST_F(Controls, RoundedLabelTextFlags) {
  using L = TVmRRLabel;
  struct Case {
    TTextEllipsis Ellipsis;
    TAlignment Alignment;
    TTextLayout Layout;
    uint32_t Flags;
  };
  const Case Cases[] = {
      {TTextEllipsis::teNormal, TAlignment::taLeftJustify, TTextLayout::tlCenter, L::DT_SINGLELINE | L::DT_VCENTER},
      {TTextEllipsis::teEnd, TAlignment::taCenter, TTextLayout::tlTop, L::DT_SINGLELINE | L::DT_END_ELLIPSIS | L::DT_CENTER},
      {TTextEllipsis::tePath, TAlignment::taRightJustify, TTextLayout::tlBottom,
       L::DT_SINGLELINE | L::DT_PATH_ELLIPSIS | L::DT_RIGHT | L::DT_BOTTOM},
  };
  for (const Case& C : Cases) {
    TVmRRLabel Label;
    Label.SetTextEllipsis(C.Ellipsis);
    Label.SetAlignment(C.Alignment);
    Label.SetLayout(C.Layout);
    EXPECT_EQ(Label.DrawFlags(), C.Flags);
  }
}

TEST_F(Controls, RoundedLabelEllipsisModes) {
  const QString Long = QStringLiteral("/home/user/pictures/holiday/2009/very/deep/folder/name/photo-0001.jpg");
  TVmRRLabel L;
  L.resize(200, 21);
  L.SetCaption(Long);
  const QFontMetrics M(L.font());
  // 200 less 4 on each side leaves 192 pixels, the width that both shortening modes must keep to.
  const int Width = L.TextRect().width();

  EXPECT_EQ(L.DisplayText(), Long);  // teNormal: cut by the rectangle, not shortened

  // Path mode cuts in the middle and keeps the start and the whole file name; end mode, further
  // down, keeps as much of the start as fits and loses the name.
  L.SetTextEllipsis(TTextEllipsis::tePath);
  const QString Path = L.DisplayText();
  EXPECT_TRUE(Path.endsWith(QStringLiteral(".../photo-0001.jpg"))) << Path.toStdString();
  EXPECT_TRUE(Path.startsWith(QStringLiteral("/home"))) << Path.toStdString();
  EXPECT_LE(M.horizontalAdvance(Path), Width);

  L.SetTextEllipsis(TTextEllipsis::teEnd);
  const QString End = L.DisplayText();
  EXPECT_TRUE(End.startsWith(QStringLiteral("/home/user"))) << End.toStdString();
  EXPECT_TRUE(End.endsWith(QStringLiteral("...")));
  EXPECT_LE(M.horizontalAdvance(End), Width);

  L.SetCaption(QStringLiteral("/a/b.jpg"));  // fits: every mode shows it whole
  EXPECT_EQ(L.DisplayText(), QStringLiteral("/a/b.jpg"));
}

TEST_F(Controls, PathEllipsisKeepsTheLastComponentAsLongAsItCan) {
  const QFontMetrics M(QApplication::font());
  const QString Tail = QStringLiteral("/a-rather-long-file-name.png");
  const QString Text = QStringLiteral("/srv/x") + Tail;
  // Exactly wide enough for the dots and the last component, so everything before it must go. At
  // half that width the component itself is cut, and dots stand at both ends.
  const int TailOnly = M.horizontalAdvance(QStringLiteral("...") + Tail);
  EXPECT_EQ(PathEllipsis(Text, M, TailOnly), QStringLiteral("...") + Tail);
  const QString Narrow = PathEllipsis(Text, M, TailOnly / 2);
  EXPECT_TRUE(Narrow.startsWith(QStringLiteral("...")) && Narrow.endsWith(QStringLiteral("...")));
  EXPECT_LE(M.horizontalAdvance(Narrow), TailOnly / 2);
}

// Every pixel of the image that differs from Background, as a count inside and on the rim.
struct TPixelCount {
  int Rim = 0, Inside = 0;
};
TPixelCount CountChanged(const QImage& Img, QRgb Background) {
  TPixelCount C;
  for (int Y = 0; Y < Img.height(); ++Y)
    for (int X = 0; X < Img.width(); ++X) {
      if (Img.pixel(X, Y) == Background) continue;
      // A corner pixel lies on two edges but is counted once, which the rim's expected sum relies
      // on.
      const bool Rim = X == 0 || Y == 0 || X == Img.width() - 1 || Y == Img.height() - 1;
      (Rim ? C.Rim : C.Inside)++;
    }
  return C;
}

TEST_F(Controls, SquareTransparentLabelDrawsOnlyItsRim) {
  TVmRRLabel L;
  L.resize(60, 20);
  L.SetRound(false);
  L.SetTransparent(true);
  L.SetBorderColor(clBlack);
  L.setAttribute(Qt::WA_NoSystemBackground);
  QImage Img(60, 20, QImage::Format_RGB32);
  Img.fill(qRgb(10, 200, 30));
  // DrawChildren without DrawWindowBackground keeps Qt from painting the widget's background over
  // the green, so the changed pixels are the label's own.
  L.render(&Img, QPoint(), QRegion(), QWidget::DrawChildren);
  const TPixelCount C = CountChanged(Img, qRgb(10, 200, 30));
  // The top and bottom rows have 60 pixels each; the two sides add 18 each, as their ends already
  // belong to the rows: 156 in all.
  EXPECT_EQ(C.Rim, 2 * 60 + 2 * 18);
  EXPECT_EQ(C.Inside, 0);
  EXPECT_EQ(Img.pixel(0, 0), qRgb(0, 0, 0));

  L.SetTransparent(false);  // now the inside is filled with the label's colour
  L.SetColor(clWhite);
  Img.fill(qRgb(10, 200, 30));
  L.render(&Img, QPoint(), QRegion(), QWidget::DrawChildren);
  // The inside is the 60 x 20 label less one pixel on each edge: 58 x 18, or 1044 pixels, all
  // filled.
  EXPECT_EQ(CountChanged(Img, qRgb(10, 200, 30)).Inside, 58 * 18);
}

TEST_F(Controls, DigitsOnlyEditRefusesTypedLetters) {
  struct Case {
    bool Digits;
    const char* Typed;
    const char* Result;
  };
  // Digits only means just that: the minus sign is refused like the letters.
  const Case Cases[] = {{true, "a1b2-3", "123"}, {false, "a1b2-3", "a1b2-3"}};
  for (const Case& C : Cases) {
    TVmEdit E;
    E.SetNumlOnly(C.Digits);
    TypeInto(E, C.Typed);
    EXPECT_EQ(E.text().toStdString(), C.Result);
  }
  TVmEdit E;
  E.SetNumlOnly(true);
  E.setText(QStringLiteral("x9"));  // set by the program: taken as it is
  EXPECT_EQ(E.text(), QStringLiteral("x9"));
  E.SetAlignment(TAlignment::taRightJustify);
  EXPECT_TRUE(E.alignment() & Qt::AlignRight);
}

// The limit holds for what the user types, not for a text the program sets (a settings value
// keeps all its characters, and can still be shortened by the user).
TEST_F(Controls, LengthLimitBindsOnlyTheUser) {
  struct Case {
    const char* Set;
    const char* Typed;
    int Backspaces;
    const char* Result;
  };
  const Case Cases[] = {
      {"", "-123456", 0, "-1234"},     // typing stops at five characters
      {"-12345", "", 0, "-12345"},     // set by the program: whole
      {"-123456", "", 2, "-1234"},     // and the user can still shorten it
      {"12", "345", 0, "12345"},
  };
  for (const Case& C : Cases) {
    TVmEdit E;
    // QLineEdit's own maximum length would also cut a text given to setText, which the second and
    // third cases rule out.
    E.SetMaxLength(5);
    E.setText(QString::fromUtf8(C.Set));
    // Puts the cursor behind the text without selecting it, so that typing appends and Backspace
    // removes the last character.
    E.end(false);
    TypeInto(E, C.Typed);
    for (int I = 0; I < C.Backspaces; ++I) test::PressKey(&E, Qt::Key_Backspace);
    EXPECT_EQ(E.text().toStdString(), C.Result) << C.Set << " + " << C.Typed;
  }
}

TEST_F(Controls, ListDelegateDrawsTheFocusRectangleOnlyWhenEnabled) {
  QListWidget List;
  List.addItem(QStringLiteral("item"));
  TListBoxDelegate D;
  int Drawn = 0;
  // The callback only counts and paints nothing, so any changed pixel comes from the delegate
  // itself.
  D.OnDrawItem = [&Drawn](QPainter&, const QStyleOptionViewItem&, const QModelIndex&) { ++Drawn; };
  QStyleOptionViewItem Opt;
  Opt.initFrom(&List);
  Opt.rect = QRect(0, 0, 40, 18);
  Opt.state = QStyle::State_Enabled | QStyle::State_HasFocus;
  const QModelIndex Index = List.model()->index(0, 0);
  const auto Render = [&](bool Enabled) {
    D.EnableForcusRect = Enabled;
    QImage Img(40, 18, QImage::Format_RGB32);
    Img.fill(Opt.palette.color(QPalette::Base));
    QPainter P(&Img);
    D.paint(&P, Opt, Index);
    // The painter has to be finished before the image's pixels are read.
    P.end();
    return CountChanged(Img, Opt.palette.color(QPalette::Base).rgb());
  };
  const TPixelCount With = Render(true);
  const TPixelCount Without = Render(false);
  // The rim of a 40 x 18 image has 112 pixels, so about 56 are expected; the bound of 40 leaves
  // room for how the style places its dots.
  EXPECT_GT(With.Rim, 40);  // dotted: about every other pixel of the rim
  EXPECT_EQ(Without.Rim, 0);
  // The callback runs once for each paint, with the focus rectangle enabled or not.
  EXPECT_EQ(Drawn, 2);
  EXPECT_EQ(D.sizeHint(Opt, Index).height(), 18);
}

}  // namespace
}  // namespace mq
