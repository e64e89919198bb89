// Readable gtest output for the camera objects' member numbers: a failed
// comparison of call sequences shows member names ("Start", "RecordStop"),
// not the numbers behind them. A number without a name prints as itself.
#pragma once

#include "platform/image_server/image_server.h"
#include "platform/video_viewer/wis_viewer.h"

#include <QMetaEnum>
#include <ostream>

template <typename Dispid> void PrintDispid(Dispid id, std::ostream* os)
{
    const int number = static_cast<int>(id);
    if (const char* name = QMetaEnum::fromType<Dispid>().valueToKey(number))
        *os << name;
    else
        *os << number;
}

// Found by argument-dependent lookup: the enums are members of classes in the
// global namespace.
inline void PrintTo(ImageServer::Dispid id, std::ostream* os) { PrintDispid(id, os); }
inline void PrintTo(WisViewer::Dispid id, std::ostream* os) { PrintDispid(id, os); }
