// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef _WIN32
#include "core/platform/system_reason.h"

#include <cerrno>

namespace salvora::platform {

const char* SystemReason(int err) {
    switch (err) {
    case ENOENT:
    case ENOTDIR:  // a part of the path is a file: the path names nothing
        return msg::kReasonNotFound;
    case EACCES:
    case EPERM:
        return msg::kReasonAccessDenied;
    case EBUSY:
    case ETXTBSY:
        return msg::kReasonBusy;
    case EIO:
        return msg::kReasonIoError;
    case ENXIO:
    case ENODEV:
#ifdef ENOMEDIUM
    case ENOMEDIUM:
#endif
        return msg::kReasonNoDevice;
    case EISDIR:
        return msg::kReasonIsFolder;
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
        return msg::kReasonDiskFull;
    case EROFS:
        return msg::kReasonReadOnly;
    case ENAMETOOLONG:
        return msg::kReasonNameTooLong;
    case EILSEQ:  // a name the file system cannot store
        return msg::kReasonBadName;
    case EEXIST:
        return msg::kReasonExists;
    case ENOMEM:
        return msg::kReasonNoMemory;
    case EFBIG:
        return msg::kReasonFileTooLarge;
    default:
        return nullptr;
    }
}

}  // namespace salvora::platform
#endif
