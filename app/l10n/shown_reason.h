#pragma once

#include <QString>

namespace quorvel {

// A reason shown after a translated prefix ("Firmware update failed: …") is
// cut to a short bound: a page has room for a sentence, not for a server's
// whole answer or a stack of wrapped errors. The full text goes to the log.
inline QString boundedReason(const QString& reason)
{
    constexpr qsizetype kMaxShownReason = 120;
    const QString trimmed = reason.trimmed();
    if (trimmed.size() <= kMaxShownReason)
        return trimmed;
    return trimmed.left(kMaxShownReason - 1) + QChar(0x2026);
}

} // namespace quorvel
