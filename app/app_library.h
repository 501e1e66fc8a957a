#pragma once

#include <QUrl>

namespace quorvel {

// Where the host finds the application's first view.
QUrl mainQmlUrl();

} // namespace quorvel
