/*
 * Registers the program page types in the QML module Quorvel.Program 1.0. The picker state and the
 * controller finder can be created from QML, while the tab and editor controllers can only be used
 * as instances handed in from C++.
 */
#include "features/program/program_qml.h"

#include "features/program/program_editor_controller.h"
#include "features/program/program_picker_state.h"
#include "features/program/program_tab_controller.h"

#include <QQmlEngine>

namespace quorvel {

void registerProgramQmlTypes()
{
    qmlRegisterType<ProgramPickerState>("Quorvel.Program", 1, 0, "ProgramPickerState");
    qmlRegisterType<ProgramControllers>("Quorvel.Program", 1, 0, "ProgramControllers");
    qmlRegisterUncreatableType<ProgramTabController>("Quorvel.Program", 1, 0, "ProgramTabController",
                                                     QStringLiteral("The main tab registers it"));
    qmlRegisterUncreatableType<ProgramEditorController>("Quorvel.Program", 1, 0, "ProgramEditorController",
                                                        QStringLiteral("The editor route registers it"));
}

} // namespace quorvel
