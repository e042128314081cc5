/*
 * Translates errno values into the program's shared status codes and turns any status code into
 * the sentence the front ends show. StatusFromErrno folds several errno values into one status
 * where they mean the same to a user, and sends every errno it does not list to kErrorIoDevice.
 * StatusText is a single switch over the status constants, so a code added to Status.h has words
 * only once it gets a case here.
 */
#include "platform/Status.h"

#include <cerrno>
#include <string>

namespace pictorix {

// Zero maps to kSuccess. ENFILE and EMFILE both give kErrorTooManyOpenFiles, and an unlisted errno
// such as ETIMEDOUT falls to the default and reads as an I/O device error.
int StatusFromErrno(int error) {
  switch (error) {
    case 0: return kSuccess;
    case ENOENT: return kErrorFileNotFound;
    case ENOTDIR: return kErrorPathNotFound;
    case EMFILE:
    case ENFILE: return kErrorTooManyOpenFiles;
    case EACCES:
    case EPERM:
    // A directory where a file was expected is reported as access denied, not as a missing file.
    case EISDIR: return kErrorAccessDenied;
    case EBADF: return kErrorInvalidHandle;
    case ENOMEM: return kErrorNotEnoughMemory;
    case EXDEV: return kErrorNotSameDevice;
    case EROFS: return kErrorWriteProtect;
    case ENODEV: return kErrorNotReady;
    case ENXIO:
    case ENOTCONN:
    case ENOMEDIUM:
    case ESHUTDOWN: return kErrorDeviceNotConnected;
    case EIO: return kErrorIoDevice;
    case ETXTBSY: return kErrorSharingViolation;
    case ENOSYS:
    case EOPNOTSUPP: return kErrorNotSupported;
    // EEXIST gives kErrorAlreadyExists (183), not kErrorFileExists (80); StatusText has words for
    // both.
    case EEXIST: return kErrorAlreadyExists;
    case EINVAL:
    case ESPIPE:
    case EOVERFLOW: return kErrorInvalidParameter;
    case ENOSPC:
    case EDQUOT: return kErrorDiskFull;
    case ENOTEMPTY: return kErrorDirNotEmpty;
    case EBUSY: return kErrorBusy;
    case ENAMETOOLONG: return kErrorFilenameTooLong;
    case EFBIG: return kErrorFileTooLarge;
    case ELOOP: return kErrorCantResolveFilename;
    default: return kErrorIoDevice;
  }
}

std::string StatusText(int status) {
  // kStatusPastEnd, kStatusNothingCarved and kStatusNoSuchRecord share 87 with
  // kErrorInvalidParameter, so they cannot have cases of their own here, because a duplicate case
  // label does not compile; all of them read as the parameter text.
  switch (status) {
    case kSuccess: return "The operation completed successfully.";
    case kStatusRan: return "The operation ran to its end.";
    case kErrorFileNotFound: return "The system cannot find the file specified.";
    case kErrorPathNotFound: return "The system cannot find the path specified.";
    case kErrorTooManyOpenFiles: return "The system cannot open the file.";
    case kErrorAccessDenied: return "Access is denied.";
    case kErrorInvalidHandle: return "The handle is invalid.";
    case kErrorNotEnoughMemory: return "Not enough memory resources are available to process this command.";
    case kErrorNotSameDevice: return "The system cannot move the file to a different disk drive.";
    case kErrorInvalidData: return "The data is invalid.";
    case kErrorWriteProtect: return "The media is write protected.";
    case kErrorNotReady: return "The device is not ready.";
    case kErrorReadFault: return "The system cannot read from the specified device.";
    case kErrorSharingViolation: return "The process cannot access the file because it is being used by another process.";
    case kErrorHandleEof: return "Reached the end of the file.";
    case kErrorNotSupported: return "The request is not supported.";
    case kErrorFileExists: return "The file exists.";
    case kErrorInvalidParameter: return "The parameter is incorrect.";
    case kErrorDiskFull: return "There is not enough space on the disk.";
    case kErrorInsufficientBuffer: return "The data area passed to a system call is too small.";
    case kErrorDirNotEmpty: return "The directory is not empty.";
    case kErrorBusy: return "The requested resource is in use.";
    case kErrorAlreadyExists: return "Cannot create a file when that file already exists.";
    case kErrorFilenameTooLong: return "The filename or extension is too long.";
    case kErrorFileTooLarge: return "The file size exceeds the limit allowed and cannot be saved.";
    case kErrorMoreData: return "More data is available.";
    case kErrorIoDevice: return "The request could not be performed because of an I/O device error.";
    case kErrorDeviceNotConnected: return "The device is not connected.";
    case kErrorCantResolveFilename: return "The name of the file cannot be resolved by the system.";
    case kErrorClusterTooLarge: return "The cluster size is too large.";
    case kStatusNoFileSignature: return "The file's NTFS record is gone (it holds no file record any more).";
    case kStatusNoAttribute: return "The file's NTFS record no longer says where its data lies.";
    case kStatusNotResident: return "The file's data is not kept in its NTFS record and could not be found.";
    case kUserCancel: return "Cancelled by the user.";
    // Any other code still reads as a sentence: StatusText(-5) gives "An unexpected error occurred
    // (code -5)."
    default: return "An unexpected error occurred (code " + std::to_string(status) + ").";
  }
}

}  // namespace pictorix
