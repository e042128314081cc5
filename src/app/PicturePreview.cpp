/*
 * Decodes a picture for the preview of a recovered file. Qt's image readers are tried first, with
 * the format taken from the content; if they fail, a file whose header marks it as HEIF is decoded
 * with libheif when the build includes it. For any other file, the start of the file is searched
 * for embedded JPEG previews and the largest one that decodes is returned. Each step returns a
 * null QImage when it finds nothing.
 */
#include "app/PicturePreview.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#ifdef PICTORIX_HAVE_LIBHEIF
#include <libheif/heif.h>
#endif

namespace pictorix::app {
namespace {

// Bytes of a raw file searched for previews, and decode attempts at most:
// previews lie near the start, and noise may hold the JPEG start bytes.
constexpr qint64 kRawBytesSearched = 256LL << 20;
// Counts every start marker tried, whether or not it decodes.
constexpr int kMaxJpegAttempts = 64;

// The format is taken from the bytes, not the file name, and EXIF orientation is applied.
QImage ReadByContent(QIODevice& device) {
  QImageReader reader(&device);
  reader.setDecideFormatFromContent(true);
  reader.setAutoTransform(true);
  return reader.read();
}

#ifdef PICTORIX_HAVE_LIBHEIF
// Each libheif step must succeed before the next runs; whatever was obtained is released on every
// path, and any failure gives a null image.
QImage DecodeHeif(const std::string& path) {
  QImage picture;
  heif_context* context = heif_context_alloc();
  if (context == nullptr) return picture;
  heif_image_handle* handle = nullptr;
  heif_image* image = nullptr;
  if (heif_context_read_from_file(context, path.c_str(), nullptr).code == heif_error_Ok &&
      heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok &&
      heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr).code ==
          heif_error_Ok) {
    int stride = 0;
    const uint8_t* pixels = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
    const int width = heif_image_get_width(image, heif_channel_interleaved);
    const int height = heif_image_get_height(image, heif_channel_interleaved);
    if (pixels != nullptr && width > 0 && height > 0) {
      // copy(): the pixels belong to libheif's image, released below.
      picture = QImage(pixels, width, height, stride, QImage::Format_RGBA8888).copy();
    }
  }
  if (image != nullptr) heif_image_release(image);
  if (handle != nullptr) heif_image_handle_release(handle);
  heif_context_free(context);
  return picture;
}
#endif

// An ISO-BMFF "ftyp" box at offset 4, followed by a HEIF-family brand at offset 8; fewer than 12
// bytes never match.
bool LooksLikeHeif(const QByteArray& head) {
  return head.size() >= 12 && head.mid(4, 4) == "ftyp" &&
         (head.mid(8, 3) == "hei" || head.mid(8, 3) == "hev" || head.mid(8, 4) == "mif1" ||
          head.mid(8, 4) == "msf1" || head.mid(8, 3) == "avi");
}

}  // namespace

// Areas are compared in 64 bits: a 160x120 thumbnail (19200) loses to a 1616x1080 preview
// (1745280) found later.
QImage LargestEmbeddedJpeg(const QByteArray& bytes) {
  static const QByteArray kStart("\xFF\xD8\xFF", 3);
  QImage best;
  int attempts = 0;
  // Offset 0 is the file itself, which the readers already refused.
  for (qsizetype at = bytes.indexOf(kStart, 1); at >= 0 && attempts < kMaxJpegAttempts;
       at = bytes.indexOf(kStart, at + 1)) {
    ++attempts;
    // The decoder stops at the picture's end and ignores what follows.
    QByteArray rest = QByteArray::fromRawData(bytes.constData() + at, bytes.size() - at);
    QBuffer buffer(&rest);
    if (!buffer.open(QIODevice::ReadOnly)) continue;
    QImageReader reader(&buffer, "jpeg");
    reader.setAutoTransform(true);
    const QImage picture = reader.read();
    if (!picture.isNull() && (best.isNull() || qint64{picture.width()} * picture.height() >
                                                   qint64{best.width()} * best.height())) {
      best = picture;
    }
  }
  return best;
}

QImage DecodePreviewPicture(const std::string& path) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) return {};
  QImage picture = ReadByContent(file);
  if (!picture.isNull()) return picture;
  // The reader has consumed the file; peek then reads the head without moving the position.
  file.seek(0);
  const QByteArray head = file.peek(16);
  if (LooksLikeHeif(head)) {
#ifdef PICTORIX_HAVE_LIBHEIF
    return DecodeHeif(path);
#else
    // Without libheif, a HEIF file yields no picture, and the JPEG search is not tried.
    return {};
#endif
  }
  // Reads at most kRawBytesSearched from the start; a smaller file is read whole.
  return LargestEmbeddedJpeg(file.read(kRawBytesSearched));
}

}  // namespace pictorix::app
