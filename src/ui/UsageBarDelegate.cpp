/*
 * Draws a cell with a Qt::UserRole value as a progress bar from 0 to 100 labelled with its
 * percent; any other cell is drawn as usual.
 */
#include "ui/UsageBarDelegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOptionProgressBar>

namespace pictorix::ui {

void UsageBarDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const QVariant value = index.data(Qt::UserRole);
  if (!value.isValid()) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }
  // An empty index paints the cell's background and selection without the item's text.
  QStyledItemDelegate::paint(painter, option, QModelIndex());
  QStyleOptionProgressBar bar;
  bar.rect = option.rect.adjusted(4, 4, -4, -4);
  bar.minimum = 0;
  bar.maximum = 100;
  // Values outside the range are clamped: 130 draws a full "100%" bar, -5 an empty "0%" one.
  bar.progress = std::clamp(value.toInt(), 0, 100);
  bar.text = QStringLiteral("%1%").arg(bar.progress);
  bar.textVisible = true;
  bar.state = option.state | QStyle::State_Horizontal;
  QApplication::style()->drawControl(QStyle::CE_ProgressBar, &bar, painter);
}

}  // namespace pictorix::ui
