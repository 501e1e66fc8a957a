#pragma once

#include <QString>

#include <QCoroTask>

namespace quorvel {

// A light setting written from one of the settings pages. The light link
// has already put the previous value back when a write fails; the page only
// tells the user, under its own title.
namespace SettingWrite {
// True when written; false after the error was logged under `tag` and shown.
QCoro::Task<bool> run(QString tag, QString titleKey, QCoro::Task<> write);
// The same, for pages that do not wait for the light.
void start(QString tag, QString titleKey, QCoro::Task<> write);
} // namespace SettingWrite

} // namespace quorvel
