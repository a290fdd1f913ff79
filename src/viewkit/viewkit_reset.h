// The view kit's singletons back to their first state, for tests: the theme, its customizer and the text
// styles.
// Each library has one such function for its own singletons (see core/core_reset.h).
#pragma once

namespace velmora {

void resetViewkitForTests();

}  // namespace velmora
