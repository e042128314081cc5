#pragma once
// The sections and keys of the language files that the windows look their
// texts up by (LanguageCatalogue). Every shipped language file holds each
// key listed here; a test checks English.ini against these lists.
//
// Texts with placeholders are printf-style formats filled by the window:
// the comment of a key names what it receives, in order. The "Messages"
// texts shown as "%s %d%%" or "%s %s" get the value appended by the window
// and carry no placeholder themselves.
#include <span>

namespace pictorix::language_keys {

// ---- Sections -------------------------------------------------------------
inline constexpr char kMessages[] = "Messages";
inline constexpr char kMainWnd[] = "MainWnd";
inline constexpr char kAssistMenu[] = "AssistMenu";
inline constexpr char kScanWnd[] = "ScanWnd";
inline constexpr char kSearchProcessWnd[] = "SearchProcessWnd";
inline constexpr char kRecoverProcessWnd[] = "RecoverProcessWnd";
inline constexpr char kCreateImageWnd[] = "CreateImageWnd";
inline constexpr char kPreviewProcessWnd[] = "PreviewProcessWnd";
inline constexpr char kPreviewWnd[] = "PreviewWnd";

// ---- "Messages": main window ------------------------------------------------
inline constexpr char kMsgRecoverModeHint[] = "MSG0101";      // hover text of "BtnRecoverMode"
inline constexpr char kMsgCreateImageModeHint[] = "MSG0102";  // hover text of "BtnCreateImageMode"
inline constexpr char kMsgFixedDisk[] = "MSG0201";            // disk node "%s %d", disk number + 1
inline constexpr char kMsgRemovableDisk[] = "MSG0202";        // same for removable media
inline constexpr char kMsgInfoDrive[] = "MSG0203";            // "Label1", then letter or number
inline constexpr char kMsgInfoLabel[] = "MSG0204";            // "Label2", then the volume label
inline constexpr char kMsgInfoFileSystem[] = "MSG0205";       // "Label3"
inline constexpr char kMsgInfoTotalSize[] = "MSG0206";        // "Label4"
inline constexpr char kMsgInfoUsedSize[] = "MSG0207";         // "Label5"
inline constexpr char kMsgInfoFreeSize[] = "MSG0208";         // "Label6"
inline constexpr char kMsgInfoImagePath[] = "MSG0209";        // "Label1" of an image target
inline constexpr char kMsgInfoImageSize[] = "MSG0210";        // "Label2" of an image target
inline constexpr char kMsgImagePageTitle[] = "MSG0211";       // page 1 texts in create-image mode
inline constexpr char kMsgImagePageText[] = "MSG0212";
inline constexpr char kMsgImagePageHint[] = "MSG0213";
inline constexpr char kMsgAskScanImage[] = "MSG0214";         // question after an image was made
inline constexpr char kMsgSelectImageSource[] = "MSG0216";    // create image without a target
inline constexpr char kMsgImageFailed[] = "MSG0217";
inline constexpr char kMsgImageOnSource[] = "MSG0218";        // destination on the source volume
inline constexpr char kMsgImageFatLimit[] = "MSG0219";        // FAT destination, more than 2 GiB
inline constexpr char kMsgImageFat32Limit[] = "MSG0220";      // FAT32 destination, 4 GiB or more
inline constexpr char kMsgImageNoSpace[] = "MSG0221";
inline constexpr char kMsgFreeStretch[] = "MSG0222";         // "DiskList" row of space no partition holds
inline constexpr char kMsgTitleError[] = "MSG0401";           // message box titles
inline constexpr char kMsgTitleConfirm[] = "MSG0402";
inline constexpr char kMsgTitleInformation[] = "MSG0403";
inline constexpr char kMsgTitleQuestion[] = "MSG0404";
inline constexpr char kMsgTitleWarning[] = "MSG0405";
inline constexpr char kMsgScanPageText[] = "MSG0501";         // page 1 texts in recovery mode
inline constexpr char kMsgScanPageHint[] = "MSG0502";
inline constexpr char kMsgScanPageTitle[] = "MSG0503";
inline constexpr char kMsgEngineFailed[] = "MSG0504";         // a target could not be opened for scanning
inline constexpr char kMsgSelectScanTarget[] = "MSG0505";     // scan without a target
inline constexpr char kMsgDiskNotReadable[] = "MSG0506";      // the user may not read the chosen disk, and what to do
inline constexpr char kMsgDiskAccessWaiting[] = "MSG0507";    // the disk service is asked to open the disk
inline constexpr char kMsgDiskAccessNoService[] = "MSG0508";  // no disk service to ask
inline constexpr char kMsgDiskAccessRefused[] = "MSG0509";    // the disk service said no
inline constexpr char kMsgDiskAccessCancelled[] = "MSG0510";  // the password prompt was dismissed
inline constexpr char kMsgDiskAccessTimedOut[] = "MSG0511";   // no answer in time
inline constexpr char kMsgDiskAccessFailed[] = "MSG0512";     // any other failure of the disk service
inline constexpr char kMsgTypePageTitle[] = "MSG0601";        // page 2 texts
inline constexpr char kMsgTypePageText[] = "MSG0602";
inline constexpr char kMsgResultPageTitle[] = "MSG0801";      // page 3 texts
inline constexpr char kMsgResultPageText[] = "MSG0802";       // %s: the styled count of found files
inline constexpr char kMsgNothingSelected[] = "MSG0803";
inline constexpr char kMsgSelectionSummary[] = "MSG0804";     // %s: formatted total size, %d: count
inline constexpr char kMsgRecoverOntoSource[] = "MSG0805";    // destination on a scanned volume
inline constexpr char kMsgCategoryPhoto[] = "MSG0807";        // "TypeTree" category nodes
inline constexpr char kMsgCategoryAudio[] = "MSG0808";
inline constexpr char kMsgCategoryVideo[] = "MSG0809";
inline constexpr char kMsgPlayerFailed[] = "MSG1207";         // the video player never started playing
inline constexpr char kMsgMainTitle[] = "MSG1209";            // main window title

// ---- "Messages": disk image window ------------------------------------------
inline constexpr char kMsgImagePercent[] = "MSG0301";
inline constexpr char kMsgImageStage[] = "MSG0302";           // followed by the destination path
inline constexpr char kMsgImageSectors[] = "MSG0303";         // followed by "done / total"
inline constexpr char kMsgImageTimeUnknown[] = "MSG0304";
inline constexpr char kMsgImageTimeLeft[] = "MSG0305";        // followed by the time left
inline constexpr char kMsgImageAskCancel[] = "MSG0306";

// ---- "Messages": scan window ----------------------------------------------------
inline constexpr char kMsgScanDriveLetter[] = "MSG0701";      // %c: drive letter
inline constexpr char kMsgScanDriveNumber[] = "MSG0702";      // %d: volume number
inline constexpr char kMsgScanImage[] = "MSG0703";            // followed by the image file name
inline constexpr char kMsgScanPercent[] = "MSG0704";
inline constexpr char kMsgScanTimeUnknown[] = "MSG0705";
inline constexpr char kMsgScanSectors[] = "MSG0706";          // followed by "done / total"
inline constexpr char kMsgScanFilesFound[] = "MSG0707";       // followed by the count
inline constexpr char kMsgScanTimeLeft[] = "MSG0708";         // followed by the time left
inline constexpr char kMsgScanAskCancel[] = "MSG0709";
inline constexpr char kMsgAskResume[] = "MSG1206";            // an earlier deep scan can be continued

// ---- "Messages": result listing (search) window --------------------------------
inline constexpr char kMsgListDriveLetter[] = "MSG1201";      // %c: drive letter
inline constexpr char kMsgListDriveNumber[] = "MSG1202";      // %d: volume number
inline constexpr char kMsgListImage[] = "MSG1203";            // %s: image file name
inline constexpr char kMsgListPercent[] = "MSG1204";
inline constexpr char kMsgListAskCancel[] = "MSG1205";

// ---- "Messages": preview -----------------------------------------------------------
inline constexpr char kMsgPreviewPercent[] = "MSG0901";
inline constexpr char kMsgPreviewStage[] = "MSG0902";         // followed by the file name
inline constexpr char kMsgPreviewAskCancel[] = "MSG0903";
inline constexpr char kMsgPreviewFolder[] = "MSG0904";        // a folder row is selected
inline constexpr char kMsgPreviewCaption[] = "MSG0905";       // caption of a shown picture

// ---- "Messages": recovery window ---------------------------------------------------
inline constexpr char kMsgRecoverPercent[] = "MSG1101";
inline constexpr char kMsgRecoverCounts[] = "MSG1102";        // %d done, %d total, %d succeeded, %d failed
inline constexpr char kMsgRecoverAskCancel[] = "MSG1103";
inline constexpr char kMsgRecoverDestination[] = "MSG1104";   // label before the destination folder
inline constexpr char kMsgRecoverUnreadable[] = "MSG1105";    // %d files, %s sectors in all
inline constexpr char kMsgRecoverDiskFull[] = "MSG1106";      // %s the destination folder
inline constexpr char kMsgRecoverReadOnly[] = "MSG1107";      // %s the destination folder
inline constexpr char kMsgRecoverFolderGone[] = "MSG1108";    // %s the destination folder
inline constexpr char kMsgRecoverCannotWrite[] = "MSG1109";   // %s the destination folder, %s the error

inline constexpr const char* kMessageKeys[] = {
    kMsgRecoverModeHint,   kMsgCreateImageModeHint, kMsgFixedDisk,        kMsgRemovableDisk,
    kMsgInfoDrive,         kMsgInfoLabel,           kMsgInfoFileSystem,   kMsgInfoTotalSize,
    kMsgInfoUsedSize,      kMsgInfoFreeSize,        kMsgInfoImagePath,    kMsgInfoImageSize,
    kMsgImagePageTitle,    kMsgImagePageText,       kMsgImagePageHint,    kMsgAskScanImage,
    kMsgSelectImageSource, kMsgImageFailed,         kMsgImageOnSource,    kMsgImageFatLimit,
    kMsgImageFat32Limit,   kMsgImageNoSpace,        kMsgImagePercent,     kMsgImageStage,
    kMsgImageSectors,      kMsgImageTimeUnknown,    kMsgImageTimeLeft,    kMsgImageAskCancel,
    kMsgTitleError,        kMsgTitleConfirm,        kMsgTitleInformation, kMsgTitleQuestion,
    kMsgTitleWarning,      kMsgScanPageText,        kMsgScanPageHint,     kMsgScanPageTitle,
    kMsgEngineFailed,      kMsgSelectScanTarget,    kMsgTypePageTitle,    kMsgTypePageText,
    kMsgScanDriveLetter,   kMsgScanDriveNumber,     kMsgScanImage,        kMsgScanPercent,
    kMsgScanTimeUnknown,   kMsgScanSectors,         kMsgScanFilesFound,   kMsgScanTimeLeft,
    kMsgScanAskCancel,     kMsgResultPageTitle,     kMsgResultPageText,   kMsgNothingSelected,
    kMsgSelectionSummary,  kMsgRecoverOntoSource,   kMsgCategoryPhoto,    kMsgCategoryAudio,
    kMsgCategoryVideo,     kMsgPreviewPercent,      kMsgPreviewStage,     kMsgPreviewAskCancel,
    kMsgPreviewFolder,     kMsgPreviewCaption,      kMsgRecoverPercent,   kMsgRecoverCounts,
    kMsgRecoverAskCancel,  kMsgListDriveLetter,     kMsgListDriveNumber,  kMsgListImage,
    kMsgListPercent,       kMsgListAskCancel,       kMsgAskResume,        kMsgPlayerFailed,
    kMsgMainTitle,         kMsgFreeStretch,         kMsgDiskNotReadable,  kMsgRecoverDestination,
    kMsgRecoverUnreadable, kMsgRecoverDiskFull,     kMsgRecoverReadOnly,  kMsgRecoverFolderGone,
    kMsgRecoverCannotWrite, kMsgDiskAccessWaiting, kMsgDiskAccessNoService, kMsgDiskAccessRefused,
    kMsgDiskAccessCancelled, kMsgDiskAccessTimedOut, kMsgDiskAccessFailed,
};

// ---- Window sections: control name -> caption ----------------------------------
// A window applies its section by setting each named control's caption;
// "title" is the window title.
inline constexpr char kTitle[] = "title";

inline constexpr const char* kMainWndKeys[] = {
    "BtnRecoverMode", "BtnCreateImageMode", "BtnScan",      "BtnAdvanceScan", "BtnLoadImage", "BtnCreateImage",
    "BtnRecover",     "BtnPrev",            "BtnNext",      "BtnAssist",      "TabScan",      "TabFileType",
    "TabRecover",     "OptPhotoFile",       "OptAudioFile", "OptVideoFile",   "ChkSelAll",    "FileName",
    "Path",           "Size",               "Type",         "ModifiedTime",   "CreatedTime",  "TypeView",
    "FolderView",     "DiskName",           "FileSystem",   "DiskSize",       "UsedSpace",      "FitBtn",
    "ThumbBtn",       "PlayBtn",            "PauseBtn",     "OpenWithBtn",
};
inline constexpr const char* kAssistMenuKeys[] = {
    "item_help", "item_faq", "item_about", "item_support", "item_language", "item_trace", "item_exit",
};
inline constexpr const char* kScanWndKeys[] = {kTitle, "cancelbtn"};
inline constexpr const char* kSearchProcessWndKeys[] = {kTitle, "cancelbtn"};
inline constexpr const char* kRecoverProcessWndKeys[] = {kTitle,      "OpenBtn",   "FinishBtn",
                                                          "CancelBtn", "DetailBtn", "DetailFile",
                                                          "DetailResult"};
inline constexpr const char* kCreateImageWndKeys[] = {kTitle, "cancelbtn"};
inline constexpr const char* kPreviewProcessWndKeys[] = {kTitle, "CancelBtn"};
inline constexpr const char* kPreviewWndKeys[] = {kTitle, "CancelBtn", "RecoveryBtn", "PrevBtn", "NextBtn"};

struct SectionKeys {
  const char* section;
  std::span<const char* const> keys;
};

// Every section with the keys a language file must hold.
inline constexpr SectionKeys kRequiredKeys[] = {
    {kMessages, kMessageKeys},
    {kMainWnd, kMainWndKeys},
    {kAssistMenu, kAssistMenuKeys},
    {kScanWnd, kScanWndKeys},
    {kSearchProcessWnd, kSearchProcessWndKeys},
    {kRecoverProcessWnd, kRecoverProcessWndKeys},
    {kCreateImageWnd, kCreateImageWndKeys},
    {kPreviewProcessWnd, kPreviewProcessWndKeys},
    {kPreviewWnd, kPreviewWndKeys},
};

}  // namespace pictorix::language_keys
