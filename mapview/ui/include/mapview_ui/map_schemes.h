#pragma once

namespace pictrail {

// Makes "cmd:" an address the map pages may navigate to, so that the view sees those navigations
// and can cancel them. Must run before the application object is made.
void RegisterMapUrlSchemes();

} // namespace pictrail
