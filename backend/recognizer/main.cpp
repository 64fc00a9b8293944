// plimora-recognizer: a local stand-in for the math-recognition web service.
//   plimora-recognizer CONFIG.json
#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <iostream>

#include "backend/recognizer/recognizer_server.h"
#include "backend/stop_on_signal.h"
#include "core/command_line.h"

int main(int argc, char** argv) {
  if (auto done = plimora::answer_help_or_version(argc, argv, "plimora-recognizer",
                                                  "usage: plimora-recognizer CONFIG.json\n"
                                                  "A local stand-in for the math-recognition service (HTTPS, loopback)."))
    return *done;
  if (argc != 2) return plimora::command_line_error("plimora-recognizer", "expected one configuration file");
  if (argv[1][0] == '-') return plimora::command_line_error("plimora-recognizer", std::string("unknown option ") + argv[1]);
  plimora::StopOnSignal::block();
  QCoreApplication app(argc, argv);  // image plug-ins for JPEG encoding
  try {
    auto config = plimora::recognizer::read_recognizer_config(argv[1]);
    plimora::recognizer::RecognitionService service(config);
    auto server = plimora::recognizer::make_server(config, service);
    if (!server) {
      std::cerr << "plimora-recognizer: cannot start TLS with " << config.cert << "\n";
      return 1;
    }
    plimora::StopOnSignal stopper([&server] { server->stop(); });
    if (!server->bind_to_port(config.listen.c_str(), config.port)) {
      std::cerr << "plimora-recognizer: cannot listen on " << config.listen << ":" << config.port << "\n";
      return 1;
    }
    plimora::recognizer::service_log("listening on " + config.public_address + config.base_path);
    server->listen_after_bind();
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "plimora-recognizer: " << e.what() << "\n";
    return 1;
  }
}
