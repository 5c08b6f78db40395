// Where the engine writes, worked out on the host side: the output directory
// chosen the way the engine chooses it and the base name of its files.
#include "output_location.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

TEST(OutputLocation, NamesTheFilesTheEngineWrites) {
  namespace fs = std::filesystem;
  using Options = std::vector<std::string>;
  const fs::path here = fs::current_path();
  const struct {
    Options options;
    std::string host_dir;
    fs::path stem;
  } cases[] = {
      {{"-out", "x"}, "results", here / "results" / "x"},
      {{"-out", "x.run"}, "results/", here / "results" / "x"},  // the engine cuts the extension
      {{"-out", "x", "-out", "y"}, "results", here / "results" / "y"},
      {{"-out", "x", "End", "-out", "y"}, "results", here / "results" / "x"},
      {{"-out_dir", "./other/../results", "-out", "x"}, "elsewhere", here / "results" / "x"},
      {{"-t", "100"}, "results", here / "results" / "tavrin"},
      {{"-out", "x"}, "/tmp/", fs::path("/tmp/x")},
      // Only the last path part loses an extension.
      {{"-out", "../res/run1"}, "results", here / "res" / "run1"},
      {{"-out", "a.b/c"}, "results", here / "results" / "a.b" / "c"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(tavrin::host::output_stem(c.options, c.host_dir), c.stem)
        << c.options.back() << " " << c.host_dir;

  // Without a directory of the run's own, the environment's applies.
  const char *saved = std::getenv("TAVRIN_OUT_DIR");
  const std::string previous = saved ? saved : "";
  setenv("TAVRIN_OUT_DIR", "from_env", 1);
  EXPECT_EQ(tavrin::host::output_stem(Options{"-out", "x"}, ""), here / "from_env" / "x");
  if (saved)
    setenv("TAVRIN_OUT_DIR", previous.c_str(), 1);
  else
    unsetenv("TAVRIN_OUT_DIR");
}

}  // namespace
