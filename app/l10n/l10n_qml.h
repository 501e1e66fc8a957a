#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace quorvel {

// The lookup as QML sees it: the singleton `L10n` of the module
// "Quorvel.L10n" 1.0 (see registerQmlTypes).
//
//   import Quorvel.L10n
//   Text { text: L10n.t.tr("save") }
//   Text { text: L10n.t.trParams("sceneSavedToast", { name: sceneName }) }
//   Text { text: L10n.t.trArgs("lightsConnected", [count]) }
//   Text { text: L10n.t.trCount("area_card_light_count", lights) }   // "1 light", "2 lights"
//   Text { text: L10n.t.number(watts, 2) }                            // "6,61" in German
//   Item { LayoutMirroring.enabled: L10n.rightToLeft; LayoutMirroring.childrenInherit: true }
//   Text { font.letterSpacing: L10n.t.letterSpacing(text, 2.2) }          // none for "장면"
//
// Going through the property `t` (this same object, re-announced on every
// language change) makes a binding follow a switch of language at run time;
// calling L10n.tr directly gives the text once, for imperative code.
class L10nQml : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString locale READ locale NOTIFY localeChanged)
    Q_PROPERTY(bool rightToLeft READ rightToLeft NOTIFY localeChanged)
    Q_PROPERTY(Qt::LayoutDirection layoutDirection READ layoutDirection NOTIFY localeChanged)
    Q_PROPERTY(quorvel::L10nQml* t READ self NOTIFY localeChanged)
public:
    static L10nQml* instance();
    // Registers the singleton with the QML type system; call once before the
    // first engine loads a view.
    static void registerQmlTypes();

    QString locale() const;
    bool rightToLeft() const;
    Qt::LayoutDirection layoutDirection() const;
    L10nQml* self() { return this; }

    Q_INVOKABLE QString tr(const QString& key) const;
    // Arguments may be numbers or texts; each fills the next "%s".
    Q_INVOKABLE QString trArgs(const QString& key, const QVariantList& args) const;
    Q_INVOKABLE QString trParams(const QString& key, const QVariantMap& params) const;
    // The form the number takes; it fills "@count", `params` the rest.
    Q_INVOKABLE QString trCount(const QString& key, qint64 count, const QVariantMap& params = {}) const;

    // Figures in the texts' language (see shown_numbers.h).
    Q_INVOKABLE QString number(double value, int digits = 0) const;
    Q_INVOKABLE QString padded(int value, int width) const;
    Q_INVOKABLE QString time(int hour, int minute) const;
    Q_INVOKABLE bool twelveHour() const;
    Q_INVOKABLE bool dayHalfFirst() const;
    Q_INVOKABLE bool paddedHour() const;
    Q_INVOKABLE QString amText() const;
    Q_INVOKABLE QString pmText() const;

    // Spacing made for spaced Latin capitals, for `text`: kept where every
    // letter is of an alphabet written in separate letters (Latin, Greek,
    // Cyrillic), 0 otherwise: Korean and Chinese read the gaps as word
    // breaks, and Arabic letters lose their joining.
    Q_INVOKABLE static qreal letterSpacing(const QString& text, qreal spacing);

signals:
    void localeChanged();

private:
    L10nQml();
};

} // namespace quorvel
