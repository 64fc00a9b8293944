#include "backend/server/member_admin.h"

#include <cstdio>
#include <ctime>
#include <iostream>
#include <stdexcept>

#include "backend/server/mail_endpoint.h"
#include "backend/server/mariadb_database.h"
#include "backend/server/password_hash.h"
#include "backend/server/schema.h"
#include "backend/server/sqlite_database.h"
#include "core/version.h"

namespace plimora::backend {

long long add_member(const BackendConfig& config, const std::string& id, const std::string& email,
                     const std::string& password) {
  if (id.empty()) throw std::runtime_error("the name is empty");
  if (!valid_mail_address(email)) throw std::runtime_error("not a mail address: " + email);
  if (character_count(password) < kMinPasswordLength)
    throw std::runtime_error("the password must have at least " + std::to_string(kMinPasswordLength) + " characters");
  auto c = config.database.driver == "mariadb" ? open_mariadb(config.database) : open_sqlite(config.database.sqlite_path);
  create_schema(*c, kVersion);
  const std::string table = std::string("`") + kMemberTable + "`";
  const std::string hash = hash_password(password);
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char today[16];
  std::strftime(today, sizeof today, "%Y-%m-%d", &tm);
  WriteTransaction tx(*c);
  if (!c->execute("SELECT 1 FROM " + table + " WHERE `id` = ?", {id}).rows.empty())
    throw std::runtime_error("the name " + id + " is taken");
  if (!c->execute("SELECT 1 FROM " + table + " WHERE `email` = ?", {email}).rows.empty())
    throw std::runtime_error("the address " + email + " is taken");
  auto r = c->execute("INSERT INTO " + table + " (`id`, `pw`, `email`, `가입일`) VALUES (?, ?, ?, ?)", {id, hash, email, today});
  tx.commit();
  return r.insert_id;
}

int add_member_command(int argc, char** argv) {
  std::string config_path, id, email;
  for (int i = 0; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) throw std::runtime_error(a + " needs a value");
      out = argv[++i];
    };
    try {
      if (a == "--config") value(config_path);
      else if (a == "--id") value(id);
      else if (a == "--email") value(email);
      else throw std::runtime_error("unknown argument " + a);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "plimora-backend add-member: %s\n", e.what());
      return 2;
    }
  }
  if (config_path.empty() || id.empty() || email.empty()) {
    std::fprintf(stderr, "usage: plimora-backend add-member --config FILE --id NAME --email ADDR < password\n");
    return 2;
  }
  std::string password;
  std::getline(std::cin, password);
  if (!password.empty() && password.back() == '\r') password.pop_back();
  try {
    long long number = add_member(load_config(config_path), id, email, password);
    std::printf("%lld\n", number);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "plimora-backend add-member: %s\n", e.what());
    return 1;
  }
}

}  // namespace plimora::backend
