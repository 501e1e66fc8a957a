/*
 * Backs the update prompt page: it resolves the light from its id, keeps the firmware offer to
 * show, starts a FirmwareUpdater and turns its state into a translated status line and flags for
 * the page. Every change of the updater, the device or the language emits changed so the bindings
 * refresh. The display is kept awake from construction to destruction. A background check of all
 * updates starts if a controller is registered.
 */
#include "features/firmware_update/views/update_prompt_state.h"

#include "core/ble/ble_device.h"
#include "core/devices/device_manager.h"
#include "features/firmware_update/controllers/firmware_update_controller.h"
#include "features/firmware_update/views/screen_keep_awake.h"
#include "l10n/translator.h"
#include "log/app_log.h"

namespace quorvel {
namespace {

QString percent(double value)
{
    // Progress fraction as a truncated whole percent: 0.456 gives "45%".
    return QString::number(int(value * 100.0)) + QLatin1Char('%');
}

QString typeText(FirmwareType type)
{
    switch (type) {
    case FirmwareType::zigbee: return QStringLiteral("zigbee");
    case FirmwareType::matter: return QStringLiteral("matter");
    case FirmwareType::boot: return QStringLiteral("boot");
    }
    // Reached only for a value outside the enum's cases.
    return QStringLiteral("zigbee");
}

} // namespace

UpdatePromptState::UpdatePromptState(QObject* parent)
    : QObject(parent), m_updater(new FirmwareUpdater(this)), m_keepAwake(new ScreenKeepAwake(this))
{
    AppLog::print(QStringLiteral("UpdatePromptView()"));
    connect(m_updater, &FirmwareUpdater::changed, this, &UpdatePromptState::onUpdaterChanged);
    // The status line is worded here, so it follows the language.
    connect(&Translator::instance(), &Translator::localeChanged, this, &UpdatePromptState::changed);
    // Released in the destructor; the ScreenKeepAwake destructor releases again, and that second
    // release does nothing.
    m_keepAwake->acquire(quorvel::tr(QStringLiteral("firmware_keep_awake_reason")));
    // A full check in the background; the page works without it.
    if (std::shared_ptr<FirmwareUpdateController> checker = FirmwareUpdateController::find())
        checker->checkAllUpdates();
    else
        AppLog::print(QStringLiteral("FirmwareUpdateController not found: not registered"));
}

UpdatePromptState::~UpdatePromptState()
{
    // The updater is not stopped: a running transfer finishes on its own.
    disconnect(m_updater, nullptr, this, nullptr);
    m_keepAwake->release();
}

void UpdatePromptState::setDeviceId(const QString& id)
{
    if (m_deviceId == id)
        return;
    m_deviceId = id;
    // The device is looked up again on each id change and may be empty.
    m_device = DeviceManager::instance().getDevice(id);
    // The light's offer is taken once, when the page opens.
    if (!m_updateGiven)
        m_update = m_device ? m_device->updateModel() : std::nullopt;
    Q_EMIT deviceChanged();
    Q_EMIT changed();
}

// An offer given by the page takes precedence: once set, setDeviceId no longer replaces it from
// the device. Values of another type are ignored.
void UpdatePromptState::setUpdateValue(const QVariant& update)
{
    if (!update.canConvert<FirmwareUpdateModel>())
        return;
    m_updateGiven = true;
    m_update = update.value<FirmwareUpdateModel>();
    Q_EMIT deviceChanged();
    Q_EMIT changed();
}

QString UpdatePromptState::versionText() const
{
    return m_update ? typeText(m_update->firmware.type) + QLatin1Char(' ') + QString::number(m_update->firmware.version)
                    : QString();
}

QString UpdatePromptState::remarks() const
{
    return m_update ? m_update->firmware.remarks : QString();
}

// With no DFU state yet, shows the file size. Each state maps to a translated text, with progress
// added for uploading and validating. Completed shows validation progress while validation still
// runs, and success after.
QString UpdatePromptState::statusTextFor(const FirmwareUpdater& updater, const QString& readableFileSize)
{
    using State = FirmwareUpdater::DFUState;
    if (!updater.dfuState())
        return readableFileSize;
    switch (*updater.dfuState()) {
    case State::connecting: return quorvel::tr(QStringLiteral("firmware_update_connecting_device"));
    case State::starting: return quorvel::tr(QStringLiteral("firmware_update_preparing"));
    case State::enablingDfuMode: return quorvel::tr(QStringLiteral("firmware_update_enabling_dfu"));
    case State::uploading:
        return quorvel::tr(QStringLiteral("firmware_update_uploading_firmware")) + QLatin1Char(' ') + percent(updater.dfuProgress());
    case State::validating:
        return quorvel::tr(QStringLiteral("validatingFirmware")) + QLatin1Char(' ') + percent(updater.validationProgress());
    case State::disconnecting: return quorvel::tr(QStringLiteral("firmware_update_validating_tips"));
    case State::completed:
        return updater.isValidating() ? quorvel::tr(QStringLiteral("firmware_update_validating_tips")) + QLatin1Char(' ')
                + percent(updater.validationProgress())
                                      : quorvel::tr(QStringLiteral("firmware_update_success"));
    case State::aborted: return quorvel::tr(QStringLiteral("firmware_update_upgrade_aborted"));
    case State::failed: return quorvel::tr(QStringLiteral("firmware_update_upgrade_failed"));
    }
    return {};
}

QString UpdatePromptState::statusText() const
{
    return statusTextFor(*m_updater, m_update ? m_update->firmware.readableFileSize() : QString());
}

// Done is offered when the update completed with validation finished, was aborted, or has any
// error.
bool UpdatePromptState::showDone() const
{
    const auto& state = m_updater->dfuState();
    return (state == FirmwareUpdater::DFUState::completed && !m_updater->isValidating())
        || state == FirmwareUpdater::DFUState::aborted || m_updater->dfuError().has_value();
}

void UpdatePromptState::start()
{
    // Starts at most once, and only with both an offer and a device.
    if (started() || !m_update || !m_device)
        return;
    m_updater->updateDeviceFirmware(*m_update, m_device); // not waited for: the updater reports its course
    Q_EMIT changed();
}

void UpdatePromptState::onUpdaterChanged()
{
    // m_completed makes updateCompleted fire once, however many changes follow.
    if (!m_completed && m_updater->dfuState() == FirmwareUpdater::DFUState::completed && !m_updater->isValidating()
        && !m_updater->dfuError()) {
        m_completed = true;
        Q_EMIT updateCompleted();
    }
    Q_EMIT changed();
}

// On a completed update without error and with a completion handler, emits updateCompleted and
// returns false; otherwise returns true.
bool UpdatePromptState::dismiss()
{
    if (m_updater->dfuState() == FirmwareUpdater::DFUState::completed && !m_updater->dfuError()
        && m_hasCompletionHandler) {
        Q_EMIT updateCompleted();
        return false;
    }
    return true;
}

} // namespace quorvel

#include "moc_update_prompt_state.cpp"
