// The correction menu shown before every refinement: hand corrections through the parameter
// tables, the help text on typing new values, and the decision handed back to the driver.
#include "driver/parameter_correction.hpp"

#include <climits>

#include "report/parameter_tables.hpp"
#include "textio/channels.hpp"
#include "textio/free_format.hpp"

namespace vesk {

namespace {

constexpr int kNoAnswer = INT_MIN;  // left in place by an answer without a value (a slash)

void show_help() {
  console_out() << '\n';
  say("  In order to change parameter values,");
  say("    Input X(new) to change as X(old) = X(new)");
  say("    Input 0.00001 for X(new) = 0");
  say("    Input 0 for no change");
}

// One answer from -2 to 5; anything else (and an answer without a value) shows the menu again.
int ask_menu() {
  for (;;) {
    say(" ");
    say("  -1: terminate job (results will be aborted)");
    say("   0: no change");
    say("   1: correct global and profile parameters");
    say("   2: correct structural parameters");
    say("   3: correct scale, OATM, or texture parameters");
    say("   4: see the pattern before the l.s.");
    say("   5: how to change parameter values ?");
    int answer = kNoAnswer;
    ask({&answer});
    if (answer >= -2 && answer <= 5) return answer;
  }
}

}  // namespace

void CORRECT(int& code) {
  for (;;) {
    console_out() << "\n\n" << section_heading("Correction of parameters before the l.s.") << '\n';
    switch (ask_menu()) {
      case 0: code = 0; return;     // refine now
      case 4: code = -1; return;    // preview the pattern, then this menu again
      case -1:
      case -2: code = -2; return;   // abandon the pass
      case 1: PROTABLE(0); break;
      case 2: STRTABLE(kConsole, 0); break;
      case 3: PROTABLE(1); break;
      default: show_help(); break;  // 5
    }
  }
}

}  // namespace vesk
