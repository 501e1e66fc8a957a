/*
 * Gives QML the Rhythm page's controller and registers the page's types. The host first looks for
 * a controller in the service registry and builds its own when none is found, so a page always
 * gets one. Either way a shared pointer holds it, and when the controller is created here, the
 * deleter closes it and then deletes it later.
 */
#include "features/rhythm/rhythm_qml.h"

#include "core/utils/service_registry.h"
#include "features/rhythm/desktop_rhythm_sync_controller.h"
#include "features/rhythm/music_palette_editor_state.h"
#include "features/rhythm/music_sync_device_picker_state.h"
#include "features/rhythm/rhythm_palette_tile_painter.h"
#include "features/rhythm/rhythm_view_style.h"
#include "features/rhythm/rhythm_wave_painter.h"
#include "log/app_log.h"

#include <QQmlEngine>

namespace quorvel {

DesktopRhythmSyncHost::DesktopRhythmSyncHost(QObject* parent) : QObject(parent)
{
    // A failing lookup is logged and treated like an empty one, so it leads to the fallback below
    // instead of leaving the constructor.
    try {
        m_controller = ServiceRegistry::instance().find<DesktopRhythmSyncController>();
    } catch (const std::exception& e) {
        AppLog::print(QStringLiteral("[DesktopRhythmSyncHost] ") + QString::fromUtf8(e.what()));
    }
    if (!m_controller) {
        // Same deleter as the route binding's: onClose, then deleteLater, so the page can still
        // read the controller while it is torn down.
        m_controller = std::shared_ptr<DesktopRhythmSyncController>(new DesktopRhythmSyncController,
                                                                    [](DesktopRhythmSyncController* c) {
                                                                        c->onClose();
                                                                        c->deleteLater();
                                                                    });
        // onInit runs only for a controller made here; one from the registry is used as found.
        m_controller->onInit();
    }
}

DesktopRhythmSyncHost::~DesktopRhythmSyncHost() = default;

QObject* DesktopRhythmSyncHost::controller() const
{
    // QML gets a raw pointer; the shared pointer this host holds keeps the object alive at least
    // as long as the host.
    return m_controller.get();
}

void registerRhythmQmlTypes()
{
    qmlRegisterType<DesktopRhythmSyncHost>("Quorvel.Rhythm", 1, 0, "DesktopRhythmSyncHost");
    qmlRegisterType<MusicSyncDevicePickerState>("Quorvel.Rhythm", 1, 0, "MusicSyncDevicePickerState");
    qmlRegisterType<MusicPaletteEditorState>("Quorvel.Rhythm", 1, 0, "MusicPaletteEditorState");
    qmlRegisterType<RhythmWavePainter>("Quorvel.Rhythm", 1, 0, "RhythmWavePainter");
    qmlRegisterType<RhythmPaletteTilePainter>("Quorvel.Rhythm", 1, 0, "RhythmPaletteTilePainter");
    qmlRegisterSingletonType<RhythmViewStyle>("Quorvel.Rhythm", 1, 0, "RhythmViewStyle",
                                              [](QQmlEngine*, QJSEngine*) -> QObject* { return new RhythmViewStyle; });
    // Named for QML only so the controller's properties and signals are typed; QML cannot create
    // one and has to read it from a host.
    qmlRegisterUncreatableType<DesktopRhythmSyncController>("Quorvel.Rhythm", 1, 0, "DesktopRhythmSyncController",
                                                            QStringLiteral("The page's host provides it"));
}

} // namespace quorvel

#include "moc_rhythm_qml.cpp"
