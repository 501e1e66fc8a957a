#pragma once

#include "features/feedback/feedback_service.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

#include <QCoroTask>

namespace quorvel {

// The feedback form: description, contact, up to four screenshots, and the
// submission with its progress. The page opens the file picker when asked
// (pickerRequested) and hands back what was chosen.
class FeedbackController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString content READ content WRITE setContent NOTIFY contentChanged)
    Q_PROPERTY(QString contact READ contact WRITE setContact NOTIFY contactChanged)
    Q_PROPERTY(QStringList images READ images NOTIFY imagesChanged)
    Q_PROPERTY(bool isSubmitting READ isSubmitting NOTIFY isSubmittingChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(int maxImages READ maxImages CONSTANT)

public:
    static constexpr int kMaxImages = 4;
    static constexpr int kErrorDurationMs = 5000;
    // The thumbnail's decoded size (twice its 80 points).
    static constexpr int kThumbnailDecodeSide = 160;
    static constexpr const char* kRoute = "/feedback";

    explicit FeedbackController(QObject* parent = nullptr);
    ~FeedbackController() override;

    // Reads the computer's model and system version.
    QCoro::Task<> onInit();

    QString content() const { return m_content; }
    void setContent(const QString& content);
    QString contact() const { return m_contact; }
    void setContact(const QString& contact);
    QStringList images() const { return m_images; }
    bool isSubmitting() const { return m_isSubmitting; }
    double progress() const { return m_progress; }
    int maxImages() const { return kMaxImages; }
    QString deviceModel() const { return m_deviceModel; }
    QString systemVersion() const { return m_systemVersion; }

    Q_INVOKABLE void submit();
    // Asks the page for screenshots, or shows the limit tip when four are
    // picked already.
    Q_INVOKABLE void pickImage();
    // The picker's answer: local file URLs in the picker's order. Starts
    // addPictures.
    Q_INVOKABLE void onImagesPicked(const QList<QUrl>& files);
    // Adds the picked files that fit the free places; one that does not
    // decode (damaged, or too large for the image reader) is refused with a
    // tip and takes no place.
    QCoro::Task<> addPictures(QList<QUrl> files);
    // Why the picture at `path` cannot be shown, or nothing when it can.
    // Touches no object: runs on a worker thread.
    static QString pictureProblem(const QString& path);
    // The page could not open its chooser (`error` says why): logged as a
    // picker error; the user sees nothing.
    Q_INVOKABLE void pickerFailed(const QString& error);
    Q_INVOKABLE void removeImage(int index);
    Q_INVOKABLE QUrl imageUrl(int index) const { return QUrl::fromLocalFile(m_images.value(index)); }

    // The submission itself; submit() starts it. Completes at once while
    // another runs.
    QCoro::Task<> submitForm();

    FeedbackService& service() { return *m_service; }
    // Test seam: makes the log archive (LogUtils::compressLogs by default).
    void setLogArchiver(std::function<std::optional<QString>()> archiver) { m_logArchiver = std::move(archiver); }

    // The error text without any "Exception: " marker, as the log keeps it.
    static QString userText(const QString& errorText);

Q_SIGNALS:
    void contentChanged();
    void contactChanged();
    void imagesChanged();
    void isSubmittingChanged();
    void progressChanged();
    void pickerRequested(int limit);

private:
    void setSubmitting(bool submitting);
    void setProgress(double progress);

    // Shared with a running submission, which may outlive the page.
    std::shared_ptr<FeedbackService> m_service;
    QString m_content;
    QString m_contact;
    QStringList m_images;
    bool m_isSubmitting = false;
    double m_progress = 0.0;
    QString m_deviceModel;
    QString m_systemVersion;
    std::function<std::optional<QString>()> m_logArchiver;
};

// Gives the page its controller, registered by the route's binding.
class FeedbackControllers : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* feedback READ feedback CONSTANT)
public:
    explicit FeedbackControllers(QObject* parent = nullptr);
    QObject* feedback() const { return m_feedback; }

private:
    QPointer<QObject> m_feedback;
};

} // namespace quorvel
