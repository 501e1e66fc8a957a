#pragma once

// Capture on an X11 desktop: displays and windows through xcb, frames scaled
// to 640 × 360 BGRA at most 30 a second (newest only: each tick grabs anew),
// and the system sound from the default output's monitor source.
//
// A display grab reads the root window, which shows this program's own
// windows too: their areas go with each frame, to be left out of the colours
// taken from it.

#include "capture/capture_backend.h"

namespace mirelune {

class X11CaptureBackend final : public CaptureBackend {
public:
    static constexpr double kFramesPerSecond = 30.0;

    // The X display to use; empty for DISPLAY.
    explicit X11CaptureBackend(QString displayName = {});

    QString name() const override { return QStringLiteral("x11"); }
    void queryContent(std::function<void(std::optional<CaptureContent>, const QString& error)> completion) override;
    CaptureDisplay mainDisplay() const override;
    std::shared_ptr<CaptureStream> createStream(const CaptureTarget& target, CaptureStreamOutput& output,
                                                QString* error) override;
    QVariantMap audioDeviceStatus() override;
    QVariantMap installAudioDevice() override;

private:
    const QString m_displayName;
};

}  // namespace mirelune
