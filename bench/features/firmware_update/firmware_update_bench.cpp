// Budgets: decoding and storing one answer of 50 models x 10 entries (table
// and list cache written) at most 5 ms; loading a list cache of that size at
// most 5 ms; the matching rule over 100 entries, with its log lines, at most
// 20 us. The log goes nowhere here: the console is off and no file is set up.

#include "features/firmware_update/controllers/firmware_update_controller.h"
#include "features/firmware_update/services/firmware_repository.h"
#include "log/app_log.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace quorvel;

namespace {

// Builds one firmware entry from its version: type cycles 0, 1, 2 through version % 3, and
// applicable_version is [0, version + 50]. For example, version 105 gives type 0, the range [0,
// 155] and file_size 400105. The sha512 field is 128 hex characters, the length of a SHA-512
// digest.
QJsonObject entry(const QString& model, int version)
{
    return QJsonObject{{"model", model},
                       {"version", version},
                       {"type", version % 3},
                       {"applicable_version", QJsonArray{0, version + 50}},
                       {"file_size", 400000 + version},
                       {"manufactory", 1000},
                       {"sha512", QString(128, QLatin1Char('a'))},
                       {"url", QStringLiteral("https://files.example/firmware/%1/%2.zip").arg(model).arg(version)},
                       {"remarks", QStringLiteral("Release notes of version %1").arg(version)}};
}

// {"data": {model: {"firmware_list": [10 entries]}, ...}} for 50 models.
QByteArray keyedAnswer()
{
    QJsonObject models;
    for (int m = 0; m < 50; ++m) {
        // Pads the number to three digits, so m = 7 gives "M007" and the 50 keys run from M000 to
        // M049.
        const QString model = QStringLiteral("M%1").arg(m, 3, 10, QLatin1Char('0'));
        QJsonArray list;
        // Each model gets versions 100 to 109.
        for (int v = 0; v < 10; ++v)
            list.append(entry(model, 100 + v));
        models.insert(model, QJsonObject{{"firmware_list", list}});
    }
    // The output is compact, so the answer_bytes counter measures the body with no indentation or
    // line breaks.
    return QJsonDocument(QJsonObject{{"data", models}}).toJson(QJsonDocument::Compact);
}

void BM_StoreAnswer50Models(benchmark::State& state)
{
    const QByteArray body = keyedAnswer();
    FirmwareRepository& repository = FirmwareRepository::instance();
    for (auto _ : state) {
        // The body is stored under the key M000 and then the list cache is written. Both calls are
        // inside the timed loop, so each iteration pays for the whole store that the budget
        // counts. DoNotOptimize keeps the store's result from being discarded.
        benchmark::DoNotOptimize(repository._storeResponse(QStringLiteral("M000"), body));
        repository._cacheAllOtaInfo();
    }
    state.counters["answer_bytes"] = double(body.size());
}
BENCHMARK(BM_StoreAnswer50Models)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadListCache50Models(benchmark::State& state)
{
    FirmwareRepository& repository = FirmwareRepository::instance();
    // The list cache is filled once before the loop, so the iterations time only the load.
    repository._storeResponse(QStringLiteral("M000"), keyedAnswer());
    repository._cacheAllOtaInfo();
    for (auto _ : state) {
        QCoro::Task<> loading = repository.loadCachedFirmwareList();
        benchmark::DoNotOptimize(loading);
    }
    // This check is the only sign that a load took effect: 50 models are expected, one for each
    // key in keyedAnswer.
    if (repository.otaInfoByModel().size() != 50)
        state.SkipWithError("the cache did not load");
}
BENCHMARK(BM_LoadListCache50Models)->Unit(benchmark::kMillisecond);

void BM_MatchingRule100Entries(benchmark::State& state)
{
    QList<FirmwareModel> list;
    for (int v = 0; v < 100; ++v)
        list.append(FirmwareModel::fromJsonWithDefaults(entry(QStringLiteral("00S2"), 50 + v)));
    const DeviceInfo light{5, 1, 1, 90, 1, QStringLiteral("00S2"), FirmwareType::matter};
    for (auto _ : state)
        benchmark::DoNotOptimize(FirmwareUpdateController::_checkForFirmwareUpdate(light, list));
}
BENCHMARK(BM_MatchingRule100Entries)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    AppLog::setDebugEnabled(false);
    AppLog::setConsoleEnabled(false);
    // XYZ_DATA_HOME is set to a temporary folder before the application object exists. On Linux,
    // files the repository writes under the standard data location then land in that folder, which
    // is removed when main returns.
    QTemporaryDir folder;
    qputenv("XDG_DATA_HOME", folder.path().toUtf8());
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
