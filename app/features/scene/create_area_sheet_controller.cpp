/*
 * Backs the sheet that creates or edits a room. `load` fills the name, icon and ticked lights from
 * the registry entry whose id matches `areaId`. `rows` lists every paired light with its tick and
 * the other room holding it. `save` writes the trimmed name, icon and ticked ids through the room
 * registry. The ticks live only in `m_ticked` until `save`.
 */
#include "features/scene/create_area_sheet_controller.h"

#include "core/ble/ble_device.h"
#include "core/ble/ble_exceptions.h"
#include "core/registries/area_manager.h"
#include "core/registries/device_directory.h"
#include "core/services/app_snackbar.h"
#include "core/services/user_failure.h"
#include "core/utils/service_registry.h"
#include "features/scene/area_pages.h"
#include "l10n/translator.h"
#include "log/app_log.h"

namespace quorvel {
namespace {

struct IconOption {
    const char* key;
    const char* labelKey;
    // Translated at each call, so the label follows the current language.
    QString label() const { return quorvel::tr(QString::fromLatin1(labelKey)); }
};

const QList<IconOption>& options()
{
    // Built once; its order is the order the sheet shows the icons in.
    static const QList<IconOption> list = {
        {"sofa", "area_icon_sofa"}, {"bed", "area_icon_bed"},       {"bear", "area_icon_bear"},
        {"tv", "area_icon_tv"},     {"work", "area_icon_work"},     {"dining", "area_icon_dining"},
        {"bbq", "area_icon_bbq"},   {"stair", "area_icon_stair"},
    };
    return list;
}

QList<BleDevice*> pairedLights()
{
    const auto directory = ServiceRegistry::instance().find<DeviceDirectory>();
    // Without a directory there are no paired lights, so there are no rows.
    return directory ? directory->devices() : QList<BleDevice*>{};
}

} // namespace

CreateAreaSheetController::CreateAreaSheetController(QObject* parent) : QObject(parent)
{
    // Another room's lights change when this sheet moves one away.
    connect(&AreaPages::manager(), &AreaManager::areaDevicesChanged, this, &CreateAreaSheetController::rowsChanged);
}

void CreateAreaSheetController::setAreaId(const QString& id)
{
    if (id == m_areaId)
        return;
    m_areaId = id;
    Q_EMIT areaIdChanged();
}

void CreateAreaSheetController::load()
{
    const AreaManager& manager = AreaPages::manager();
    // With no room matching `m_areaId` (a new room), nothing is loaded and the fields keep what
    // they had.
    for (const AreaModel& area : manager.areas()) {
        if (area.id != m_areaId)
            continue;
        setName(area.name);
        m_iconKey = area.iconKey;
        Q_EMIT iconKeyChanged();
        const QStringList ids = manager.getDeviceIdsForArea(area.id);
        m_ticked = QSet<QString>(ids.begin(), ids.end());
        Q_EMIT rowsChanged();
        return;
    }
}

void CreateAreaSheetController::setName(const QString& name)
{
    if (name == m_name)
        return;
    m_name = name;
    Q_EMIT nameChanged();
}

QString CreateAreaSheetController::newRoomName()
{
    return quorvel::tr(QStringLiteral("area_sheet_new_room"));
}

QVariantList CreateAreaSheetController::iconOptions()
{
    QVariantList list;
    for (const IconOption& option : options()) {
        const QString key = QString::fromLatin1(option.key);
        list.append(QVariantMap{{QStringLiteral("key"), key},
                                {QStringLiteral("label"), option.label()},
                                {QStringLiteral("glyph"), AreaModel::iconDataForKey(key)}});
    }
    return list;
}

QVariantList CreateAreaSheetController::rows() const
{
    const AreaManager& manager = AreaPages::manager();
    QVariantList rows;
    for (BleDevice* device : pairedLights()) {
        QString owner;
        for (const AreaModel& area : manager.areas()) {
            // Only the first room holding the light counts. `owner` stays empty when that room is
            // the one being edited or no room holds the light.
            if (manager.getDeviceIdsForArea(area.id).contains(device->id())) {
                if (area.id != m_areaId)
                    owner = area.name;
                break;
            }
        }
        rows.append(QVariantMap{{QStringLiteral("device"), QVariant::fromValue<QObject*>(device)},
                                {QStringLiteral("id"), device->id()},
                                {QStringLiteral("name"), device->name()},
                                {QStringLiteral("ticked"), m_ticked.contains(device->id())},
                                {QStringLiteral("owner"), owner},
                                {QStringLiteral("microphone"), device->supportsDeviceMicrophone()}});
    }
    return rows;
}

QStringList CreateAreaSheetController::tickedIds() const
{
    // In the registry's order, so the stored list does not depend on hashing.
    QStringList ids;
    for (BleDevice* device : pairedLights()) {
        if (m_ticked.contains(device->id()))
            ids.append(device->id());
    }
    // Ticked ids that are no longer among the paired lights go after the others, so such ticks are
    // kept when saving.
    for (const QString& id : m_ticked) {
        if (!ids.contains(id))
            ids.append(id);
    }
    return ids;
}

void CreateAreaSheetController::selectIcon(const QString& key)
{
    // A key outside the option list changes nothing.
    for (const IconOption& option : options()) {
        if (QLatin1String(option.key) != key)
            continue;
        if (m_iconKey != key) {
            m_iconKey = key;
            Q_EMIT iconKeyChanged();
        }
        // Only the placeholder or an empty name gives way to the icon's label, so a typed name
        // survives. For example, "New room" plus the bed icon becomes the bed label.
        if (m_name == newRoomName() || m_name.isEmpty())
            setName(option.label());
        return;
    }
}

void CreateAreaSheetController::setTicked(const QString& deviceId, bool ticked)
{
    // Ticking an already ticked light, or unticking an unticked one, emits nothing.
    if (ticked == m_ticked.contains(deviceId))
        return;
    if (ticked)
        m_ticked.insert(deviceId);
    else
        m_ticked.remove(deviceId);
    Q_EMIT rowsChanged();
}

bool CreateAreaSheetController::save()
{
    const QString name = m_name.trimmed();
    // A blank name, including one of spaces only, stores nothing and returns false.
    if (name.isEmpty())
        return false;
    try {
        AreaPages::manager().saveArea(m_areaId, name, m_iconKey, tickedIds());
        return true;
    } catch (...) {
        const QString reason = describeError(std::current_exception());
        AppLog::print(QStringLiteral("[CreateAreaSheet] Room not saved: ") + reason);
        // On failure the sheet stays open with the error shown, since it returns false.
        AppSnackbar::instance().showError(UserFailure::sentence(std::current_exception()));
        return false;
    }
}

} // namespace quorvel

#include "moc_create_area_sheet_controller.cpp"
