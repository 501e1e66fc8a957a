#pragma once

#include <QLocale>
#include <QString>

namespace quorvel {

// Numbers and times as a page shows them: in the QLocale of the language the
// texts are in (en_US while none is set), so that a figure and the words
// around it agree. Values sent to lights or stored never go through here.
namespace ShownNumbers {

QLocale locale();
// The locale's decimal form with grouping and exactly `digits` fraction digits.
QString decimal(double value, int digits);
// As few fraction digits as the value needs, and at least one ("2.0", "7.5").
QString shortestDecimal(double value);
QString integer(qint64 value);
// `value` with the locale's digits, padded with its zero to `width` digits.
QString padded(int value, int width);
// A time of day in the locale's short form ("7:30 AM", "07:30").
QString time(int hour, int minute);
// Whether the locale's short time form counts hours 1..12 with a day half.
bool twelveHour();
// Whether that form writes the day half before the hour ("오전 7:30").
bool dayHalfFirst();
// Whether that form writes hours with two digits ("07:30").
bool paddedHour();

} // namespace ShownNumbers
} // namespace quorvel
