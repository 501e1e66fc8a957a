import QtQuick

// The strip's still tile (the colour picker's), with the update button over it.
StaticDeviceWidget {
    id: tile
    overlay: Component {
        DeviceUpdateButton { device: tile.device }
    }
}
