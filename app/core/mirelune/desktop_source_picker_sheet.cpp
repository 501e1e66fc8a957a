/*
 * Shows the in-app source list as a QML sheet, created in the engine of the page's item and
 * parented to the content item of that item's window, and awaits the answer inside the coroutine.
 * A private SheetOutcome merges three endings into one ended(int) signal: the sheet's
 * finished(index), the sheet's destruction and the context's destruction, the last two sending -1.
 * The index picks from the sources as they were passed in. An index out of range, or a page that
 * went away, gives nothing. The sheet's URL is process-wide state that
 * setDesktopSourcePickerSheetUrl replaces.
 */
#include "core/mirelune/desktop_source_picker_sheet.h"

#include "log/app_log.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <QCoroSignal>

#include <memory>

namespace quorvel {

namespace {

QUrl& sheetUrl()
{
    // A function-local static so that it can be replaced at any time, before or between shows.
    static QUrl url(QStringLiteral("qrc:/qt/qml/Quorvel/DesktopSourcePickerSheet.qml"));
    return url;
}

// Carries the sheet's answer, or its end without one, into the task.
class SheetOutcome : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void ended(int index);
};

// The engine of the item or of the nearest item above it that QML made.
QQmlEngine* engineAbove(QQuickItem* item)
{
    // The walk goes up through parent items because the context item itself may have no QML
    // context, which would leave qmlEngine with nothing to return.
    for (; item; item = item->parentItem()) {
        if (QQmlEngine* engine = qmlEngine(item))
            return engine;
    }
    return nullptr;
}

QVariantList rows(const QList<DisplayWindowInfo>& sources)
{
    QVariantList list;
    list.reserve(sources.size());
    for (const DisplayWindowInfo& source : sources) {
        // One map per source; the sheet receives these keys through its sources property.
        list.append(QVariantMap{{QStringLiteral("title"), source.title},
                                {QStringLiteral("appName"), source.appName},
                                {QStringLiteral("isDisplay"), source.targetType == MireluneTargetType::display}});
    }
    return list;
}

}  // namespace

void setDesktopSourcePickerSheetUrl(const QUrl& url)
{
    sheetUrl() = url;
}

QCoro::Task<std::optional<DisplayWindowInfo>> showDesktopSourcePickerSheet(QQuickItem* context,
                                                                           QList<DisplayWindowInfo> sources)
{
    const QPointer<QQuickItem> page(context);
    QQmlEngine* engine = engineAbove(context);
    QQuickWindow* window = context ? context->window() : nullptr;
    if (!engine || !window) {
        AppLog::debug(QStringLiteral("[DesktopPlatformAdapter] no window to show the source list in"));
        co_return std::nullopt;
    }
    QQmlComponent component(engine, sheetUrl());
    // Creation is split in two so that the initial properties and the parents are in place before
    // the sheet's creation completes.
    QObject* created = component.beginCreate(engine->rootContext());
    auto* sheet = qobject_cast<QQuickItem*>(created);
    if (!sheet) {
        AppLog::debug(QStringLiteral("[DesktopPlatformAdapter] the source list cannot be shown: ") + component.errorString());
        // The created object may exist but not be an item, so it is deleted here; deleting a null
        // pointer does nothing.
        delete created;
        co_return std::nullopt;
    }
    // C++ ownership keeps the QML engine's garbage collector away from the sheet; its QObject
    // parent or deleteLater ends it instead.
    QQmlEngine::setObjectOwnership(sheet, QQmlEngine::CppOwnership);
    component.setInitialProperties(sheet, {{QStringLiteral("sources"), rows(sources)}});
    // The visual parent makes the sheet draw over the window, and the QObject parent lets it go
    // with the content item.
    sheet->setParentItem(window->contentItem());
    sheet->setParent(window->contentItem());
    component.completeCreate();
    const QPointer<QQuickItem> shown(sheet);
    // Connected by signature because closed() is declared in QML; once closed, the sheet deletes
    // itself.
    QObject::connect(sheet, SIGNAL(closed()), sheet, SLOT(deleteLater()));

    // Owned by the coroutine frame, so its connections end when the task returns.
    const auto outcome = std::make_unique<SheetOutcome>();
    QObject::connect(sheet, SIGNAL(finished(int)), outcome.get(), SIGNAL(ended(int)));
    // A sheet that is destroyed before it answers ends the wait with -1.
    QObject::connect(sheet, &QObject::destroyed, outcome.get(), [o = outcome.get()] { emit o->ended(-1); });
    QObject::connect(context, &QObject::destroyed, outcome.get(), [o = outcome.get()] { emit o->ended(-1); });
    auto ending = qCoro(outcome.get(), &SheetOutcome::ended);
    const int index = co_await ending;

    // A page that went away takes its answer with it, and its sheet.
    if (!page) {
        // A QPointer is needed here because the sheet may already be deleted by the time the
        // context's destruction ends the wait.
        if (shown)
            shown->deleteLater();
        co_return std::nullopt;
    }
    // Rejects the -1 endings and any index past the list, for example 3 when there are three
    // sources.
    if (index < 0 || index >= sources.size())
        co_return std::nullopt;
    co_return sources.at(index);
}

}  // namespace quorvel

#include "desktop_source_picker_sheet.moc"
