import QtQuick
import QtQuick.Controls

ApplicationWindow {
    id: window
    objectName: "mainWindow"
    width: 420
    height: 780
    minimumWidth: 420
    maximumWidth: 420
    minimumHeight: 780
    maximumHeight: 780
    visible: true
    title: "quorvel"
    color: "#20232A"
}
