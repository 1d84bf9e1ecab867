// The process entry: reads the STARTER_* variables, starts the presenter, runs the application object
// (InitInstance, Run, ExitInstance) and exits with the layer's statuses.
#include <curl/curl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/present/script.h"
#include "platform/present/trace_presenter.h"
#ifdef STARTER_WITH_GTK
#include "platform/present/gtk/gtk_presenter.h"
#endif
#include "platform/test/host_file.h"
#include "platform/time/clock.h"
#include "platform/ui/geometry.h"
#include "platform/ui/paint.h"
#include "platform/ui/window_model.h"
#include "platform/ui/winapp.h"

namespace {

constexpr int kConfigurationError = 2;

[[noreturn]] void ConfigurationError(const std::string& what) {
  std::fprintf(stderr, "starter: %s\n", what.c_str());
  std::exit(kConfigurationError);
}

std::FILE* OpenTrace(bool* owned) {
  const char* target = std::getenv("STARTER_TRACE");
  *owned = false;
  if (target == nullptr || *target == '\0') return stdout;
  if (std::strcmp(target, "-") == 0) return stderr;
  std::FILE* f = std::fopen(target, "w");
  if (f == nullptr) ConfigurationError(std::string("cannot write the trace ") + target);
  *owned = true;
  return f;
}

enum class PresenterKind { Trace, Gtk };

// STARTER_PRESENTER, by default the window presenter when this build has it and there is a display.
PresenterKind ChoosePresenter() {
  const char* name = std::getenv("STARTER_PRESENTER");
  if (name == nullptr || *name == '\0') {
#ifdef STARTER_WITH_GTK
    const char* display = std::getenv("DISPLAY");
    if (display != nullptr && *display != '\0') return PresenterKind::Gtk;
#endif
    return PresenterKind::Trace;
  }
  if (std::strcmp(name, "trace") == 0) return PresenterKind::Trace;
  if (std::strcmp(name, "gtk") == 0) {
#ifdef STARTER_WITH_GTK
    return PresenterKind::Gtk;
#else
    ConfigurationError("this build has no GTK presenter");
#endif
  }
  ConfigurationError(std::string("unknown STARTER_PRESENTER ") + name);
}

bool TraceRequested() {
  const char* target = std::getenv("STARTER_TRACE");
  return target != nullptr && *target != '\0';
}

void Exit(int status) {
  plat::NoteEvent(plat::ExitEvent{status});
  std::fflush(nullptr);
}

}  // namespace

int main() {
  signal(SIGPIPE, SIG_IGN);
  // Beyond a file-size limit a write is to fail with its error, which the installer reports, not
  // to end the program without a word and leave its working files behind.
  signal(SIGXFSZ, SIG_IGN);
  plat::ui::BecomeUiThread();
  plat::clock::SetUserInterfaceThread();

  const PresenterKind kind = ChoosePresenter();
  std::string error;
  if (!plat::clock::ConfigureFromEnvironment(&error)) ConfigurationError(error);
  if (const char* host = std::getenv("STARTER_HOST"); host != nullptr && *host != '\0') {
    if (!plat::host::Load(host, &error)) ConfigurationError(error);
    if (auto screen = plat::host::Screen()) plat::ui::SetScreenSize(screen->first, screen->second);
  }
  std::unique_ptr<plat::Script> script;
  bool scripted = false;
  if (const char* path = std::getenv("STARTER_SCRIPT"); path != nullptr && *path != '\0') {
    script = plat::Script::Load(path, &error);
    if (script == nullptr) ConfigurationError(error);
    scripted = true;
  } else {
    script = plat::Script::Parse({}, &error);
  }
  if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) ConfigurationError("libcurl cannot start");

  // Beside the window presenter the trace is written only when asked for, and kept (for the
  // script's waits) only when a script runs.
  std::unique_ptr<plat::TracePresenter> trace;
  if (kind == PresenterKind::Trace || TraceRequested()) {
    bool owned = false;
    std::FILE* out = OpenTrace(&owned);
    trace = std::make_unique<plat::TracePresenter>(out, owned);
  } else if (scripted) {
    trace = std::make_unique<plat::TracePresenter>(nullptr, false);
  }
  plat::TracePresenter* tracePtr = trace.get();
  if (trace != nullptr) {
    script->Attach(tracePtr);
    trace->SetScript(std::move(script));
  }
  if (kind == PresenterKind::Trace) {
    plat::SetPresenter(std::move(trace));
  } else {
#ifdef STARTER_WITH_GTK
    auto window = plat::gtk::GtkPresenter::Start(std::move(trace), &error);
    if (window == nullptr) ConfigurationError(error);
    plat::SetPresenter(std::move(window));
#endif
  }
  if (tracePtr != nullptr)
    tracePtr->Write(nlohmann::ordered_json{{"ev", "start"}, {"pid", getpid()},
                                           {"presenter", kind == PresenterKind::Gtk ? "gtk" : "trace"},
                                           {"clock", plat::clock::ModeName(plat::clock::Mode())}});

  CWinApp* app = AfxGetApp();
  if (app == nullptr) {
    std::fprintf(stderr, "starter: no application object\n");
    Exit(4);
    return 4;
  }
  app->m_hInstance = reinterpret_cast<HINSTANCE>(0x400000);
  app->SetAppNameFromResources();

  int status = 1;
  try {
    // Run ends with ExitInstance, whose answer is the status.
    if (app->InitInstance()) {
      status = app->Run() & 0xFF;
    } else {
      app->ExitInstance();
      status = 1;
    }
  } catch (...) {
    plat::ui::Fatal("an exception escaped the application object");
  }
  // What changed since the last paint point (the main window going away) is still shown.
  plat::ui::PaintPoint(false);
  Exit(status);
  curl_global_cleanup();
  return status;
}
