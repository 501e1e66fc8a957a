#include "core/mirelune/desktop_source_labels.h"

#include "l10n/translator.h"

namespace quorvel {
namespace {

// The plug-in's fixed words for the main display (alone when the system gave
// no content, else followed by the size), for a display's owner and for a
// window without an owning application.
const QString kMainDisplay = QStringLiteral("主显示器");
const QString kSystemScreen = QStringLiteral("系统屏幕");
const QString kAppWindow = QStringLiteral("应用窗口");

QString sizeOf(const DisplayWindowInfo& source)
{
    return QStringLiteral("%1x%2").arg(qint64(source.frame.width())).arg(qint64(source.frame.height()));
}

} // namespace

QList<DisplayWindowInfo> DesktopSourceLabels::shown(QList<DisplayWindowInfo> sources)
{
    int displays = 0;
    for (DisplayWindowInfo& source : sources) {
        if (source.targetType == MireluneTargetType::display) {
            ++displays;
            if (source.title == kMainDisplay)
                source.title = tr(QStringLiteral("desktop_source_main_display_plain"));
            else if (source.title.startsWith(kMainDisplay))
                source.title = trParams(QStringLiteral("desktop_source_main_display"),
                                        {{QStringLiteral("size"), sizeOf(source)}});
            else
                source.title = trParams(QStringLiteral("desktop_source_display"),
                                        {{QStringLiteral("index"), QString::number(displays)},
                                         {QStringLiteral("size"), sizeOf(source)}});
        }
        if (source.appName == kSystemScreen)
            source.appName = tr(QStringLiteral("desktop_source_system_screen"));
        else if (source.appName == kAppWindow)
            source.appName = tr(QStringLiteral("desktop_source_app_window"));
    }
    return sources;
}

QString DesktopSourceLabels::systemPickerTitle()
{
    return tr(QStringLiteral("desktop_source_system_picker"));
}

} // namespace quorvel
