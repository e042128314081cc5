#pragma once
// Page buttons under a list: first, previous, "page / pages", next, last.
#include <QWidget>

class QLabel;
class QToolButton;

namespace pictorix::ui {

class PaginationBar : public QWidget {
  Q_OBJECT

 public:
  explicit PaginationBar(QWidget* parent = nullptr);
  void SetPages(int page, int pageCount);

 signals:
  // A zero-based page the user asked for.
  void pageRequested(int page);

 private:
  QToolButton* first_;
  QToolButton* previous_;
  QLabel* text_;
  QToolButton* next_;
  QToolButton* last_;
  int page_ = 0;
  int pageCount_ = 1;
};

}  // namespace pictorix::ui
