// A small HTTPS server on 127.0.0.1 with a random port, standing in for a
// public JSON service (the dictionary). Its certificate for 127.0.0.1 is
// signed by a throw-away authority that openssl makes in a test folder; the
// client trusts that authority's file. Each path answers its route's status
// and body (unknown paths 404); every request is recorded.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace ardevo::testing {

struct TlsRoute {
  int status = 200;
  std::string body{};
};

struct TlsRequest {
  std::string target;
  std::string user_agent;
};

class TlsJsonServer {
 public:
  // Makes the certificates in `folder` with openssl and starts listening;
  // throws when either fails.
  explicit TlsJsonServer(const std::filesystem::path& folder);
  ~TlsJsonServer();
  TlsJsonServer(const TlsJsonServer&) = delete;
  TlsJsonServer& operator=(const TlsJsonServer&) = delete;

  void serve(std::string path, TlsRoute route);
  std::string base_url() const;  // "https://127.0.0.1:<port>"
  const std::filesystem::path& authority_file() const;
  std::vector<TlsRequest> requests() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace ardevo::testing
