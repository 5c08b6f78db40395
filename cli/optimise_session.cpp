// The runner's tool count optimisation (see optimise_session.h).
#include "optimise_session.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "engine_library.h"
#include "engine_options.h"
#include "output_location.h"
#include "progress_display.h"
#include "replicated_study_engine.h"
#include "run_session.h"
#include "studies/optimisation_input.h"
#include "studies/wip_statistics.h"

namespace tavrin::cli {

namespace {

using studies::StudyOutcome;

// These two names apply when the engine options have no -in_mset or -out. They are not added to
// the engine's command line, so they have to agree with what the engine uses by itself.
constexpr const char *kDefaultToolsetFile = "mach_dat.mset";
constexpr const char *kDefaultOutBase = "tavrin";

// The study that Ctrl-C asks to stop after its current run.
studies::ToolCountOptimisation *interrupted_study = nullptr;

// The handler can run between any two instructions of the study, so request_stop() must stay
// limited to what a signal handler may do, without allocating or locking. The pointer is set only
// while a StopOnInterrupt lives.
extern "C" void stop_study_on_signal(int) {
  if (interrupted_study) interrupted_study->request_stop();
}

// The start of the statistics, read like the engine reads -use.
int use_minutes_of(const std::vector<std::string> &engine_options) {
  // A missing -use gives 0, so the statistics start with the run. atoi reads the leading digits
  // and gives 0 for text without any.
  return std::atoi(host::engine_option_value(engine_options, "-use").value_or("0").c_str());
}

// Tokens are joined by single spaces and without quotes: {"-t", "525600"} becomes "-t 525600", and
// an empty list gives an empty text.
std::string joined(const std::vector<std::string> &tokens) {
  std::string text;
  for (const auto &token : tokens) text += (text.empty() ? "" : " ") + token;
  return text;
}

// One engine per run: loaded and initialised by initialize(), released by reset().
class LibraryStudyEngine : public studies::StudyEngine, private host::EngineListener {
 public:
  // The request and the progress display are kept by reference and must outlive this object. The
  // command line and the minutes are worked out once, since they are the same for every run.
  LibraryStudyEngine(const OptimiseRequest &request, std::string engine_dir,
                     ProgressDisplay &progress)
      : request_(request),
        engine_dir_(std::move(engine_dir)),
        command_line_(joined(request.engine_options)),
        total_minutes_(total_time_of(request.engine_options)),
        use_minutes_(use_minutes_of(request.engine_options)),
        progress_(progress),
        terminal_(isatty(STDERR_FILENO) == 1) {}
  ~LibraryStudyEngine() override { reset(); }

  // The reset comes first, so a caller may start the next run without releasing the last one.
  // Texts and WIP samples start afresh too, or they would mix two runs.
  bool initialize() override {
    reset();
    texts_.clear();
    wip_.start(use_minutes_, total_minutes_);
    // The cast has to be made here: the listener is a private base, which make_unique could not
    // convert to by itself.
    library_ = std::make_unique<host::EngineLibrary>(static_cast<host::EngineListener &>(*this));
    std::string error;
    if (!library_->open(engine_dir_, error)) {
      texts_.push_back(error);
      // Dropping the library here keeps a later reset() from calling undo_init() on a library that
      // never opened.
      library_.reset();
      return false;
    }
    // After a failed init the library stays loaded until reset() or the destructor releases it.
    return library_->init(command_line_, request_.in_dir, request_.out_dir, true) == 0;
  }

  // This and the calls down to final_output() use library_ unchecked, so they are valid only
  // between a successful initialize() and reset().
  void machine_count(int toolset, int count) override { library_->machine_count(toolset, count); }

  int simulate(int minutes) override {
    const int done = library_->sim(minutes, "");
    // Any negative code becomes -1, so callers have one failure value to test for; other results
    // pass unchanged.
    return done < 0 ? -1 : done;
  }

  int out_wafers() override { return library_->get_out_waf_count(); }
  int last_use(int toolset) override { return library_->get_last_use(toolset); }
  int recent_buf_ave(int toolset) override { return library_->get_recent_buf_ave(toolset); }
  void final_output() override {
    if (library_->get_final_output() != 0)
      progress_.message("tavrin: the output files of this run could not be written");
  }

  // A second call finds no library and does nothing. undo_init() has to come before the library
  // object is destroyed. The texts and the WIP statistics are kept, so both can still be read
  // after the release.
  void reset() override {
    if (!library_) return;
    library_->undo_init();
    library_.reset();
  }

  double wip_mean() const override { return wip_.mean(); }
  double wip_variance() const override { return wip_.variance(); }

  // The engine's texts of the current run, for the report of a failed run.
  const std::vector<std::string> &texts() const { return texts_; }

 private:
  void on_status_text(const char *text) override {
    if (const auto status = host::parse_status_line(text)) {
      // The sample is taken whether or not standard error is a terminal, so the WIP statistics do
      // not depend on what is displayed.
      wip_.sample(status->progress, status->wip);
      // Plain status lines of hundreds of runs would drown the run lines.
      if (terminal_) progress_.update(*status);
    } else {
      texts_.emplace_back(text);
    }
  }

  const OptimiseRequest &request_;
  std::string engine_dir_;
  std::string command_line_;
  int total_minutes_;
  int use_minutes_;
  ProgressDisplay &progress_;
  bool terminal_;
  std::unique_ptr<host::EngineLibrary> library_;
  studies::WipStatistics wip_;
  std::vector<std::string> texts_;
};

// One line on standard error per run; messages and the failed run's engine texts too.
class RunnerListener : public studies::OptimisationListener {
 public:
  // `texts`: what the engine said in the current run, shown with a failure.
  RunnerListener(ProgressDisplay &progress, const std::vector<std::string> &texts, int iterations)
      : progress_(progress), texts_(texts), iterations_(iterations) {}

  // The engine's texts come first, so the reason stands above the runner's message.
  void error(const std::string &text) override {
    for (const auto &engine_text : texts_) progress_.message(engine_text);
    progress_.message("tavrin: " + text);
  }
  // Kept for run_evaluated, whose report carries the probability but not the temperature.
  void temperature_changed(double temperature) override { temperature_ = temperature; }
  void run_evaluated(const studies::RunReport &report) override {
    // report.accept is the index, so the order of these texts must follow its values: 0 is
    // rejected, 1 better, 2 accepted by chance.
    static const char *const kAccepted[] = {"rejected", "better", "accepted by chance"};
    char line[256];
    std::snprintf(line, sizeof line, "run %d/%d: objective %lld, %d wafers out, %s",
                  report.iteration, iterations_, static_cast<long long>(report.objective),
                  report.wafers, kAccepted[report.accept]);
    std::string text = line;
    if (report.probability) {
      // The buffer can be used again because text already holds a copy of the first part. A
      // probability of 0.0312 at temperature 1500 adds " (p 3.12e-02 at temperature 1500)".
      std::snprintf(line, sizeof line, " (p %.2e at temperature %.0f)", *report.probability,
                    temperature_);
      text += line;
    }
    progress_.message(text);
  }
  void times_changed(const studies::StudyTimes &times) override {
    progress_.message("  run time " + studies::clock_time_text(times.iteration) + ", total " +
                      times.total_text);
  }

 private:
  ProgressDisplay &progress_;
  const std::vector<std::string> &texts_;
  int iterations_;
  double temperature_ = 0.0;
};

// Ctrl-C asks the study to stop after its current run; a second Ctrl-C ends the
// runner at once.
class StopOnInterrupt {
 public:
  explicit StopOnInterrupt(studies::ToolCountOptimisation &study) {
    // The pointer is set before the handler is installed, and the destructor goes the other way
    // round, so the handler does not meet a study that is gone. With one global pointer, only one
    // such object may exist at a time.
    interrupted_study = &study;
    struct sigaction action {};
    action.sa_handler = stop_study_on_signal;
    // The first signal puts the default action back, which is what lets a second Ctrl-C end the
    // process.
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &previous_);
  }
  ~StopOnInterrupt() {
    sigaction(SIGINT, &previous_, nullptr);
    interrupted_study = nullptr;
  }
  // A copy would restore the old handler and clear the pointer while the study is still running.
  StopOnInterrupt(const StopOnInterrupt &) = delete;
  StopOnInterrupt &operator=(const StopOnInterrupt &) = delete;

 private:
  struct sigaction previous_ {};
};

}  // namespace

// The names come from the same options the engine is given, so "-out demo" makes the study use the
// base name demo too.
studies::StudyFiles optimisation_files_for(const OptimiseRequest &request) {
  const std::string in_dir = host::engine_directory(request.engine_options, "-in_dir",
                                                    request.in_dir, "TAVRIN_IN_DIR", "in");
  const std::string out_dir = host::engine_directory(request.engine_options, "-out_dir",
                                                     request.out_dir, "TAVRIN_OUT_DIR", "out");
  const std::string toolset_file =
      host::engine_option_value(request.engine_options, "-in_mset").value_or(kDefaultToolsetFile);
  const std::string out_base =
      host::engine_option_value(request.engine_options, "-out").value_or(kDefaultOutBase);
  return studies::study_files(in_dir, toolset_file, out_dir, out_base);
}

int run_optimisation(const OptimiseRequest &request, const std::string &engine_dir) {
  studies::StudyRun run;
  run.files = optimisation_files_for(request);
  run.total_minutes = total_time_of(request.engine_options);
  run.use_minutes = use_minutes_of(request.engine_options);
  run.command_line = joined(request.engine_options);

  // Nothing is simulated without the optimisation file.
  if (!studies::study_file_exists(run.files.input_file)) {
    std::fprintf(stderr, "tavrin: File %s not found!\n", run.files.input_file.c_str());
    return kExitFailed;
  }

  ProgressDisplay progress(stderr, isatty(STDERR_FILENO) == 1);
  // One run in this process per candidate, or the mean of several runner processes.
  LibraryStudyEngine library_engine(request, engine_dir, progress);
  ReplicatedStudyEngine replicated_engine(request, host::program_path());
  const bool replicated = request.replications > 0;
  // Both branches need a common type; casting one to the base class lets the other convert. The
  // library engine loads nothing before initialize(), so it costs little when it is not chosen.
  studies::StudyEngine &engine =
      replicated ? static_cast<studies::StudyEngine &>(replicated_engine) : library_engine;
  RunnerListener listener(progress, replicated ? replicated_engine.texts() : library_engine.texts(),
                          request.settings.iterations);
  studies::ToolCountOptimisation study(engine, listener);
  // An interrupt noticed by the replicated engine ends in the same stop request as the signal
  // handler's.
  replicated_engine.on_interrupt([&study] { study.request_stop(); });
  if (request.seed) study.set_seed(*request.seed);

  // The study starts from an initialised engine, as in the desktop program.
  if (!engine.initialize()) {
    // Releasing the engine first loses nothing for the library engine, as its texts survive
    // reset() and the listener can still show them.
    engine.reset();
    listener.error("initialisation failed (details in console.log)");
    return kExitFailed;
  }
  StudyOutcome outcome;
  {
    // The block limits the handler to the study itself: during initialisation and after the run,
    // Ctrl-C has its previous effect again.
    StopOnInterrupt stop(study);
    outcome = study.run(request.settings, run);
  }
  engine.reset();
  progress.finish();
  if (outcome == StudyOutcome::kFailed || outcome == StudyOutcome::kNotStarted) return kExitFailed;

  std::printf("Best objective %lld with machine counts", static_cast<long long>(study.best()));
  for (const auto &toolset : study.toolsets()) std::printf(" %d", toolset.cur);
  std::printf("\n%s\nResults: %s and %s\n",
              outcome == StudyOutcome::kStopped ? "Stopped on request." : "Completed.",
              run.files.data_file.c_str(), run.files.log_file.c_str());
  std::fflush(stdout);
  // A study stopped on request also counts as success, since its best result so far has been
  // printed.
  return kExitOk;
}

}  // namespace tavrin::cli
