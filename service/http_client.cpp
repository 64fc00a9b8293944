#include "service/http_client.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "service/service_settings.h"

namespace plimora::http {

namespace {

void global_init_once() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) throw std::runtime_error("curl_global_init failed");
  });
}

// Reading a CA bundle of a hundred roots costs far more than a handshake on loopback, so each
// CA file is read once into a certificate store that every request's TLS context shares.
struct StoreDeleter {
  void operator()(X509_STORE* s) const { X509_STORE_free(s); }
};

// TLS sessions are resumed between requests that verify against the same CA file (never
// across files, so a session verified under one set of roots is not reused under another).
// Connections are not in the share (libcurl's shared connection cache is not safe across
// threads); each easy handle keeps its own, see HandlePool.
class SessionShare {
 public:
  SessionShare() : share_(curl_share_init()) {
    curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, lock);
    curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, unlock);
    curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  }
  ~SessionShare() { curl_share_cleanup(share_); }
  CURLSH* get() const { return share_; }

 private:
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<SessionShare*>(self)->mutexes_[static_cast<size_t>(data) % kLocks].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<SessionShare*>(self)->mutexes_[static_cast<size_t>(data) % kLocks].unlock();
  }
  static constexpr size_t kLocks = 16;
  CURLSH* share_;
  std::mutex mutexes_[kLocks];
};

struct Verification {
  std::unique_ptr<X509_STORE, StoreDeleter> store;
  SessionShare sessions;
};

// Built once per CA file and kept for the life of the process.
Verification& verification_for(const std::string& ca_file) {
  static std::mutex mutex;
  static auto* by_file = new std::map<std::string, std::unique_ptr<Verification>>();  // outlives every request
  std::lock_guard<std::mutex> lock(mutex);
  auto& slot = (*by_file)[ca_file];
  if (!slot) {
    std::unique_ptr<X509_STORE, StoreDeleter> store(X509_STORE_new());
    if (!store) throw std::runtime_error("cannot make a certificate store");
    int loaded = ca_file.empty() ? X509_STORE_set_default_paths(store.get())
                                 : X509_STORE_load_file(store.get(), ca_file.c_str());
    if (loaded != 1) {
      by_file->erase(ca_file);
      throw std::runtime_error("cannot read the CA file " + ca_file);
    }
    slot = std::make_unique<Verification>();
    slot->store = std::move(store);
  }
  return *slot;
}

CURLcode use_shared_store(CURL*, void* ssl_ctx, void* store) {
  auto* s = static_cast<X509_STORE*>(store);
  X509_STORE_up_ref(s);
  SSL_CTX_set_cert_store(static_cast<SSL_CTX*>(ssl_ctx), s);  // takes the reference
  return CURLE_OK;
}

struct EasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct MimeDeleter {
  void operator()(curl_mime* m) const { curl_mime_free(m); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

size_t append_to_string(char* data, size_t size, size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

// Collects the body and writes it to the file whenever a chunk is full. Nothing is written
// for a response of 400 or above, which ends the transfer.
struct FileSink {
  CURL* handle = nullptr;
  std::FILE* file = nullptr;
  std::size_t chunk_bytes = 0;
  std::string buffer;
  long long max_bytes = 0;
  long long written = 0;
  bool write_failed = false;
  bool refused_status = false;
  bool too_large = false;

  bool flush() {
    if (buffer.empty()) return true;
    if (std::fwrite(buffer.data(), 1, buffer.size(), file) != buffer.size()) {
      write_failed = true;
      return false;
    }
    buffer.clear();
    return true;
  }
};

size_t write_to_file(char* data, size_t size, size_t count, void* target) {
  auto* sink = static_cast<FileSink*>(target);
  long status = 0;
  curl_easy_getinfo(sink->handle, CURLINFO_RESPONSE_CODE, &status);
  if (status >= 400) {
    sink->refused_status = true;
    return 0;
  }
  sink->written += static_cast<long long>(size * count);
  if (sink->max_bytes > 0 && sink->written > sink->max_bytes) {
    sink->too_large = true;
    return 0;
  }
  sink->buffer.append(data, size * count);
  if (sink->buffer.size() >= sink->chunk_bytes && !sink->flush()) return 0;
  return size * count;
}

Slist make_headers(const std::vector<std::string>& headers, const char* extra = nullptr) {
  curl_slist* list = nullptr;
  for (const auto& h : headers) list = curl_slist_append(list, h.c_str());
  if (extra) list = curl_slist_append(list, extra);
  return Slist(list);
}

}  // namespace

// Finished requests leave their easy handle here, reset to no options but still holding its
// open connections and its session cache. The handle used last is taken first: its connection
// is the likeliest to be alive. A handle serves one request at a time.
class HandlePool {
 public:
  explicit HandlePool(std::string ca_file) : ca_file_(std::move(ca_file)) { idle_.reserve(kMaxIdle); }

  Easy take() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!idle_.empty()) {
        Easy h = std::move(idle_.back());
        idle_.pop_back();
        return h;
      }
    }
    global_init_once();
    Easy h(curl_easy_init());
    if (!h) throw std::runtime_error("curl_easy_init failed");
    // Only handles verifying against this CA file use its sessions; the reset keeps the share.
    curl_easy_setopt(h.get(), CURLOPT_SHARE, verification().sessions.get());
    return h;
  }

  Verification& verification() const { return verification_for(ca_file_); }

  void give_back(Easy h) noexcept {
    curl_easy_reset(h.get());
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (idle_.size() < kMaxIdle) {
        idle_.push_back(std::move(h));
        return;
      }
    }
    // More handles than are kept: this one closes its connections, outside the lock.
  }

 private:
  static constexpr std::size_t kMaxIdle = 8;
  const std::string ca_file_;
  std::mutex mutex_;
  std::vector<Easy> idle_;
};

namespace {

class Request {
 public:
  Request(HandlePool& pool, const std::string& url, const RequestOptions& options, const char* extra_header = nullptr)
      : pool_(pool), headers_(make_headers(options.headers, extra_header)) {
    Verification& v = pool_.verification();
    easy_ = pool_.take();
    CURL* h = easy_.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    // Verification uses the shared store only; curl reads no CA file of its own.
    curl_easy_setopt(h, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, use_shared_store);
    curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, v.store.get());
    long ms = options.timeout_seconds > 0 ? static_cast<long>(options.timeout_seconds * 1000) : 0;
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, ms);
    if (options.follow_redirects) {
      curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
      curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    }
    if (headers_) curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers_.get());
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer_);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, append_to_string);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &response_.body);
  }
  // The reset in give_back drops every pointer into this request before the handle is reused.
  ~Request() {
    if (easy_) pool_.give_back(std::move(easy_));
  }
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;

  CURL* handle() { return easy_.get(); }

  Response perform() {
    CURL* h = easy_.get();
    error_buffer_[0] = '\0';
    CURLcode rc = curl_easy_perform(h);
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response_.status);
    char* type = nullptr;
    if (curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type) response_.content_type = type;
    char* where = nullptr;
    if (curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &where) == CURLE_OK && where) response_.effective_url = where;
    if (rc != CURLE_OK) {
      response_.error = curl_easy_strerror(rc);
      if (error_buffer_[0]) response_.error += std::string(": ") + error_buffer_;
    }
    return std::move(response_);
  }

 private:
  HandlePool& pool_;
  Slist headers_;
  Easy easy_;
  Response response_;
  char error_buffer_[CURL_ERROR_SIZE] = {};
};

// Runs one request; a failure to set it up (no handle, unreadable CA file) becomes the error.
template <typename F>
Response guarded(F&& run) {
  try {
    return run();
  } catch (const std::exception& e) {
    Response failed;
    failed.error = e.what();
    return failed;
  }
}

}  // namespace

std::string Response::failure() const {
  if (!error.empty()) return error;
  if (status == 0) return "no response";
  return "HTTP " + std::to_string(status);
}

HttpClient::HttpClient(std::string ca_file)
    : ca_file_(std::move(ca_file)), pool_(std::make_shared<HandlePool>(ca_file_)) {}

Response HttpClient::get(const std::string& url, const RequestOptions& options) const {
  return guarded([&]() -> Response {
    Request r(*pool_, url, options);
    curl_easy_setopt(r.handle(), CURLOPT_HTTPGET, 1L);
    return r.perform();
  });
}

Response HttpClient::get_to_file(const std::string& url, const std::string& path, const RequestOptions& options,
                                 std::size_t chunk_bytes) const {
  return guarded([&]() -> Response {
    Request r(*pool_, url, options);
    FileSink sink;
    sink.handle = r.handle();
    sink.chunk_bytes = chunk_bytes ? chunk_bytes : 1;
    sink.max_bytes = options.max_bytes;
    // A declared length above the limit is refused before any of the body is read.
    if (options.max_bytes > 0) curl_easy_setopt(r.handle(), CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.max_bytes));
    sink.file = std::fopen(path.c_str(), "wb");
    if (!sink.file) {
      Response failed;
      failed.error = "cannot write " + path;
      return failed;
    }
    curl_easy_setopt(r.handle(), CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(r.handle(), CURLOPT_WRITEFUNCTION, write_to_file);
    curl_easy_setopt(r.handle(), CURLOPT_WRITEDATA, &sink);
    Response resp = r.perform();
    if (sink.refused_status)
      resp.error.clear();  // the status says what failed
    else if (resp.error.empty())
      sink.flush();
    bool closed = std::fclose(sink.file) == 0;
    if (sink.write_failed || !closed) resp.error = "cannot write " + path;
    if (sink.too_large || (resp.error.find("Maximum file size") != std::string::npos))
      resp.error = "body larger than " + std::to_string(options.max_bytes) + " bytes";
    if (!resp.ok()) {
      std::error_code ec;
      std::filesystem::remove(path, ec);
    }
    return resp;
  });
}

Response HttpClient::head(const std::string& url, const RequestOptions& options) const {
  return guarded([&]() -> Response {
    RequestOptions o = options;
    o.follow_redirects = true;
    Request r(*pool_, url, o);
    curl_easy_setopt(r.handle(), CURLOPT_NOBODY, 1L);
    return r.perform();
  });
}

Response HttpClient::post_json(const std::string& url, const std::string& json_body,
                               const RequestOptions& options) const {
  return guarded([&]() -> Response {
    Request r(*pool_, url, options, "Content-Type: application/json");
    curl_easy_setopt(r.handle(), CURLOPT_POST, 1L);
    curl_easy_setopt(r.handle(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(json_body.size()));
    curl_easy_setopt(r.handle(), CURLOPT_POSTFIELDS, json_body.data());
    return r.perform();
  });
}

Response HttpClient::post_form(const std::string& url, const Fields& fields, const RequestOptions& options) const {
  return guarded([&]() -> Response {
    Request r(*pool_, url, options);
    std::string body;
    for (const auto& [name, value] : fields) {
      char* n = curl_easy_escape(r.handle(), name.data(), static_cast<int>(name.size()));
      char* v = curl_easy_escape(r.handle(), value.data(), static_cast<int>(value.size()));
      if (!body.empty()) body += '&';
      body += std::string(n ? n : "") + "=" + (v ? v : "");
      curl_free(n);
      curl_free(v);
    }
    curl_easy_setopt(r.handle(), CURLOPT_POST, 1L);
    curl_easy_setopt(r.handle(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(r.handle(), CURLOPT_COPYPOSTFIELDS, body.c_str());
    return r.perform();
  });
}

Response HttpClient::post_multipart(const std::string& url, const Fields& fields, const std::vector<FilePart>& files,
                                    const RequestOptions& options) const {
  return guarded([&]() -> Response {
    Request r(*pool_, url, options);
    std::unique_ptr<curl_mime, MimeDeleter> mime(curl_mime_init(r.handle()));
    for (const auto& [name, value] : fields) {
      curl_mimepart* part = curl_mime_addpart(mime.get());
      curl_mime_name(part, name.c_str());
      curl_mime_data(part, value.data(), value.size());
    }
    for (const auto& f : files) {
      curl_mimepart* part = curl_mime_addpart(mime.get());
      curl_mime_name(part, f.field.c_str());
      if (curl_mime_filedata(part, f.path.c_str()) != CURLE_OK) {
        Response failed;
        failed.error = "cannot read " + f.path;
        return failed;
      }
      if (!f.filename.empty()) curl_mime_filename(part, f.filename.c_str());
      if (!f.content_type.empty()) curl_mime_type(part, f.content_type.c_str());
    }
    curl_easy_setopt(r.handle(), CURLOPT_MIMEPOST, mime.get());
    return r.perform();
  });
}

HttpClient default_client() { return HttpClient(service_ca_file()); }

}  // namespace plimora::http
