#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>

namespace quorvel {

// The boot-loader side of a simulated light: the buttonless entry of the
// running image, then the control point and packet characteristic of the
// firmware-update service. The old image keeps running until a complete
// image that matches its init packet has been executed; then the light
// restarts on it. It can drop the link at a byte, answer wrong checksums
// and refuse the init packet.
class SimulatedDfuTarget : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxCommandObject = 512;
    static constexpr int kMaxDataObject = 4096;

    // The init packet this boot loader understands: which image follows, its
    // version, size and CRC-32.
    struct InitPacket {
        bool boot = false;
        int version = 0;
        std::uint32_t imageSize = 0;
        std::uint32_t crc = 0;

        QByteArray encode() const;
        static std::optional<InitPacket> decode(const QByteArray& bytes);
    };

    explicit SimulatedDfuTarget(QObject* parent = nullptr);

    bool inBootloader() const { return m_bootloader; }
    // Bytes of the image executed so far.
    qint64 executedBytes() const { return m_image.size(); }
    // Data objects whose transfer began (a resumed object counts again).
    int dataObjectsCreated() const { return m_dataObjectsCreated; }

    // ---- behaviour ----
    // Drops the link once when the image's byte count reaches `offset`.
    void setDropAtByte(std::optional<qint64> offset) { m_dropAtByte = offset; }
    // The next `count` checksum answers for data objects are wrong.
    void setCorruptChecksums(int count) { m_corruptChecksums = count; }
    void setRefuseInit(bool refuse) { m_refuseInit = refuse; }

    // ---- the central's side ----
    // Writes to the buttonless entry, the control point or the packet
    // characteristic; false for a characteristic this mode does not have.
    bool receiveWrite(const QString& characteristic, const QByteArray& value);
    // Power was lost: the boot loader forgets a transfer it had not finished
    // and the running image starts again.
    void powerCycle();

Q_SIGNALS:
    void notified(const QString& characteristic, const QByteArray& value);
    // The light must drop its link and come back in the named mode.
    void restartRequested(const QString& reason);
    // A complete, checked image is in place; the light restarts on it.
    void imageInstalled(bool boot, int version);

private:
    void handleControlPoint(const QByteArray& request);
    void handlePacket(const QByteArray& value);
    void answer(std::uint8_t opcode, std::uint8_t result, const QByteArray& values = {});
    void restartSoon(const QString& reason);

    bool m_bootloader = false;
    QByteArray m_init;
    int m_initSize = 0;
    bool m_initExecuted = false;
    QByteArray m_image;   // executed data objects
    QByteArray m_pending; // the data object being received
    int m_pendingSize = 0;
    std::uint8_t m_currentType = 0;
    int m_dataObjectsCreated = 0;
    std::optional<qint64> m_dropAtByte;
    int m_corruptChecksums = 0;
    bool m_refuseInit = false;
};

} // namespace quorvel
