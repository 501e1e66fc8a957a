#pragma once

#include "features/program/program_list_item.h"

#include <QObject>
#include <QPointer>
#include <QTime>
#include <QVariantList>

#include <QCoroTask>

#include <functional>

namespace quorvel {

class ProgramCacheRepository;

// The wake/sleep editor for one opening of its page: a new program on a
// light, or an existing one to change, switch or delete. Nothing is written
// until save; saving writes the slot to the light, then to the cache, and
// closes the page.
class ProgramEditorController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isEditing READ isEditing CONSTANT)
    Q_PROPERTY(QString titleKey READ titleKey CONSTANT)
    Q_PROPERTY(QString kind READ kind CONSTANT)
    Q_PROPERTY(QString kindImage READ kindImage CONSTANT)
    Q_PROPERTY(QString deviceName READ deviceName CONSTANT)
    Q_PROPERTY(QString styleQuestionKey READ styleQuestionKey CONSTANT)
    Q_PROPERTY(QVariantList styleOptions READ styleOptions CONSTANT)
    Q_PROPERTY(QVariantList fadeOptions READ fadeOptions CONSTANT)
    Q_PROPERTY(int hour READ hour NOTIFY selectedTimeChanged)
    Q_PROPERTY(int minute READ minute NOTIFY selectedTimeChanged)
    Q_PROPERTY(QString timeText READ timeText NOTIFY selectedTimeChanged)
    Q_PROPERTY(int fadeTime READ fadeTimeValue NOTIFY selectedFadeTimeChanged)
    Q_PROPERTY(QString fadeKey READ fadeKey NOTIFY selectedFadeTimeChanged)
    Q_PROPERTY(int style READ styleValue NOTIFY selectedStyleChanged)
    Q_PROPERTY(QString styleKey READ styleKey NOTIFY selectedStyleChanged)
    Q_PROPERTY(QString styleImage READ styleImage NOTIFY selectedStyleChanged)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(bool isSaving READ isSaving NOTIFY isSavingChanged)

public:
    explicit ProgramEditorController(ProgramWakeSleepEditorArguments arguments, QObject* parent = nullptr);

    const ProgramWakeSleepEditorArguments& arguments() const { return m_arguments; }
    bool isEditing() const { return m_arguments.schedule.has_value(); }
    QString titleKey() const;
    QString kind() const;
    QString kindImage() const;
    QString deviceName() const;
    QString styleQuestionKey() const;
    QVariantList styleOptions() const;
    QVariantList fadeOptions() const;

    QTime selectedTime() const { return m_selectedTime; }
    int hour() const { return m_selectedTime.hour(); }
    int minute() const { return m_selectedTime.minute(); }
    QString timeText() const;
    FadeTime selectedFadeTime() const { return m_selectedFadeTime; }
    int fadeTimeValue() const { return int(m_selectedFadeTime); }
    QString fadeKey() const;
    TimerStyle selectedStyle() const { return m_selectedStyle; }
    int styleValue() const { return int(m_selectedStyle); }
    QString styleKey() const;
    QString styleImage() const;
    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    bool isSaving() const { return m_isSaving; }

    Q_INVOKABLE void updateTime(int hour, int minute);
    Q_INVOKABLE void updateFadeTime(int fadeTime);
    Q_INVOKABLE void updateStyle(int style);

    // Fails with the light's or the cache's error; the page stays open.
    QCoro::Task<> save();
    QCoro::Task<> deleteProgram();
    // The page's buttons: as above, with a failure shown in the snackbar.
    Q_INVOKABLE void requestSave();
    Q_INVOKABLE void requestDelete();

    void onInit();

Q_SIGNALS:
    void selectedTimeChanged();
    void selectedFadeTimeChanged();
    void selectedStyleChanged();
    void enabledChanged();
    void isSavingChanged();

private:
    void setSaving(bool saving);
    // Sends a slot write (a new or changed program, or its removal) while the
    // page shows it saving, brings the cache in line with the light whatever
    // the write did, and closes the page when the write went through.
    QCoro::Task<> writeSlot(QPointer<BleDevice> light, std::function<QCoro::Task<>(BleDevice&)> write,
                            bool backToMain);
    void closePage(bool backToMain);
    void runGuarded(QCoro::Task<> task, const char* what);

    ProgramWakeSleepEditorArguments m_arguments;
    ProgramCacheRepository& m_cache;
    QTime m_selectedTime;
    FadeTime m_selectedFadeTime = FadeTime::tenMinutes;
    TimerStyle m_selectedStyle = TimerStyle::sunrise;
    bool m_enabled = true;
    bool m_isSaving = false;
};

} // namespace quorvel
