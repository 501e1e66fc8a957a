/*
 * Builds the text forms of the light link's failures and picks a typed reason for scan and
 * permission errors. describeError turns any caught failure, or a stored exception pointer, into
 * one log line.
 */
#include "core/ble/ble_exceptions.h"

#include "core/ble_adapter/adapter_types.h"

namespace quorvel {

BleException::BleException(QString message, std::optional<BleErrorType> errorType)
    : BleError(std::move(message)), m_errorType(errorType)
{
    // Each constructor stores what() itself, because a virtual call made here resolves to this
    // class's toString. A subclass that overrides toString would need its own setWhat.
    setWhat(toString());
}

BleErrorType BleException::inferredErrorType() const
{
    if (m_errorType)
        return *m_errorType;
    const QString text = message().toLower();
    // The checks run in this order, so a message that names both, such as "scan permission
    // denied", gives permissionDenied.
    if (text.contains(QLatin1String("permission")))
        return BleErrorType::permissionDenied;
    if (text.contains(QLatin1String("bluetooth must be turned on")) || text.contains(QLatin1String("bluetooth is off")))
        return BleErrorType::bluetoothOff;
    if (text.contains(QLatin1String("scan")))
        return BleErrorType::scanFailed;
    return BleErrorType::unknown;
}

QString BleException::toString() const
{
    return QStringLiteral("BleException: ") + message();
}

BluetoothException::BluetoothException(QString message, QString detail)
    : BleError(std::move(message)), m_detail(std::move(detail))
{
    setWhat(toString());
}

QString BluetoothException::toString() const
{
    return QStringLiteral("BluetoothException(%1): %2").arg(m_detail, message());
}

BleTimeoutException::BleTimeoutException(QString message) : BleError(std::move(message))
{
    setWhat(toString());
}

QString BleTimeoutException::toString() const
{
    return QStringLiteral("TimeoutException: ") + message();
}

QString describeError(const std::exception& error)
{
    // The link's own failures are tried first, then the adapter's, and anything else uses what()
    // read as UTF-8.
    if (const auto* own = dynamic_cast<const BleError*>(&error))
        return own->toString();
    if (const auto* adapter = dynamic_cast<const AdapterException*>(&error))
        return adapter->toString();
    return QString::fromUtf8(error.what());
}

QString describeError(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return describeError(e);
    } catch (...) {
        // A thrown value that is not a std::exception has no text to read.
        return QStringLiteral("unknown error");
    }
}

} // namespace quorvel
