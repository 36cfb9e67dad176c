// Runs the real vesk binary in a folder with a script of console answers on standard
// input, and collects its exit status, its console text and its listing /tmp/vesk.txt.
// Tests that use it live in tests/e2e, which CTest runs one at a time (the binary's
// /tmp files are fixed).
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vesk::testing {

struct BinaryRun {
  int status = -1;
  std::string console;
  std::string listing;

  std::vector<std::string> console_lines() const { return lines_of(console); }
  std::vector<std::string> listing_lines() const { return lines_of(listing); }

  static std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream s(text);
    for (std::string line; std::getline(s, line);) lines.push_back(line);
    return lines;
  }
};

inline std::string slurp(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline BinaryRun run_vesk(const std::filesystem::path& folder, const std::string& answers) {
  std::ofstream(folder / "answers.txt") << answers;
  std::filesystem::remove("/tmp/vesk.txt");
  const std::string command = "cd '" + folder.string() + "' && '" + VESK_BINARY +
                              "' < answers.txt > console.txt 2>&1";
  const int raw = std::system(command.c_str());
  BinaryRun run;
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.console = slurp(folder / "console.txt");
  run.listing = slurp("/tmp/vesk.txt");
  return run;
}

}  // namespace vesk::testing
