// Readable gtest output for the camera objects' status codes: a failed
// comparison names the code ("Connected (2)"); a number outside the list
// prints as the number. gtest finds it beside the type, in CameraCodes.
#pragma once

#include "platform/image_server/camera_codes.h"

#include <QMetaEnum>

#include <ostream>

namespace CameraCodes {

inline void PrintTo(NotifyCode code, std::ostream* os)
{
    const int number = static_cast<int>(code);
    if (const char* name = QMetaEnum::fromType<NotifyCode>().valueToKey(number))
        *os << name << " (" << number << ')';
    else
        *os << number;
}

}  // namespace CameraCodes
