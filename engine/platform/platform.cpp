/*
 * Puts the host's callbacks and the system's library loading, file system, environment and clock
 * calls behind small functions that keep no state of their own. Failures come back as null, false
 * or an empty string where the caller can carry on. Libraries are looked up in the engine's own
 * directory, and the resulting handle goes to find_symbol and unload_library, which both accept
 * the null of a failed load.
 */
#include "platform/platform.h"

#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace tavrin::platform {

void send_message(const TavrinHostWindow *window, unsigned code, const char *text) {
  if (window == nullptr || window->proc == nullptr) return;
  window->proc(window->context, code, 0, reinterpret_cast<intptr_t>(text));
}

int message_box(const TavrinHostWindow *window, const std::string &title, const std::string &text,
                int style) {
  if (window != nullptr && window->message_box != nullptr) {
    return window->message_box(window->context, title.c_str(), text.c_str(), style);
  }
  // Without a host message box nobody can answer, so the text goes to stderr and a box with a
  // Cancel button counts as cancelled, other styles as OK. The low four bits of style select the
  // buttons.
  std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
  std::fflush(stderr);
  return (style & 0x0F) == TAVRIN_MB_OKCANCEL ? TAVRIN_IDCANCEL : TAVRIN_IDOK;
}

void end_process() {
  // Exit handlers and static destructors run, but objects on the stack are not destroyed. A parent
  // process sees the status as 255.
  std::exit(-1);
}

std::string engine_directory() {
  Dl_info info{};
  // The address of this function identifies the shared object that contains it, which may lie in
  // another folder than the host program.
  if (dladdr(reinterpret_cast<void *>(&engine_directory), &info) == 0 ||
      info.dli_fname == nullptr) {
    return {};
  }
  std::error_code ec;
  std::filesystem::path path = std::filesystem::weakly_canonical(info.dli_fname, ec);
  // If links cannot be resolved, the name as the loader reported it is used.
  if (ec) path = info.dli_fname;
  return path.parent_path().string();
}

void *load_library_beside_engine(const std::string &file_name) {
  const std::string directory = engine_directory();
  // An empty directory would turn the path into "/" plus the file name, in the root folder.
  if (directory.empty()) return nullptr;
  // An absolute path keeps dlopen from consulting any search path.
  const std::string path = std::filesystem::absolute(directory + "/" + file_name).string();
  // RTLD_NOW makes unresolved symbols fail here and not at a later call; RTLD_LOCAL keeps the
  // library's symbols from serving other libraries.
  return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void *find_symbol(void *library, const char *name) {
  return library == nullptr ? nullptr : dlsym(library, name);
}

void unload_library(void *library) {
  if (library != nullptr) dlclose(library);
}

bool directory_exists(const std::string &path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

PathProblem path_problem(const std::string &path) {
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(path, ec);
  // Tested before the general error check, which would otherwise report an overlong name as no
  // problem. A path that does not exist is no problem either.
  if (ec == std::errc::filename_too_long) return PathProblem::kNameTooLong;
  if (ec || !std::filesystem::exists(status)) return PathProblem::kNone;
  return std::filesystem::is_regular_file(status) ? PathProblem::kNone
                                                  : PathProblem::kNotRegularFile;
}

bool create_directory(const std::string &path) {
  std::error_code ec;
  // The call returns false without an error when the directory already exists, so that case is
  // also settled by the check below. Parent folders are not created.
  if (std::filesystem::create_directory(path, ec) && !ec) return true;
  // Another process (a parallel batch job writing to the same folder) may have
  // made it since the caller looked: what counts is that it is there now.
  return std::filesystem::is_directory(path, ec);
}

const char *environment(const char *name) {
  return std::getenv(name);
}

std::int64_t steady_milliseconds() {
  using namespace std::chrono;
  // The steady clock is unaffected by changes to the system time, but its start is arbitrary, so
  // only differences between two values have a meaning.
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::time_t wall_seconds() {
  return std::time(nullptr);
}

std::string local_time_text(std::time_t when) {
  std::tm local{};
  // The _r form fills the local struct and not a buffer shared between threads.
  localtime_r(&when, &local);
  // Same shape as asctime: "Www Mmm dd hh:mm:ss yyyy", with English names
  // whatever locale the host has set.
  static const char *const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char *const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char buffer[64];
  // Day 5 is padded with a blank and minute 7 with a zero, and tm_year 99 becomes 1999. Unlike
  // asctime, no newline follows.
  std::snprintf(buffer, sizeof buffer, "%s %s %2d %02d:%02d:%02d %d", kDays[local.tm_wday % 7],
                kMonths[local.tm_mon % 12], local.tm_mday, local.tm_hour, local.tm_min,
                local.tm_sec, local.tm_year + 1900);
  return buffer;
}

}  // namespace tavrin::platform
