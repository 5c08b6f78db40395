/* A host written in plain C: proves that the public header compiles as C and
 * that libtavrin.so can be driven without any C++ runtime on the host's side.
 *
 *   c_host LIBTAVRIN_SO MODEL_DIR OUT_DIR
 *
 * Loads the engine by path, resolves every public name, initialises the model in
 * MODEL_DIR (lot list lot_sequence.strt) in remote mode, simulates two intervals,
 * writes the final output and checks what a host can see. Exits 0 when all holds,
 * 1 with a line on standard error for the first thing that does not. */
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include "tavrin/tavrin.h"

static const char *const kPublicNames[] = {
    TAVRIN_SYMBOL_INIT,
    TAVRIN_SYMBOL_UNDO_INIT,
    TAVRIN_SYMBOL_SIM,
    TAVRIN_SYMBOL_GET_FINAL_OUTPUT,
    TAVRIN_SYMBOL_GET_OUTPUT,
    TAVRIN_SYMBOL_PRINT_LOT_STAT,
    TAVRIN_SYMBOL_PRINT_PRODUCT_STAT,
    TAVRIN_SYMBOL_PRINT_FAB_STAT,
    TAVRIN_SYMBOL_GET_WIP,
    TAVRIN_SYMBOL_GET_OUT_LOT_COUNT,
    TAVRIN_SYMBOL_GET_OUT_WAF_COUNT,
    TAVRIN_SYMBOL_GET_LAST_USE,
    TAVRIN_SYMBOL_GET_RECENT_BUF_AVE,
    TAVRIN_SYMBOL_GET_RECENT_BUF_IND,
    TAVRIN_SYMBOL_FIND_LOT,
    TAVRIN_SYMBOL_CHANGE_PRIO,
    TAVRIN_SYMBOL_STORE_LOT,
    TAVRIN_SYMBOL_RETRIEVE_LOT,
    TAVRIN_SYMBOL_LOAD_RUN_SHEET,
    TAVRIN_SYMBOL_LOAD_LOT,
    TAVRIN_SYMBOL_CHANGE_WIP,
    TAVRIN_SYMBOL_SET_MAINTENANCE,
    TAVRIN_SYMBOL_SET_STOP,
    TAVRIN_SYMBOL_MACHINE_COUNT,
    TAVRIN_SYMBOL_GET_BUFFER_SIZE,
    TAVRIN_SYMBOL_GET_TOOLSET_COUNT,
    TAVRIN_SYMBOL_GET_COST,
    TAVRIN_SYMBOL_SIM_TIME,
};

/* What the engine told the host window. */
struct HostLog {
  int status_lines;
  int lot_texts;
  char last_status[512];
};

static intptr_t window_proc(void *context, unsigned message, uintptr_t wparam, intptr_t lparam) {
  struct HostLog *log = context;
  const char *text = (const char *)lparam;
  (void)wparam;
  if (message == TAVRIN_MSG_STATUS && text != NULL) {
    ++log->status_lines;
    snprintf(log->last_status, sizeof log->last_status, "%s", text);
  } else if (message == TAVRIN_MSG_LOT && text != NULL) {
    ++log->lot_texts;
  }
  return 0;
}

static int fail(const char *what, const char *detail) {
  fprintf(stderr, "c_host: %s%s%s\n", what, detail != NULL ? ": " : "",
          detail != NULL ? detail : "");
  return 1;
}

/* dlsym hands out an object pointer; POSIX guarantees it converts to a function
 * pointer, and copying the bytes keeps ISO C's pedantic mode quiet about it. */
static void *symbol(void *library, const char *name) {
  return dlsym(library, name);
}

#define FUNCTION(library, name, target)           \
  do {                                            \
    void *address_ = symbol((library), (name));   \
    memcpy(&(target), &address_, sizeof(target)); \
  } while (0)

int main(int argc, char **argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: c_host LIBTAVRIN_SO MODEL_DIR OUT_DIR\n");
    return 2;
  }
  void *library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (library == NULL) return fail("cannot load the engine", dlerror());

  size_t missing = 0;
  for (size_t i = 0; i < sizeof kPublicNames / sizeof kPublicNames[0]; ++i) {
    if (symbol(library, kPublicNames[i]) == NULL) {
      fprintf(stderr, "c_host: the engine does not export %s\n", kPublicNames[i]);
      ++missing;
    }
  }
  if (missing > 0) return 1;

  TavrinInitFn init;
  TavrinVoidFn undo_init, final_output, get_wip, out_lots, toolset_count;
  TavrinSimFn sim;
  TavrinIntFn buffer_size;
  FUNCTION(library, TAVRIN_SYMBOL_INIT, init);
  FUNCTION(library, TAVRIN_SYMBOL_UNDO_INIT, undo_init);
  FUNCTION(library, TAVRIN_SYMBOL_GET_FINAL_OUTPUT, final_output);
  FUNCTION(library, TAVRIN_SYMBOL_GET_WIP, get_wip);
  FUNCTION(library, TAVRIN_SYMBOL_GET_OUT_LOT_COUNT, out_lots);
  FUNCTION(library, TAVRIN_SYMBOL_GET_TOOLSET_COUNT, toolset_count);
  FUNCTION(library, TAVRIN_SYMBOL_SIM, sim);
  FUNCTION(library, TAVRIN_SYMBOL_GET_BUFFER_SIZE, buffer_size);
  const int32_t *minute = symbol(library, TAVRIN_SYMBOL_SIM_TIME);

  struct HostLog log = {0, 0, ""};
  TavrinHostWindow window = {window_proc, NULL, &log};
  TavrinHostWindow *handle = &window;
  int32_t remote = 1;
  if (init(&handle, "-in_strt lot_sequence.strt -t 40000 -set_rand 7", argv[2], argv[3], &remote) !=
      0) {
    return fail("initialisation failed", log.last_status);
  }
  if (*minute != 0) return fail("the clock does not start at minute 0", NULL);
  if (toolset_count() <= 0) return fail("no tool sets after initialisation", NULL);

  for (int interval = 1; interval <= 2; ++interval) {
    int32_t minutes = 20000;
    if (sim(&minutes, "") < 0) return fail("simulation failed", log.last_status);
    if (*minute != interval * 20000) return fail("the clock did not advance by the interval", NULL);
  }
  int32_t toolset = 0;
  if (buffer_size(&toolset) < 0) return fail("tool set 0 has no buffer", NULL);
  if (get_wip() <= 0) return fail("no lots in the fab after 40000 minutes", NULL);
  if (out_lots() <= 0) return fail("no lot finished in 40000 minutes", NULL);
  if (final_output() != 0) return fail("the output files were not written", log.last_status);
  if (log.status_lines == 0) return fail("the host window received no status line", NULL);
  if (undo_init() != 0) return fail("reset failed", NULL);
  if (dlclose(library) != 0) return fail("cannot unload the engine", dlerror());
  printf("c_host: %d status lines, the engine ran as a C host drives it\n", log.status_lines);
  return 0;
}
