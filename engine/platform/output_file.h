// Output files that know whether everything written to them reached the file: a
// buffered stream over a file descriptor that keeps the system's reason for the
// first write that failed, and a finish that closes, checks and, for a file
// written whole, renames the finished file into place.
#pragma once

#include <array>
#include <ostream>
#include <streambuf>
#include <string>

namespace tavrin::platform {

enum class FileMode {
  kAppend,   // add to the end, creating the file
  kCreate,   // create or empty the file and write it in place
  kReplace,  // write beside it under a temporary name, renamed over it when finished
};

// The stream buffer of an output file. After a failed write it takes nothing
// more, so the stream goes bad and the rest of the file costs no system calls.
class FileBuffer : public std::streambuf {
 public:
  FileBuffer();
  ~FileBuffer() override;
  FileBuffer(const FileBuffer &) = delete;
  FileBuffer &operator=(const FileBuffer &) = delete;

  void attach(int descriptor);
  bool is_open() const { return descriptor_ >= 0; }
  // Writes what is buffered and closes; false when a write or the close failed.
  bool close();
  // errno of the first failed write or close since attach, 0 when none.
  int error() const { return error_; }

 protected:
  int_type overflow(int_type ch) override;
  int sync() override;

 private:
  bool drain();

  int descriptor_ = -1;
  int error_ = 0;
  std::array<char, 8192> buffer_{};
};

class OutputFile : public std::ostream {
 public:
  OutputFile();
  OutputFile(const std::string &name, FileMode mode);
  // A file that was not finished is closed; a temporary is removed, so that an
  // abandoned replacement never takes the place of the file.
  ~OutputFile() override;

  // Opens the file; false when it cannot be opened for writing. A replacing
  // file whose name is taken by something other than a plain file (a link, a
  // device) is written in place, and an existing file that cannot be written
  // counts as one that cannot be opened, as before the replacement existed.
  bool open(const std::string &name, FileMode mode);
  bool is_open() const { return buffer_.is_open(); }
  const std::string &name() const { return name_; }

  // True once something written did not reach the file.
  bool write_failed() const { return buffer_.error() != 0; }
  // Writes the rest, closes and renames a replacement into place; true when
  // everything written reached the file.
  bool finish();
  // Closes without finishing (see the destructor).
  void abandon();
  // "Could not write <name>: <the system's reason>".
  std::string failure_text() const;

 private:
  FileBuffer buffer_;
  std::string name_;
  std::string temporary_;  // empty unless replacing
  int error_ = 0;          // the reason of a failed open, close or rename
};

}  // namespace tavrin::platform
