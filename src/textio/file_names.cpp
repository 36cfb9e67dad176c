#include "textio/file_names.hpp"

namespace vesk {

FileNames file_names;

std::string FileNames::in_work_dir(std::string_view name) const {
  if (work_dir.empty() || (!name.empty() && name.front() == '/')) return std::string(name);
  return work_dir + "/" + std::string(name);
}

}  // namespace vesk
