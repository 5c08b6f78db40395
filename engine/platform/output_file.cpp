/*
 * Writes files through a fixed buffer over a POSIX descriptor and remembers the first error, so
 * that success can be judged once at the end. Stream output gathers in FileBuffer, whose drain
 * passes it to the system when the buffer fills, is flushed or is closed. OutputFile decides
 * whether those bytes go straight into the named file or into a temporary beside it. Callers open,
 * write and then call finish; without finish a temporary is deleted and the old file stays.
 */
#include "platform/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace tavrin::platform {

FileBuffer::FileBuffer() {
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

FileBuffer::~FileBuffer() {
  close();
}

void FileBuffer::attach(int descriptor) {
  close();
  descriptor_ = descriptor;
  // Reset only after close, which may still record an error of the previous file.
  error_ = 0;
}

bool FileBuffer::close() {
  // With no descriptor drain fails without recording an error, so closing a buffer that was never
  // attached returns true.
  drain();
  if (descriptor_ >= 0) {
    if (::close(descriptor_) != 0 && error_ == 0) error_ = errno;
    descriptor_ = -1;
  }
  return error_ == 0;
}

FileBuffer::int_type FileBuffer::overflow(int_type ch) {
  // A successful drain has emptied the buffer, so there is room for ch. An eof argument asks for
  // the flush alone.
  if (!drain()) return traits_type::eof();
  if (!traits_type::eq_int_type(ch, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(ch);
    pbump(1);
  }
  return traits_type::not_eof(ch);
}

int FileBuffer::sync() {
  return drain() ? 0 : -1;
}

bool FileBuffer::drain() {
  const char *data = pbase();
  auto left = static_cast<std::size_t>(pptr() - pbase());
  // The pointers are reset before any write, so after a failure the pending bytes are dropped and
  // not sent twice. The old range stays readable through data and left.
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  if (descriptor_ < 0 || error_ != 0) return false;
  while (left > 0) {
    const ssize_t written = ::write(descriptor_, data, left);
    // An interrupted call is repeated, and a partial write continues behind the bytes taken: 5000
    // of 8192 leaves 3192 for the next round.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      error_ = written < 0 ? errno : EIO;
      return false;
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  return true;
}

OutputFile::OutputFile() : std::ostream(nullptr) {
  // The base class is constructed before buffer_, so the buffer can be installed only here; rdbuf
  // also clears the bad state left by the null buffer.
  rdbuf(&buffer_);
}

OutputFile::OutputFile(const std::string &name, FileMode mode) : OutputFile() {
  open(name, mode);
}

OutputFile::~OutputFile() {
  abandon();
}

bool OutputFile::open(const std::string &name, FileMode mode) {
  abandon();
  clear();
  name_ = name;
  error_ = 0;
  const int flags =
      O_WRONLY | O_CREAT | O_CLOEXEC | (mode == FileMode::kAppend ? O_APPEND : O_TRUNC);
  if (mode == FileMode::kReplace) {
    struct stat existing {};
    const bool exists = ::lstat(name.c_str(), &existing) == 0;
    // Renaming needs write permission on the folder, not on the file, so without this test a
    // write-protected file would be replaced.
    if (exists && S_ISREG(existing.st_mode) &&
        ::faccessat(AT_FDCWD, name.c_str(), W_OK, AT_EACCESS) != 0) {
      error_ = errno;
      setstate(std::ios::badbit);
      return false;
    }
    if (!exists || S_ISREG(existing.st_mode)) {
      // The temporary lies in the same folder because rename cannot cross file systems, and the
      // process id keeps parallel runs apart.
      temporary_ = name + "." + std::to_string(::getpid()) + ".tmp";
      const int descriptor = ::open(temporary_.c_str(), flags | O_NOFOLLOW, 0666);
      if (descriptor >= 0) {
        // The umask reduces the mode given to open, so the old file's permission bits are set
        // explicitly.
        if (exists) ::fchmod(descriptor, existing.st_mode & 07777);
        buffer_.attach(descriptor);
        return true;
      }
      const int reason = errno;
      temporary_.clear();
      // A folder that takes no new file may still hold a writable file, which
      // is then written in place; any other reason ends here and leaves the
      // existing file as it is.
      if (reason != EACCES && reason != EPERM) {
        error_ = reason;
        setstate(std::ios::badbit);
        return false;
      }
    }
  }
  const int descriptor = ::open(name.c_str(), flags, 0666);
  if (descriptor < 0) {
    error_ = errno;
    setstate(std::ios::badbit);
    return false;
  }
  buffer_.attach(descriptor);
  return true;
}

bool OutputFile::finish() {
  if (!buffer_.is_open()) return false;
  bool complete = buffer_.close();
  if (!complete) error_ = buffer_.error();
  if (!temporary_.empty()) {
    // The rename comes after a successful close, when write errors are known. On failure the
    // temporary is removed and the old file remains untouched.
    if (complete && ::rename(temporary_.c_str(), name_.c_str()) != 0) {
      error_ = errno;
      complete = false;
    }
    if (!complete) ::unlink(temporary_.c_str());
    temporary_.clear();
  }
  if (!complete) setstate(std::ios::badbit);
  return complete;
}

void OutputFile::abandon() {
  // Closing still writes out the buffer, so a file opened in place keeps what was written to it.
  buffer_.close();
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    temporary_.clear();
  }
}

std::string OutputFile::failure_text() const {
  const int reason = error_ != 0 ? error_ : buffer_.error();
  return "Could not write " + name_ + ": " + std::generic_category().message(reason);
}

}  // namespace tavrin::platform
