/*
 * Holds every found record in entries_ and shows them through order_, a permutation of their
 * indices, one kPageSize page at a time: view row r of page p is position p*kPageSize + r of
 * order_. SetEntries and SortBy rebuild order_ with folders first and go back to page 0, while
 * SetPage only moves the window. Check states are not stored here but are read from and written to
 * the shared FoundSelection, so ticks survive sorting and paging. Every change of rows is a model
 * reset followed by pageChanged.
 */
#include "ui/FoundFileModel.h"

#include <QIcon>
#include <algorithm>
#include <numeric>

#include "disk/VolumeList.h"
#include "engine/FileCategory.h"

namespace pictorix::ui {

// Takes the text after the last dot of the name: "a.tar.gz" gives "gz", ".cfg" gives "cfg", and a
// name ending in a dot gives an empty text.
QString RecordTypeText(const FoundFileRecord& record) {
  if (record.isDirectory != 0) return QStringLiteral("folder");
  const std::string name = RecordName(record);
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return QStringLiteral("file");
  return QString::fromStdString(name.substr(dot + 1));
}

FoundFileModel::FoundFileModel(FoundSelection* selection, QObject* parent) :
    QAbstractTableModel(parent), selection_(selection) {}

void FoundFileModel::SetEntries(std::vector<FoundEntry> entries) {
  beginResetModel();
  entries_ = std::move(entries);
  order_.resize(entries_.size());
  std::iota(order_.begin(), order_.end(), 0);
  // Folders above files from the start, as after any sorting.
  std::stable_partition(order_.begin(), order_.end(), [this](int i) { return entries_[i].record.isDirectory != 0; });
  page_ = 0;
  // -1 marks the list as unsorted.
  sortColumn_ = -1;
  endResetModel();
  emit pageChanged(page_, PageCount());
}

void FoundFileModel::SetPathProvider(std::function<QString(const FoundEntry&)> provider) {
  pathOf_ = std::move(provider);
}

void FoundFileModel::SetHeaderTexts(const QStringList& texts) {
  headers_ = texts;
  emit headerDataChanged(Qt::Horizontal, 0, kColumnCount - 1);
}

void FoundFileModel::SortBy(int column, Qt::SortOrder order) {
  if (column < 0 || column >= kColumnCount) return;
  beginResetModel();
  sortColumn_ = column;
  sortOrder_ = order;
  const bool descending = order == Qt::DescendingOrder;
  // Keys are made once per record and sorted beside the positions, so that
  // the comparisons never touch the records themselves.
  const auto isFolder = [this](int i) { return entries_[i].record.isDirectory != 0; };
  if (column == kSize) {
    struct SizeKey {
      bool file;
      uint64_t size;
      int position;
    };
    std::vector<SizeKey> keys(entries_.size());
    for (size_t i = 0; i < entries_.size(); ++i) {
      // file is false for folders, so the comparator below puts them first, and folders are still
      // ordered among themselves by their recorded size.
      keys[i] = SizeKey{entries_[i].record.isDirectory == 0, entries_[i].record.size, static_cast<int>(i)};
    }
    std::stable_sort(keys.begin(), keys.end(), [descending](const SizeKey& a, const SizeKey& b) {
      // When exactly one of the two is a file, a goes first only if b is the file, that is, if a
      // is a folder.
      if (a.file != b.file) return b.file;
      return descending ? b.size < a.size : a.size < b.size;
    });
    for (size_t i = 0; i < keys.size(); ++i) order_[i] = keys[i].position;
  } else {
    // Texts compared ignoring case (ASCII letters folded; other bytes as they are).
    std::vector<std::string> keys(entries_.size());
    for (size_t i = 0; i < entries_.size(); ++i) {
      // The name column uses the raw name and other columns use their shown text, so the path
      // provider is called once per record here and dates sort by their formatted text.
      keys[i] = column == kName ? RecordName(entries_[i].record) : CellText(entries_[i], column).toStdString();
      for (char& c : keys[i]) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      }
    }
    // order_ is reset first, so ties keep the order of entries_ and not the order left by an
    // earlier sort.
    std::iota(order_.begin(), order_.end(), 0);
    std::stable_sort(order_.begin(), order_.end(), [&](int a, int b) {
      if (isFolder(a) != isFolder(b)) return isFolder(a);
      return descending ? keys[b] < keys[a] : keys[a] < keys[b];
    });
  }
  page_ = 0;
  endResetModel();
  emit pageChanged(page_, PageCount());
}

void FoundFileModel::SetPage(int page) {
  // Out-of-range pages are clamped: with 250 records (3 pages), 7 gives 2 and -1 gives 0.
  page = std::clamp(page, 0, std::max(0, PageCount() - 1));
  if (page == page_) return;
  beginResetModel();
  page_ = page;
  endResetModel();
  emit pageChanged(page_, PageCount());
}

int FoundFileModel::PageCount() const {
  // The count rounds up and is never below 1: 250 records give 3 pages, and no records give 1.
  return std::max(1, static_cast<int>((entries_.size() + kPageSize - 1) / kPageSize));
}

const FoundEntry& FoundFileModel::EntryAt(int position) const { return entries_[order_[position]]; }

const FoundEntry& FoundFileModel::EntryAtRow(int row) const { return EntryAt(page_ * kPageSize + row); }

void FoundFileModel::SetAllTicked(bool ticked) {
  // The map is reserved only when ticking, so it does not rehash during the loop; entries already
  // ticked do not grow it.
  if (ticked) selection_->Reserve(selection_->Count() + entries_.size());
  for (const FoundEntry& entry : entries_) selection_->Set(entry, ticked);
  RefreshChecks();
  emit selectionChanged();
}

bool FoundFileModel::AllTicked() const {
  // A count below the list size rules out "all ticked" cheaply; a large count is not enough,
  // because the selection may hold records of other lists.
  if (entries_.empty() || selection_->Count() < entries_.size()) return false;
  return std::all_of(entries_.begin(), entries_.end(), [this](const FoundEntry& e) { return selection_->Contains(e); });
}

void FoundFileModel::RefreshChecks() {
  // Only column 0 carries check boxes, so only that column of the shown page is refreshed.
  if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::CheckStateRole});
}

int FoundFileModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  const int first = page_ * kPageSize;
  // With 250 records, page 2 has 50 rows, and a page past the end has 0.
  return std::clamp(static_cast<int>(entries_.size()) - first, 0, kPageSize);
}

int FoundFileModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

QString FoundFileModel::CellText(const FoundEntry& entry, int column) const {
  const FoundFileRecord& record = entry.record;
  switch (column) {
    case kName: return QString::fromStdString(RecordName(record));
    case kPath: return pathOf_ ? pathOf_(entry) : QString();
    case kSize:
      return record.isDirectory != 0 ? QString()
                                     : QString::fromStdString(FormatSize(static_cast<int64_t>(record.size)));
    case kType: return RecordTypeText(record);
    case kModified: return QString::fromStdString(FormatRecordTime(record.lastWrite));
    case kCreated: return QString::fromStdString(FormatRecordTime(record.created));
    default: return {};
  }
}

QVariant FoundFileModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const FoundEntry& entry = EntryAtRow(index.row());
  switch (role) {
    case Qt::DisplayRole: return CellText(entry, index.column());
    case Qt::CheckStateRole:
      if (index.column() != kName) return {};
      // The tick is read from the shared selection on each request.
      return selection_->Contains(entry) ? Qt::Checked : Qt::Unchecked;
    case Qt::DecorationRole:
      if (index.column() != kName) return {};
      return QIcon(QStringLiteral(":/skin/") + QString::fromStdString(IconFor(entry.record)));
    case Qt::TextAlignmentRole:
      if (index.column() == kSize) return QVariant(Qt::AlignRight | Qt::AlignVCenter);
      return {};
    default: return {};
  }
}

bool FoundFileModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || role != Qt::CheckStateRole || index.column() != kName) return false;
  // Anything but Qt::Checked, including a partial check, clears the record.
  const bool ticked = value.toInt() == Qt::Checked;
  if (selection_->Set(EntryAtRow(index.row()), ticked)) {
    emit dataChanged(index, index, {Qt::CheckStateRole});
    emit selectionChanged();
  }
  // Returns true even when the record was already in that state, since the value was accepted.
  return true;
}

Qt::ItemFlags FoundFileModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags flags = QAbstractTableModel::flags(index);
  if (index.column() == kName) flags |= Qt::ItemIsUserCheckable;
  return flags;
}

QVariant FoundFileModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Sections beyond the given texts fall back to Qt's default header.
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < headers_.size()) return headers_[section];
  return QAbstractTableModel::headerData(section, orientation, role);
}

}  // namespace pictorix::ui
