#pragma once

#include "features/firmware_update/services/dfu_service.h"

#include <QPointer>

namespace quorvel {

class BleAdapter;

// The client of the light's secure DFU boot loader: enters it through the
// buttonless characteristic, sends the init packet, then the image in data
// objects, each checked by offset and CRC-32 before it is executed. After a
// lost link it connects again and resumes from what the light holds.
class SecureDfuService final : public DfuService {
public:
    static constexpr std::chrono::milliseconds kResponseTimeout{20'000};
    static constexpr std::chrono::milliseconds kConnectionTimeout{12'000};
    // Attempts of one object whose checksum came back wrong.
    static constexpr int kChecksumAttempts = 3;
    // Packet payload when the link's MTU is unknown: the default ATT payload.
    static constexpr int kDefaultPacketSize = 20;

    explicit SecureDfuService(BleAdapter* adapter);

    QCoro::Task<QString> startDfu(QString address, QString filePath, DfuEventHandlers handlers,
                                  DfuParameters parameters) override;

private:
    QPointer<BleAdapter> m_adapter;
};

} // namespace quorvel
