/*
 * Sorts names into photo, audio, video, document, archive or others by their lower-cased
 * extension, looked up in five "*.ext|" lists, and derives a record's output folder, visibility,
 * preview target, icon and timestamp text from that. A whole-entry match in any list turns off
 * substring matching everywhere. Each caller tests the lists in its own order, so an extension
 * held by two lists can land differently in each.
 */
#include "engine/FileCategory.h"

#include <cstdio>

#include "platform/FileTime.h"

namespace pictorix {

// Each entry is written "*.ext|", trailing bar included; ListNames needs both the "*." before and
// the "|" after, so an entry added without them matches only by substring.
const std::string_view kPhotoExtensions =
    "*.bmp|*.gif|*.jpg|*.jpeg|*.png|*.psd|*.tif|*.tiff|*.pcx|*.scr|*.ico|*.nef|*.nrw|*.crw|*.cr2|*.sr2|*.arw|"
    "*.srf|*.divu|*.pgm|*.k25|*.kdc|*.dcr|*.raf|*.iff|*.pbm|*.mef|*.jp2|*.mos|*.x3f|*.orf|*.erf|*.indd|*.pef|"
    "*.psp|*.mrw|*.dng|*.raw|*.pct|*.tga|*.thm|*.heic|*.heif|*.avif|*.webp|*.cr3|*.rw2|";
const std::string_view kAudioExtensions =
    "*.mp3|*.wav|*.ape|*.aiff|*.rps|*.mid|*.midi|*.m4a|*.m4p|*.au|*.ogg|*.wma|*.rm|*.ra|*.acd|*.amr|*.at3|"
    "*.caf|*.dss|*.m4r|*.nra|*.snd|*.flac|*.opus|";
const std::string_view kVideoExtensions =
    "*.rmvb|*.rm|*.mpeg|*.mov|*.avi|*.wmv|*.asf|*.mp4|*.flv|*.fla|*.swf|*.m4v|*.3gp|*.dv|*.3g2|*.m4b|*.mkv|"
    "*.mts|*.divx|*.ogm|*.moi|*.vob|*.ajp|*.f4v|*.mqv|*.svi|*.vid|*.tod|*.hdmov|*.mod|*.mxf|*.lrv|*.m2t|*.webm|"
    "*.m2ts|";
const std::string_view kDocumentExtensions =
    "*.doc|*.xls|*.ppt|*.odt|*.ods|*.pdf|*.docx|*.xlsx|*.pptx|*.ole|*.txt|*.xml|*.chm|*.html|*.pst|*.dbx|"
    "*.wps|*.dps|*.et|*.one|*.mpp|*.mdb|*.accdb|";
const std::string_view kArchiveExtensions =
    "*.zip|*.rar|*.gzip|*.tar|*.7z|*.cab|*.arj|*.lzh|*.ace|*.gz|*.uue|*.bz2|*.jar|*.iso|";

namespace {

// Whether `list` names `extension` as a whole entry ("*.avi|").
bool ListNames(std::string_view list, std::string_view extension) {
  // Every occurrence is tried, not just the first: for "avi" in the photo list the only hit is
  // inside "*.avif|", followed by "f", so the photo list does not name it.
  for (size_t at = list.find(extension); at != std::string_view::npos; at = list.find(extension, at + 1)) {
    // The at >= 2 test keeps substr from starting before the list; a hit at the very end yields ""
    // after it and fails the bar test.
    if (at >= 2 && list.substr(at - 2, 2) == "*." && list.substr(at + extension.size(), 1) == "|") return true;
  }
  return false;
}

// An extension that some list names as a whole entry belongs to the lists
// that name it (so "avi" is no photo for "*.avif", nor "ra" for "*.raf");
// any other belongs to each list whose text holds it.
bool ListHolds(std::string_view list, std::string_view extension) {
  if (extension.empty()) return false;
  for (std::string_view any : {kPhotoExtensions, kAudioExtensions, kVideoExtensions, kDocumentExtensions,
                               kArchiveExtensions}) {
    // The first list that names it decides that substring matching is off: "ra" is named in the
    // audio list, so the photo list's "*.raf|" no longer holds it.
    if (ListNames(any, extension)) return ListNames(list, extension);
  }
  // A partial extension falls back to substring matching: "jp" is named nowhere but sits inside
  // "*.jpg", so it counts as a photo.
  return list.find(extension) != std::string_view::npos;
}

}  // namespace

std::string ExtensionOf(std::string_view name) {
  // Only the last dot counts: "a.tar.gz" gives "gz", and "name." gives "", which no category
  // holds.
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  std::string extension(name.substr(dot + 1));
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return extension;
}

bool IsPhoto(std::string_view extension) { return ListHolds(kPhotoExtensions, extension); }
bool IsAudio(std::string_view extension) { return ListHolds(kAudioExtensions, extension); }
bool IsVideo(std::string_view extension) { return ListHolds(kVideoExtensions, extension); }
bool IsDocument(std::string_view extension) { return ListHolds(kDocumentExtensions, extension); }
bool IsArchive(std::string_view extension) { return ListHolds(kArchiveExtensions, extension); }

// The order settles overlaps: "rm" is a whole entry in both the audio and the video list and comes
// out as kAudio.
FileCategory CategoryOf(std::string_view extension) {
  if (IsPhoto(extension)) return FileCategory::kPhoto;
  if (IsAudio(extension)) return FileCategory::kAudio;
  if (IsVideo(extension)) return FileCategory::kVideo;
  if (IsDocument(extension)) return FileCategory::kDocument;
  if (IsArchive(extension)) return FileCategory::kArchive;
  return FileCategory::kOthers;
}

const char* CategoryFolderName(FileCategory category) {
  switch (category) {
    case FileCategory::kPhoto: return "photo";
    case FileCategory::kAudio: return "audio";
    case FileCategory::kVideo: return "video";
    case FileCategory::kDocument: return "document";
    case FileCategory::kArchive: return "archive";
    case FileCategory::kOthers: break;
  }
  return "others";
}

bool IsVisible(const FoundFileRecord& record) {
  // Folders and intact records are always listed; a damaged record is hidden only when its
  // extension counts as a photo, so a damaged document still shows.
  if (record.isDirectory != 0 || record.intact != 0) return true;
  return !IsPhoto(ExtensionOf(RecordName(record)));
}

PreviewTarget PreviewTargetOf(std::string_view extension) {
  if (IsAudio(extension) || IsVideo(extension)) return PreviewTarget::kMediaFile;
  if (IsPhoto(extension)) return PreviewTarget::kPictureFile;
  return PreviewTarget::kMemory;
}

const char* PreviewFileName(PreviewTarget target) {
  switch (target) {
    case PreviewTarget::kPictureFile: return "tmp.jpg";
    case PreviewTarget::kMediaFile: return "tmp.avi";
    case PreviewTarget::kMemory: break;
  }
  return "";
}

std::string IconFor(const FoundFileRecord& record) {
  if (record.isDirectory != 0) return "FileIcon/folder.png";
  std::string extension = ExtensionOf(RecordName(record));
  const char* base = "default";
  // "exe" gets its own icon before any category test; documents are tested before video here,
  // unlike in CategoryOf.
  if (extension == "exe") {
    base = "exe";
  } else if (IsPhoto(extension)) {
    base = "image";
  } else if (IsAudio(extension)) {
    base = "music";
  } else if (IsDocument(extension)) {
    base = "doc";
  } else if (IsVideo(extension)) {
    base = "video";
  } else if (IsArchive(extension)) {
    base = "zip";
  }
  return std::string("FileIcon/") + base + (record.intact == 0 ? "_error.png" : ".png");
}

std::string FormatRecordTime(uint64_t fileTime) {
  if (fileTime == 0) return "    ----    ";
  CalendarTime t = CalendarFromFileTime(fileTime);
  char text[64];
  // Month and day are not zero-padded; snprintf cuts anything longer than the 64-byte buffer.
  std::snprintf(text, sizeof text, "%d-%d-%d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
  return text;
}

}  // namespace pictorix
