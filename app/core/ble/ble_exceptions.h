#pragma once

#include <QByteArray>
#include <QString>

#include <exception>
#include <optional>

namespace quorvel {

enum class BleErrorType { permissionDenied, bluetoothOff, scanFailed, unknown };

// The light link's failures. Each keeps its message and its text form; `what`
// is the text form.
class BleError : public std::exception {
public:
    const QString& message() const { return m_message; }
    virtual QString toString() const = 0;
    const char* what() const noexcept override { return m_what.constData(); }

protected:
    explicit BleError(QString message) : m_message(std::move(message)) {}
    void setWhat(const QString& text) { m_what = text.toUtf8(); }

private:
    QString m_message;
    QByteArray m_what;
};

// Scanning and permission failures, with an optional typed reason.
class BleException : public BleError {
public:
    explicit BleException(QString message, std::optional<BleErrorType> errorType = std::nullopt);

    const std::optional<BleErrorType>& errorType() const { return m_errorType; }
    // The given type, else one read from the message: permission, Bluetooth
    // switched off, scan, else unknown.
    BleErrorType inferredErrorType() const;
    // "BleException: <message>"
    QString toString() const override;

private:
    std::optional<BleErrorType> m_errorType;
};

// Connection and sending failures of one light.
class BluetoothException : public BleError {
public:
    // `detail` is the light's id, or empty.
    BluetoothException(QString message, QString detail = {});

    const QString& detail() const { return m_detail; }
    // "BluetoothException(<detail>): <message>"
    QString toString() const override;

private:
    QString m_detail;
};

// Authentication was rejected or never answered.
class AuthException : public BluetoothException {
public:
    using BluetoothException::BluetoothException;
};

// An operation that did not complete in its time.
class BleTimeoutException : public BleError {
public:
    explicit BleTimeoutException(QString message);
    // "TimeoutException: <message>"
    QString toString() const override;
};

// The text of any failure for log and diagnostic lines: the light link's own
// text forms, the adapter's, else what().
QString describeError(const std::exception& error);
QString describeError(const std::exception_ptr& error);

} // namespace quorvel
