// Small controls of the main window that Qt has no exact match for: the link label with its
// hover colours, the colour panel that reports a double click, a label that reports a double
// click, and the horizontal up-down control that keeps its position inside its range and shows
// it in an associated edit.
#pragma once

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>
#include <cstdint>

class QToolButton;

namespace mq {

// A clickable text in link colours; enter and leave are reported so that the window can change
// the colours as its link labels do.
class TMqLinkLabel : public QLabel {
  Q_OBJECT
 public:
  explicit TMqLinkLabel(const QString& Text, QWidget* Parent = nullptr);
  // Blue and plain, or red and underlined while the mouse is over it.
  void SetHot(bool Hot);
  bool IsHot() const { return Hot_; }

 signals:
  void clicked();
  void mouseEntered();
  void mouseLeft();

 protected:
  void mouseReleaseEvent(QMouseEvent* E) override;
  void enterEvent(QEnterEvent* E) override;
  void leaveEvent(QEvent* E) override;

 private:
  bool Hot_ = false;
};

// A label that reports a double click (the reset labels of the angle, sharpness and gamma).
class TMqLabel : public QLabel {
  Q_OBJECT
 public:
  using QLabel::QLabel;
 signals:
  void doubleClicked();

 protected:
  void mouseDoubleClickEvent(QMouseEvent* E) override;
};

// A sunken panel filled with one colour, held as a TColor (0x00BBGGRR).
class TMqColorPanel : public QFrame {
  Q_OBJECT
 public:
  explicit TMqColorPanel(QWidget* Parent = nullptr);
  uint32_t Color() const { return Color_; }
  void SetColor(uint32_t Color);
  int Tag = 0;

 signals:
  void doubleClicked();

 protected:
  void mouseDoubleClickEvent(QMouseEvent* E) override;

 private:
  uint32_t Color_ = 0xFFFFFF;
};

// A horizontal up-down control without wrap: the position never leaves Min..Max, whoever sets
// it, and the associated edit shows it.
class TMqUpDown : public QWidget {
  Q_OBJECT
 public:
  TMqUpDown(int Min, int Max, QWidget* Parent = nullptr);
  int Min() const { return Min_; }
  int Max() const { return Max_; }
  int Position() const { return Position_; }
  void SetPosition(int Value);  // brought into Min..Max
  void SetAssociate(QLineEdit* Edit);

 signals:
  void positionChanged(int Position);

 private:
  void ShowPosition();
  int Min_, Max_, Position_;
  QLineEdit* Associate_ = nullptr;
  QToolButton* Down_;
  QToolButton* Up_;
};

}  // namespace mq
