// Every text a page shows comes from the translation tables. This scans the
// QML of the pages the interface reaches and the C++ that hands texts to
// pages for texts written out in Chinese or English instead. The desktop sync
// debug page has no entry in the interface and keeps its own texts; log lines
// keep theirs.
#include "l10n/message_tables.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

namespace {

using namespace quorvel;

const QString kRoot = QStringLiteral(QUORVEL_SOURCE_ROOT);

// Symbols, units and names that read the same in every language.
const QSet<QString> kAllowed = {
    QStringLiteral("24H"),          QStringLiteral("v"),    QStringLiteral(" dBm"), QStringLiteral(" s"),
    QStringLiteral("quorvel"),      QStringLiteral("quorvel Inc."),
};

// Chinese, Japanese or Korean script.
const QRegularExpression kCjk(QStringLiteral("[\\x{3040}-\\x{30ff}\\x{3400}-\\x{9fff}\\x{ac00}-\\x{d7af}]"));
const QRegularExpression kLetter(QStringLiteral("[A-Za-z]"));

struct Literal {
    QString text;
    int line = 0;
    qsizetype start = 0; // offset of the opening quote in the comment-free code
};

struct Scanned {
    QString code; // the source with comments blanked out, strings kept
    QList<Literal> literals;
};

// Blanks comments and collects string literals. QML strings may use either
// quote; in C++ a single quote starts a character literal, skipped whole.
Scanned scan(const QString& source, bool qml)
{
    Scanned out;
    out.code = source;
    QString& c = out.code;
    int line = 1;
    for (qsizetype i = 0; i < c.size(); ++i) {
        const QChar ch = c[i];
        if (ch == u'\n') {
            ++line;
        } else if (ch == u'/' && i + 1 < c.size() && c[i + 1] == u'/') {
            for (; i < c.size() && c[i] != u'\n'; ++i)
                c[i] = u' ';
            --i;
        } else if (ch == u'/' && i + 1 < c.size() && c[i + 1] == u'*') {
            for (; i + 1 < c.size() && !(c[i] == u'*' && c[i + 1] == u'/'); ++i) {
                if (c[i] == u'\n')
                    ++line;
                else
                    c[i] = u' ';
            }
            if (i + 1 < c.size())
                c[i] = c[i + 1] = u' ';
            ++i;
        } else if (!qml && ch == u'"' && i > 0 && c[i - 1] == u'R') {
            const qsizetype end = c.indexOf(QStringLiteral(")\""), i);
            for (; i < end; ++i)
                line += c[i] == u'\n' ? 1 : 0;
            i = end + 1;
        } else if (ch == u'"' || ch == u'\'') {
            const qsizetype start = i;
            QString text;
            for (++i; i < c.size() && c[i] != ch && c[i] != u'\n'; ++i) {
                if (c[i] != u'\\' || i + 1 >= c.size()) {
                    text += c[i];
                } else if (c[i + 1] == u'u' && i + 5 < c.size()) {
                    text += QChar(c.mid(i + 2, 4).toUShort(nullptr, 16));
                    i += 5;
                } else {
                    ++i;
                    text += QStringLiteral("ntr").contains(c[i]) ? QChar(u' ') : c[i];
                }
            }
            if (ch == u'"' || qml)
                out.literals.append({text, line, start});
        }
    }
    return out;
}

// True when the literal is the key of a lookup: the innermost call around it
// (looking through parentheses that only group, and through QStringLiteral
// and friends) is tr, trParams, trArgs or trCount. A call may span a few lines.
bool isLookupKey(const QString& code, qsizetype start)
{
    static const QRegularExpression call(QStringLiteral("[A-Za-z_][\\w.:]*$"));
    static const QRegularExpression wrapper(QStringLiteral("\\b(QStringLiteral|QString::fromUtf8|QLatin1String)$"));
    static const QRegularExpression lookup(QStringLiteral("\\b(tr|trParams|trArgs|trCount|translate|translateParams|translateArgs|translateCount)$"));
    int depth = 0;
    int lines = 0;
    for (qsizetype i = start - 1; i >= 0 && lines < 4; --i) {
        if (code[i] == u'\n') {
            ++lines;
        } else if (code[i] == u')') {
            ++depth;
        } else if (code[i] == u'(' && depth > 0) {
            --depth;
        } else if (code[i] == u'(') {
            const QString before = code.left(i).trimmed();
            if (!call.match(before).hasMatch() || wrapper.match(before).hasMatch())
                continue;
            return lookup.match(before).hasMatch();
        }
    }
    return false;
}

QStringList filesUnder(const QString& folder, const QStringList& patterns)
{
    QStringList files;
    QDirIterator it(kRoot + QLatin1Char('/') + folder, patterns, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    files.sort();
    return files;
}

QString read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString relative(const QString& path) { return path.mid(kRoot.size() + 1); }

// A property whose value is shown as text.
const QRegularExpression kShownProperty(QStringLiteral(
    "\\b(text|title|subtitle|label|placeholderText|ToolTip\\.text|message|description|header|caption|hint|"
    "emptyText|confirmText|cancelText|buttonText)\\s*:(?!:)"));
const QRegularExpression kAnyProperty(QStringLiteral("\\b[A-Za-z_][\\w.]*\\s*:(?!:)"));
const QRegularExpression kComparison(QStringLiteral("(===|!==|==|!=)\\s*$"));

// The property a literal is the value of: the last one named before it on
// its line, or on the line a continued expression started on.
bool inShownProperty(const QString& code, qsizetype start)
{
    qsizetype from = code.lastIndexOf(u'\n', start - 1) + 1;
    QString before = code.mid(from, start - from);
    static const QRegularExpression continued(QStringLiteral("^\\s*(\\?|:|\\+|\\|\\||&&)"));
    while (!kAnyProperty.match(before).hasMatch() && continued.match(before).hasMatch() && from > 0) {
        const qsizetype previous = code.lastIndexOf(u'\n', from - 2) + 1;
        before = code.mid(previous, from - previous) + before;
        from = previous;
    }
    QString last;
    for (auto it = kAnyProperty.globalMatch(before); it.hasNext();)
        last = it.next().captured();
    return kShownProperty.match(last).hasMatch() && !kComparison.match(before).hasMatch();
}

bool shownInQml(const Scanned& s, const Literal& l)
{
    if (isLookupKey(s.code, l.start) || kAllowed.contains(l.text))
        return false;
    return kCjk.match(l.text).hasMatch() || (kLetter.match(l.text).hasMatch() && inShownProperty(s.code, l.start));
}

TEST(ShownTexts, PagesShowNoFixedChineseOrEnglish)
{
    const QStringList files = filesUnder(QStringLiteral("app"), {QStringLiteral("*.qml")});
    ASSERT_GT(files.size(), 50);
    QStringList found;
    for (const QString& path : files) {
        if (path.contains(QLatin1String("/desktop_sync_debug/")))
            continue;
        const Scanned s = scan(read(path), true);
        for (const Literal& l : s.literals) {
            if (shownInQml(s, l))
                found.append(QStringLiteral("%1:%2: \"%3\"").arg(relative(path)).arg(l.line).arg(l.text));
        }
    }
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}

// Statements whose texts go to the log, or leave as an exception that is
// logged or shown through a table text.
const QRegularExpression kLogOrThrow(QStringLiteral(
    "\\b(log\\w*|AppLog::\\w+|LogUtils::\\w+|qDebug|qInfo|qWarning|qCritical)\\s*\\(|\\bthrow\\b"));
// An English sentence: three words or more, or words ending in a full stop.
const QRegularExpression kSentence(QStringLiteral("^[A-Z][a-z']+( [A-Za-z',-]+){2,}|[a-z] [a-z]+.*\\.$"));

// The statement a literal stands in: from the end of the previous statement
// or block to the next. A brace right after a name opens an initialiser
// (`Error{"..."}`), not a block, and belongs to the statement.
QString statementAround(const QString& code, qsizetype start)
{
    static const QRegularExpression boundary(QStringLiteral("[;{}]"));
    static const QRegularExpression initialiser(QStringLiteral("[\\w>]\\s*$"));
    qsizetype from = start;
    while ((from = code.lastIndexOf(boundary, from - 1)) > 0 && code[from] == u'{'
           && initialiser.match(code.left(from)).hasMatch()) {
    }
    qsizetype to = code.indexOf(u';', start);
    to = to < 0 ? code.size() : to;
    return code.mid(from + 1, to - from - 1);
}

TEST(ShownTexts, ControllersHandPagesNoFixedChineseOrEnglish)
{
    // Files kept out, and why: the date patterns of the Chinese locale, used
    // only under it; the pairing steps' log texts and failure reasons, which
    // the scan page does not show; the picker mapper's argument errors; the
    // capture plug-in's fixed words, read to recognise a display, never shown.
    const QStringList exempt = {QStringLiteral("app/features/settings/power_stats_format.cpp"),
                                QStringLiteral("app/core/mirelune/desktop_source_labels.cpp"),
                                QStringLiteral("app/features/scan/pairing_session.cpp"),
                                QStringLiteral("app/features/color_picker/domain/hue_cpp_picker_mapper.cpp")};
    const MessageTable english = EnUsTranslations::enUs();
    ASSERT_FALSE(english.isEmpty());
    QStringList files;
    for (const char* folder : {"app/features", "app/shared", "app/core/mirelune"})
        files += filesUnder(QString::fromLatin1(folder), {QStringLiteral("*.cpp"), QStringLiteral("*.h")});
    ASSERT_GT(files.size(), 50);
    QStringList found;
    for (const QString& path : files) {
        // QML registration (reasons a type cannot be made) is for developers.
        if (path.contains(QLatin1String("/desktop_sync_debug/")) || path.endsWith(QLatin1String("_qml.cpp"))
            || exempt.contains(relative(path)))
            continue;
        const Scanned s = scan(read(path), false);
        for (const Literal& l : s.literals) {
            if (english.contains(l.text) || isLookupKey(s.code, l.start))
                continue;
            if (!kCjk.match(l.text).hasMatch() && !kSentence.match(l.text).hasMatch())
                continue;
            if (kLogOrThrow.match(statementAround(s.code, l.start)).hasMatch())
                continue;
            found.append(QStringLiteral("%1:%2: \"%3\"").arg(relative(path)).arg(l.line).arg(l.text));
        }
    }
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}

// The scan itself: what it must catch and what it must let through.
TEST(ShownTexts, ScanTellsShownLiteralsFromKeysAndCode)
{
    struct Case { const char* qml; bool flagged; };
    const Case cases[] = {
        {"Text { text: \"灯\" }", true},
        {"Text { text: \"Rename\"; color: \"white\" }", true},
        {"Text { text: L10n.t.tr(\"Rename\"); color: \"white\" }", false},
        {"Text { text: L10n.t.tr(on ? \"area_status_on\" : \"area_status_off\") }", false},
        {"Text { text: L10n.t.tr(n > 6 ? \"Fast\" : (n > 4 ? \"Medium\" : \"Slow\")) }", false},
        {"Text { text: L10n.t.tr(on ? \"a\"\n  : \"b\") }", false},
        {"Text { text: L10n.t.trParams(\"k\", {\"name\": n}) + \" lights\" }", true},
        {"ToolTip.text: \"Close\"", true},
        {"Text {\n text: on\n  ? \"On\"\n  : \"Off\" }", true},
        {"Text { text: state === \"off\" ? L10n.t.tr(\"a\") : \"\" }", false},
        {"Icon { name: \"close\" }", false},
        {"Text { text: \"\\u2715\" }", false},
        {"Text { text: \"24H\" }", false},
        {"// text: \"灯\"\nItem {}", false},
    };
    for (const Case& c : cases) {
        const Scanned s = scan(QString::fromUtf8(c.qml), true);
        bool flagged = false;
        for (const Literal& l : s.literals)
            flagged |= shownInQml(s, l);
        EXPECT_EQ(flagged, c.flagged) << c.qml;
    }
}

} // namespace
