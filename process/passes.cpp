#include "process/passes.h"

namespace ruk::process {

// The processing passes come later; until then key 1 goes straight to the closing summary.

void StampAndComment(screen::Console& /*console*/, const config::Settings& /*settings*/,
                     const dirsvc::ZipTable& /*table*/, std::int16_t /*count*/) {}

void ScanArchives(screen::Console& /*console*/, const config::Settings& /*settings*/,
                  const std::string& /*path*/, const dirsvc::ZipTable& /*table*/,
                  std::int16_t /*count*/) {}

}  // namespace ruk::process
