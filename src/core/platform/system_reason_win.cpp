// SPDX-License-Identifier: GPL-3.0-or-later
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "core/platform/system_reason.h"

namespace salvora::platform {

// Maps Win32 error codes, passed in as an int, onto the shared message texts, with several codes
// sharing each reason. nullptr tells the caller to fall back to the system's own wording.
const char* SystemReason(int err) {
    switch (static_cast<DWORD>(err)) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    // A missing drive letter or an unreachable network path is shown as "not found", the same as a
    // missing file.
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
        return msg::kReasonNotFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
        return msg::kReasonAccessDenied;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_BUSY:
        return msg::kReasonBusy;
    case ERROR_CRC:
    case ERROR_SEEK:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_WRITE_FAULT:
    case ERROR_READ_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE:
        return msg::kReasonIoError;
    case ERROR_NOT_READY:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_NO_MEDIA_IN_DRIVE:
    case ERROR_DEVICE_NOT_CONNECTED:
        return msg::kReasonNoDevice;
    case ERROR_DIRECTORY:
        return msg::kReasonIsFolder;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return msg::kReasonDiskFull;
    case ERROR_WRITE_PROTECT:
        return msg::kReasonReadOnly;
    case ERROR_FILENAME_EXCED_RANGE:
    // ERROR_BUFFER_OVERFLOW is reported as a name that is too long.
    case ERROR_BUFFER_OVERFLOW:
        return msg::kReasonNameTooLong;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
        return msg::kReasonBadName;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return msg::kReasonExists;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return msg::kReasonNoMemory;
    case ERROR_FILE_TOO_LARGE:
        return msg::kReasonFileTooLarge;
    // Any code not listed here gets no text of the program's own.
    default:
        return nullptr;
    }
}

}  // namespace salvora::platform
#endif
