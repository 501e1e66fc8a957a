import QtQuick

// The home strip's live tile, with the update button over it.
AnimatedDeviceWidget {
    id: tile
    overlay: Component {
        DeviceUpdateButton { device: tile.device }
    }
}
