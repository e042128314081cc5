#pragma once
// Draws a cell's percent value (Qt::UserRole) as a bar of used space.
#include <QStyledItemDelegate>

namespace pictorix::ui {

class UsageBarDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace pictorix::ui
