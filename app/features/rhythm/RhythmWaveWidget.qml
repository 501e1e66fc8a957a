import QtQuick
import Quorvel.Rhythm

// A sensitivity level's wave at the given size.
RhythmWavePainter {
    property int waveLevel: 1
    property bool isSelected: false
    level: waveLevel
    selected: isSelected
    implicitWidth: 48
    implicitHeight: 22
}
