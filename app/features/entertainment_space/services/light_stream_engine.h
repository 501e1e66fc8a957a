#pragma once

namespace quorvel {

// Kept for the room controller's shape: it creates these with itself, and
// nothing is ever streamed through them.
class BleDirectStreamSink {};

class LightStreamEngine {
public:
    const BleDirectStreamSink& sink() const { return m_sink; }

private:
    BleDirectStreamSink m_sink;
};

}  // namespace quorvel
