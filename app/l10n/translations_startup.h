#pragma once

namespace quorvel {

// The start-up translations step: installs the merged registry
// (ExtendedAppTranslations) in the translation store, sets the current
// locale to the device locale and the fallback to en_US, follows later
// changes of the device locale, and logs the locale. Safe to call again
// (the registry is built once; the store just takes it again).
void initializeTranslations();

} // namespace quorvel
