// The signed-in user's process-wide values. Empty until sign-in; filled once, on the GUI thread.
#pragma once

#include <string>

namespace plimora {

struct Session {
  std::string id;        // login name
  long long 고유번호 = 0;  // member number
  std::string pw;        // the session token the back end issued at sign-in (never the password)
  std::string emm;       // the account's mail address
  std::string 설정;      // the user's ConversionSettings string
  std::string 저장형식;  // the form the user's documents are saved in: "hwp", "hwpx" or "" (hwp)

  bool signed_in() const { return !id.empty() && !pw.empty(); }
};

// The process's one session.
Session& session();

// Fills the session and hands its token to the gateway client, which sends it from then on.
void start_session(const Session& values);

}  // namespace plimora
