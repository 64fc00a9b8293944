// plimora-config: makes the enciphered settings table from KEY=VALUE lines, lists its keys, and
// checks that every value deciphers with a seed. The seed is read from an environment variable,
// never from the command line, and values are never printed.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "core/command_line.h"
#include "service/config_secure.h"
#include "tools/plimora-config/known_keys.h"

namespace cs = plimora::config_secure;

namespace {

constexpr char kUsage[] =
    "usage:\n"
    "  plimora-config encrypt --seed-env VAR < plain.txt > secure_config.json\n"
    "  plimora-config keys [TABLE.json]            (standard input without a file)\n"
    "  plimora-config verify --seed-env VAR [TABLE.json]\n"
    "plain.txt holds KEY=VALUE lines; blank lines and lines starting with # are skipped.\n";

// One line on standard error for a key no part of the program reads.
void warn_if_unread(const std::string& key) {
  if (!plimora::config_tool::read_by_the_program(key))
    std::cerr << "plimora-config: warning: " << key << ": no part of the program reads this key\n";
}

int usage() {
  return plimora::command_line_error("plimora-config", "expected encrypt --seed-env VAR, keys [TABLE] or verify --seed-env VAR [TABLE]");
}

bool valid_key(const std::string& k) {
  if (k.empty()) return false;
  for (char c : k)
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

std::string read_all(std::istream& in) {
  std::stringstream buf;
  buf << in.rdbuf();
  return buf.str();
}

bool seed_from(const char* var, std::string& seed) {
  const char* v = std::getenv(var);
  if (!v || !*v) {
    std::cerr << "plimora-config: environment variable " << var << " is empty or not set\n";
    return false;
  }
  seed = v;
  return true;
}

nlohmann::ordered_json read_table(int argc, char** argv, int first) {
  std::string text;
  if (first < argc) {
    std::ifstream in(argv[first], std::ios::binary);
    if (!in) throw std::runtime_error(std::string("cannot read ") + argv[first]);
    text = read_all(in);
  } else {
    text = read_all(std::cin);
  }
  auto doc = nlohmann::ordered_json::parse(text);
  if (!doc.is_object()) throw std::runtime_error("the table is not a JSON object");
  return doc;
}

int encrypt(const std::string& seed) {
  const std::string key = cs::derive_key(seed);
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  std::string line;
  int number = 0;
  while (std::getline(std::cin, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    auto eq = line.find('=');
    std::string name = eq == std::string::npos ? line : line.substr(0, eq);
    if (eq == std::string::npos || !valid_key(name)) {
      std::cerr << "plimora-config: line " << number << ": expected KEY=VALUE with an upper-case key\n";
      return 1;
    }
    warn_if_unread(name);
    out[name] = cs::fernet_encrypt(key, line.substr(eq + 1));
  }
  std::cout << out.dump(2) << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (auto done = plimora::answer_help_or_version(argc, argv, "plimora-config", kUsage)) return *done;
  if (argc < 2) return usage();
  const std::string cmd = argv[1];
  try {
    if (cmd == "keys") {
      const auto table = read_table(argc, argv, 2);
      for (auto& [k, v] : table.items()) {
        (void)v;
        warn_if_unread(k);
        std::cout << k << "\n";
      }
      return 0;
    }
    if ((cmd == "encrypt" || cmd == "verify") && argc >= 4 && std::string(argv[2]) == "--seed-env") {
      std::string seed;
      if (!seed_from(argv[3], seed)) return 1;
      if (cmd == "encrypt") return encrypt(seed);
      const std::string key = cs::derive_key(seed);
      int failures = 0;
      const auto table = read_table(argc, argv, 4);
      for (auto& [k, v] : table.items()) {
        warn_if_unread(k);
        const std::string stored = v.is_string() ? v.get<std::string>() : std::string();
        if (stored.compare(0, 7, cs::kTokenPrefix) != 0) {
          std::cout << k << " plain\n";
          continue;
        }
        try {
          cs::fernet_decrypt(key, stored);
          std::cout << k << " ok\n";
        } catch (const std::exception& e) {
          ++failures;
          std::cout << k << " FAILED: " << e.what() << "\n";
        }
      }
      return failures ? 1 : 0;
    }
  } catch (const std::exception& e) {
    std::cerr << "plimora-config: " << e.what() << "\n";
    return 1;
  }
  return usage();
}
