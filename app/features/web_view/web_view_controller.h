#pragma once

#include <QObject>
#include <QString>

namespace quorvel {

// Shows an HTML text as rich text inside the application: the text is put
// into a fixed page template, and no script in it ever runs. Loading
// reports the usual page-started, progress and page-finished steps so that
// the page's progress bar behaves like a browser's.
class WebViewController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString document READ document NOTIFY documentChanged)
    Q_PROPERTY(int progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool showProgress READ showProgress NOTIFY showProgressChanged)

public:
    using QObject::QObject;

    // The template around the content.
    static QString wrapDocument(const QString& htmlContent);

    QString document() const { return m_document; }
    int progress() const { return m_progress; }
    bool loading() const { return m_loading; }
    // The bar shows while the page loads or has not reached 100 %.
    bool showProgress() const { return m_loading || m_progress < 100; }

    Q_INVOKABLE void loadHtml(const QString& htmlContent);

    void onPageStarted();
    void onProgress(int percent);
    void onPageFinished();

Q_SIGNALS:
    void documentChanged();
    void progressChanged();
    void loadingChanged();
    void showProgressChanged();

private:
    void setLoading(bool loading);

    QString m_document;
    int m_progress = 0;
    bool m_loading = true;
};

} // namespace quorvel
