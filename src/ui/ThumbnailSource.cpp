/*
 * Makes thumbnails on one worker thread. Thumbnail, on the window thread, answers from the memory
 * cache or queues a Request. Work takes the newest request, and Make reads the cached JPEG or has
 * the engine write the photo to a scratch file and decodes it small. Deliver, queued back to the
 * window thread, stores the result and emits thumbnailReady. mutex_ guards the queue, holds_,
 * busy_, generation_ and stop_, and the single condition variable changed_ wakes both the worker
 * and callers of Clear and Hold waiting for busy_ to drop.
 */
#include "ui/ThumbnailSource.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMetaObject>
#include <QPointer>
#include <algorithm>
#include <functional>

#include "engine/FileCategory.h"
#include "platform/Status.h"

namespace pictorix::ui {

ThumbnailSource::ThumbnailSource(QObject* parent) : QObject(parent), memory_(kMemoryCacheKiB) {
  worker_ = std::thread([this] { Work(); });
}

ThumbnailSource::~ThumbnailSource() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    // Pending requests are dropped, so join waits only for the thumbnail in hand.
    queue_.clear();
  }
  changed_.notify_all();
  worker_.join();
}

void ThumbnailSource::SetCacheFolder(const QString& folder) {
  if (!folder.isEmpty() && QDir().mkpath(folder)) {
    // Bounded: the oldest thumbnails beyond the limit go.
    QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Time);
    for (qsizetype i = kCacheFolderFiles; i < files.size(); ++i) QFile::remove(files[i].absoluteFilePath());
  }
  std::lock_guard<std::mutex> lock(mutex_);
  cacheFolder_ = folder;
}

bool ThumbnailSource::HasThumbnail(const FoundEntry& entry) {
  return entry.engine != nullptr && entry.record.isDirectory == 0 && entry.record.size > 0 &&
         entry.record.size <= kLargestPhoto &&
         PreviewTargetOf(ExtensionOf(RecordName(entry.record))) == PreviewTarget::kPictureFile;
}

quint64 ThumbnailSource::KeyOf(const FoundEntry& entry) {
  // The engine pointer, source kind, record number and entry sector are folded in one by one with
  // a fixed constant and shifts, so the same record under another engine gets another key.
  size_t hash = std::hash<const void*>()(entry.engine);
  const auto mix = [&hash](uint64_t value) {
    hash ^= std::hash<uint64_t>()(value) + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
  };
  mix(static_cast<uint32_t>(entry.record.sourceKind));
  mix(static_cast<uint32_t>(entry.record.recordNumber));
  mix(entry.record.entrySector);
  return hash;
}

QImage ThumbnailSource::Thumbnail(const FoundEntry& entry) {
  if (!HasThumbnail(entry)) return {};
  const quint64 key = KeyOf(entry);
  if (const QImage* kept = memory_.object(key)) return *kept;
  // A failed key is not asked again until Clear; an asked key waits for Deliver or for eviction
  // from the queue.
  if (failed_.count(key) != 0 || asked_.count(key) != 0) return {};
  asked_.insert(key);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(Request{key, entry, generation_});
    // Only the latest requests matter: they are the page shown now.
    while (queue_.size() > kQueueLimit) {
      // An evicted request is also forgotten as asked, so a later Thumbnail call for it queues it
      // again.
      asked_.erase(queue_.front().key);
      queue_.pop_front();
    }
  }
  changed_.notify_all();
  return {};
}

void ThumbnailSource::Clear() {
  std::unique_lock<std::mutex> lock(mutex_);
  // With the generation bumped, Deliver drops every result made before this call, including the
  // one in hand.
  ++generation_;
  queue_.clear();
  // Returns only once the worker is between thumbnails; the window-thread sets are cleared outside
  // the lock because only this thread touches them.
  changed_.wait(lock, [this] { return !busy_; });
  lock.unlock();
  memory_.clear();
  failed_.clear();
  asked_.clear();
}

void ThumbnailSource::Hold() {
  std::unique_lock<std::mutex> lock(mutex_);
  // Holds nest, one Release per Hold, and the worker waits until the count is back to 0.
  ++holds_;
  changed_.wait(lock, [this] { return !busy_; });
}

void ThumbnailSource::Release() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (holds_ > 0) --holds_;
  }
  changed_.notify_all();
}

QString ThumbnailSource::CachePathOf(const FoundEntry& entry) const {
  // The whole record names the file: the same photo of the same medium
  // found again in a later run has the same name.
  const QByteArray bytes(reinterpret_cast<const char*>(&entry.record), sizeof(entry.record));
  // The name is the SHA-1 of the record's bytes in hex, so it does not depend on the engine
  // pointer or the run.
  return cacheFolder_ + u'/' +
         QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex()) +
         QStringLiteral(".jpg");
}

QImage ThumbnailSource::Make(const FoundEntry& entry) const {
  const QString cached = cacheFolder_.isEmpty() ? QString() : CachePathOf(entry);
  if (!cached.isEmpty() && QFileInfo::exists(cached)) {
    QImage image(cached);
    if (!image.isNull()) return image;
  }
  // The photo's data, written by its engine into a scratch file.
  const QString folder = cacheFolder_.isEmpty() ? QDir::tempPath() : cacheFolder_;
  const QString scratch = folder + QStringLiteral("/.thumbnail.part");
  entry.engine->SetCallbacks(nullptr, nullptr, nullptr, 100);
  const int status = entry.engine->Recover(entry.record, scratch.toStdString(), 0);
  QImage image;
  if (status == kSuccess) {
    QImageReader reader(scratch);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // Scaling in the reader lets a format decode straight at thumbnail size, for example 4000x3000
    // to 128x96; the second check shrinks any result still larger.
    if (size.isValid() && (size.width() > kSize || size.height() > kSize)) {
      reader.setScaledSize(size.scaled(kSize, kSize, Qt::KeepAspectRatio));
    }
    image = reader.read();
    if (!image.isNull() && (image.width() > kSize || image.height() > kSize)) {
      image = image.scaled(kSize, kSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
  }
  QFile::remove(scratch);
  // Only decoded thumbnails are saved (JPEG, quality 80), so a failure leaves no file and is tried
  // again in a later run.
  if (!image.isNull() && !cached.isEmpty()) image.save(cached, "JPEG", 80);
  return image;
}

void ThumbnailSource::Work() {
  for (;;) {
    Request request;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return stop_ || (holds_ == 0 && !queue_.empty()); });
      if (stop_) return;
      // Newest first: the page shown now.
      request = std::move(queue_.back());
      queue_.pop_back();
      busy_ = true;
    }
    // Make runs without the lock, with busy_ set so Clear and Hold wait for it.
    const QImage image = Make(request.entry);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      busy_ = false;
    }
    changed_.notify_all();
    QPointer<ThumbnailSource> self(this);
    // The result goes to the object's own thread as a queued call, and the QPointer skips it if
    // the source was deleted.
    QMetaObject::invokeMethod(
        this, [self, key = request.key, generation = request.generation, image] {
          if (self) self->Deliver(key, generation, image);
        },
        Qt::QueuedConnection);
  }
}

void ThumbnailSource::Deliver(quint64 key, uint64_t generation, const QImage& image) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (generation != generation_) return;  // made for entries that are gone
  }
  asked_.erase(key);
  if (image.isNull()) {
    failed_.insert(key);
  } else {
    // The cost is in KiB with a minimum of 1: 128x96 pixels at 4 bytes each is 49152 bytes, a cost
    // of 48, out of the 32768 the cache keeps.
    const auto kib = static_cast<int>(std::max<qsizetype>(1, image.sizeInBytes() / 1024));
    memory_.insert(key, new QImage(image), kib);
  }
  emit thumbnailReady(key);
}

}  // namespace pictorix::ui
