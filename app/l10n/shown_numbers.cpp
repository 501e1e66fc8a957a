#include "l10n/shown_numbers.h"

#include "l10n/translator.h"

#include <QTime>

#include <algorithm>
#include <cmath>

namespace quorvel::ShownNumbers {
namespace {

// The locale's short time format. Qt does not know CLDR's flexible day
// period "B" (Taiwan's "Bh:mm" would print a literal "B"): it stands for the
// plain day half.
QString timeFormat()
{
    QString format = locale().timeFormat(QLocale::ShortFormat);
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        if (format.at(i) == QLatin1Char('\''))
            quoted = !quoted;
        else if (!quoted && format.at(i) == QLatin1Char('B'))
            format.replace(i, 1, QStringLiteral("AP"));
    }
    return format;
}

// Index of the first unquoted occurrence of any of `letters` in a Qt time
// format, or -1.
qsizetype firstField(const QString& format, QLatin1String letters)
{
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        else if (!quoted && letters.contains(c))
            return i;
    }
    return -1;
}

} // namespace

QLocale locale()
{
    LocaleId id = Translator::instance().locale();
    if (!id.isValid())
        id = LocaleId::fromName(u"en_US");
    // The script decides a Chinese locale's data ("zh_Hant_TW").
    QString name = id.language;
    if (!id.script.isEmpty())
        name += QLatin1Char('_') + id.script;
    if (!id.country.isEmpty())
        name += QLatin1Char('_') + id.country;
    return QLocale(name);
}

QString decimal(double value, int digits)
{
    return locale().toString(value, 'f', digits);
}

QString shortestDecimal(double value)
{
    const QLocale shown = locale();
    QString text = shown.toString(value, 'f', QLocale::FloatingPointShortest);
    if (std::isfinite(value) && !text.contains(shown.decimalPoint()))
        text = shown.toString(value, 'f', 1);
    return text;
}

QString integer(qint64 value)
{
    return locale().toString(value);
}

QString padded(int value, int width)
{
    const QLocale shown = locale();
    QString text = shown.toString(value);
    const QString zero = shown.zeroDigit();
    // A digit may take two UTF-16 units in some scripts; pad by digits.
    const qsizetype unit = std::max<qsizetype>(1, zero.size());
    while (text.size() / unit < width)
        text.prepend(zero);
    return text;
}

QString time(int hour, int minute)
{
    return locale().toString(QTime(hour, minute), timeFormat());
}

bool twelveHour()
{
    return firstField(timeFormat(), QLatin1String("aA")) >= 0;
}

bool dayHalfFirst()
{
    const QString format = timeFormat();
    const qsizetype half = firstField(format, QLatin1String("aA"));
    return half >= 0 && half < firstField(format, QLatin1String("hH"));
}

bool paddedHour()
{
    const QString format = timeFormat();
    const qsizetype at = firstField(format, QLatin1String("hH"));
    return at >= 0 && at + 1 < format.size() && format.at(at + 1) == format.at(at);
}

} // namespace quorvel::ShownNumbers
