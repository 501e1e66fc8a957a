#pragma once

#include "dfu_test_firmware.h"
#include "support/loopback_http_server.h"

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>

namespace quorvel::test {

// Makes this process trust the loopback certificate; verification stays on.
inline void trustLoopbackCertificate()
{
    static const bool done = [] {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.addCaCertificate(QSslCertificate(kLoopbackCertificate, QSsl::Pem));
        QSslConfiguration::setDefaultConfiguration(configuration);
        return true;
    }();
    (void)done;
}

// The loopback HTTP server over TLS.
class LoopbackHttpsServer : public LoopbackHttpServer {
public:
    using LoopbackHttpServer::LoopbackHttpServer;

    QUrl baseUrl() const
    {
        QUrl url = LoopbackHttpServer::baseUrl();
        url.setScheme(QStringLiteral("https"));
        return url;
    }

protected:
    QTcpSocket* makeSocket(qintptr handle) override
    {
        auto* socket = new QSslSocket(this);
        socket->setSocketDescriptor(handle);
        socket->setLocalCertificate(QSslCertificate(kLoopbackCertificate, QSsl::Pem));
        socket->setPrivateKey(QSslKey(kLoopbackKey, QSsl::Ec, QSsl::Pem));
        socket->startServerEncryption();
        return socket;
    }
};

} // namespace quorvel::test
