// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/common/result.h"

namespace salvora {

// Gives each ErrorCode a short English phrase for messages; the switch has a case for all 21
// enumerators the enum declares.
const char* ErrorCodeName(ErrorCode code) {
    switch (code) {
    case ErrorCode::Ok: return "ok";
    case ErrorCode::OpenFailed: return "open failed";
    case ErrorCode::ReadFailed: return "read failed";
    case ErrorCode::WriteFailed: return "write failed";
    case ErrorCode::Truncated: return "truncated";
    case ErrorCode::BadSignature: return "bad signature";
    case ErrorCode::NotNtfs: return "not NTFS";
    case ErrorCode::BadGeometry: return "bad geometry";
    case ErrorCode::BadFixup: return "bad fix-up";
    case ErrorCode::BadAttribute: return "bad attribute";
    case ErrorCode::BadRunList: return "bad run list";
    case ErrorCode::Overflow: return "overflow";
    case ErrorCode::Unsupported: return "unsupported";
    case ErrorCode::Cancelled: return "cancelled";
    case ErrorCode::Refused: return "refused";
    case ErrorCode::Reused: return "record reused";
    case ErrorCode::NotFound: return "not found";
    case ErrorCode::Exists: return "exists";
    case ErrorCode::InvalidArgument: return "invalid argument";
    case ErrorCode::NoSpace: return "no space left on the target";
    case ErrorCode::Overwritten: return "clusters now hold other files' data";
    }
    // Reached only for a value outside the enumerators, such as an integer cast to ErrorCode.
    return "unknown";
}

}  // namespace salvora
