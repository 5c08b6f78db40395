// Every operating-system service the engine uses. Nothing else in the engine
// calls the system directly.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "tavrin/tavrin.h"

namespace tavrin::platform {

// Sends a host message synchronously; a null window or proc makes it a no-op.
void send_message(const TavrinHostWindow *window, unsigned code, const char *text);

// Shows a modal box through the host, or writes "title: text" to standard error
// and answers at once (OK for an OK box, Cancel for an OK/Cancel box) when the
// host has no box procedure, so that no retry loop can spin without a person.
int message_box(const TavrinHostWindow *window, const std::string &title, const std::string &text,
                int style);

// Ends the host process with status -1 (the few fatal paths of message-box mode).
[[noreturn]] void end_process();

// Loads a shared library from the directory that holds the engine itself, never
// from the working directory or a search path. Returns null on failure.
void *load_library_beside_engine(const std::string &file_name);
void *find_symbol(void *library, const char *name);
void unload_library(void *library);
// Directory of the loaded engine library (ends without a slash).
std::string engine_directory();

bool directory_exists(const std::string &path);

// What keeps a name from being used as a file, as far as it shows before
// opening: the name is too long for the system, or it names something that is
// not a regular file (a directory, a device such as /dev/zero, a pipe). A name
// that does not exist yet has no problem here.
enum class PathProblem { kNone, kNameTooLong, kNotRegularFile };
PathProblem path_problem(const std::string &path);
// Creates one directory level; true when the directory exists afterwards.
bool create_directory(const std::string &path);

// Value of an environment variable, or null when it is not set.
const char *environment(const char *name);

// Milliseconds of a steady clock, for measuring durations.
std::int64_t steady_milliseconds();
// Wall-clock seconds since the epoch.
std::time_t wall_seconds();
// Local calendar time as "Www Mmm dd hh:mm:ss yyyy" (day right-aligned in two places).
std::string local_time_text(std::time_t when);

}  // namespace tavrin::platform

namespace tavrin {
// File names of the two libraries, used wherever a text names them.
inline constexpr const char *kEngineFileName = "libtavrin.so";
inline constexpr const char *kPluginFileName = "libbrevandil.so";
}  // namespace tavrin
