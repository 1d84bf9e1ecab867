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

void Exit(int status) {
  plat::NoteEvent(plat::ExitEvent{status});
  std::fflush(nullptr);
}

}  // namespace

int main() {
  signal(SIGPIPE, SIG_IGN);
  plat::ui::BecomeUiThread();
  plat::clock::SetUserInterfaceThread();

  const char* presenter = std::getenv("STARTER_PRESENTER");
  if (presenter != nullptr && *presenter != '\0' && std::strcmp(presenter, "trace") != 0) {
    if (std::strcmp(presenter, "gtk") == 0) ConfigurationError("this build has no GTK presenter");
    ConfigurationError(std::string("unknown STARTER_PRESENTER ") + presenter);
  }
  std::string error;
  if (!plat::clock::ConfigureFromEnvironment(&error)) ConfigurationError(error);
  if (const char* host = std::getenv("STARTER_HOST"); host != nullptr && *host != '\0') {
    if (!plat::host::Load(host, &error)) ConfigurationError(error);
    if (auto screen = plat::host::Screen()) plat::ui::SetScreenSize(screen->first, screen->second);
  }
  std::unique_ptr<plat::Script> script;
  if (const char* path = std::getenv("STARTER_SCRIPT"); path != nullptr && *path != '\0') {
    script = plat::Script::Load(path, &error);
    if (script == nullptr) ConfigurationError(error);
  } else {
    script = plat::Script::Parse({}, &error);
  }
  if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) ConfigurationError("libcurl cannot start");

  bool owned = false;
  std::FILE* out = OpenTrace(&owned);
  auto trace = std::make_unique<plat::TracePresenter>(out, owned);
  plat::TracePresenter* tracePtr = trace.get();
  script->Attach(tracePtr);
  trace->SetScript(std::move(script));
  plat::SetPresenter(std::move(trace));
  tracePtr->Write(nlohmann::ordered_json{{"ev", "start"}, {"pid", getpid()}, {"presenter", "trace"},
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
