#pragma once

#include <QUrl>

class QQuickView;

namespace quorvel {
class Messenger;
}

namespace quorvel {

// Where the host finds the application's first view.
QUrl mainQmlUrl();

// The application's entry point. The host calls it once its window is set
// up; it runs the start-up sequence and builds the first screen inside
// `view`. `messenger` carries the host's channels to the application.
// Later calls do nothing.
void appMain(QQuickView& view, Messenger* messenger = nullptr);

} // namespace quorvel
