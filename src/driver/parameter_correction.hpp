// CORRECT: the correction menu before a refinement; returns 0 refine, -1 preview, -2 abandon.
#pragma once

#include <string>

namespace vesk {

// Shows the menu until the user refines (code 0), asks for a preview of the pattern
// (code -1) or abandons the pass (code -2); the corrections of answers 1 to 3 go through
// the parameter tables, answer 5 shows how to type new values.
//   code  out: 0, -1 or -2; its value on entry is not used
void CORRECT(int& code);

}  // namespace vesk
