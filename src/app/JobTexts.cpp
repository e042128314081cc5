/*
 * Turns scan progress numbers and scan targets into display strings from the language messages.
 * MakeScanProgressTexts chooses one of three time texts from secondsLeft and share and adds the
 * sector and file counters only when a sector total is known. ScanStageLine and ListStageLine
 * share StageLine and differ only in their keys and in how the image name is put into the message.
 */
#include "app/JobTexts.h"

#include <QFileInfo>

#include "app/jobs/LanguageKeys.h"
#include "disk/VolumeList.h"
#include "ui/LanguageText.h"

namespace pictorix::app {
namespace keys = language_keys;
using ui::FillFormat;
using ui::Message;

namespace {

// ASCII letters only; any other tag counts as a drive number.
bool IsLetter(char16_t tag) { return (tag >= u'A' && tag <= u'Z') || (tag >= u'a' && tag <= u'z'); }

QString StageLine(const ScanTarget& target, const char* imageKey, const char* letterKey, const char* numberKey,
                  bool imageIsFormat) {
  if (target.IsImage()) {
    const QString name = QFileInfo(QString::fromStdString(target.imagePath)).fileName();
    // The listing messages carry a placeholder filled by FillFormat; the scan messages get the
    // name after a space instead.
    if (imageIsFormat) return FillFormat(Message(imageKey), {name});
    return Message(imageKey) + u' ' + name;
  }
  // A tag u'E' fills the placeholder with "E"; a tag of 3 goes to the number message as "3".
  if (IsLetter(target.driveTag)) return FillFormat(Message(letterKey), {QString(QChar(target.driveTag))});
  return FillFormat(Message(numberKey), {QString::number(static_cast<int>(target.driveTag))});
}

}  // namespace

ScanProgressTexts MakeScanProgressTexts(const ScanProgressView& view) {
  ScanProgressTexts texts;
  texts.percent = view.shownPercent;
  texts.percentText = QStringLiteral("%1 %2%").arg(Message(keys::kMsgScanPercent)).arg(view.shownPercent);
  // No estimate with share at 100 or more means done, so the time text is empty; no estimate or
  // share below 90 shows the unknown text; only otherwise is the estimate shown, so a share of 85
  // with 185 seconds still reads "unknown".
  if (view.secondsLeft < 0 && view.share >= 100) {
    texts.timeText.clear();
  } else if (view.secondsLeft < 0 || view.share < 90) {
    texts.timeText = Message(keys::kMsgScanTimeUnknown);
  } else {
    texts.timeText =
        Message(keys::kMsgScanTimeLeft) + u' ' + QString::fromStdString(FormatDuration(view.secondsLeft));
  }
  // With a total of 0 both counter texts stay empty and hidden.
  texts.showCounters = view.totalSectors != 0;
  if (texts.showCounters) {
    texts.sectorsText = QStringLiteral("%1 %2 / %3")
                            .arg(Message(keys::kMsgScanSectors))
                            .arg(view.doneSectors)
                            .arg(view.totalSectors);
    texts.filesText = QStringLiteral("%1 %2").arg(Message(keys::kMsgScanFilesFound)).arg(view.filesFound);
  }
  return texts;
}

QString ScanStageLine(const ScanTarget& target) {
  return StageLine(target, keys::kMsgScanImage, keys::kMsgScanDriveLetter, keys::kMsgScanDriveNumber, false);
}

QString ListStageLine(const ScanTarget& target) {
  return StageLine(target, keys::kMsgListImage, keys::kMsgListDriveLetter, keys::kMsgListDriveNumber, true);
}

}  // namespace pictorix::app
