/*
 * Exposes the translator and the locale-aware number formatting to QML through one shared QObject.
 * Each invokable forwards to Translator or ShownNumbers after turning QML variants into strings.
 * The translator's locale change is re-emitted as this object's localeChanged, which notifies
 * every property, so bindings that read through `t` run again.
 */
#include "l10n/l10n_qml.h"

#include "l10n/shown_numbers.h"
#include "l10n/translator.h"

#include <QQmlEngine>

namespace quorvel {

L10nQml* L10nQml::instance()
{
    static L10nQml* object = new L10nQml;
    return object;
}

L10nQml::L10nQml()
{
    // Forwarding the translator's signal is what makes every NOTIFY on this object fire on a
    // language switch.
    connect(&Translator::instance(), &Translator::localeChanged, this, &L10nQml::localeChanged);
}

void L10nQml::registerQmlTypes()
{
    // CppOwnership stops a QML engine's garbage collector from deleting the shared object.
    QQmlEngine::setObjectOwnership(instance(), QQmlEngine::CppOwnership);
    // Every engine gets the one object (a registered instance serves only the
    // first engine that asks while it lives).
    qmlRegisterSingletonType<L10nQml>("Quorvel.L10n", 1, 0, "L10n",
                                      [](QQmlEngine*, QJSEngine*) -> L10nQml* { return instance(); });
}

QString L10nQml::locale() const { return Translator::instance().locale().name(); }
bool L10nQml::rightToLeft() const { return Translator::instance().isRightToLeft(); }
Qt::LayoutDirection L10nQml::layoutDirection() const { return Translator::instance().layoutDirection(); }

QString L10nQml::tr(const QString& key) const { return Translator::instance().translate(key); }

QString L10nQml::trArgs(const QString& key, const QVariantList& args) const
{
    QStringList texts;
    texts.reserve(args.size());
    // QVariant::toString formats numbers itself, not through ShownNumbers.
    for (const QVariant& arg : args)
        texts.append(arg.toString());
    return Translator::instance().translateArgs(key, texts);
}

namespace {

TrParams paramList(const QVariantMap& params)
{
    TrParams list;
    list.reserve(params.size());
    // A QVariantMap iterates in key order, so the parameters reach the translator sorted by name,
    // not in the order QML wrote them.
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        list.append({it.key(), it.value().toString()});
    return list;
}

} // namespace

QString L10nQml::trParams(const QString& key, const QVariantMap& params) const
{
    return Translator::instance().translateParams(key, paramList(params));
}

QString L10nQml::trCount(const QString& key, qint64 count, const QVariantMap& params) const
{
    return Translator::instance().translateCount(key, count, paramList(params));
}

QString L10nQml::number(double value, int digits) const { return ShownNumbers::decimal(value, digits); }
QString L10nQml::padded(int value, int width) const { return ShownNumbers::padded(value, width); }
QString L10nQml::time(int hour, int minute) const { return ShownNumbers::time(hour, minute); }
bool L10nQml::twelveHour() const { return ShownNumbers::twelveHour(); }
bool L10nQml::dayHalfFirst() const { return ShownNumbers::dayHalfFirst(); }
bool L10nQml::paddedHour() const { return ShownNumbers::paddedHour(); }
QString L10nQml::amText() const { return ShownNumbers::locale().amText(); }
QString L10nQml::pmText() const { return ShownNumbers::locale().pmText(); }

qreal L10nQml::letterSpacing(const QString& text, qreal spacing)
{
    // toUcs4 joins surrogate pairs, so a letter outside the BMP is judged as one code point.
    // Common (digits, spaces, punctuation) and Inherited (combining marks) never cancel the
    // spacing: "Scene 2" keeps it, "장면" gives 0 at its first letter, and empty text keeps it.
    for (const char32_t letter : text.toUcs4()) {
        switch (QChar::script(letter)) {
        case QChar::Script_Common:
        case QChar::Script_Inherited:
        case QChar::Script_Latin:
        case QChar::Script_Greek:
        case QChar::Script_Cyrillic:
            break;
        default:
            return 0;
        }
    }
    return spacing;
}

} // namespace quorvel

#include "moc_l10n_qml.cpp"
