#include "backend/server/password_hash.h"

#include <sodium.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>

namespace plimora::backend {

namespace {
void ensure_sodium() {
  static const int ready = sodium_init();
  if (ready < 0) throw std::runtime_error("libsodium could not be initialised");
}
// Each Argon2id computation takes 64 MiB; a few at a time keep the memory of a busy server bounded.
class HashSlots {
 public:
  void acquire() {
    std::unique_lock<std::mutex> lock(mutex_);
    // A queue longer than this is a flood: it is refused, not served seconds later.
    if (busy_ >= kSlots && waiting_ >= kMaxWaiting) throw PasswordWorkBusy("too many password checks at once");
    ++waiting_;
    free_.wait(lock, [&] { return busy_ < kSlots; });
    --waiting_;
    ++busy_;
  }
  void release() {
    std::lock_guard<std::mutex> lock(mutex_);
    --busy_;
    free_.notify_one();
  }

 private:
  static constexpr int kSlots = 4;
  static constexpr int kMaxWaiting = 64;
  std::mutex mutex_;
  std::condition_variable free_;
  int busy_ = 0;
  int waiting_ = 0;
};

HashSlots g_slots;

struct SlotGuard {
  SlotGuard() { g_slots.acquire(); }
  ~SlotGuard() { g_slots.release(); }
};

}  // namespace

size_t character_count(const std::string& text) {
  size_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

std::string hash_password(const std::string& password) {
  ensure_sodium();
  char out[crypto_pwhash_STRBYTES];
  SlotGuard slot;
  if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    throw std::runtime_error("password hashing ran out of memory");
  return out;
}

bool is_password_hash(const std::string& text) {
  return text.rfind("$argon2id$", 0) == 0 && text.size() < crypto_pwhash_STRBYTES;
}

bool password_matches(const std::string& given, const std::string& stored) {
  if (!is_password_hash(stored)) return false;
  ensure_sodium();
  SlotGuard slot;
  return crypto_pwhash_str_verify(stored.c_str(), given.data(), given.size()) == 0;
}

}  // namespace plimora::backend
