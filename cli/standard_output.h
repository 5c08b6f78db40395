// The runner's own lines on standard output (delivered lots, the summary). A
// reader that goes away early, as "| head" does, costs nothing but those lines:
// SIGPIPE is ignored, the first failed write is noted, and nothing more is
// written there while the run goes on.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace tavrin::cli {

class StandardOutput {
 public:
  explicit StandardOutput(std::FILE *stream = stdout) : stream_(stream) {}

  // Writes one line; false once the stream has failed (then nothing is written).
  bool write_line(std::string_view text);
  // Writes out what is buffered and notes a failure.
  void flush();

  bool failed() const { return error_ != 0; }
  // The reader closed its end of a pipe: the lines were not wanted any more.
  bool reader_gone() const;
  // What went wrong, for standard error; empty without a failure.
  std::string failure_text() const;

 private:
  // Flushes and notes the error of a failed write (`write_error`, when known).
  void check(int write_error);

  std::FILE *stream_;
  int error_ = 0;  // errno of the first failed write
};

// Ignores SIGPIPE, so that a closed standard output is a failed write, not the
// end of the process.
void ignore_broken_pipes();

}  // namespace tavrin::cli
