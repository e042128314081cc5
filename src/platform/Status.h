#pragma once
// Status codes shared by every layer: 0 is success, positive values carry the
// meaning of the Windows error code of the same number, so that logs, tests
// and messages agree across builds of the system on any platform.
#include <string>

namespace pictorix {

inline constexpr int kSuccess = 0;
inline constexpr int kErrorFileNotFound = 2;
inline constexpr int kErrorPathNotFound = 3;
inline constexpr int kErrorTooManyOpenFiles = 4;
inline constexpr int kErrorAccessDenied = 5;
inline constexpr int kErrorInvalidHandle = 6;
inline constexpr int kErrorNotEnoughMemory = 8;
inline constexpr int kErrorNotSameDevice = 17;
inline constexpr int kErrorInvalidData = 13;
inline constexpr int kErrorWriteProtect = 19;
inline constexpr int kErrorNotReady = 21;
inline constexpr int kErrorClusterTooLarge = 29;  // a FAT cluster of more than 100 MiB
inline constexpr int kErrorReadFault = 30;
inline constexpr int kErrorSharingViolation = 32;
inline constexpr int kErrorHandleEof = 38;
inline constexpr int kErrorNotSupported = 50;
inline constexpr int kErrorFileExists = 80;
inline constexpr int kErrorInvalidParameter = 87;
inline constexpr int kErrorDiskFull = 112;
inline constexpr int kErrorInsufficientBuffer = 122;
inline constexpr int kErrorDirNotEmpty = 145;
inline constexpr int kErrorBusy = 170;
inline constexpr int kErrorAlreadyExists = 183;
inline constexpr int kErrorFilenameTooLong = 206;
inline constexpr int kErrorFileTooLarge = 223;
inline constexpr int kErrorMoreData = 234;
inline constexpr int kErrorIoDevice = 1117;
inline constexpr int kErrorDeviceNotConnected = 1167;
inline constexpr int kErrorCantResolveFilename = 1921;

// Names of their own for the other meanings of 87 (kErrorInvalidParameter),
// with the same value so that logs and texts stay as they are.
inline constexpr int kStatusPastEnd = 87;        // a read reaches past the target's end
inline constexpr int kStatusNothingCarved = 87;  // the sector starts no file the carver knows
inline constexpr int kStatusNoSuchRecord = 87;   // no record of the log carries that key
static_assert(kStatusPastEnd == kErrorInvalidParameter && kStatusNothingCarved == kErrorInvalidParameter &&
              kStatusNoSuchRecord == kErrorInvalidParameter);

// The answer of the two contract operations that report "it ran" rather
// than success: SearchByExtensions and NextFreeRange. Not an error.
inline constexpr int kStatusRan = 1;

// Statuses of NTFS record parsing, kept with the shared codes so that every
// status has its text in one table.
inline constexpr int kStatusNoFileSignature = -1;  // the bytes hold no FILE record
inline constexpr int kStatusNoAttribute = -100;    // no such attribute and no attribute list
inline constexpr int kStatusNotResident = -101;    // $DATA non-resident or absent, or no FILE record

// The status that a progress callback returns to cancel an operation; every
// operation hands it back unchanged.
inline constexpr int kUserCancel = -9527;

// Maps an errno value to the status code of the same meaning. Read failures
// that the caller wants reported as "no data" use kErrorReadFault directly.
int StatusFromErrno(int error);

// The US-English text of a status code, as the recovery detail list shows it.
// Every status an engine or a job returns has words; a code no part of the
// system returns still reads as a sentence with the code in it.
std::string StatusText(int status);

}  // namespace pictorix
