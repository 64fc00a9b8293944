#include "accounts/mx_lookup.h"

#include <ares.h>
#include <arpa/nameser.h>
#include <sys/select.h>

#include <chrono>
#include <mutex>

namespace plimora {

namespace {

struct QueryState {
  bool done = false;
  MxAnswer answer;
};

void on_answer(void* arg, int status, int /*timeouts*/, unsigned char* abuf, int alen) {
  auto* state = static_cast<QueryState*>(arg);
  state->done = true;
  if (status != ARES_SUCCESS) {
    state->answer.error = ares_strerror(status);
    return;
  }
  struct ares_mx_reply* mx = nullptr;
  const int parsed = ares_parse_mx_reply(abuf, alen, &mx);
  if (parsed != ARES_SUCCESS) {
    state->answer.error = ares_strerror(parsed);
    return;
  }
  state->answer.has_mx = mx != nullptr;
  if (!mx) state->answer.error = "no MX record";
  ares_free_data(mx);
}

void init_library_once() {
  static std::once_flag once;
  std::call_once(once, [] { ares_library_init(ARES_LIB_INIT_ALL); });
}

}  // namespace

std::string mail_domain(const std::string& address) {
  const auto at = address.rfind('@');
  return at == std::string::npos ? std::string() : address.substr(at + 1);
}

MxAnswer lookup_mx(const std::string& domain, const std::string& dns_server, int timeout_ms) {
  MxAnswer failed;
  if (domain.empty()) {
    failed.error = "no domain";
    return failed;
  }
  init_library_once();
  ares_channel channel = nullptr;
  struct ares_options options {};
  options.timeout = timeout_ms / 2 > 0 ? timeout_ms / 2 : 1;
  options.tries = 2;
  int status = ares_init_options(&channel, &options, ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES);
  if (status != ARES_SUCCESS) {
    failed.error = ares_strerror(status);
    return failed;
  }
  if (!dns_server.empty()) {
    status = ares_set_servers_ports_csv(channel, dns_server.c_str());
    if (status != ARES_SUCCESS) {
      ares_destroy(channel);
      failed.error = "bad DNS server " + dns_server + ": " + ares_strerror(status);
      return failed;
    }
  }
  QueryState state;
  ares_query(channel, domain.c_str(), ns_c_in, ns_t_mx, on_answer, &state);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms + 500);
  while (!state.done) {
    fd_set readers, writers;
    FD_ZERO(&readers);
    FD_ZERO(&writers);
    const int nfds = ares_fds(channel, &readers, &writers);
    if (nfds == 0) break;
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    struct timeval limit {};
    limit.tv_sec = static_cast<long>(left.count() / 1000000);
    limit.tv_usec = static_cast<long>(left.count() % 1000000);
    struct timeval wait {};
    struct timeval* tv = ares_timeout(channel, &limit, &wait);
    ::select(nfds, &readers, &writers, nullptr, tv);
    ares_process(channel, &readers, &writers);
  }
  const bool answered = state.done;
  ares_destroy(channel);  // calls a pending callback with ARES_EDESTRUCTION
  if (!answered) {
    failed.error = "no answer";
    return failed;
  }
  return state.answer;
}

}  // namespace plimora
