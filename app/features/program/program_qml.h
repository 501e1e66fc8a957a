#pragma once

namespace quorvel {

// Makes the program pages' types known to QML as module "Quorvel.Program" 1.0.
void registerProgramQmlTypes();

} // namespace quorvel
