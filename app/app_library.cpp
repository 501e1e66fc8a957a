#include "app_library.h"

namespace quorvel {

QUrl mainQmlUrl()
{
    return QUrl(QStringLiteral("qrc:/qt/qml/Quorvel/Main.qml"));
}

} // namespace quorvel
