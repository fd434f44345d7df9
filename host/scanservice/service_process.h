#pragma once

#include <sys/types.h>

#include <string>

#include "base/unique_fd.h"
#include "host/scan_service.h"

namespace ruk::host::scanservice {

// The scanning service as a process of its own: a listening socket in a fresh directory
// only this user may enter (made 0700 and checked), handed to the service with the read
// end of a pipe whose other end only this process holds. When the pass ends the pipe is
// closed and the service is waited for; should this process end any other way, the pipe
// hangs up by itself (and the kernel's parent-death signal stands behind it).
class ServiceProcess final : public ScanService {
 public:
  // `program`: the service's executable.
  explicit ServiceProcess(std::string program) : program_(std::move(program)) {}
  ~ServiceProcess() override { End(); }
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;

  base::Result<std::string> Start() override;
  void Stop() override { End(); }

  pid_t Pid() const { return pid_; }  // -1 when none runs
  const std::string& Directory() const { return directory_; }

 private:
  void End();

  std::string program_;
  std::string directory_;
  std::string address_;
  base::UniqueFd hangup_;  // the pipe's write end
  pid_t pid_ = -1;
};

// A fresh directory below `base` that only this user may enter, checked after it is made
// (a directory, not a link, this user's, mode 0700), or why it cannot be.
base::Result<std::string> MakePrivateDirectory(const std::string& base);

}  // namespace ruk::host::scanservice
