#pragma once
// The rows of the result list: any number of found records, shown one page
// at a time, sorted by a column with folders always above files, each with a
// check box that ticks the record in the shared selection. Only the rows of
// the shown page exist for the view, so a list of hundreds of thousands of
// records costs the view no more than one page.
#include <QAbstractTableModel>
#include <QStringList>
#include <functional>
#include <vector>

#include "ui/FoundSelection.h"

namespace pictorix::ui {

class FoundFileModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { kName, kPath, kSize, kType, kModified, kCreated, kColumnCount };
  static constexpr int kPageSize = 100;

  explicit FoundFileModel(FoundSelection* selection, QObject* parent = nullptr);

  // Replaces the records (folders first, otherwise in the order given) and shows the first page.
  void SetEntries(std::vector<FoundEntry> entries);
  // The folder path of a record for the "Path" column (asked for shown rows only).
  void SetPathProvider(std::function<QString(const FoundEntry&)> provider);
  void SetHeaderTexts(const QStringList& texts);

  // Sorts every record (not just the page) and shows the first page.
  void SortBy(int column, Qt::SortOrder order);
  int SortColumn() const { return sortColumn_; }
  Qt::SortOrder SortOrder() const { return sortOrder_; }

  void SetPage(int page);
  int Page() const { return page_; }
  int PageCount() const;
  int EntryCount() const { return static_cast<int>(entries_.size()); }
  // The record of a row of the shown page, or of a position in the sorted list.
  const FoundEntry& EntryAtRow(int row) const;
  const FoundEntry& EntryAt(int position) const;

  // Ticks or clears every record of the list, on every page.
  void SetAllTicked(bool ticked);
  bool AllTicked() const;
  // Called when the selection changed elsewhere (another view ticked records).
  void RefreshChecks();

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 signals:
  void selectionChanged();
  void pageChanged(int page, int pageCount);

 private:
  QString CellText(const FoundEntry& entry, int column) const;

  FoundSelection* selection_;
  std::vector<FoundEntry> entries_;
  std::vector<int> order_;  // sorted positions into entries_
  std::function<QString(const FoundEntry&)> pathOf_;
  QStringList headers_;
  int page_ = 0;
  int sortColumn_ = -1;
  Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
};

// "folder", "file" or the text after the last "." of the name.
QString RecordTypeText(const FoundFileRecord& record);

}  // namespace pictorix::ui
