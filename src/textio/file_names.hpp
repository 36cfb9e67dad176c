// The program's fixed file names, kept in one place so that in-process tests can point
// them at a private folder. The running program never changes them.
#pragma once

#include <string>
#include <string_view>

namespace vesk {

struct FileNames {
  std::string listing = "/tmp/vesk.txt";       // the listing, channel 21
  std::string xydata = "/tmp/xydata";          // the pattern display file, channel 23
  std::string reservepro = "/tmp/reservepro";  // reserve copy of the best profile parameters
  std::string reservestr = "/tmp/reservestr";  // reserve copy of the best structural parameters
  std::string work_dir;                        // folder of the table and parameter files; empty = current

  // A name from the working folder (ftable.d, symope.d, reflexa.d, a typed name) as opened.
  std::string in_work_dir(std::string_view name) const;
};

extern FileNames file_names;

}  // namespace vesk
