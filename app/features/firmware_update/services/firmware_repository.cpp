/*
 * Keeps the process-wide table of OTA info per model. The table is filled from a JSON cache when
 * the repository is created, refreshed from the update service 500 ms later, and refreshed again
 * on resume once 15 minutes have passed. getOtaListsForModels is the batch path: it fetches each
 * model through FirmwareHttpClient, lets _storeResponse parse the answer into m_otaInfoByModel,
 * and rewrites the whole table to the cache with replaceFile. Single-model lookups go through that
 * batch. The coroutines that use members after an await hold a QPointer and stop once the
 * repository is deleted.
 */
#include "features/firmware_update/services/firmware_repository.h"

#include "core/ble/ble_exceptions.h"
#include "core/devices/device_manager.h"
#include "core/services/app_storage_path.h"
#include "core/services/url_manager.h"
#include "core/utils/clock.h"
#include "core/utils/json_text_writer.h"
#include "features/firmware_update/services/firmware_http_client.h"
#include "features/firmware_update/services/replace_file.h"
#include "log/app_log.h"

#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QSet>

#include <exception>
#include <utility>
#include <stdexcept>

namespace quorvel {
namespace {

// How much of one answer's body the log keeps: enough to see what came back.
constexpr qsizetype kLoggedBodyChars = 512;

// The singleton, created by instance() and deleted only by resetForTesting.
FirmwareRepository* g_instance = nullptr;
// The network manager handed to the next repository that instance() creates; null lets the client
// make its own.
QNetworkAccessManager* g_repositoryTestNetwork = nullptr;

void logRepository(const QString& line)
{
    AppLog::print(QStringLiteral("[FirmwareRepository] ") + line);
}


} // namespace

FirmwareRepository& FirmwareRepository::instance()
{
    if (!g_instance)
        g_instance = new FirmwareRepository(g_repositoryTestNetwork);
    return *g_instance;
}

bool FirmwareRepository::exists()
{
    return g_instance != nullptr;
}

void FirmwareRepository::resetForTesting(QNetworkAccessManager* network)
{
    // The client is a child of the repository, so deleting it also aborts the client's requests
    // still in flight.
    delete g_instance;
    g_instance = nullptr;
    g_repositoryTestNetwork = network;
}

FirmwareRepository::FirmwareRepository(QNetworkAccessManager* network)
    : m_client(new FirmwareHttpClient(network, this))
{
    initFirmwareList();
}

FirmwareRepository::~FirmwareRepository() = default;

QString FirmwareRepository::cacheFilePath()
{
    return AppStoragePath::getAppDirectory() + QLatin1Char('/') + QLatin1String(kCacheFileName);
}

QCoro::Task<> FirmwareRepository::initFirmwareList()
{
    // If the repository is deleted while the cache loads, no timer or connection is set up for it.
    QPointer<FirmwareRepository> self(this);
    logRepository(QStringLiteral("_initFirmwareList"));
    QCoro::Task<> loading = loadCachedFirmwareList();
    co_await loading;
    if (!self)
        co_return;
    // With this as context, the call is dropped when the repository is gone before the delay ends.
    singleShot(kStartupRefreshDelay, this, [this] { refreshUpdateListInfo(QStringLiteral("startup")); });
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // Every state change is passed on; didChangeAppLifecycleState acts only on resumed.
        connect(application, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState state) { didChangeAppLifecycleState(appLifecycleStateFrom(state)); });
    }
}

QCoro::Task<> FirmwareRepository::loadCachedFirmwareList()
{
    try {
        AppStoragePath::migrateLegacyFilesIfNeed({QLatin1String(kCacheFileName)});
        QFile file(cacheFilePath());
        if (!file.exists()) {
            logRepository(QStringLiteral("loadCachedFirmwareList: cache file not found"));
            co_return;
        }
        QJsonParseError parseError;
        // A file over kMaxCacheBytes throws in readFileWithin, and a parse error throws below;
        // both reach the catch while the table is still untouched.
        const QJsonDocument document = QJsonDocument::fromJson(readFileWithin(file.fileName(), kMaxCacheBytes), &parseError);
        if (parseError.error != QJsonParseError::NoError)
            throw std::runtime_error(parseError.errorString().toStdString());
        if (!document.isObject()) {
            logRepository(QStringLiteral("loadCachedFirmwareList: invalid cache format"));
            co_return;
        }
        const QJsonObject cached = document.object();
        // Cleared only after the document parsed as an object; values that are not objects are
        // skipped.
        m_otaInfoByModel.clear();
        for (auto it = cached.begin(); it != cached.end(); ++it) {
            if (it.value().isObject())
                m_otaInfoByModel.insert(it.key(), OtaModelInfo::fromJson(it.key(), it.value().toObject()));
        }
        logRepository(QStringLiteral("loadCachedFirmwareList: loaded %1 models").arg(m_otaInfoByModel.size()));
    } catch (const std::exception& error) {
        logRepository(QStringLiteral("Failed to load OTA v3 cache: ") + QString::fromUtf8(error.what()));
    }
}

QStringList FirmwareRepository::normalizeModels(const QStringList& models)
{
    QStringList normalized;
    QSet<QString> seen;
    for (const QString& model : models) {
        const QString trimmed = model.trimmed();
        // For example, [" A1 ", "A1", "", "B2"] gives ["A1", "B2"].
        if (trimmed.isEmpty() || seen.contains(trimmed))
            continue;
        seen.insert(trimmed);
        normalized.append(trimmed);
    }
    return normalized;
}

QCoro::Task<std::optional<FirmwareRepository::OtaInfoMap>>
FirmwareRepository::getOtaListsForModels(QStringList models, bool forceRefresh)
{
    QPointer<FirmwareRepository> self(this);
    const QStringList normalized = normalizeModels(models);
    OtaInfoMap result;
    // An empty list gives an empty map, not nothing, and no request is made.
    if (normalized.isEmpty())
        co_return result;
    BatchLog batchLog;
    try {
        for (const QString& model : normalized) {
            // Without forceRefresh, a model already in the table is answered from it and never
            // requested.
            if (!forceRefresh && m_otaInfoByModel.contains(model)) {
                result.insert(model, m_otaInfoByModel.value(model));
                continue;
            }
            // Models are requested one after another; each answer is awaited before the next
            // request starts.
            QCoro::Task<std::optional<OtaModelInfo>> fetching = fetchOtaInfoForModel(model, &batchLog);
            std::optional<OtaModelInfo> info = co_await fetching;
            if (!self)
                co_return std::nullopt;
            // No entry means a status under 400 other than 200, a payload that is not an object,
            // or a keyed answer without this model. The model is noted and the batch goes on.
            if (!info) {
                batchLog.missing << model;
                continue;
            }
            result.insert(model, std::move(*info));
        }
        batchLog.write();
        if (!result.isEmpty()) {
            // Entries answered from the table are inserted again as well. The saved file holds the
            // whole table, including models outside this batch.
            for (auto it = result.cbegin(); it != result.cend(); ++it)
                m_otaInfoByModel.insert(it.key(), it.value());
            // The answers stand even when the cache cannot take them (too
            // large, or the disk refused): the table already holds them.
            try {
                _cacheAllOtaInfo();
            } catch (const std::exception& error) {
                logRepository(QStringLiteral("_cacheAllOtaInfo failed: ") + QString::fromUtf8(error.what()));
            }
        }
        co_return result;
    } catch (const std::exception& error) {
        // A throw from an unconfigured service, an HTTP error or an unparsable answer ends the
        // batch with nothing, and the results gathered so far are dropped. Entries that
        // _storeResponse already put into the table stay there.
        batchLog.write();
        AppLog::print(QStringLiteral("[FirmwareRepository] getOtaListsForModels failed: ")
                      + QString::fromUtf8(error.what()));
        co_return std::nullopt;
    }
}

void FirmwareRepository::BatchLog::write() const
{
    // One model reads as a single request did; several are named per answer.
    const auto perModel = [this](const QStringList& values) {
        // Models answered from the table never enter requested, so indexes line up with the
        // fetched models only.
        if (requested.size() == 1)
            return values.join(QStringLiteral("; "));
        QStringList named;
        // Pairs by index and stops at the shorter list. A model whose request threw has a name but
        // no status, so the pairing ends there. For example, requested [A1, B2] with statuses
        // [200, 204] gives "A1=200; B2=204".
        for (qsizetype i = 0; i < values.size() && i < requested.size(); ++i)
            named << requested[i] + QLatin1Char('=') + values[i];
        return named.join(QStringLiteral("; "));
    };
    if (!requested.isEmpty())
        logRepository(QStringLiteral("Request OTA for model: %1. URL: %2")
                          .arg(AppLog::clip(requested.join(QStringLiteral(", "))), url));
    if (!statuses.isEmpty())
        logRepository(QStringLiteral("OTA Response Status: ") + AppLog::clip(perModel(statuses)));
    if (!bodies.isEmpty())
        logRepository(QStringLiteral("OTA Response Data: ") + perModel(bodies));
    if (!missing.isEmpty())
        logRepository(QStringLiteral("getOtaListsForModels: no OTA info for model=")
                      + AppLog::clip(missing.join(QStringLiteral(", "))));
}

void FirmwareRepository::_cacheAllOtaInfo()
{
    JsonTextWriter all;
    all.beginObject();
    for (auto it = m_otaInfoByModel.cbegin(); it != m_otaInfoByModel.cend(); ++it) {
        all.key(it.key());
        it.value().writeJson(all);
    }
    all.endObject();
    // The same limit loadCachedFirmwareList reads with, checked before the file is touched, so a
    // table too large to load again is never written.
    if (all.text().size() > kMaxCacheBytes)
        throw std::runtime_error(QStringLiteral("the list cache would be larger than %1 bytes").arg(kMaxCacheBytes).toStdString());
    const QString path = cacheFilePath();
    // Written to a sibling ".tmp" file and renamed over the cache, so a failed write leaves the
    // old cache in place.
    replaceFile(path, path + QStringLiteral(".tmp"), all.text());
    logRepository(QStringLiteral("_cacheAllOtaInfo: saved %1 models").arg(m_otaInfoByModel.size()));
}

QCoro::Task<std::optional<OtaModelInfo>> FirmwareRepository::fetchOtaInfoForModel(QString model, BatchLog* log)
{
    QPointer<FirmwareRepository> self(this);
    const QUrl url = UrlManager::otaCheckUrl();
    if (url.isEmpty()) {
        logRepository(QStringLiteral("update service not configured, no request for model: ") + model);
        // Throwing instead of returning nothing ends the whole batch in getOtaListsForModels.
        throw std::runtime_error("the update service is not configured");
    }
    // Recorded before the request, so a request that fails still shows in the batch log.
    log->requested << model;
    log->url = url.toString();
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("model"), model);
    // Statuses of 400 and above, and transport failures, throw from here and abort the batch.
    QCoro::Task<FirmwareHttpResponse> request = m_client->get(url, query);
    const FirmwareHttpResponse response = co_await request;
    if (!self)
        co_return std::nullopt;
    log->statuses << QString::number(response.status);
    // Decodes at most 2048 bytes (up to four per UTF-8 character) and keeps 512 characters. For
    // example, a 10000-byte ASCII body logs 512 characters followed by "… (10000 bytes)".
    const QString body = QString::fromUtf8(response.body.left(kLoggedBodyChars * 4)).left(kLoggedBodyChars);
    log->bodies << body
            + (response.body.size() > body.toUtf8().size() ? QStringLiteral("… (%1 bytes)").arg(response.body.size())
                                                           : QString());
    // Only a 200 answer is parsed; any other status under 400 gives no entry.
    if (response.status != 200)
        co_return std::nullopt;
    co_return _storeResponse(model, response.body);
}

std::optional<OtaModelInfo> FirmwareRepository::_storeResponse(const QString& model, const QByteArray& body)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw std::runtime_error("the answer is not JSON: " + parseError.errorString().toStdString());

    // The payload is the whole document, or the value of a top-level "data" key when one exists.
    // An array, or a "data" that is not an object, is refused below.
    QJsonValue payload = document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
    if (document.isObject() && document.object().contains(QStringLiteral("data")))
        payload = document.object().value(QStringLiteral("data"));
    if (!payload.isObject()) {
        logRepository(QStringLiteral("_fetchOtaInfoForModel: invalid response format"));
        return std::nullopt;
    }
    const QJsonObject object = payload.toObject();
    // A single-model answer: the object itself becomes the requested model's entry.
    if (object.contains(QStringLiteral("firmware_list"))) {
        OtaModelInfo info = OtaModelInfo::fromJson(model, object);
        m_otaInfoByModel.insert(model, info);
        return info;
    }

    // Keyed by model number: every model named is built before any is
    // stored, so that a malformed one leaves the table as it was.
    OtaInfoMap keyed;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.value().isObject())
            keyed.insert(it.key(), OtaModelInfo::fromJson(it.key(), it.value().toObject()));
    }
    for (auto it = keyed.cbegin(); it != keyed.cend(); ++it)
        m_otaInfoByModel.insert(it.key(), it.value());
    // A keyed answer that lacks the requested model still stores every other model it names.
    const auto requested = keyed.constFind(model);
    if (requested == keyed.cend()) {
        logRepository(QStringLiteral("_fetchOtaInfoForModel: missing model entry for ") + model);
        return std::nullopt;
    }
    return *requested;
}

QCoro::Task<std::optional<OtaModelInfo>> FirmwareRepository::getOtaInfoForModel(QString model, bool forceRefresh)
{
    // An empty name returns nothing without asking the service.
    if (model.isEmpty())
        co_return std::nullopt;
    const auto held = m_otaInfoByModel.constFind(model);
    std::optional<OtaModelInfo> before;
    if (held != m_otaInfoByModel.cend())
        before = *held;
    if (!forceRefresh && before)
        co_return before;
    // A batch of one. When the batch fails or lacks the model, the entry held before the call is
    // returned, so a failed forced refresh still answers with older data.
    QCoro::Task<std::optional<OtaInfoMap>> batch = getOtaListsForModels({model}, forceRefresh);
    const std::optional<OtaInfoMap> result = co_await batch;
    if (result) {
        const auto found = result->constFind(model);
        if (found != result->cend())
            co_return *found;
    }
    co_return before;
}

QCoro::Task<std::optional<QList<FirmwareModel>>> FirmwareRepository::getFirmwareForModel(QString model,
                                                                                        bool forceRefresh)
{
    QPointer<FirmwareRepository> self(this);
    QCoro::Task<std::optional<OtaModelInfo>> asking = getOtaInfoForModel(model, forceRefresh);
    const std::optional<OtaModelInfo> info = co_await asking;
    // An empty or missing answer falls back to whatever the table holds for the model now, or to
    // nothing when the model is absent.
    if (info && !info->firmwareList.isEmpty())
        co_return info->firmwareList;
    if (!self)
        co_return std::nullopt;
    const auto held = m_otaInfoByModel.constFind(model);
    if (held == m_otaInfoByModel.cend())
        co_return std::nullopt;
    co_return held->firmwareList;
}

QCoro::Task<> FirmwareRepository::refreshUpdateListInfo(QString reason)
{
    logRepository(QStringLiteral("refreshUpdateListInfo reason=") + reason);
    QCoro::Task<> refreshing = getUpdateListInfo();
    co_await refreshing;
}

QCoro::Task<> FirmwareRepository::getUpdateListInfo()
{
    QPointer<FirmwareRepository> self(this);
    try {
        logRepository(QStringLiteral("getUpdateListInfo forceRefresh=true"));
        const QSet<QString> models = DeviceManager::instance().getAllModelNumbers();
        if (models.isEmpty()) {
            logRepository(QStringLiteral("getUpdateListInfo: no model numbers"));
            co_return;
        }
        QStringList list(models.begin(), models.end());
        list.sort(); // a set has no order of its own; sorted, the requests come in a stable one
        // forceRefresh is true, so every model is requested again even when already held.
        QCoro::Task<std::optional<OtaInfoMap>> batch = getOtaListsForModels(list, true);
        co_await batch;
        if (self)
            m_lastNetworkRefresh = Clock::instance().monotonic();
    } catch (...) {
        AppLog::print(QStringLiteral("[FirmwareRepository] getUpdateListInfo failed: ")
                      + describeError(std::current_exception()));
    }
}

void FirmwareRepository::didChangeAppLifecycleState(AppLifecycleState state)
{
    if (state != AppLifecycleState::resumed)
        return;
    logRepository(QStringLiteral("AppLifecycleState.resumed"));
    const auto now = Clock::instance().monotonic();
    // With no refresh yet, or 15 minutes or more since the last one, the lists are refreshed. For
    // example, a resume after 20 minutes refreshes, and a resume after 5 minutes is skipped and
    // logged.
    if (!m_lastNetworkRefresh || now - *m_lastNetworkRefresh >= kForegroundRefreshInterval) {
        refreshUpdateListInfo(QStringLiteral("foreground-resume"));
        return;
    }
    // duration_cast truncates, so 14 min 59 s is logged as 14min.
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(now - *m_lastNetworkRefresh);
    logRepository(QStringLiteral("skip foreground refresh: last network refresh %1min ago").arg(minutes.count()));
}

} // namespace quorvel

#include "moc_firmware_repository.cpp"
