#pragma once

#include <QString>
#include <QTest>
#include <QWindow>

namespace quorvel::test {

// Types the text into the window's focused item key by key, as a keyboard
// does (QTest's keyClicks takes only widgets).
inline void typeText(QWindow& window, const QString& text)
{
    for (const QChar c : text)
        QTest::keyClick(&window, c.toLatin1());
}

} // namespace quorvel::test
