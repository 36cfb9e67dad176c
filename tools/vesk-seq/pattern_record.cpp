#include "pattern_record.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

#include "seq_error.hpp"

namespace vesk::seq {

namespace fs = std::filesystem;

namespace {

constexpr const char* kInputsTag = "# inputs ";

// 64-bit FNV-1a.
struct Fnv {
  std::uint64_t h = 0xcbf29ce484222325ull;
  void add(const std::string& bytes) {
    for (unsigned char c : bytes) {
      h ^= c;
      h *= 0x100000001b3ull;
    }
    // A separator that no text holds, so that ("ab","c") and ("a","bc") differ.
    h ^= 0xff;
    h *= 0x100000001b3ull;
  }
};

}  // namespace

std::optional<std::string> read_whole_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return text;
}

std::string inputs_fingerprint(const std::vector<std::string>& files, const std::string& choices) {
  Fnv f;
  f.add(choices);
  for (const std::string& file : files) {
    const auto text = read_whole_file(file);
    f.add(text ? "file" : "missing " + file);
    if (text) f.add(*text);
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(f.h));
  return hex;
}

std::string temporary_path(const std::string& path) {
  return path + ".vesk-seq-" + std::to_string(getpid()) + ".tmp";
}

AtomicFile::AtomicFile(std::string path) : path_(std::move(path)), temp_(temporary_path(path_)) {
  errno = 0;
  out_.open(temp_, std::ios::binary | std::ios::trunc);
  if (!out_) fail(path_, ": cannot be written (", errno ? std::strerror(errno) : "it cannot be opened", ")");
}

AtomicFile::~AtomicFile() {
  if (!committed_) {
    out_.close();
    std::remove(temp_.c_str());
  }
}

namespace {

// Syncs a file or folder to the disk; the reason when that fails, else "". A file system that
// cannot sync (EINVAL) has nothing to report.
std::string synced(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | flags);
  if (fd < 0) return std::strerror(errno);
  const int error = ::fsync(fd) != 0 && errno != EINVAL ? errno : 0;
  ::close(fd);
  return error ? std::strerror(error) : "";
}

}  // namespace

void AtomicFile::commit(Sync sync) {
  errno = 0;
  out_.close();
  std::string why = !out_ ? (errno ? std::strerror(errno) : "an output error") : "";
  if (why.empty() && sync == Sync::synced) why = synced(temp_, 0);
  if (!why.empty()) {
    std::remove(temp_.c_str());
    committed_ = true;  // nothing left to remove
    fail(path_, ": cannot be written (", why, "); it is left as it was");
  }
  if (std::rename(temp_.c_str(), path_.c_str()) != 0) fail(path_, ": cannot be replaced (", std::strerror(errno), ")");
  committed_ = true;
  if (sync == Sync::synced) {
    const std::string folder = fs::path(path_).parent_path().string();
    if (const std::string failed = synced(folder.empty() ? "." : folder, O_DIRECTORY); !failed.empty())
      fail(path_, ": written, but its folder cannot be synced (", failed, "); a crash of the machine may lose it");
  }
}

bool is_temporary(const std::string& name) {
  // The engine's temporary of a file is a hidden name beside it, six letters or digits after.
  static const std::regex kTemporary(R"(.+\.vesk-seq-[0-9]+\.tmp|\..+\.vesk-seq-[0-9]+\.tmp\.[A-Za-z0-9]{6})");
  return std::regex_match(name, kTemporary);
}

void write_atomically(const std::string& path, const std::string& text) {
  AtomicFile file(path);
  file.out() << text;
  file.commit();
}

void write_record(const std::string& folder, const PatternRecord& record) {
  Table table;
  table.columns = record.row.columns;
  table.rows.push_back(record.row.cells);
  write_atomically(folder + "/" + kRecordFile, kInputsTag + record.inputs + "\n" + table_text(table));
}

std::optional<PatternRecord> read_record(const std::string& folder) {
  const std::string path = folder + "/" + kRecordFile;
  const auto text = read_whole_file(path);
  if (!text || text->rfind(kInputsTag, 0) != 0) return std::nullopt;
  const std::size_t eol = text->find('\n');
  if (eol == std::string::npos) return std::nullopt;
  PatternRecord record;
  record.inputs = text->substr(std::char_traits<char>::length(kInputsTag),
                               eol - std::char_traits<char>::length(kInputsTag));
  try {
    const Table table = parse_table(std::string_view(*text).substr(eol + 1), path);
    if (table.rows.size() != 1) return std::nullopt;
    record.row = Row{table.columns, table.rows[0]};
  } catch (const SeqError&) {
    return std::nullopt;
  }
  return record;
}

}  // namespace vesk::seq
