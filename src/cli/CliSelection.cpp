#include "cli/CliSelection.h"

#include <algorithm>
#include <set>
#include <tuple>

#include "engine/FoundTree.h"
#include "app/jobs/ScanProgress.h"
#include "app/jobs/SearchJob.h"
#include "engine/FileCategory.h"

namespace pictorix::cli {
namespace {

bool LooksLikeExtension(const std::string& text) {
  if (text.empty() || text.size() > 16) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '+' || c == '~' ||
           c == '$';
  });
}

// Whether a category list names the extension itself (its tests match any
// part of the list, which is no proof that the type is known).
bool Listed(const std::string& extension) {
  const std::string entry = "*." + extension + "|";
  for (std::string_view list : {kPhotoExtensions, kAudioExtensions, kVideoExtensions, kDocumentExtensions,
                                kArchiveExtensions}) {
    if (list.find(entry) != std::string_view::npos) return true;
  }
  return false;
}

std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> parts;
  for (size_t start = 0, slash; (slash = path.find('/', start)) != std::string::npos; start = slash + 1) {
    parts.push_back(path.substr(start, slash - start));
  }
  return parts;
}

bool IsOthers(const FoundFileRecord& record) {
  return CategoryOf(ExtensionOf(RecordName(record))) == FileCategory::kOthers;
}

}  // namespace

std::string MakeSelection(const std::vector<std::string>& extensions, const std::vector<std::string>& categories,
                          FileSelection& selection, std::vector<std::string>& notes) {
  selection = {};
  std::vector<std::string> all;
  for (const std::string& extension : extensions) {
    if (!LooksLikeExtension(extension)) {
      return "'" + extension + "' is not a file type; give extensions such as --types jpg,png,mp4";
    }
    if (!Listed(extension)) notes.push_back("no category lists ." + extension + "; only files named *." + extension +
                                            " are taken");
    all.push_back(extension);
  }
  for (const std::string& category : categories) {
    if (category == "others") {
      selection.others = true;
      continue;
    }
    if (!ExtensionsOfCategories({category}, all)) {
      return "unknown category '" + category + "'; use photo, audio, video, document, archive or others";
    }
  }
  selection.pattern = BuildExtensionPattern(all);
  selection.all = extensions.empty() && categories.empty();
  return {};
}

namespace {

// The engine's records of the extensions in `pattern` (the listing job).
std::vector<FoundFileRecord> Search(IFileRecoveryParse& engine, const std::string& pattern) {
  SearchJob job({&engine}, pattern);
  JobControl control;
  job.Run(control);
  std::vector<FoundFileRecord> records;
  records.reserve(job.Found().size());
  for (const FoundItem& item : job.Found()) records.push_back(item.record);
  return records;
}

}  // namespace

std::vector<SelectedFile> SelectFiles(IFileRecoveryParse& engine, const FileSelection& selection) {
  std::vector<SelectedFile> files;
  if (!selection.pattern.empty()) {
    for (const FoundFileRecord& record : Search(engine, selection.pattern)) {
      std::string path;
      engine.GetFullPath(record, path);
      files.push_back({record, SplitPath(path)});
    }
  }
  if (!selection.all && !selection.others) return files;
  // An unlisted extension given with --category others is taken once.
  std::set<std::tuple<int, int32_t, uint64_t>> taken;
  const auto isNew = [&](const FoundFileRecord& record) {
    return taken.insert({int{record.sourceKind}, int32_t{record.recordNumber}, uint64_t{record.entrySector}}).second;
  };
  for (const SelectedFile& file : files) isNew(file.record);
  // Files found through a file system come from the tree; carved ones through
  // the search, which leaves out those that repeat a file-system file.
  std::vector<std::string> carvedExtensions;
  WalkFoundTree(engine, [&](const FoundTreeItem& item) {
    const FoundFileRecord& record = item.record;
    if (record.isDirectory != 0 || !IsVisible(record)) return 0;
    if (!selection.all && !IsOthers(record)) return 0;
    if (record.sourceKind == kSourceCarved) {
      const std::string extension = ExtensionOf(RecordName(record));
      if (std::find(carvedExtensions.begin(), carvedExtensions.end(), extension) == carvedExtensions.end()) {
        carvedExtensions.push_back(extension);
      }
      return 0;
    }
    if (isNew(record)) files.push_back({record, item.folders});
    return 0;
  });
  if (!carvedExtensions.empty()) {
    for (const FoundFileRecord& record : Search(engine, BuildExtensionPattern(carvedExtensions))) {
      if (record.sourceKind != kSourceCarved || (!selection.all && !IsOthers(record))) continue;
      // Carved files have no folder of their own; on a partitioned disk
      // they stay in the folder of the area they were carved from.
      std::string path;
      engine.GetFullPath(record, path);
      if (isNew(record)) files.push_back({record, SplitPath(path)});
    }
  }
  return files;
}

}  // namespace pictorix::cli
