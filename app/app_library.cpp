#include "app_library.h"

#include "main/app_main.h"

#include <QQuickView>

namespace quorvel {

QUrl mainQmlUrl()
{
    return QUrl(QStringLiteral("qrc:/qt/qml/Quorvel/Main.qml"));
}

void appMain(QQuickView& view, Messenger* messenger)
{
    static AppMain* entry = nullptr;
    if (entry)
        return;
    // Lives as long as the window: its post-first-frame work outlasts this call.
    entry = new AppMain(view, messenger, &view);
    entry->run();
}

} // namespace quorvel
