import QtQuick

// A centred label shown whole where it can be: one line, two when it is too
// long for one, and a smaller size (down to minimumPixelSize) only when two
// lines do not hold it. Its height is the room it has.
Text {
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    wrapMode: Text.WordWrap
    maximumLineCount: 2
    fontSizeMode: Text.Fit
    elide: Text.ElideRight
    textFormat: Text.PlainText
}
