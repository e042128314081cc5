#pragma once
// Small pictures of found photos for the thumbnail grid, made on a worker
// thread of their own so that the window never waits on a disk: a photo is
// written by its engine into a scratch file, decoded at thumbnail size and
// kept in a memory cache of bounded size and, as a small JPEG, in a cache
// folder (in the scan-log folder) that is pruned to a bounded number of
// files. Requests are served newest first (the page shown now) and only the
// latest few are kept. The engines are not shared between threads: while a
// preview, a recovery or a folder listing uses them the source is held and
// its worker leaves them alone.
#include <QCache>
#include <QImage>
#include <QObject>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>

#include "ui/FoundSelection.h"

namespace pictorix::ui {

class ThumbnailSource : public QObject {
  Q_OBJECT

 public:
  static constexpr int kSize = 128;                  // longest side, pixels
  static constexpr int kMemoryCacheKiB = 32 * 1024;  // decoded thumbnails kept
  static constexpr size_t kQueueLimit = 256;         // requests kept waiting
  static constexpr int kCacheFolderFiles = 4000;     // JPEGs kept on disk
  static constexpr uint64_t kLargestPhoto = 64ull << 20;

  explicit ThumbnailSource(QObject* parent = nullptr);
  ~ThumbnailSource() override;

  // Where thumbnails are kept between runs ("" keeps them in memory only);
  // the oldest beyond kCacheFolderFiles are removed.
  void SetCacheFolder(const QString& folder);
  // Whether the grid shows a picture of this entry at all (a photo).
  static bool HasThumbnail(const FoundEntry& entry);
  // The entry's thumbnail when it is made; otherwise a null image, and the
  // thumbnail is asked for (thumbnailReady tells when it is there). An
  // entry that cannot be decoded stays null without being asked again.
  QImage Thumbnail(const FoundEntry& entry);
  // The identity of an entry in thumbnailReady.
  static quint64 KeyOf(const FoundEntry& entry);

  // Forgets every request and every kept thumbnail, after the one in hand
  // is done: the engines they came from are about to go.
  void Clear();
  // While held, no engine is touched by the worker (it finishes the
  // thumbnail in hand first).
  void Hold();
  void Release();

 signals:
  void thumbnailReady(quint64 key);

 private:
  struct Request {
    quint64 key;
    FoundEntry entry;
    uint64_t generation;
  };
  void Work();
  QImage Make(const FoundEntry& entry) const;
  QString CachePathOf(const FoundEntry& entry) const;
  void Deliver(quint64 key, uint64_t generation, const QImage& image);

  // Window thread only.
  QCache<quint64, QImage> memory_;
  std::unordered_set<quint64> failed_;
  std::unordered_set<quint64> asked_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Request> queue_;
  QString cacheFolder_;
  uint64_t generation_ = 0;  // Clear() starts a new one
  int holds_ = 0;
  bool busy_ = false;
  bool stop_ = false;
  std::thread worker_;
};

// Holds a thumbnail source for a scope (nothing when it is null).
class ThumbnailHold {
 public:
  explicit ThumbnailHold(ThumbnailSource* source) : source_(source) {
    if (source_ != nullptr) source_->Hold();
  }
  ~ThumbnailHold() {
    if (source_ != nullptr) source_->Release();
  }
  ThumbnailHold(const ThumbnailHold&) = delete;
  ThumbnailHold& operator=(const ThumbnailHold&) = delete;

 private:
  ThumbnailSource* source_;
};

}  // namespace pictorix::ui
