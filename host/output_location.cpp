// Engine directories and output names on the host side (see output_location.h).
#include "output_location.h"

#include <cstdlib>
#include <system_error>

#include "engine_options.h"

namespace tavrin::host {

namespace {

constexpr const char *kDefaultOutBase = "tavrin";

// The engine cuts an extension off the last path part of the base name only.
std::string without_extension(const std::string &name) {
  const auto slash = name.rfind('/');
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return name;
  return name.substr(0, dot);
}

}  // namespace

std::string engine_directory(const std::vector<std::string> &engine_options, const char *option,
                             const std::string &host_dir, const char *variable, const char *leaf) {
  if (auto value = engine_option_value(engine_options, option)) return *value;
  if (!host_dir.empty()) return host_dir;
  if (const char *value = std::getenv(variable)) return value;
  return std::string(TAVRIN_DEFAULT_BASE_DIR) + leaf;
}

std::filesystem::path output_stem(const std::vector<std::string> &engine_options,
                                  const std::string &host_out_dir) {
  namespace fs = std::filesystem;
  const std::string dir =
      engine_directory(engine_options, "-out_dir", host_out_dir, "TAVRIN_OUT_DIR", "out");
  const std::string base =
      without_extension(engine_option_value(engine_options, "-out").value_or(kDefaultOutBase));
  // An empty directory leaves the names as they are: relative to the working directory.
  const fs::path stem = dir.empty() ? fs::path(base) : fs::path(dir + "/" + base);
  std::error_code error;
  const fs::path absolute = fs::absolute(stem, error);
  if (error) return stem.lexically_normal();
  const fs::path resolved = fs::weakly_canonical(absolute, error);
  return error ? absolute.lexically_normal() : resolved;
}

}  // namespace tavrin::host
