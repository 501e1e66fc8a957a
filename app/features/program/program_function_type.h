#pragma once

#include "core/ble_protocol/payload_enums.h"

#include <QList>
#include <QString>

namespace quorvel {

// The kinds of program, in their table order. Only wakeUp and goToSleep can
// be created and edited; the others have a title and a picture only.
enum class ProgramFunctionType { wakeUp, goToSleep, comingHome, leavingHome, timeBased, timer, pmAutomation };

namespace ProgramFunctionTypes {

inline constexpr int kCount = 7;

// The kinds the function picker offers, in order.
QList<ProgramFunctionType> creatable();
ProgramFunctionType fromIndex(int index); // outside the table: wakeUp
QString name(ProgramFunctionType type);
QString titleKey(ProgramFunctionType type);
QString subtitleKey(ProgramFunctionType type);
// A resource path ("assets/images/program/...webp"); QML prefixes "qrc:/".
QString image(ProgramFunctionType type);
// The kind's styles, the default first; empty for kinds without them.
QList<TimerStyle> styles(ProgramFunctionType type);
// Throws std::logic_error "Only wake/sleep is supported" for the other kinds.
WakeOrSleep wakeOrSleep(ProgramFunctionType type);
bool supportsWakeSleep(ProgramFunctionType type);

} // namespace ProgramFunctionTypes

// Labels and previews of the record's enumerations.
namespace ProgramLabels {
QString styleKey(TimerStyle style);
QString styleImage(TimerStyle style);
QString fadeKey(FadeTime fadeTime);
// The duration sheet's items, in order.
QList<FadeTime> fadeTimes();
} // namespace ProgramLabels

} // namespace quorvel
