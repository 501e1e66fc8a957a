#pragma once

#include <QByteArray>
#include <QStringView>

#include <vector>

namespace quorvel {

// Writes compact JSON text straight into a byte array. For files written from
// many records, where building a QJsonObject tree first and serialising it
// costs several times the write itself. The caller keeps the nesting right;
// separators are put in here.
class JsonTextWriter {
public:
    JsonTextWriter& beginObject();
    JsonTextWriter& endObject();
    JsonTextWriter& beginArray();
    JsonTextWriter& endArray();
    JsonTextWriter& key(QStringView name);

    JsonTextWriter& value(QStringView text);
    JsonTextWriter& value(qint64 number);
    JsonTextWriter& value(int number) { return value(qint64(number)); }
    JsonTextWriter& nullValue();

    const QByteArray& text() const { return m_out; }

private:
    void beforeValue();
    void appendString(QStringView text);
    void appendNonAscii(QStringView text, qsizetype& i);

    QByteArray m_out;
    // One entry per open object or array: whether it holds nothing yet.
    std::vector<bool> m_empty;
    bool m_afterKey = false;
};

} // namespace quorvel
