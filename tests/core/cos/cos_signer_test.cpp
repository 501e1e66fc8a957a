/*
 * Checks CosSigner's presigned upload URLs against a signature recomputed here from first
 * principles. A hand-written HMAC-SHA1, itself checked on the RFC 2104 test vector, feeds
 * expectedSignature, which follows the query-string signing steps. A fixture pins a ManualClock at
 * 1,700,000,000 seconds so key times are predictable. Further tests cover how query parameters are
 * sorted, lower-cased and encoded, how components are percent-encoded, and how the upload host is
 * derived.
 */
#include "core/cos/cos_signer.h"
#include "core/utils/manual_clock.h"
#include "support/qt_printers.h"

#include <QCryptographicHash>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

// HMAC-SHA1 written out from its definition (RFC 2104), independent of the
// signer's own implementation.
QByteArray hmacSha1(QByteArray key, const QByteArray& message)
{
    constexpr int block = 64;
    // Keys longer than one 64-byte block are hashed first, then every key is zero-padded to the
    // block so both pads XOR over exactly 64 bytes.
    if (key.size() > block)
        key = QCryptographicHash::hash(key, QCryptographicHash::Sha1);
    key.resize(block, '\0');
    QByteArray inner(block, '\0'), outer(block, '\0');
    for (int i = 0; i < block; ++i) {
        inner[i] = char(key[i] ^ 0x36);
        outer[i] = char(key[i] ^ 0x5c);
    }
    const QByteArray innerHash = QCryptographicHash::hash(inner + message, QCryptographicHash::Sha1);
    return QCryptographicHash::hash(outer + innerHash, QCryptographicHash::Sha1);
}

QByteArray hex(const QByteArray& bytes)
{
    return bytes.toHex();
}

// The published query-string signature, step by step.
QString expectedSignature(const QByteArray& secretKey, const QString& keyTime, const QString& httpString)
{
    // The signing key is the hex text of the first HMAC, not its raw bytes, and that text becomes
    // the key of the second HMAC.
    const QByteArray signKey = hex(hmacSha1(secretKey, keyTime.toUtf8()));
    const QByteArray stringToSign = "sha1\n" + keyTime.toUtf8() + "\n"
        + hex(QCryptographicHash::hash(httpString.toUtf8(), QCryptographicHash::Sha1)) + "\n";
    return QString::fromLatin1(hex(hmacSha1(signKey, stringToSign)));
}

class CosSignerTest : public ::testing::Test {
protected:
    // Both fixture tests expect the key time to start at this instant, e.g. 1700000000;1700000060
    // for a 60-second expiry.
    ManualClock clock{QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC)};
    CosSigner signer{QStringLiteral("AKIDexample"), QStringLiteral("s3cr3t-key"), QStringLiteral("feedback-1250000000"),
                     QStringLiteral("ap-guangzhou")};
};

} // namespace

TEST(CosSignerSelfCheck, TestHmacMatchesTheRfcVector)
{
    EXPECT_EQ(hex(hmacSha1("Jefe", "what do ya want for nothing?")), "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
}

TEST_F(CosSignerTest, MatchesTheKnownAnswer)
{
    const QString url = signer.generatePresignedUrl(QStringLiteral("logs/app log.zip"), 60,
                                                    {{QStringLiteral("x-cos-security-token"), QStringLiteral("tok en+/=")}});
    const QString keyTime = QStringLiteral("1700000000;1700000060");
    const QString signature = expectedSignature(
        "s3cr3t-key", keyTime,
        QStringLiteral("put\n/logs/app log.zip\nx-cos-security-token=tok%20en%2B%2F%3D\n\n"));
    // The caller's parameter comes first in the URL, then the fixed q- parameters in this order,
    // with the signature appended last.
    EXPECT_EQ(url, QStringLiteral("https://feedback-1250000000.cos.ap-guangzhou.myqcloud.com/logs/app log.zip"
                                  "?x-cos-security-token=tok%20en%2B%2F%3D&q-sign-algorithm=sha1&q-ak=AKIDexample"
                                  "&q-sign-time=1700000000%3B1700000060&q-key-time=1700000000%3B1700000060"
                                  "&q-header-list=&q-url-param-list=x-cos-security-token&q-signature=")
                       + signature);
}

TEST_F(CosSignerTest, ParametersAreSortedLowerCasedAndEncoded)
{
    const QString url = signer.generatePresignedUrl(
        QStringLiteral("/a.png"), 1800,
        {{QStringLiteral("b-param"), QStringLiteral("2")}, {QStringLiteral("A-Upper"), QStringLiteral("x")},
         {QStringLiteral("q-ak"), QStringLiteral("overridden")}});
    const QUrlQuery query(QUrl(url).query());
    EXPECT_EQ(query.queryItemValue("q-url-param-list", QUrl::FullyDecoded), "a-upper;b-param;q-ak");
    // The key time runs from the clock's instant to 1800 seconds later: 1700000000;1700001800.
    EXPECT_EQ(query.queryItemValue("q-key-time", QUrl::FullyDecoded), "1700000000;1700001800");
    // A capitalised key is listed in lower case and signed with an empty value.
    EXPECT_EQ(query.queryItemValue("q-signature", QUrl::FullyDecoded),
              expectedSignature("s3cr3t-key", "1700000000;1700001800",
                                "put\n/a.png\na-upper=&b-param=2&q-ak=overridden\n\n"));
    // A key given twice keeps its first place and takes the later value.
    EXPECT_TRUE(url.contains("?b-param=2&A-Upper=x&q-ak=AKIDexample&q-sign-algorithm=sha1&q-sign-time="));
}

TEST(CosSigner, EncodesComponents)
{
    const std::pair<const char*, const char*> cases[] = {
        {"a b", "a%20b"}, {"a+b", "a%2Bb"}, {"-_.~", "-_.~"}, {"!*'()", "%21%2A%27%28%29"}, {"中", "%E4%B8%AD"},
        {"a;b/c", "a%3Bb%2Fc"},
    };
    // Unreserved -_.~ stay as they are; everything else, including ! * ' ( ), ; and / and the
    // UTF-8 bytes of non-ASCII text, becomes upper-case percent escapes.
    for (const auto& [text, encoded] : cases)
        EXPECT_EQ(CosSigner::uriEncode(QString::fromUtf8(text)), encoded) << text;
}

TEST(CosSigner, HostFromSettingOrBucket)
{
    const std::pair<const char*, const char*> cases[] = {
        {"", "b-1.cos.ap-beijing.myqcloud.com"},
        {"  ", "b-1.cos.ap-beijing.myqcloud.com"},
        {" upload.example.org ", "upload.example.org"},
        {"https://upload.example.org:8443/path", "upload.example.org"},
        {"http://", "b-1.cos.ap-beijing.myqcloud.com"},
    };
    // A blank setting falls back to bucket.cos.region.myqcloud.com. Otherwise surrounding spaces,
    // scheme, port and path are dropped, and a bare scheme with no host also falls back.
    for (const auto& [host, expected] : cases) {
        const CosSigner signer("id", "key", "b-1", "ap-beijing", QString::fromLatin1(host));
        EXPECT_EQ(signer.normalizedHost(), expected) << host;
    }
}
