/*
 * Saves and reloads a job's two sector lists as one text file in the job folder, using ByteRanges'
 * line writer and map parser. A save with both lists empty removes the file instead. A load clears
 * both lists first, so a missing or malformed file leaves them empty.
 */
#include "deepscan/UnreadableSectorLog.h"

#include <fstream>
#include <sstream>

#include "platform/FileSystem.h"
#include "platform/Status.h"

namespace pictorix {

int SaveUnreadableSectors(const std::string& jobFolder, const std::string& target, const ByteRanges& unreadable,
                          const ByteRanges& passedOver) {
  if (jobFolder.empty()) return kErrorPathNotFound;
  const std::string path = JoinPath(jobFolder, kUnreadableSectorLogName);
  // With nothing to record the file is removed, so the next load finds no file and yields two
  // empty lists.
  if (unreadable.Empty() && passedOver.Empty()) return RemoveFile(path);
  std::string text = "# Sectors of " + target + " that could not be read; zeros were scanned in their place.\n";
  text += "# pos size status ('-' unreadable, '?' passed over, to be read again)\n";
  text += unreadable.ToLines('-');
  text += passedOver.ToLines('?');
  return ReplaceFileContents(path, text);
}

void LoadUnreadableSectors(const std::string& jobFolder, ByteRanges& unreadable, ByteRanges& passedOver) {
  unreadable.Clear();
  passedOver.Clear();
  std::ifstream in(JoinPath(jobFolder, kUnreadableSectorLogName), std::ios::binary);
  if (!in) return;
  std::ostringstream text;
  text << in.rdbuf();
  uint64_t covered = 0;
  // The parser fills `unreadable` from '-' lines and `passedOver` from '?' lines; `covered` is not
  // used here.
  if (!ByteRanges::FromMapText(text.str(), unreadable, covered, &passedOver)) {
    unreadable.Clear();
    passedOver.Clear();
  }
}

}  // namespace pictorix
