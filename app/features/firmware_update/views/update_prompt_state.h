#pragma once

#include "core/ble/ble_device.h"
#include "core/ble/firmware_update_model.h"
#include "features/firmware_update/controllers/firmware_updater.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <optional>

namespace quorvel {

class ScreenKeepAwake;

// What the update page shows for one light's pending update, and its
// start and dismiss actions. One updater per page: a failed update is
// retried on a new page.
class UpdatePromptState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString deviceId READ deviceId WRITE setDeviceId NOTIFY deviceChanged)
    // A FirmwareUpdateModel in place of the light's own offer (a forced update).
    Q_PROPERTY(QVariant update READ updateValue WRITE setUpdateValue NOTIFY deviceChanged)
    Q_PROPERTY(quorvel::BleDevice* device READ device NOTIFY deviceChanged)
    Q_PROPERTY(quorvel::FirmwareUpdater* updater READ updater CONSTANT)
    Q_PROPERTY(bool hasUpdate READ hasUpdate NOTIFY deviceChanged)
    Q_PROPERTY(QString versionText READ versionText NOTIFY deviceChanged)
    Q_PROPERTY(QString remarks READ remarks NOTIFY deviceChanged)
    Q_PROPERTY(bool updating READ updating NOTIFY changed)
    Q_PROPERTY(bool started READ started NOTIFY changed)
    Q_PROPERTY(bool showProgress READ showProgress NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(bool showTransportNote READ showTransportNote NOTIFY changed)
    Q_PROPERTY(bool showValidatingNote READ showValidatingNote NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool showDone READ showDone NOTIFY changed)
    Q_PROPERTY(bool completed READ completed NOTIFY changed)
    Q_PROPERTY(bool hasCompletionHandler MEMBER m_hasCompletionHandler NOTIFY changed)

public:
    explicit UpdatePromptState(QObject* parent = nullptr);
    ~UpdatePromptState() override;

    QString deviceId() const { return m_deviceId; }
    void setDeviceId(const QString& id);
    QVariant updateValue() const { return m_update ? QVariant::fromValue(*m_update) : QVariant(); }
    void setUpdateValue(const QVariant& update);
    BleDevice* device() const { return m_device; }
    FirmwareUpdater* updater() const { return m_updater; }
    bool hasUpdate() const { return m_update.has_value(); }
    QString versionText() const;
    QString remarks() const;

    // From the start of the sequence on, until the page closes.
    bool updating() const { return m_updater->dfuState() || m_updater->isValidating(); }
    bool started() const { return m_updater->dfuState().has_value(); }
    bool showProgress() const { return m_updater->isUpdating() || m_updater->isValidating(); }
    double progress() const
    {
        return m_updater->isValidating() ? m_updater->validationProgress() : m_updater->dfuProgress();
    }
    QString statusText() const;
    bool showTransportNote() const { return m_updater->dfuState() == FirmwareUpdater::DFUState::uploading; }
    bool showValidatingNote() const { return m_updater->isValidating(); }
    QString errorText() const { return m_updater->dfuError().value_or(QString()); }
    bool showDone() const;
    bool completed() const { return m_completed; }

    // The status line for the updater's condition (translation keys looked up).
    static QString statusTextFor(const FirmwareUpdater& updater, const QString& readableFileSize);

    // Starts the update once; later calls do nothing.
    Q_INVOKABLE void start();
    // The dismiss button: true when the page should close itself, false
    // when the completion handler decides.
    Q_INVOKABLE bool dismiss();

Q_SIGNALS:
    void deviceChanged();
    void changed();
    // The update completed and its wait ended (once from the updater, again
    // on each "done" after success).
    void updateCompleted();

private:
    void onUpdaterChanged();

    QString m_deviceId;
    QPointer<BleDevice> m_device;
    std::optional<FirmwareUpdateModel> m_update;
    bool m_updateGiven = false;
    FirmwareUpdater* m_updater;
    ScreenKeepAwake* m_keepAwake;
    bool m_completed = false;
    bool m_hasCompletionHandler = false;
};

} // namespace quorvel
