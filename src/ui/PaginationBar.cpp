/*
 * Shows first, previous, next and last buttons around a "page / pages" label. The buttons only
 * emit pageRequested with a zero-based page. The owner answers by calling SetPages, which stores
 * page_ and pageCount_, rewrites the label and enables only the buttons that lead somewhere.
 */
#include "ui/PaginationBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace pictorix::ui {

PaginationBar::PaginationBar(QWidget* parent) : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // A button with text shows that text, and one with an empty text shows its arrow, so first and
  // last pass Qt::NoArrow with a label.
  const auto button = [this, layout](const char* name, Qt::ArrowType arrow, const QString& text) {
    auto* b = new QToolButton(this);
    b->setObjectName(QString::fromLatin1(name));
    if (text.isEmpty()) {
      b->setArrowType(arrow);
    } else {
      b->setText(text);
    }
    b->setAutoRaise(true);
    layout->addWidget(b);
    return b;
  };
  layout->addStretch(1);
  first_ = button("PageFirst", Qt::NoArrow, QStringLiteral("|◀"));
  previous_ = button("PagePrev", Qt::LeftArrow, {});
  text_ = new QLabel(this);
  text_->setObjectName(QStringLiteral("PageText"));
  text_->setAlignment(Qt::AlignCenter);
  text_->setMinimumWidth(70);
  layout->addWidget(text_);
  next_ = button("PageNext", Qt::RightArrow, {});
  last_ = button("PageLast", Qt::NoArrow, QStringLiteral("▶|"));
  connect(first_, &QToolButton::clicked, this, [this] { emit pageRequested(0); });
  // No bounds check here: at the first or last page SetPages has already disabled these buttons.
  connect(previous_, &QToolButton::clicked, this, [this] { emit pageRequested(page_ - 1); });
  connect(next_, &QToolButton::clicked, this, [this] { emit pageRequested(page_ + 1); });
  connect(last_, &QToolButton::clicked, this, [this] { emit pageRequested(pageCount_ - 1); });
  // Starts as "1 / 1" with all four buttons disabled.
  SetPages(0, 1);
}

void PaginationBar::SetPages(int page, int pageCount) {
  page_ = page;
  pageCount_ = pageCount;
  text_->setText(QStringLiteral("%1 / %2").arg(page + 1).arg(pageCount));
  // SetPages(2, 5) reads "3 / 5" with every button on, while SetPages(4, 5) turns next and last
  // off because 4 + 1 < 5 is false.
  first_->setEnabled(page > 0);
  previous_->setEnabled(page > 0);
  next_->setEnabled(page + 1 < pageCount);
  last_->setEnabled(page + 1 < pageCount);
}

}  // namespace pictorix::ui
