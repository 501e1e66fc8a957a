/*
 * Turns an HTML fragment into a full document for a rich-text view, dropping script blocks and
 * wrapping the rest in a fixed template. loadHtml runs the started, progress and finished steps in
 * one call. Each step emits showProgressChanged only when the combined loading-or-below-100 state
 * actually flips.
 */
#include "features/web_view/web_view_controller.h"

#include <QRegularExpression>

#include <algorithm>

namespace quorvel {

QString WebViewController::wrapDocument(const QString& htmlContent)
{
    static const QString head = QStringLiteral(
        "<!DOCTYPE html>\n"
        "<html>\n"
        "<head>\n"
        "  <meta charset='UTF-8'>\n"
        "  <meta name='viewport' content=\"width=device-width, initial-scale=1.0\">\n"
        "  <style>\n"
        "    body { \n"
        "      font-family: -apple-system, BlinkMacSystemFont, sans-serif; \n"
        "      line-height: 1.6; \n"
        "      padding: 16px; \n"
        "      max-width: 800px; \n"
        "      margin: 0 auto;\n"
        "    }\n"
        "    img { max-width: 100%; height: auto; }\n"
        "  </style>\n"
        "</head>\n"
        "<body>\n"
        "  ");
    static const QString tail = QStringLiteral("\n</body>\n</html>\n  ");
    return head + htmlContent + tail;
}

void WebViewController::loadHtml(const QString& htmlContent)
{
    // Loading starts true and progress starts at 0, so the bar shows until the first load reaches
    // 100.
    onPageStarted();
    // The rich-text renderer runs no script, but would show a script's
    // source as text; such blocks are dropped.
    static const QRegularExpression scripts(QStringLiteral("<script\\b[^>]*>.*?</script\\s*>"),
                                            QRegularExpression::CaseInsensitiveOption
                                                | QRegularExpression::DotMatchesEverythingOption);
    QString content = htmlContent;
    // The lazy match, with dot matching line breaks, removes each script block separately without
    // swallowing the content between two blocks.
    content.remove(scripts);
    m_document = wrapDocument(content);
    Q_EMIT documentChanged();
    // Progress reaches 100 before loading ends, so showProgress turns false only at
    // onPageFinished.
    onProgress(100);
    onPageFinished();
}

void WebViewController::setLoading(bool loading)
{
    // The old showProgress is read first because it depends on both loading and progress.
    const bool wasShowing = showProgress();
    if (m_loading != loading) {
        m_loading = loading;
        Q_EMIT loadingChanged();
    }
    if (wasShowing != showProgress())
        Q_EMIT showProgressChanged();
}

void WebViewController::onPageStarted()
{
    setLoading(true);
}

void WebViewController::onProgress(int percent)
{
    const bool wasShowing = showProgress();
    // Out-of-range percentages are clamped to 0-100 before comparing.
    percent = std::clamp(percent, 0, 100);
    if (m_progress != percent) {
        m_progress = percent;
        Q_EMIT progressChanged();
    }
    if (wasShowing != showProgress())
        Q_EMIT showProgressChanged();
}

void WebViewController::onPageFinished()
{
    setLoading(false);
}

} // namespace quorvel

#include "moc_web_view_controller.cpp"
