// Whether the fixed-size forms show their texts whole in the font the machine gives them (the
// designed face is often missing, and a fallback Japanese face runs wider).
#pragma once

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QStyle>
#include <QStyleOption>
#include <QWidget>

namespace mq::test {

// A caption as it is drawn: "&&" is an ampersand, a single "&" marks the mnemonic and is not drawn.
inline QString ShownCaption(const QString& Text) {
  QString Out;
  for (qsizetype I = 0; I < Text.size(); ++I) {
    if (Text[I] == QLatin1Char('&') && I + 1 < Text.size()) ++I;
    Out += Text[I];
  }
  return Out;
}

// The controls of Form (Form itself included) that a user sees cut: a label, button, check box,
// group box title or list item wider than its control, a control whose line of text is higher
// than itself, or a control that reaches beyond the form's client area. One line each, naming the
// control by its text.
inline QStringList TextsThatDoNotFit(QWidget* Form) {
  QStringList Cut;
  const QRect Client = Form->rect();
  for (QWidget* W : Form->findChildren<QWidget*>()) {
    if (!W->isVisibleTo(Form) || W->isWindow()) continue;
    const QFontMetrics Fm = W->fontMetrics();
    QString Text;
    int Needed = 0, Room = W->width();
    if (auto* L = qobject_cast<QLabel*>(W)) {
      if (L->text().isEmpty() || L->wordWrap() || !L->pixmap().isNull()) continue;
      Text = L->text();
      Needed = L->sizeHint().width();
    } else if (qobject_cast<QCheckBox*>(W) || qobject_cast<QRadioButton*>(W)) {
      Text = static_cast<QAbstractButton*>(W)->text();
      Needed = W->sizeHint().width();
    } else if (auto* B = qobject_cast<QPushButton*>(W)) {
      if (B->text().isEmpty()) continue;
      Text = B->text();
      const int Margin = W->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, W);
      const int Frame = W->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, W);
      Needed = Fm.horizontalAdvance(ShownCaption(Text)) + 2 * Margin + 2 * Frame;
    } else if (auto* G = qobject_cast<QGroupBox*>(W)) {
      Text = G->title();
      Needed = Fm.horizontalAdvance(ShownCaption(Text)) + 8;
    } else if (auto* C = qobject_cast<QComboBox*>(W)) {
      QStyleOptionComboBox Opt;
      Opt.initFrom(C);
      for (int I = 0; I < C->count(); ++I) {
        const QSize Item(Fm.horizontalAdvance(C->itemText(I)), Fm.height());
        const int Width = C->style()->sizeFromContents(QStyle::CT_ComboBox, &Opt, Item, C).width();
        if (Width > Needed) {
          Needed = Width;
          Text = C->itemText(I);
        }
      }
    } else {
      continue;
    }
    if (Text.isEmpty()) continue;
    const QRect InForm(W->mapTo(Form, QPoint(0, 0)), W->size());
    if (Needed > Room)
      Cut << QStringLiteral("\"%1\": %2 px wide, needs %3").arg(Text).arg(Room).arg(Needed);
    else if (Fm.height() > W->height() + 2)
      Cut << QStringLiteral("\"%1\": %2 px high, its line %3").arg(Text).arg(W->height()).arg(Fm.height());
    else if (!Client.contains(InForm))
      Cut << QStringLiteral("\"%1\": reaches beyond the form").arg(Text);
  }
  return Cut;
}

}  // namespace mq::test
