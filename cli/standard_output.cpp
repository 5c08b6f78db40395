// Standard output that survives its reader (see standard_output.h).
#include "standard_output.h"

#include <poll.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace tavrin::cli {

namespace {

// Why writes to the stream fail when the failing write itself is past: a pipe
// without a reader reports an error condition to poll.
int probe_error(std::FILE *stream) {
  pollfd target{fileno(stream), POLLOUT, 0};
  if (poll(&target, 1, 0) == 1 && (target.revents & POLLERR) != 0) return EPIPE;
  return EIO;
}

}  // namespace

bool StandardOutput::write_line(std::string_view text) {
  if (failed()) return false;
  errno = 0;
  std::fwrite(text.data(), 1, text.size(), stream_);
  std::fputc('\n', stream_);
  // The engine writes to the same stream, so its failures show here too.
  if (std::ferror(stream_)) check(errno);
  return !failed();
}

void StandardOutput::flush() {
  if (!failed()) check(0);
}

void StandardOutput::check(int write_error) {
  // A stream in error state still tries to write what it holds, and so tells why.
  errno = 0;
  if (std::fflush(stream_) == 0 && !std::ferror(stream_)) return;
  if (errno != 0) write_error = errno;
  error_ = write_error != 0 ? write_error : probe_error(stream_);
}

bool StandardOutput::reader_gone() const {
  return error_ == EPIPE;
}

std::string StandardOutput::failure_text() const {
  if (!failed()) return {};
  if (reader_gone()) return "standard output was closed by its reader";
  return std::string("standard output could not be written: ") + std::strerror(error_);
}

void ignore_broken_pipes() {
  std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace tavrin::cli
