#pragma once
// The result list as a grid of thumbnails: the same rows as the list (the
// same page, the same check boxes ticking the same selection), each photo
// with its thumbnail once the thumbnail source has made it and the file's
// icon until then.
#include <QIdentityProxyModel>

#include "ui/FoundFileModel.h"
#include "ui/ThumbnailSource.h"

namespace pictorix::ui {

class ThumbnailGridModel : public QIdentityProxyModel {
  Q_OBJECT

 public:
  ThumbnailGridModel(FoundFileModel* list, ThumbnailSource* thumbnails, QObject* parent = nullptr);

  QVariant data(const QModelIndex& index, int role) const override;
  // Whether the row's thumbnail is shown (not the icon).
  bool ThumbnailShown(int row) const;

 private:
  void OnThumbnailReady(quint64 key);

  FoundFileModel* list_;
  ThumbnailSource* thumbnails_;
};

}  // namespace pictorix::ui
