/*
 * Turns errno values into the Windows error codes that Status carries. The POSIX file and process
 * code use ErrnoStatus for most failures and WindowsCodeOf directly where they choose their own
 * message.
 */
#include "platform/posix/posix_error.h"

#include <errno.h>

#include <cstring>

namespace kx::platform {

uint32_t WindowsCodeOf(int e) {
  switch (e) {
    case ENOENT: return kErrFileNotFound;
    case ENOTDIR: return kErrPathNotFound;
    case EMFILE:
    case ENFILE: return kErrTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR: return kErrAccessDenied;
    case EROFS: return kErrWriteProtect;
    case EEXIST: return kErrFileExists;
    case ENOSPC:
    case EDQUOT: return kErrDiskFull;
    case ENAMETOOLONG:
    case ELOOP: return kErrInvalidName;
    case ENOMEM: return kErrNotEnoughMemory;
    case ENOTEMPTY: return kErrDirNotEmpty;
    case EXDEV: return kErrNotSameDevice;
    case EINVAL: return kErrInvalidParameter;
    case EBUSY:
    case ETXTBSY: return kErrSharingViolation;
    // EIO maps to the write-fault code on reads too.
    case EIO: return kErrWriteFault;
    default: return kErrAccessDenied;
  }
}

Status ErrnoStatus(int e, const std::string& what) {
  return Status::Error(WindowsCodeOf(e), what + ": " + std::strerror(e));
}

}  // namespace kx::platform
