/*
 * Adds thumbnails to the file list's rows without changing anything else: only the name column's
 * decoration is replaced, and only once the thumbnail source has a picture. Asking for that
 * decoration is also what queues the thumbnail. The source's thumbnailReady signal becomes a
 * dataChanged on the matching rows.
 */
#include "ui/ThumbnailGridModel.h"

#include <QPixmap>

namespace pictorix::ui {

ThumbnailGridModel::ThumbnailGridModel(FoundFileModel* list, ThumbnailSource* thumbnails, QObject* parent) :
    QIdentityProxyModel(parent), list_(list), thumbnails_(thumbnails) {
  setSourceModel(list);
  connect(thumbnails_, &ThumbnailSource::thumbnailReady, this, &ThumbnailGridModel::OnThumbnailReady);
}

QVariant ThumbnailGridModel::data(const QModelIndex& index, int role) const {
  if (role == Qt::DecorationRole && index.isValid() && index.column() == FoundFileModel::kName &&
      index.row() < list_->rowCount()) {
    // A null image means not made yet, or not a photo; the row then falls back to the list's own
    // decoration.
    const QImage thumbnail = thumbnails_->Thumbnail(list_->EntryAtRow(index.row()));
    if (!thumbnail.isNull()) return QPixmap::fromImage(thumbnail);
  }
  return QIdentityProxyModel::data(index, role);
}

bool ThumbnailGridModel::ThumbnailShown(int row) const {
  return row >= 0 && row < list_->rowCount() && !thumbnails_->Thumbnail(list_->EntryAtRow(row)).isNull();
}

void ThumbnailGridModel::OnThumbnailReady(quint64 key) {
  // A page has at most FoundFileModel::kPageSize rows.
  for (int row = 0; row < list_->rowCount(); ++row) {
    // Every row whose entry has this key is refreshed, not just the first.
    if (ThumbnailSource::KeyOf(list_->EntryAtRow(row)) == key) {
      const QModelIndex shown = index(row, FoundFileModel::kName);
      emit dataChanged(shown, shown, {Qt::DecorationRole});
    }
  }
}

}  // namespace pictorix::ui
