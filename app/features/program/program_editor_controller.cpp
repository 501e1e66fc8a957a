/*
 * Runs the wake/sleep editor page. The constructor seeds the time from the clock, and onInit then
 * either copies an existing schedule or proposes a new program one hour ahead. The setters and
 * update methods change one field and signal only on a real change. save and deleteProgram choose
 * the slot and hand a device write to writeSlot, which raises the saving flag, writes to the
 * light, re-saves the cache from the light and closes the page. requestSave and requestDelete wrap
 * those tasks so a failure is logged and shown in the snackbar. While m_isSaving is set, a second
 * save or delete is ignored.
 */
#include "features/program/program_editor_controller.h"

#include "core/ble/ble_device.h"
#include "core/ble/ble_device_energy.h"
#include "core/ble/ble_exceptions.h"
#include "core/services/app_snackbar.h"
#include "core/utils/clock.h"
#include "core/utils/service_registry.h"
#include "features/program/program_cache_repository.h"
#include "features/program/program_next_occurrence.h"
#include "l10n/translator.h"
#include "log/app_log.h"
#include "route/app_navigator.h"
#include "route/app_routes.h"

#include <QPointer>

namespace quorvel {
namespace {

// Keeps selected times at whole minutes, so updateTime's comparison against QTime(hour, minute)
// sees equal times as equal. For example, 07:30:42 becomes 07:30.
QTime timeOfDay(const QDateTime& dateTime)
{
    return QTime(dateTime.time().hour(), dateTime.time().minute());
}

} // namespace

// Construction fails if ProgramCacheRepository::instance() throws. The current minute is only a
// placeholder until onInit replaces it.
ProgramEditorController::ProgramEditorController(ProgramWakeSleepEditorArguments arguments, QObject* parent)
    : QObject(parent), m_arguments(std::move(arguments)), m_cache(ProgramCacheRepository::instance()),
      m_selectedTime(timeOfDay(Clock::instance().now().toLocalTime()))
{
}

// onInit must run after construction, because it overwrites the constructor's time. Any other
// field not set here keeps its member default: ten minutes, sunrise, enabled.
void ProgramEditorController::onInit()
{
    if (const auto& schedule = m_arguments.schedule) {
        m_selectedTime = timeOfDay(schedule->localDateTime());
        m_selectedFadeTime = schedule->fadeTime;
        m_selectedStyle = schedule->style;
        m_enabled = schedule->enabled;
    } else {
        // A new program starts one hour from now, keeping only the time of day. At 23:30 this
        // gives 00:30.
        m_selectedTime = timeOfDay(Clock::instance().now().toLocalTime().addSecs(3600));
        const QList<TimerStyle> styles = ProgramFunctionTypes::styles(m_arguments.functionType);
        // The kind's first style is its default: sunrise for wakeUp, sunset for goToSleep. Kinds
        // with no styles keep the sunrise default.
        if (!styles.isEmpty())
            m_selectedStyle = styles.first();
    }
}

QString ProgramEditorController::titleKey() const
{
    return ProgramFunctionTypes::titleKey(m_arguments.functionType);
}

QString ProgramEditorController::kind() const
{
    return ProgramFunctionTypes::name(m_arguments.functionType);
}

QString ProgramEditorController::kindImage() const
{
    return ProgramFunctionTypes::image(m_arguments.functionType);
}

QString ProgramEditorController::deviceName() const
{
    return m_arguments.device ? m_arguments.device->name() : QString();
}

QString ProgramEditorController::styleQuestionKey() const
{
    // Only wakeUp gets the wake question; every other kind gets the sleep one.
    return m_arguments.functionType == ProgramFunctionType::wakeUp ? QStringLiteral("programWakeStyleQuestion")
                                                                   : QStringLiteral("programSleepStyleQuestion");
}

// Each entry's int "style" is the value QML can pass back to updateStyle, which converts it with
// TimerStyles::fromValue.
QVariantList ProgramEditorController::styleOptions() const
{
    QVariantList options;
    for (TimerStyle style : ProgramFunctionTypes::styles(m_arguments.functionType)) {
        options.append(QVariantMap{{QStringLiteral("style"), int(style)},
                                   {QStringLiteral("key"), ProgramLabels::styleKey(style)},
                                   {QStringLiteral("image"), ProgramLabels::styleImage(style)}});
    }
    return options;
}

QVariantList ProgramEditorController::fadeOptions() const
{
    QVariantList options;
    for (FadeTime fade : ProgramLabels::fadeTimes())
        options.append(QVariantMap{{QStringLiteral("fadeTime"), int(fade)}, {QStringLiteral("key"), ProgramLabels::fadeKey(fade)}});
    return options;
}

QString ProgramEditorController::timeText() const
{
    return programSystemTime(m_selectedTime.hour(), m_selectedTime.minute());
}

QString ProgramEditorController::fadeKey() const
{
    return ProgramLabels::fadeKey(m_selectedFadeTime);
}

QString ProgramEditorController::styleKey() const
{
    return ProgramLabels::styleKey(m_selectedStyle);
}

QString ProgramEditorController::styleImage() const
{
    return ProgramLabels::styleImage(m_selectedStyle);
}

void ProgramEditorController::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    Q_EMIT enabledChanged();
}

// An invalid hour or minute, such as 24 or 60, gives an invalid QTime and is dropped without a
// signal.
void ProgramEditorController::updateTime(int hour, int minute)
{
    const QTime time(hour, minute);
    if (!time.isValid() || time == m_selectedTime)
        return;
    m_selectedTime = time;
    Q_EMIT selectedTimeChanged();
}

void ProgramEditorController::updateFadeTime(int fadeTime)
{
    const FadeTime value = FadeTimes::fromValue(fadeTime);
    if (value == m_selectedFadeTime)
        return;
    m_selectedFadeTime = value;
    Q_EMIT selectedFadeTimeChanged();
}

void ProgramEditorController::updateStyle(int style)
{
    const TimerStyle value = TimerStyles::fromValue(style);
    if (value == m_selectedStyle)
        return;
    m_selectedStyle = value;
    Q_EMIT selectedStyleChanged();
}

void ProgramEditorController::setSaving(bool saving)
{
    if (m_isSaving == saving)
        return;
    m_isSaving = saving;
    Q_EMIT isSavingChanged();
}

// The light is held in a QPointer, so a device destroyed during the await reads as null instead of
// dangling.
QCoro::Task<> ProgramEditorController::save()
{
    if (m_isSaving)
        co_return;
    QPointer<BleDevice> light = m_arguments.device;
    if (!light)
        co_return;
    // Editing reuses the schedule's own slot. A new program takes the first free slot; with none,
    // the snackbar reports the light full and nothing is written.
    const std::optional<int> slot = isEditing() ? std::optional(m_arguments.schedule->slotIndex)
                                                : BleDeviceAbilities::findFirstAvailableTimerWakeSleepSlot(*light);
    if (!slot) {
        AppSnackbar::instance().show(quorvel::tr(QStringLiteral("program")), quorvel::tr(QStringLiteral("programSlotFull")));
        co_return;
    }
    // Resolves to today if the chosen time is still ahead, else tomorrow. At 08:00, a chosen 07:30
    // means tomorrow at 07:30.
    const QDateTime start = resolveNextProgramOccurrence(m_selectedTime);
    ProgramScheduleData record;
    record.timestamp = programTimestamp(start);
    // Throws std::logic_error for kinds other than wake and sleep; runGuarded reports the error.
    record.wakeOrSleep = ProgramFunctionTypes::wakeOrSleep(m_arguments.functionType);
    record.fadeTime = m_selectedFadeTime;
    record.style = m_selectedStyle;
    record.enabled = m_enabled;
    record.slotIndex = *slot;
    record.reserved = 0;
    // The record is captured by value, so the write uses this snapshot of the selections. A new
    // program returns to the initial route, while an edit pops one page.
    QCoro::Task<> writing = writeSlot(light, [record](BleDevice& device) {
        return BleDeviceAbilities::saveTimerWakeSleepSlot(device, record);
    }, !isEditing());
    co_await writing;
}

QCoro::Task<> ProgramEditorController::deleteProgram()
{
    if (!isEditing() || m_isSaving)
        co_return;
    QPointer<BleDevice> light = m_arguments.device;
    if (!light)
        co_return;
    const int slotIndex = m_arguments.schedule->slotIndex;
    QCoro::Task<> writing = writeSlot(light, [slotIndex](BleDevice& device) {
        return BleDeviceAbilities::deleteTimerWakeSleepSlot(device, slotIndex);
    }, false);
    co_await writing;
}

QCoro::Task<> ProgramEditorController::writeSlot(QPointer<BleDevice> light,
                                                 std::function<QCoro::Task<>(BleDevice&)> write, bool backToMain)
{
    // The page may be destroyed while this coroutine is suspended. Every later use of the
    // controller goes through self, and the cache is taken as a local reference for the same
    // reason.
    QPointer<ProgramEditorController> self(this);
    ProgramCacheRepository& cache = m_cache;
    setSaving(true);
    try {
        std::exception_ptr failure;
        try {
            QCoro::Task<> writing = write(*light);
            co_await writing;
        } catch (...) {
            // The failure is kept rather than thrown, so the cache is re-saved from the light
            // before the error leaves.
            failure = std::current_exception();
        }
        // A failed write has put the slot back: the cache follows the light
        // either way, so it never holds a program the light did not get.
        if (light) {
            QCoro::Task<> saving = cache.saveDevice(light.data());
            co_await saving;
        }
        if (failure)
            std::rethrow_exception(failure);
        // The page closes only after both the write and the cache save succeeded.
        if (self)
            self->closePage(backToMain);
    } catch (...) {
        if (self)
            self->setSaving(false);
        throw;
    }
    if (self)
        self->setSaving(false);
}

void ProgramEditorController::closePage(bool backToMain)
{
    // With no navigator registered, the page simply stays open.
    auto navigator = ServiceRegistry::instance().find<AppNavigator>();
    if (!navigator)
        return;
    if (backToMain)
        navigator->popUntil(QString::fromLatin1(AppRoutes::kInitial));
    else
        navigator->pop();
}

void ProgramEditorController::runGuarded(QCoro::Task<> task, const char* what)
{
    // The lambda takes the task and a QString by value, so both live in its coroutine frame rather
    // than referring to the caller's pointer.
    auto run = [](QCoro::Task<> task, QString what) -> QCoro::Task<> {
        try {
            co_await task;
        } catch (...) {
            // The action name goes to the log only; the snackbar shows just the description of the
            // error.
            const QString error = describeError(std::current_exception());
            AppLog::print(QStringLiteral("[ProgramEditorController] ") + what + QStringLiteral(" failed: ") + error);
            AppSnackbar::instance().show(quorvel::tr(QStringLiteral("program")), error);
        }
    };
    run(std::move(task), QString::fromLatin1(what));
}

// QML calls this and gets control back at once; any error is handled inside runGuarded.
void ProgramEditorController::requestSave()
{
    runGuarded(save(), "save");
}

void ProgramEditorController::requestDelete()
{
    runGuarded(deleteProgram(), "delete");
}

} // namespace quorvel

#include "moc_program_editor_controller.cpp"
