#pragma once

#include "core/ble_protocol/ble_packet.h"
#include "core/ble_protocol/command_type.h"

#include <QByteArray>

namespace quorvel::StreamedFrames {

// Rhythm frames stream at up to 50 a second per light. Their per-write log
// lines are debug output: at normal level a session would fill the day's log
// file with hex dumps and push out every other line.
inline bool isStreamed(CommandType type)
{
    return type == CommandType::phoneMicrophoneRhythm;
}

// The same, read from a frame's header as the adapter sees it.
inline bool isStreamedFrame(const QByteArray& frame)
{
    if (frame.size() < qsizetype(BlePacket::kMinFrameSize) || quint8(frame[0]) != BlePacket::kHeader)
        return false;
    const std::optional<CommandType> type = CommandTypes::fromValue((quint8(frame[1]) << 8) | quint8(frame[2]));
    return type && isStreamed(*type);
}

} // namespace quorvel::StreamedFrames
