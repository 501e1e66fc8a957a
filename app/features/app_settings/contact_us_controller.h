#pragma once

#include <QObject>
#include <QString>

namespace quorvel {

// The support address on the contact page and its copy button. The address
// is a deployment setting beside the service's base URLs: the environment
// variable QUORVEL_SUPPORT_EMAIL, or else the key "service/supportEmail" of
// "service.ini" in the application's config folder. Unset, the page says so
// and nothing can be copied.
class ContactUsController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString email READ email CONSTANT)
    Q_PROPERTY(bool hasEmail READ hasEmail CONSTANT)
    Q_PROPERTY(QString noAddressText READ noAddressText CONSTANT)

public:
    static constexpr int kCopyNoticeMs = 2000;

    explicit ContactUsController(QObject* parent = nullptr);

    static QString supportEmail();

    QString email() const { return m_email; }
    bool hasEmail() const { return !m_email.isEmpty(); }
    // "contactUsNoAddress" where a table has it, else the English text.
    QString noAddressText() const;

    // Puts the address on the clipboard, then confirms with one snackbar
    // (replacing any on screen). False when no address is configured.
    Q_INVOKABLE bool copyEmail();

private:
    QString m_email;
};

} // namespace quorvel
