#pragma once

namespace hue_recovered::palette_test {

// Every operator new of the palette test program is counted, so that a test
// can show that a call allocated nothing.
long long OperatorNewCalls();

}  // namespace hue_recovered::palette_test
