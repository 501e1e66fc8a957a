/*
 * Formats the power page's numbers through the shown-number helper and its dates through ICU
 * patterns of the application's locale. formatsFor keeps one locale's month-day, month-name-day
 * and weekday formats in a per-thread cache and rebuilds them when the locale name changes. format
 * falls back to an ISO date whenever a pattern could not be made. Chinese full dates are assembled
 * by hand from the month, the day and a fixed weekday table.
 */
#include "features/settings/power_stats_format.h"

#include "l10n/shown_numbers.h"
#include "l10n/translator.h"

#include <QLocale>

#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace quorvel {
namespace {

LocaleId currentLocale()
{
    const LocaleId locale = Translator::instance().locale();
    // An invalid locale falls back to en_US.
    return locale.isValid() ? locale : LocaleId::fromName(u"en_US");
}

// "zh_Hant_TW": the script decides a Chinese locale's data.
QString fullName(const LocaleId& id)
{
    QString name = id.language;
    if (!id.script.isEmpty())
        name += QLatin1Char('_') + id.script;
    if (!id.country.isEmpty())
        name += QLatin1Char('_') + id.country;
    return name;
}

// Date formats of one locale, built once: the pattern generator is costly.
struct DateFormats {
    QString localeName;
    std::unique_ptr<icu::SimpleDateFormat> monthDay;
    std::unique_ptr<icu::SimpleDateFormat> monthNameDay;
    std::unique_ptr<icu::SimpleDateFormat> weekday;
};

std::unique_ptr<icu::SimpleDateFormat> fromSkeleton(icu::DateTimePatternGenerator& generator,
                                                    const icu::Locale& locale, const char* skeleton)
{
    UErrorCode status = U_ZERO_ERROR;
    // The generator turns a skeleton such as "Md" into the locale's own pattern; any ICU failure
    // yields a null format, which format() turns into the ISO fallback.
    const icu::UnicodeString pattern = generator.getBestPattern(icu::UnicodeString::fromUTF8(skeleton), status);
    if (U_FAILURE(status))
        return nullptr;
    auto format = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
    return U_FAILURE(status) ? nullptr : std::move(format);
}

const DateFormats& formatsFor(const LocaleId& id)
{
    // Pages format on the UI thread only; one locale is cached at a time.
    thread_local DateFormats cached;
    const QString name = fullName(id);
    // The cache counts as filled only when monthDay exists, so a locale whose generator failed is
    // tried again on every call.
    if (cached.localeName == name && cached.monthDay)
        return cached;
    // Resetting first means a failure below leaves null formats, never the formats of the previous
    // locale.
    cached = DateFormats{name, nullptr, nullptr, nullptr};
    const icu::Locale locale(name.toUtf8().constData());
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status) || !generator)
        return cached;
    cached.monthDay = fromSkeleton(*generator, locale, "Md");
    cached.monthNameDay = fromSkeleton(*generator, locale, "MMMd");
    cached.weekday = fromSkeleton(*generator, locale, "E");
    return cached;
}

QString format(const icu::SimpleDateFormat* format, const QDateTime& date)
{
    if (!format)
        return date.date().toString(Qt::ISODate);
    icu::UnicodeString text;
    format->format(UDate(date.toMSecsSinceEpoch()), text);
    // UnicodeString holds UTF-16, so its buffer maps onto QChar without conversion.
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

} // namespace

QString PowerStatsFormat::formatDecimal(double value, int digits)
{
    return ShownNumbers::decimal(value, digits);
}

QString PowerStatsFormat::formatEnergyValue(double value)
{
    if (!std::isfinite(value) || value < 0)
        return QStringLiteral("--");
    // Worked example: 123.456 gets 1 fraction digit, 5.5 gets 2, 0.05 gets 3 and 0.005 gets 4.
    const int digits = value >= 100 ? 1 : value >= 1 ? 2 : value >= 0.01 ? 3 : 4;
    return formatDecimal(value, digits);
}

QString PowerStatsFormat::formatTick(double value, double step)
{
    // Worked example: step 0.05 gives ceil(1.30) = 2 digits and step 0.2 gives ceil(0.70) = 1; the
    // clamp keeps very small steps at 6 digits or fewer.
    const int digits = step >= 1 ? 0 : std::clamp(int(std::ceil(-std::log10(step))), 1, 6);
    return formatDecimal(value, digits);
}

QString PowerStatsFormat::formatMonthDay(const QDateTime& date)
{
    return format(formatsFor(currentLocale()).monthDay.get(), date);
}

QString PowerStatsFormat::formatFullDate(const QDateTime& date)
{
    const LocaleId id = currentLocale();
    if (id.language.startsWith(QLatin1String("zh"))) {
        static const char16_t* const weekdays[] = {u"周一", u"周二", u"周三", u"周四", u"周五", u"周六", u"周日"};
        const QDate day = date.date();
        // dayOfWeek runs from 1 for Monday to 7 for Sunday, hence the minus one into the table.
        return QStringLiteral("%1月%2日 ").arg(day.month()).arg(day.day())
               + QString::fromUtf16(weekdays[day.dayOfWeek() - 1]);
    }
    const DateFormats& formats = formatsFor(id);
    // Other locales join the month-name-day text and the weekday with a space.
    return format(formats.monthNameDay.get(), date) + QLatin1Char(' ') + format(formats.weekday.get(), date);
}

} // namespace quorvel
