#pragma once
// File categories (photo, audio, video, document, archive, others) decided by
// a name's extension, and the display choices that follow from them.
#include <string>
#include <string_view>

#include "engine/FoundFileRecord.h"

namespace pictorix {

extern const std::string_view kPhotoExtensions;
extern const std::string_view kAudioExtensions;
extern const std::string_view kVideoExtensions;
extern const std::string_view kDocumentExtensions;
extern const std::string_view kArchiveExtensions;

// Text after the last "." of `name`, lower-cased (ASCII); "" without a dot.
std::string ExtensionOf(std::string_view name);

// A category holds an extension when the extension occurs anywhere in its
// list text (a substring test: "p" is a photo extension). An empty
// extension belongs to no category.
bool IsPhoto(std::string_view extension);
bool IsAudio(std::string_view extension);
bool IsVideo(std::string_view extension);
bool IsDocument(std::string_view extension);
bool IsArchive(std::string_view extension);

enum class FileCategory { kPhoto, kAudio, kVideo, kDocument, kArchive, kOthers };
// The first category whose test holds, in the order photo, audio, video,
// document, archive.
FileCategory CategoryOf(std::string_view extension);
// Folder name of a category: "photo", "audio", "video", "document", "archive", "others".
const char* CategoryFolderName(FileCategory category);

// Listings and searches hide photos whose first sector contradicts their type.
bool IsVisible(const FoundFileRecord& record);

enum class PreviewTarget { kPictureFile, kMediaFile, kMemory };
// Audio or video → "tmp.avi"; photo → "tmp.jpg"; anything else from memory.
PreviewTarget PreviewTargetOf(std::string_view extension);
const char* PreviewFileName(PreviewTarget target);

// The result-list icon of a record, e.g. "FileIcon/image.png" or
// "FileIcon/image_error.png" for a record whose content does not match.
std::string IconFor(const FoundFileRecord& record);

// A FILETIME as "%d-%d-%d %02d:%02d:%02d", or "    ----    " for 0.
std::string FormatRecordTime(uint64_t fileTime);

}  // namespace pictorix
