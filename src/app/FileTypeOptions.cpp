/*
 * Holds the fixed table of file-type options and reads it three ways: FileTypeOptions hands out
 * the whole table in order, OptionExtensions splits an option's "|"-joined extensions, and
 * OptionOfExtension searches the table for an extension and returns its position. MainWindow makes
 * one check box per entry in the same order, so these positions also index its boxes.
 */
#include "app/FileTypeOptions.h"

namespace pictorix::app {
namespace {

// Entries are grouped by category; their positions are the indices OptionOfExtension returns and
// MainWindow's box order.
constexpr FileTypeOption kOptions[] = {
    {TypeGroup::kPhoto, "jpg|jpeg", "JPG"}, {TypeGroup::kPhoto, "png", "PNG"},
    {TypeGroup::kPhoto, "gif", "GIF"},      {TypeGroup::kPhoto, "bmp", "BMP"},
    {TypeGroup::kPhoto, "tif|tiff", "TIFF"}, {TypeGroup::kPhoto, "psd", "PSD"},
    {TypeGroup::kPhoto, "cr2|crw", "Canon RAW"}, {TypeGroup::kPhoto, "nef|nrw", "Nikon RAW"},
    {TypeGroup::kPhoto, "arw|sr2|srf", "Sony RAW"}, {TypeGroup::kPhoto, "orf", "Olympus RAW"},
    {TypeGroup::kPhoto, "raf", "Fujifilm RAW"}, {TypeGroup::kPhoto, "dng", "DNG"},
    {TypeGroup::kAudio, "mp3", "MP3"},      {TypeGroup::kAudio, "wav", "WAV"},
    {TypeGroup::kAudio, "m4a", "M4A"},      {TypeGroup::kAudio, "ogg", "OGG"},
    {TypeGroup::kAudio, "wma", "WMA"},      {TypeGroup::kAudio, "aiff", "AIFF"},
    {TypeGroup::kAudio, "amr", "AMR"},      {TypeGroup::kAudio, "mid|midi", "MIDI"},
    {TypeGroup::kVideo, "mp4|m4v", "MP4"},  {TypeGroup::kVideo, "mov", "MOV"},
    {TypeGroup::kVideo, "avi", "AVI"},      {TypeGroup::kVideo, "mkv", "MKV"},
    {TypeGroup::kVideo, "3gp|3g2", "3GP"},  {TypeGroup::kVideo, "wmv|asf", "WMV"},
    {TypeGroup::kVideo, "flv", "FLV"},      {TypeGroup::kVideo, "mts|m2t", "AVCHD"},
    {TypeGroup::kVideo, "mpeg|vob", "MPEG"},
};

}  // namespace

std::span<const FileTypeOption> FileTypeOptions() { return kOptions; }

std::vector<std::string> OptionExtensions(const FileTypeOption& option) {
  std::vector<std::string> extensions;
  std::string all = option.extensions;
  for (size_t start = 0;;) {
    const size_t bar = all.find('|', start);
    // On the last piece bar is npos, and substr clamps the length to the rest: "tif|tiff" gives
    // "tif", then "tiff". An empty string gives one empty extension.
    extensions.push_back(all.substr(start, bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return extensions;
}

// Matching is exact and case-sensitive, and the first option holding the extension wins; each call
// splits every option again, a linear search.
int OptionOfExtension(const std::string& extension) {
  for (size_t i = 0; i < std::size(kOptions); ++i) {
    for (const std::string& own : OptionExtensions(kOptions[i])) {
      if (own == extension) return static_cast<int>(i);
    }
  }
  return -1;
}

}  // namespace pictorix::app
