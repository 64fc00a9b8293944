// plimora-backend: the service back end (SQL gateway, result files, replacement file, mail).
// Usage: plimora-backend [--config] FILE
//        plimora-backend add-member --config FILE --id NAME --email ADDR   (password on stdin;
//        prints the member number)
// Prints "plimora-backend listening on {scheme}://{address}:{port}" once it accepts requests;
// SIGINT or SIGTERM stops it.
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <thread>

#include "backend/server/config.h"
#include "backend/server/member_admin.h"
#include "backend/server/server.h"
#include "backend/server/server_log.h"
#include "backend/stop_on_signal.h"
#include "core/command_line.h"

int main(int argc, char** argv) {
  using namespace plimora::backend;
  if (auto done = plimora::answer_help_or_version(
          argc, argv, "plimora-backend",
          "usage: plimora-backend [--config] FILE\n"
          "       plimora-backend add-member --config FILE --id NAME --email ADDR   (password on standard input)\n"
          "The service back end: SQL gateway, web endpoints, mail endpoint."))
    return *done;
  if (argc > 1 && std::string(argv[1]) == "add-member") return add_member_command(argc - 2, argv + 2);
  std::string config_path;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--config" && i + 1 < argc) {
      config_path = argv[++i];
    } else if (!a.empty() && a[0] == '-') {
      return plimora::command_line_error("plimora-backend", "unknown option " + a);
    } else {
      config_path = a;
    }
  }
  if (config_path.empty()) return plimora::command_line_error("plimora-backend", "no configuration file");

  // Signals are taken by one waiting thread, so every other thread runs with them blocked.
  plimora::StopOnSignal::block();
  signal(SIGPIPE, SIG_IGN);

  try {
    BackendConfig config = load_config(config_path);
    std::string address = config.listen_address;
    BackendServer server(std::move(config));
    int port = server.bind();
    plimora::StopOnSignal stopper([&server] { server.stop(); },
                         [](int sig) { log_line(std::string("stopping on ") + strsignal(sig)); });
    std::printf("plimora-backend listening on %s://%s:%d\n", server.scheme().c_str(), address.c_str(), port);
    std::fflush(stdout);
    server.run();
  } catch (const std::exception& e) {
    log_line(std::string("plimora-backend: ") + e.what());
    return 1;
  }
  return 0;
}
