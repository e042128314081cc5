#pragma once
// Decoding a found picture for the preview pane, on the preview's worker
// thread: whatever Qt's image readers decode (by content, not by name), HEIF
// and AVIF pictures through libheif where the program was built with it, and
// for camera raw files, whose sensor data no reader here decodes, the largest
// JPEG preview they embed.
#include <QImage>
#include <string>

namespace pictorix::app {

QImage DecodePreviewPicture(const std::string& path);

// The largest JPEG picture embedded in `bytes` (a camera raw file holds one
// or more previews); a null image when none decodes.
QImage LargestEmbeddedJpeg(const QByteArray& bytes);

}  // namespace pictorix::app
