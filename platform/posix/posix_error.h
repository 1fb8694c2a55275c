// POSIX error numbers as Windows error codes, for Status values.
#pragma once

#include <cstdint>
#include <string>

#include "platform/status.h"

namespace kx::platform {

// The Windows code of a call that failed with errno `e`: the code the Win32
// call would give for the same cause (ENOENT 2, ENOTDIR 3, EACCES 5, ENOSPC
// 112 ...); kErrAccessDenied for a cause Windows has no code for.
uint32_t WindowsCodeOf(int e);

// A failed status with WindowsCodeOf(e) and a message that starts with
// `what` and ends with the system's own text for `e`.
Status ErrnoStatus(int e, const std::string& what);

}  // namespace kx::platform
