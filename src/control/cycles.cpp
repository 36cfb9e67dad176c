#include "control/cycles.hpp"

#include "control/parameter_selection.hpp"
#include "engine/pattern_display.hpp"
#include "engine/refinement.hpp"
#include "engine/reserve_copy.hpp"
#include "paramfiles/profile_file.hpp"
#include "paramfiles/structure_file.hpp"
#include "report/bragg_r_factors.hpp"
#include "report/parameter_tables.hpp"
#include "report/result_tables.hpp"
#include "textio/channels.hpp"
#include "textio/context.hpp"
#include "textio/file_names.hpp"
#include "textio/free_format.hpp"
#include "textio/layout.hpp"
#include "textio/run_stop.hpp"

namespace vesk {

namespace {

constexpr int kPreview = -1;

// The mode dialogue; returns an answer in -3 ... 40.
int ask_mode(Context& ctx, int cycle) {
  for (;;) {
    if (cycle > 15) write_layout(ctx, kConsole, "(/,'  The number of cycles remained =',I3)", {41 - cycle});
    say(ctx, " ");
    say(ctx, " Select a mode of refinement:");
    say(ctx, "   -3: terminate/pause l.s. cycles");
    say(ctx, "   -2: full-manual (single-step)");
    say(ctx, "   -1: manual");
    say(ctx, "    0: automatic");
    if (cycle >= 2) say(ctx, "    n: repeat n times (n >= 1)");
    const int answer = ask_int(ctx);
    if (answer >= -3 && answer <= 40) return answer;
  }
}

// The console's side of a run of cycles: the user chooses the selections, and every new
// reserve copy is also written to the reserve files for the user.
class ConsoleCycles : public CycleDriver {
 public:
  ConsoleCycles(Context& ctx, const std::string& title, const RefinementCycles& refinement)
      : ctx_(ctx), title_(title), refinement_(refinement) {}

  int choose_mode(int cycle) override { return ask_mode(ctx_, cycle); }
  int select_level(int cycle, int& struc) override {
    int newsel = 0, n = 0;
    SELECTS(ctx_, cycle, newsel, n, struc);
    return n;
  }
  int select_codes(int cycle, int struc) override {
    int newsel = 0, n = 0;
    SELECTM(ctx_, cycle, newsel, n, struc);
    return n;
  }
  void reserve_kept() override {
    lowest_rwp_cycle_ = refinement_.cycle;
    if (save(INOUTPRO) && save(INOUTSTR)) note_reserve_copies_written(ctx_);
  }
  // The cycle whose parameters gave the lowest Rwp of the run, those of the reserve copy.
  int lowest_rwp_cycle() const { return lowest_rwp_cycle_; }
  void cycle_done() override { flush_listing(ctx_); }

 private:
  // A reserve file that cannot be written is told once per refinement; the run goes on with
  // the copy in memory.
  bool save(void (*writer)(Context&, int, const std::string&)) {
    try {
      writer(ctx_, kModeSave, title_);
      return true;
    } catch (const RunStop& failure) {
      flush_listing(ctx_);
      if (told_) return false;
      told_ = true;
      std::string reason = failure.message;
      if (reason.starts_with(kStopPrefix)) reason.erase(0, kStopPrefix.size());
      for (int unit : {kConsole, kListing}) {
        say(ctx_, unit, " Warning: a reserve copy could not be written: " + reason);
        say(ctx_, unit, " The parameters of the lowest Rwp are kept in memory for this run.");
      }
      return false;
    }
  }

  Context& ctx_;
  const std::string& title_;
  const RefinementCycles& refinement_;
  bool told_ = false;
  int lowest_rwp_cycle_ = 0;
};

// Option 1 after a divergence or a singular matrix: the parameters of the lowest Rwp of the
// run, as kept in memory; the reserve files are only a copy for the user.
void restore_lowest_rwp(Context& ctx) {
  auto& file_names = ctx.file_names;
  if (restore_reserve(ctx)) {
    for (int unit : {kConsole, kListing})
      write_layout(ctx, unit, "(/,'  Atomic parameters were read from datafile: ',A)",
                   {reserve_file(file_names.reservestr).shown()});
    return;
  }
  restore_run_start(ctx);
  for (int unit : {kConsole, kListing}) {
    say(ctx, unit, " ");
    say(ctx, unit, " No parameters of a lower Rwp were kept in this run of cycles:");
    say(ctx, unit, " the start values of the run are restored.");
  }
}

void report_stop(Context& ctx, int status, int cycle, const CycleRun& run) {
  write_layout(ctx, kConsole, "(/,/,/,' ')");
  switch (status) {
    case kSingularMatrix: say(ctx, " Singular matrix !!!"); break;
    case kDiverged: say(ctx, " Parameter divergence !!!"); break;
    case kCycleLimit: say(ctx, " L.S. was over 40 cycles !"); break;
    case kTerminated: say(ctx, " L.S. was terminated/paused."); break;
    case kRwpConstant: say(ctx, " Rwp factor dose not change."); break;
    case kConverged: say(ctx, " All parameters converge [d(x) < 5% of s(x)]."); break;
    default: break;
  }
  write_ls_line(ctx, kConsole, status_label(status), cycle, run, run.nvar);
  RBRAGG(ctx, 0);
  DISPLAY(ctx, 1);
}

// The end-of-run options; returns -1 go back, 0 terminate, 1 or 2 continue.
int ask_option(Context& ctx, bool ok, int& struc) {
  for (;;) {
    int option = -2;
    while (option < -1 || option > 2) {
      if (ok)
        write_layout(ctx, kConsole,
                     "(/,'  Enter option:',/,'   -1: go back to upper menu',/,"
                     "'    0: terminate l.s. cycles',/,'    1: continue  l.s. cycles',/,"
                     "'    2: display refined parameters & go back to this menu')");
      else
        write_layout(ctx, kConsole,
                     "(/,'  Enter option:',/,'   -1: go back to upper menu',/,"
                     "'    0: terminate l.s. cycles',/,"
                     "'    1: continue l.s. cycles with parameters for Rwp-minimum',/,"
                     "'    2: continue l.s. cycles without replacing parameters')");
      option = ask_int(ctx);
    }
    if (ok && option == 1 && struc == 0) {
      write_layout(ctx, kConsole,
                   "(/,'  Select:',/,'    0: refine structural parameters from next cycles',/,"
                   "'    1: no refinement of structural parameters')");
      struc = ask_int(ctx) == 0 ? 1 : 0;
    }
    if (!(ok && option == 2)) return option;
    INOUTGP(ctx, kConsole, 0);
    INOUTSTX(ctx, kConsole, 0);
    write_layout(ctx, kConsole,
                 "(/,'  Select:',/,'    0: go back to menu',/,"
                 "'    1: display refined structural parameters & back to menu')");
    if (ask_int(ctx) != 0) STRTABLE(ctx, kConsole, 1);
  }
}

// Terminating after a divergence or a singular matrix writes the parameters of the stopping
// cycle; when they give a higher Rwp than the reserve copy, the user is told before choosing
// the files, with both Rwp values and their cycles.
void note_worse_than_lowest(Context& ctx, int cycle, const CycleRun& run, int lowest_cycle) {
  if (!(run.Rwp > run.Rwp_min) || lowest_cycle == 0) return;
  for (int unit : {kConsole, kListing}) {
    write_layout(ctx, unit,
                 "(/,' Note: the parameters to be written are those of cycle',I3,', Rwp',F8.5,',',/,"
                 "'       above the lowest Rwp of this run,',F8.5,', of cycle',I3,'.',/,"
                 "'       Option 1 (continue l.s. cycles with parameters for Rwp-minimum)',/,"
                 "'       continues from the lowest; -1 below writes no file.')",
                 {cycle, run.Rwp, run.Rwp_min, lowest_cycle});
  }
}

void final_output(Context& ctx, int status, int cycle, const CycleRun& run, const std::string& title,
                  int lowest_cycle) {
  write_ls_line(ctx, kListing, status_label(status), cycle - 1, run, run.nvar);
  RBRAGG(ctx, 1);
  OUTTAB(ctx, 0);
  if (status == kDiverged || status == kSingularMatrix) note_worse_than_lowest(ctx, cycle, run, lowest_cycle);
  INOUTPRO(ctx, kModeOutput, title);
  INOUTSTR(ctx, kModeOutput, title);
}

void preview(Context& ctx) {
  CycleRun run;
  evaluate_pattern(ctx, run);
  write_ls_line(ctx, kConsole, status_label(kNormal), 1, run, 0);
  DISPLAY(ctx, 0);
}

}  // namespace

void CYCLES(Context& ctx, int ich, const std::string& title) {
  if (ich == kPreview) {
    preview(ctx);
    return;
  }
  write_layout(ctx, kConsole, "(/,15('-'),' Optimization was started ',31('-'))");
  RefinementCycles refinement;  // the variables and results of the last cycle persist across runs
  ConsoleCycles console(ctx, title, refinement);
  for (;;) {
    const int status = run_cycles(ctx, refinement, console);
    const int cycle = refinement.cycle;
    report_stop(ctx, status, cycle, refinement.run);
    const bool ok = status != kDiverged && status != kSingularMatrix;
    const int option = ask_option(ctx, ok, refinement.struc);
    if (option == -1) return;
    if (option == 0) {
      final_output(ctx, status, cycle, refinement.run, title, console.lowest_rwp_cycle());
      return;
    }
    if (option == 1 && !ok) restore_lowest_rwp(ctx);
  }
}

}  // namespace vesk
