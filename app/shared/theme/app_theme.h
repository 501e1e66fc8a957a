/*
 * Holds the application's fixed visual values (colours, sizes, weights and radii) as const members
 * of one QObject, each published to QML as a read-only CONSTANT property of the same name. The
 * constructor is private, so instances come only from the static themeData() and no other code can
 * make a second theme. Because every member is const and every property CONSTANT, there is no
 * change signal. A new value takes effect only by editing its initialiser and rebuilding, and QML
 * bindings never update at run time.
 */
#pragma once

#include <QColor>
#include <QObject>

namespace quorvel {

// The application's one theme: colours and text settings every page draws
// with. Exposed to QML as "appTheme".
class AppTheme : public QObject {
    Q_OBJECT
    Q_PROPERTY(QColor scaffoldBackground MEMBER scaffoldBackground CONSTANT)
    Q_PROPERTY(QColor appBarBackground MEMBER appBarBackground CONSTANT)
    Q_PROPERTY(QColor appBarForeground MEMBER appBarForeground CONSTANT)
    Q_PROPERTY(int appBarTitleSize MEMBER appBarTitleSize CONSTANT)
    Q_PROPERTY(int appBarTitleWeight MEMBER appBarTitleWeight CONSTANT)
    Q_PROPERTY(QColor bottomNavigationBackground MEMBER bottomNavigationBackground CONSTANT)
    Q_PROPERTY(QColor bottomNavigationSelected MEMBER bottomNavigationSelected CONSTANT)
    Q_PROPERTY(QColor bottomNavigationUnselected MEMBER bottomNavigationUnselected CONSTANT)
    Q_PROPERTY(QColor dialogBackground MEMBER dialogBackground CONSTANT)
    Q_PROPERTY(QColor dialogTitleColor MEMBER dialogTitleColor CONSTANT)
    Q_PROPERTY(int dialogTitleSize MEMBER dialogTitleSize CONSTANT)
    Q_PROPERTY(int dialogTitleWeight MEMBER dialogTitleWeight CONSTANT)
    Q_PROPERTY(QColor dialogContentColor MEMBER dialogContentColor CONSTANT)
    Q_PROPERTY(int dialogContentSize MEMBER dialogContentSize CONSTANT)
    Q_PROPERTY(QColor bottomSheetBackground MEMBER bottomSheetBackground CONSTANT)
    Q_PROPERTY(int bottomSheetTopRadius MEMBER bottomSheetTopRadius CONSTANT)
    Q_PROPERTY(QColor cardColor MEMBER cardColor CONSTANT)
    Q_PROPERTY(int cardElevation MEMBER cardElevation CONSTANT)
    Q_PROPERTY(int cardRadius MEMBER cardRadius CONSTANT)
    Q_PROPERTY(QColor textPrimary MEMBER textPrimary CONSTANT)
    Q_PROPERTY(QColor textBody MEMBER textBody CONSTANT)
    Q_PROPERTY(QColor textSmall MEMBER textSmall CONSTANT)
    Q_PROPERTY(QColor inputFill MEMBER inputFill CONSTANT)
    Q_PROPERTY(QColor inputLabel MEMBER inputLabel CONSTANT)
    Q_PROPERTY(QColor inputHint MEMBER inputHint CONSTANT)
    Q_PROPERTY(QColor inputFocusedBorder MEMBER inputFocusedBorder CONSTANT)
    Q_PROPERTY(QColor inputBorder MEMBER inputBorder CONSTANT)
    Q_PROPERTY(int inputBorderWidth MEMBER inputBorderWidth CONSTANT)
    Q_PROPERTY(int inputRadius MEMBER inputRadius CONSTANT)
    Q_PROPERTY(QColor elevatedButtonBackground MEMBER elevatedButtonBackground CONSTANT)
    Q_PROPERTY(QColor elevatedButtonForeground MEMBER elevatedButtonForeground CONSTANT)
    Q_PROPERTY(int buttonRadius MEMBER buttonRadius CONSTANT)
    Q_PROPERTY(QColor textButtonForeground MEMBER textButtonForeground CONSTANT)
    Q_PROPERTY(QColor iconColor MEMBER iconColor CONSTANT)
    Q_PROPERTY(QColor semiTransparentBackground MEMBER semiTransparentBackground CONSTANT)

public:
    // Built once, on first use.
    static AppTheme& themeData();

    // Opaque colours use the plain QRgb constructor, which ignores the top byte and makes the
    // colour fully opaque, so the FF prefix here has no effect of its own.
    const QColor scaffoldBackground{0xFF252628u};
    const QColor appBarBackground{Qt::transparent};
    const QColor appBarForeground{Qt::white};
    const int appBarTitleSize = 18;
    const int appBarTitleWeight = 500;
    const QColor bottomNavigationBackground{0xFF0D0D0Du};
    const QColor bottomNavigationSelected{Qt::white};
    // Translucent colours go through fromRgba, which keeps the top byte as alpha: 0xB3 is 179 of
    // 255, about 70 % white. Written with the plain QRgb constructor like the opaque colours
    // above, it would come out solid white.
    const QColor bottomNavigationUnselected{QColor::fromRgba(0xB3FFFFFFu)};
    const QColor dialogBackground{0xFF1A1B1Fu};
    const QColor dialogTitleColor{Qt::white};
    const int dialogTitleSize = 18;
    const int dialogTitleWeight = 700;
    // Same 70 % white as the unselected navigation item, textBody and inputLabel, but each is its
    // own member, so changing one leaves the others as they are.
    const QColor dialogContentColor{QColor::fromRgba(0xB3FFFFFFu)};
    const int dialogContentSize = 14;
    const QColor bottomSheetBackground{0xFF1A1B1Fu};
    const int bottomSheetTopRadius = 18;
    const QColor cardColor{0xFF1A1B1Fu};
    const int cardElevation = 4;
    const int cardRadius = 12;
    // Headline, title and most label styles.
    const QColor textPrimary{Qt::white};
    // bodyLarge, bodyMedium and labelMedium.
    const QColor textBody{QColor::fromRgba(0xB3FFFFFFu)};
    // bodySmall and labelSmall.
    const QColor textSmall{QColor::fromRgba(0x99FFFFFFu)};
    // Same dark value as the dialog, bottom sheet and card backgrounds; these are separate members
    // and must be edited together to stay matched.
    const QColor inputFill{0xFF1A1B1Fu};
    const QColor inputLabel{QColor::fromRgba(0xB3FFFFFFu)};
    // Alpha 0x8A is 138 of 255, about 54 %. The hint and the focused border share it, while the
    // unfocused border below uses 0x3D (61, about 24 %), so a focused field shows a brighter
    // outline.
    const QColor inputHint{QColor::fromRgba(0x8AFFFFFFu)};
    const QColor inputFocusedBorder{QColor::fromRgba(0x8AFFFFFFu)};
    const QColor inputBorder{QColor::fromRgba(0x3DFFFFFFu)};
    const int inputBorderWidth = 1;
    const int inputRadius = 8;
    const QColor elevatedButtonBackground{Qt::white};
    // Equals scaffoldBackground, so the text on a filled white button matches the page colour;
    // change both to keep them equal.
    const QColor elevatedButtonForeground{0xFF252628u};
    const int buttonRadius = 8;
    const QColor textButtonForeground{Qt::white};
    const QColor iconColor{Qt::white};
    // Black at 85 %: the shared page background.
    const QColor semiTransparentBackground{QColor::fromRgbF(0, 0, 0, 0.85f)};

private:
    // Private and defaulted, so only themeData() can build the object, and QObject's deleted copy
    // operations prevent copies of it.
    AppTheme() = default;
};

} // namespace quorvel
