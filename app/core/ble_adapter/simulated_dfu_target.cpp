/*
 * Plays the boot-loader half of a firmware update for a simulated light. A one-byte buttonless
 * request switches it into boot-loader mode; after that, control-point requests select, create,
 * checksum and execute objects, while packet writes fill the object in progress. The init packet
 * (the command object) must arrive in full and be executed before any data object can be created.
 * Each executed data object is appended to the image, and once the image reaches the size the init
 * packet names, its length and CRC are checked. Answers go out through the notified signal, and
 * restarts are queued so the answer is sent before the link drops.
 */
#include "core/ble_adapter/simulated_dfu_target.h"

#include "core/ble_protocol/dfu_crc32.h"
#include "core/ble_protocol/dfu_protocol.h"
#include "core/ble_protocol/gatt_ids.h"

namespace quorvel {
namespace {

constexpr char kInitMagic[] = "QDFU";

} // namespace

// Lays out 17 bytes: four magic bytes, one boot-flag byte, then version, image size and CRC as
// little-endian 32-bit words at offsets 5, 9 and 13, which is the layout decode reads back.
QByteArray SimulatedDfuTarget::InitPacket::encode() const
{
    QByteArray out(kInitMagic, 4);
    out.append(char(boot ? 1 : 0));
    Dfu::appendLe32(out, std::uint32_t(version));
    Dfu::appendLe32(out, imageSize);
    Dfu::appendLe32(out, crc);
    return out;
}

// Accepts only exactly 17 bytes that begin with the magic; anything else yields nullopt, which
// execute answers as an invalid object.
std::optional<SimulatedDfuTarget::InitPacket> SimulatedDfuTarget::InitPacket::decode(const QByteArray& bytes)
{
    if (bytes.size() != 17 || !bytes.startsWith(QByteArray(kInitMagic, 4)))
        return std::nullopt;
    return InitPacket{bytes.at(4) != 0, int(Dfu::le32(bytes, 5)), Dfu::le32(bytes, 9), Dfu::le32(bytes, 13)};
}

SimulatedDfuTarget::SimulatedDfuTarget(QObject* parent) : QObject(parent) {}

// Returns to the running image and forgets the init packet, the image and the pending object, so
// an interrupted transfer must start again with a new init packet; the fault settings and the
// data-object counter are kept.
void SimulatedDfuTarget::powerCycle()
{
    m_bootloader = false;
    m_init.clear();
    m_initSize = 0;
    m_initExecuted = false;
    m_image.clear();
    m_pending.clear();
    m_pendingSize = 0;
    m_currentType = 0;
}

void SimulatedDfuTarget::restartSoon(const QString& reason)
{
    // After the answer has gone out.
    QMetaObject::invokeMethod(this, [this, reason] { Q_EMIT restartRequested(reason); }, Qt::QueuedConnection);
}

// Outside the boot loader only the buttonless characteristic is served; any other characteristic
// returns false, so the caller can route the write elsewhere.
bool SimulatedDfuTarget::receiveWrite(const QString& characteristic, const QByteArray& value)
{
    if (!m_bootloader) {
        if (!GattIds::sameUuid(characteristic, GattIds::dfuButtonless))
            return false;
        // A write other than the single enter-bootloader byte gets the refusal notification and
        // leaves the light in its running image.
        if (value.size() != 1 || std::uint8_t(value[0]) != Dfu::kEnterBootloader) {
            Q_EMIT notified(GattIds::dfuButtonless, QByteArray::fromHex("200102"));
            return true;
        }
        // The flag is set before the queued restart, so when the link comes back the control point
        // and packet characteristics are served.
        m_bootloader = true;
        Q_EMIT notified(GattIds::dfuButtonless, QByteArray::fromHex("200101"));
        restartSoon(QStringLiteral("The light restarted into its boot loader"));
        return true;
    }
    // In boot-loader mode the buttonless characteristic is no longer handled and returns false,
    // like any unknown one.
    if (GattIds::sameUuid(characteristic, GattIds::dfuControlPoint))
        handleControlPoint(value);
    else if (GattIds::sameUuid(characteristic, GattIds::dfuPacket))
        handlePacket(value);
    else
        return false;
    return true;
}

// Builds the response code, the echoed opcode and the result; extra values are appended only on
// success, so every error answer is three bytes.
void SimulatedDfuTarget::answer(std::uint8_t opcode, std::uint8_t result, const QByteArray& values)
{
    QByteArray out;
    out.append(char(Dfu::responseCode));
    out.append(char(opcode));
    out.append(char(result));
    if (result == Dfu::success)
        out.append(values);
    Q_EMIT notified(GattIds::dfuControlPoint, out);
}

void SimulatedDfuTarget::handlePacket(const QByteArray& value)
{
    // Packet bytes go to the object made by the last create, and value.left caps each write at the
    // declared size; e.g. with size 17 and 12 bytes already held, only 5 bytes of a 20-byte write
    // are kept.
    if (m_currentType == Dfu::commandObject) {
        m_init.append(value.left(m_initSize - m_init.size()));
        return;
    }
    // Before any object has been created, packet writes are dropped.
    if (m_currentType != Dfu::dataObject)
        return;
    m_pending.append(value.left(m_pendingSize - m_pending.size()));
    // Compares executed plus pending bytes, so the drop happens at an absolute image offset; the
    // reset makes it fire once, and the signal is emitted directly rather than queued.
    if (m_dropAtByte && m_image.size() + m_pending.size() >= *m_dropAtByte) {
        m_dropAtByte.reset();
        Q_EMIT restartRequested(QStringLiteral("The light dropped the link during the transfer"));
    }
}

void SimulatedDfuTarget::handleControlPoint(const QByteArray& request)
{
    // An empty request is ignored and gets no answer.
    if (request.isEmpty())
        return;
    const std::uint8_t opcode = std::uint8_t(request[0]);
    switch (opcode) {
    case Dfu::setReceiptNotification:
        // The receipt-notification value is only checked for length; it is not stored, and no
        // receipts are ever sent.
        answer(opcode, request.size() == 3 ? Dfu::success : Dfu::invalidParameter);
        return;
    case Dfu::selectObject: {
        if (request.size() != 2) {
            answer(opcode, Dfu::invalidParameter);
            return;
        }
        QByteArray values;
        // For the command object it reports the maximum size, the bytes received so far and their
        // CRC, so the central can resume a partial init packet.
        if (std::uint8_t(request[1]) == Dfu::commandObject) {
            Dfu::appendLe32(values, kMaxCommandObject);
            Dfu::appendLe32(values, std::uint32_t(m_init.size()));
            Dfu::appendLe32(values, dfuCrc32(m_init));
        } else if (std::uint8_t(request[1]) == Dfu::dataObject) {
            Dfu::appendLe32(values, kMaxDataObject);
            // Offset and CRC cover the executed image plus the pending bytes, with the pending CRC
            // continuing from the CRC of the image.
            Dfu::appendLe32(values, std::uint32_t(m_image.size() + m_pending.size()));
            Dfu::appendLe32(values, dfuCrc32(m_pending, dfuCrc32(m_image)));
        } else {
            answer(opcode, Dfu::unsupportedType);
            return;
        }
        answer(opcode, Dfu::success, values);
        return;
    }
    case Dfu::createObject: {
        if (request.size() != 6) {
            answer(opcode, Dfu::invalidParameter);
            return;
        }
        const std::uint8_t type = std::uint8_t(request[1]);
        // The type byte sits at offset 1, followed by a little-endian 32-bit size at offsets 2 to
        // 5.
        const std::uint32_t size = Dfu::le32(request, 2);
        if (type == Dfu::commandObject) {
            // A zero or oversized request gets insufficientResources; e.g. a 513-byte command
            // object is refused.
            if (size == 0 || size > kMaxCommandObject) {
                answer(opcode, Dfu::insufficientResources);
                return;
            }
            // A new init packet starts the whole transfer again.
            m_init.clear();
            m_initSize = int(size);
            m_initExecuted = false;
            m_image.clear();
            m_pending.clear();
        } else if (type == Dfu::dataObject) {
            // A data object is refused until an init packet has been executed.
            if (!m_initExecuted) {
                answer(opcode, Dfu::operationNotPermitted);
                return;
            }
            if (size == 0 || size > kMaxDataObject) {
                answer(opcode, Dfu::insufficientResources);
                return;
            }
            // An unfinished object is discarded.
            m_pending.clear();
            m_pendingSize = int(size);
            // Every successful create counts, including recreating an object when a transfer
            // resumes.
            ++m_dataObjectsCreated;
        } else {
            answer(opcode, Dfu::unsupportedType);
            return;
        }
        // The current type changes only after a successful create, so a refused create leaves the
        // previous object current.
        m_currentType = type;
        answer(opcode, Dfu::success);
        return;
    }
    case Dfu::calculateChecksum: {
        QByteArray values;
        std::uint32_t offset = 0;
        std::uint32_t crc = 0;
        // With no object created yet, the else branch reports image plus pending bytes.
        if (m_currentType == Dfu::commandObject) {
            offset = std::uint32_t(m_init.size());
            crc = dfuCrc32(m_init);
        } else {
            offset = std::uint32_t(m_image.size() + m_pending.size());
            crc = dfuCrc32(m_pending, dfuCrc32(m_image));
        }
        // Corruption applies only to data objects, and each wrong checksum answer uses up one
        // count.
        if (m_currentType == Dfu::dataObject && m_corruptChecksums > 0) {
            --m_corruptChecksums;
            crc ^= 0x5A5A5A5Au;
        }
        Dfu::appendLe32(values, offset);
        Dfu::appendLe32(values, crc);
        answer(opcode, Dfu::success, values);
        return;
    }
    case Dfu::execute: {
        if (m_currentType == Dfu::commandObject) {
            // An incomplete init packet cannot be executed. A complete one with a bad layout, or
            // any one while setRefuseInit is on, is answered invalidObject.
            if (m_init.size() != m_initSize) {
                answer(opcode, Dfu::operationNotPermitted);
                return;
            }
            if (m_refuseInit || !InitPacket::decode(m_init)) {
                answer(opcode, Dfu::invalidObject);
                return;
            }
            m_initExecuted = true;
            answer(opcode, Dfu::success);
            return;
        }
        if (m_currentType != Dfu::dataObject || m_pending.size() != m_pendingSize || m_pendingSize == 0) {
            // Executing an object that is already executed is allowed to fail.
            answer(opcode, Dfu::operationNotPermitted);
            return;
        }
        m_image.append(m_pending);
        m_pending.clear();
        m_pendingSize = 0;
        // Decoding cannot fail here, because a data object can only be created after the init
        // packet was executed.
        const InitPacket init = *InitPacket::decode(m_init);
        // While the image is short of the declared size, the object is accepted and more objects
        // are expected; e.g. a 10000-byte image needs at least three objects of at most 4096
        // bytes.
        if (std::uint32_t(m_image.size()) < init.imageSize) {
            answer(opcode, Dfu::success);
            return;
        }
        // An image that overshoots or fails the CRC is discarded whole, but the init packet stays
        // executed, so data objects can be sent again without a new init packet.
        if (std::uint32_t(m_image.size()) != init.imageSize || dfuCrc32(m_image) != init.crc) {
            m_image.clear();
            answer(opcode, Dfu::invalidObject);
            return;
        }
        answer(opcode, Dfu::success);
        // The values are copied out before powerCycle clears m_init, and both signals are queued
        // so the success answer goes out first.
        const bool boot = init.boot;
        const int version = init.version;
        powerCycle();
        QMetaObject::invokeMethod(this, [this, boot, version] {
            Q_EMIT imageInstalled(boot, version);
            Q_EMIT restartRequested(QStringLiteral("The light restarted on its new image"));
        }, Qt::QueuedConnection);
        return;
    }
    default:
        answer(opcode, Dfu::opcodeNotSupported);
        return;
    }
}

} // namespace quorvel

#include "moc_simulated_dfu_target.cpp"
