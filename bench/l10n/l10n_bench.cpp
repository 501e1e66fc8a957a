// One text lookup must stay well under a microsecond: screens look texts up
// on every rebuild. Building the merged registry happens once, at start-up.
#include "l10n/app_translations.h"
#include "l10n/translator.h"

#include "log/app_log.h"

#include <benchmark/benchmark.h>


using namespace quorvel;

namespace {

// The static lambda runs only on the first call: it silences console logging, loads the extended
// tables and sets the en_US fallback. Every call then sets the locale, so each benchmark switches
// to its own locale.
void install(const char* locale)
{
    static const bool once = [] {
        AppLog::setConsoleEnabled(false);
        Translator::instance().addTranslations(ExtendedAppTranslations::keys());
        Translator::instance().setFallbackLocale(LocaleId::fromName(QStringLiteral("en_US")));
        return true;
    }();
    (void)once;
    Translator::instance().setLocale(LocaleId::fromName(QString::fromLatin1(locale)));
}

void BM_LookupHit(benchmark::State& state)
{
    install("de_DE");
    const QString key = QStringLiteral("rhythm_phone_device_count_support");
    for (auto _ : state)
        benchmark::DoNotOptimize(quorvel::tr(key));
}
BENCHMARK(BM_LookupHit);

// Worst ordinary case: a scene name in a locale whose first tables lack it.
void BM_LookupThroughLanguage(benchmark::State& state)
{
    install("de_DE");
    const QString key = QStringLiteral("Adrift");
    for (auto _ : state)
        benchmark::DoNotOptimize(quorvel::tr(key));
}
BENCHMARK(BM_LookupThroughLanguage);

void BM_LookupMiss(benchmark::State& state)
{
    install("de_DE");
    const QString key = QStringLiteral("A scene the user named");
    for (auto _ : state)
        benchmark::DoNotOptimize(quorvel::tr(key));
}
BENCHMARK(BM_LookupMiss);

void BM_LookupFromLiteral(benchmark::State& state)
{
    install("zh_TW");
    // The string is built from the literal inside the loop, so its construction is timed along
    // with the lookup.
    for (auto _ : state)
        benchmark::DoNotOptimize(quorvel::tr(QStringLiteral("spatial_tv_counter_clockwise_desc")));
}
BENCHMARK(BM_LookupFromLiteral);

void BM_TrParams(benchmark::State& state)
{
    install("ja_JP");
    const QString key = QStringLiteral("rhythm_hardware_device_count_support");
    // Two named parameters are substituted into the looked-up text on each call.
    const TrParams params{{QStringLiteral("supported"), QStringLiteral("3")},
                          {QStringLiteral("total"), QStringLiteral("5")}};
    for (auto _ : state)
        benchmark::DoNotOptimize(trParams(key, params));
}
BENCHMARK(BM_TrParams);

// Builds the two table sets on every iteration, not the extended set that install loads, and
// DoNotOptimize keeps both builds from being dropped.
void BM_BuildRegistry(benchmark::State& state)
{
    for (auto _ : state) {
        LocaleTables messages = AppTranslations::keys();
        LocaleTables scenes = HueSceneTranslations::keys();
        benchmark::DoNotOptimize(messages);
        benchmark::DoNotOptimize(scenes);
    }
}
BENCHMARK(BM_BuildRegistry)->Unit(benchmark::kMillisecond);

} // namespace
