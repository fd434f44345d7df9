#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/scan_context.h"
#include "tools/scanner/verdict.h"

// What RUK's scanning service and SCAN say to each other beyond clamd's protocol: the
// service's address in SCAN's environment, its answers, and the marks one scan pass
// leaves in the service's directory for the SCAN runs after it.
namespace ruk::tools::scanner::service {

// The service's socket, set by RUK for the SCAN command lines of a scan pass.
inline constexpr const char* kAddressVariable = host::kScanServiceVariable;

// The first line of the service's VERSION answer; the lines after it are the ones SCAN
// says of its signatures, as it would had it loaded them itself.
inline constexpr std::string_view kReady = "RUK scanning service";
// The first line when the service has no engine; the second says why.
inline constexpr std::string_view kNoEngine = "RUK scanning service without signatures";

// A verdict as the service answers it, and back. The service's details are the engine's
// own words, so that SCAN prints what it would print having scanned the file itself.
std::string EncodeVerdict(const Verdict& verdict);
std::optional<Verdict> DecodeVerdict(std::string_view answer);

// Daemons found unresponsive during a pass, not asked again by the SCAN runs after.
enum class Mark { kClamdUnresponsive, kServiceUnresponsive };
const char* MarkName(Mark mark);

// The directory of the service's socket, where the marks are kept; it is used only when
// it is this user's and nobody else may enter it.
class PassDirectory {
 public:
  explicit PassDirectory(const std::string& socket_path);
  bool Has(Mark mark) const;
  void Set(Mark mark) const;

 private:
  std::string directory_;
};

}  // namespace ruk::tools::scanner::service
