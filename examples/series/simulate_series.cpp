// simulate-series: writes the example series, patterns of the SiC + Zn mixture on heating,
// from the model refined against the measured pattern of examples/sic-zn.
//
// Run in a job folder prepared from examples/sic-zn (ftable.d, symope.d, reflexa.d,
// atomsa.d, SiC_Zn.int). The measured pattern is refined first, at level 8 over 20 to 100
// degrees, as the example's console answers do; that model then gives every pattern:
//   - temperature T rising evenly from 300 to 400 K over the series;
//   - the cells expanding from the refined ones (at 300 K) with linear coefficients of
//     4.5e-6/K for SiC and 1.5e-5/K (a) and 5.5e-5/K (c) for zinc;
//   - the weight fractions moving evenly from 50 : 50 to 80 : 20 (SiC : Zn), the sum of the
//     two scale factors kept;
//   - Poisson counting noise on the calculated counts, from one seed for the series.
// Two choices make a hard series: --jump N:F multiplies every cell edge by F from pattern N on
// (a first-order transition's jump), and --empty N leaves pattern N without either phase (the
// shutter closed, or a voxel beside the sample): background and noise only.
// Writes OUT/pattern-NNN.int, OUT/truth.tsv (the true cells and weight fractions) and the
// refined model as the series' start files OUT/reflexa.d and OUT/atomsa.d.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "vesk/refinement.hpp"
#include "support/pattern_simulation.hpp"
#include "textio/layout.hpp"

namespace {

using namespace vesk;

struct Options {
  int count = 200;
  std::uint64_t seed = 20261215;
  std::string out = "patterns";
  int jump_from = 0;         // the first pattern of the jumped cells (0: none)
  double jump_factor = 1.0;  // of every cell edge
  int empty = 0;             // the pattern without the phases (0: none)
};

constexpr double kT0 = 300.0, kT1 = 400.0;       // K
constexpr double kAlphaSiC = 4.5e-6;              // 1/K
constexpr double kAlphaZnA = 1.5e-5, kAlphaZnC = 5.5e-5;
constexpr double kSiCFirst = 0.5, kSiCLast = 0.8;  // weight fraction of SiC

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 >= argc) {
      std::cerr << "usage: simulate-series [--count N] [--seed S] [--out DIR] [--jump N:F] [--empty N]\n";
      std::exit(2);
    }
    const std::string v = argv[++i];
    if (a == "--count") o.count = std::atoi(v.c_str());
    else if (a == "--seed") o.seed = std::strtoull(v.c_str(), nullptr, 10);
    else if (a == "--out") o.out = v;
    else if (a == "--jump" && v.find(':') != std::string::npos) {
      o.jump_from = std::atoi(v.c_str());
      o.jump_factor = std::atof(v.c_str() + v.find(':') + 1);
    } else if (a == "--empty") o.empty = std::atoi(v.c_str());
    else {
      std::cerr << "simulate-series: unknown option " << a << "\n";
      std::exit(2);
    }
  }
  if (o.count < 2) o.count = 2;
  return o;
}

// The scan record (line 4) of the measured pattern's data file: its wavelengths and steps.
std::string scan_record(const std::string& data_file) {
  std::ifstream in(data_file);
  std::string line;
  for (int i = 0; i < 4; ++i) std::getline(in, line);
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = parse(argc, argv);
  try {
    Job job;
    job.data_file = "SiC_Zn.int";
    job.profile_file = "reflexa.d";
    job.structure_file = "atomsa.d";
    job.range_deg = std::array<float, 2>{20.0f, 100.0f};
    job.selection.level = 8;
    job.title = "SiC (3C) and Zn, simulated heating series";
    Refinement refinement(job);
    refinement.refine();

    // The refined model at 300 K, also the start of the series.
    std::filesystem::create_directories(o.out);
    refinement.write_profile_file(o.out + "/reflexa.d");
    refinement.write_structure_file(o.out + "/atomsa.d");
    auto value = [&](const char* name) { return double{refinement.parameter(name).value}; };
    const double sic_a = value("c1.a"), zn_a = value("c2.a"), zn_c = value("c2.c");
    const double scale_sum = value("c1.scale") + value("c2.scale");
    const std::string scan = scan_record(job.data_file);

    std::ofstream truth(o.out + "/truth.tsv");
    truth << "pattern\tT\tc1.a\tc2.a\tc2.c\tc1.wt\tc2.wt\n";
    testing::CountingNoise noise(o.seed);
    for (int i = 0; i < o.count; ++i) {
      const double f = static_cast<double>(i) / (o.count - 1);
      const double t = kT0 + f * (kT1 - kT0);
      const double w = kSiCFirst + f * (kSiCLast - kSiCFirst);
      const double jump = o.jump_from > 0 && i + 1 >= o.jump_from ? o.jump_factor : 1.0;
      const double phases = i + 1 == o.empty ? 0.0 : 1.0;
      const float a1 = static_cast<float>(jump * sic_a * (1.0 + kAlphaSiC * (t - kT0)));
      const float a2 = static_cast<float>(jump * zn_a * (1.0 + kAlphaZnA * (t - kT0)));
      const float c2 = static_cast<float>(jump * zn_c * (1.0 + kAlphaZnC * (t - kT0)));
      for (const char* name : {"c1.a", "c1.b", "c1.c"}) refinement.set_parameter(name, a1);
      for (const char* name : {"c2.a", "c2.b"}) refinement.set_parameter(name, a2);
      refinement.set_parameter("c2.c", c2);
      refinement.set_parameter("c1.scale", static_cast<float>(phases * scale_sum * w));
      refinement.set_parameter("c2.scale", static_cast<float>(phases * scale_sum * (1.0 - w)));
      const Results r = refinement.evaluate();

      char name[32];
      std::snprintf(name, sizeof name, "pattern-%03d", i + 1);
      std::ostringstream title;
      title.setf(std::ios::fixed);
      title.precision(1);
      title << "SiC + Zn simulated, " << name << ", T = " << t << " K";
      std::vector<LayoutValue> counts;
      for (float mu : r.calculated) counts.emplace_back(static_cast<float>(noise.poisson(mu)));
      std::ofstream data(o.out + "/" + name + ".int");
      write_layout(data, "(A)", {title.str()});
      write_layout(data, "(10I5)", {0, 0, 0, 0});
      write_layout(data, "(10I5)", {static_cast<int>(counts.size())});
      data << scan << '\n';
      write_layout(data, "(7F10.5)", {0.0f});
      write_layout(data, "(10F7.0)", counts);

      truth.precision(7);
      truth << name << ".int\t" << t << '\t' << a1 << '\t' << a2 << '\t' << c2 << '\t' << phases * 100.0 * w
            << '\t' << phases * 100.0 * (1.0 - w) << '\n';
    }
  } catch (const Error& e) {
    std::cerr << "simulate-series: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
