// Ways to make an output file fail without filling a real disk: a name that
// leads to /dev/full (every write there fails with "No space left on device"),
// and an existing file that cannot be written, even by root.
#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace tavrin_test {

// The text a writer reports when the device is full.
inline std::string no_space_text(const std::string &name) {
  return "Could not write " + name + ": No space left on device";
}

// Makes name a link to /dev/full.
inline void link_to_full_device(const fs::path &name) {
  if (name.has_parent_path()) fs::create_directories(name.parent_path());
  fs::create_symlink("/dev/full", name);
}

// The names in a folder, sorted: temporary files left behind show up here.
inline std::vector<std::string> names_in(const fs::path &folder) {
  std::vector<std::string> names;
  for (const auto &entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// An existing file made read-only: its mode for an ordinary user, and the
// immutable flag for root, whom the mode does not stop. The flag is taken away
// again at the end so that the scratch folder can be removed. reason() is empty
// when the file is read-only; otherwise a test skips with it.
class ReadOnlyFile {
 public:
  ReadOnlyFile(const fs::path &name, const std::string &content) : name_(name) {
    write_file(name, content);
    fs::permissions(name, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    if (::geteuid() != 0) return;
    immutable_ = set_immutable(true);
    if (!immutable_) reason_ = "root can write a read-only file, and " + reason_;
  }
  ~ReadOnlyFile() {
    if (immutable_) set_immutable(false);
  }
  ReadOnlyFile(const ReadOnlyFile &) = delete;
  ReadOnlyFile &operator=(const ReadOnlyFile &) = delete;

  const std::string &reason() const { return reason_; }

 private:
  bool set_immutable(bool on) {
    const int descriptor = ::open(name_.c_str(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    bool done = descriptor >= 0 && ::ioctl(descriptor, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
      flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
      done = ::ioctl(descriptor, FS_IOC_SETFLAGS, &flags) == 0;
    }
    if (!done) reason_ = std::string("the immutable flag cannot be set: ") + std::strerror(errno);
    if (descriptor >= 0) ::close(descriptor);
    return done;
  }

  fs::path name_;
  bool immutable_ = false;
  std::string reason_;
};

}  // namespace tavrin_test
