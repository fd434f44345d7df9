#include "tests/control/fake_program.h"

#include "control/traps.h"

namespace ruk::testing {

control::Routines FakeRoutines::Make() {
  control::Routines r;
  r.LoadSettings = [this](config::Settings& settings, host::fileops::MarkerFile& marker) {
    // Armed before Log, so the entry shows this trap and not the one the caller had armed.
    errors::Arm(errors::Trap::kMissingSettingsTrap);
    for (;;) {
      Log("LoadSettings");
      if (load_failures.empty()) break;
      const int number = load_failures.front();
      // Removed before it is raised, so a retry meets the next error. With {53} the first attempt
      // raises 53, and a retry logs LoadSettings a second time and succeeds.
      load_failures.erase(load_failures.begin());
      // On kContinue the caller's settings and marker stay as they were passed in.
      if (errors::Raise(number, "opening RUK.CFG") == errors::Resume::kContinue) return;
    }
    settings = loaded;
    marker = made_marker;
  };
  r.MissingSettingsTrap = [this](screen::Console&, config::Settings&, config::ConfigDone& done) {
    Log("MissingSettingsTrap");
    // The menu is reported done only if Raise returns; its answer is not looked at.
    if (trap_failure != 0) errors::Raise(trap_failure, "replacing C:\\ZIPS\\RUK.CFG");
    done = config::ConfigDone::kDone;
  };
  r.ConfigurationMenu = [this](screen::Console&, config::Settings&, config::ConfigDone& done) {
    Log("ConfigurationMenu");
    done = config::ConfigDone::kDone;
  };
  r.DrawMainScreen = [this](screen::Console& console, const config::Settings&, std::string path) {
    Log("DrawMainScreen " + path);
    console.SetColor(15, 1);
    console.ClearScreen();
  };
  r.CurrentDrive = [this] {
    Log("CurrentDrive");
    return std::string("C:");
  };
  r.CurrentDirectory = [this](std::string_view drive) {
    Log("CurrentDirectory " + std::string(drive));
    return directory;
  };
  r.CollectZipFiles = [this](screen::Console&, std::string& path, dirsvc::ZipTable& table,
                             std::int16_t& count, const host::fileops::MarkerFile&) {
    errors::Arm(errors::Trap::kErrorTrap);
    Log("CollectZipFiles");
    // Changes the caller's string: C:\ZIPS becomes C:\ZIPS\*.ZIP.
    path += "\\*.ZIP";
    // With counts {3, 1} successive collections give 3, 1, 1 and so on. counts must not be empty,
    // as size() - 1 would wrap round. The position belongs to the object, so a second Make does
    // not start it over.
    count = counts[std::min(collections_++, counts.size() - 1)];
    // Every row is the same name, padded with blanks to 12 characters.
    table.rows.assign(static_cast<std::size_t>(count), "DATA.ZIP    ");
    table.left_out = left_out;
  };
  r.ListZipFiles = [this](screen::Console&, const std::string& path, const dirsvc::ZipTable&,
                          std::int16_t count) {
    Log("ListZipFiles " + path + " " + std::to_string(count));
  };
  r.DeleteFiles = [this](std::string_view name) {
    Log("DeleteFiles " + std::string(name));
    if (!marker_present) errors::Raise(errors::kFileNotFound, "deleting C:\\ZIPS\\RUK.PRO");
  };
  r.DeleteMarkerFile = [this](std::string_view name, const host::fileops::MarkerFile& marker) {
    Log("DeleteMarkerFile " + std::string(name));
    // Logged and recorded before the error is raised, so a failed deletion can still be checked.
    deleted_markers.push_back(marker);
    if (!marker_present) errors::Raise(errors::kFileNotFound, "deleting C:\\ZIPS\\RUK.PRO");
  };
  r.LockShellDirectory = [this](const std::string& host_directory) {
    Log("LockShellDirectory " + host_directory);
    return refusal;
  };
  r.MakeMarkerThere = [this](std::string_view name, host::fileops::MarkerFile& marker) {
    Log("MakeMarkerThere " + std::string(name));
    // By default this is inode 101 against 100 for the marker from LoadSettings, which lets a test
    // tell which of the two was deleted. After a refusal the marker is left untouched.
    if (marker_refusal.empty()) marker = {true, 1, made_marker.inode + 1};
    return marker_refusal;
  };
  r.EnterShellDirectory = [this] {
    Log("EnterShellDirectory");
    return enter_works;
  };
  r.GiveUpShellDirectory = [this] { Log("GiveUpShellDirectory"); };
  r.StampAndComment = [this](screen::Console&, screen::CommandLines&, const config::Settings&,
                             const dirsvc::ZipTable&, std::int16_t count, std::string_view marker,
                             const host::fileops::MarkerFile&, process::FailedArchives& failed,
                             process::PassWatcher&) {
    Log("StampAndComment " + std::to_string(count) + " " + std::string(marker));
    // Adds to the caller's set; rows already in it stay.
    failed.insert(stamp_failures.begin(), stamp_failures.end());
  };
  r.ScanArchives = [this](screen::Console&, screen::CommandLines&, const config::Settings&,
                          const std::string& path, const dirsvc::ZipTable&, std::int16_t count,
                          std::string_view suffix, process::FailedArchives& failed,
                          process::InfectedArchives& infected, std::string_view service_failure,
                          process::PassWatcher&) {
    // An entry reads, for example, "ScanArchives C:\ZIPS 2 \URK-DIR", with the service failure in
    // brackets at the end when there is one.
    Log("ScanArchives " + path + " " + std::to_string(count) + " " + std::string(suffix) +
        (service_failure.empty() ? "" : " (" + std::string(service_failure) + ")"));
    failed.insert(scan_failures.begin(), scan_failures.end());
    infected.insert(scan_findings.begin(), scan_findings.end());
  };
  return r;
}

std::vector<std::string> FakeRoutines::Names() const {
  std::vector<std::string> names;
  for (const auto& call : calls) names.push_back(call.what);
  return names;
}

host::RunResult FakeShell::Run(std::string_view command_line,
                               const host::CommandEnvironment& environment,
                               host::ChildSurface& surface, host::KeyQueue&) {
  lines.emplace_back(command_line);
  environments.push_back(environment);
  // Cursor and colour are those of the latest run only, while lines and environments grow with
  // each run.
  row = surface.CursorRow();
  column = surface.CursorColumn();
  attribute = surface.CurrentAttribute();
  return {error, 0, ends_in};
}

ProgramTest::ProgramTest() {
  // The members are all built by now, and routines is declared before program, so it is destroyed
  // after it.
  program.routines = routines.Make();
  control::InstallTraps(program);
}

}  // namespace ruk::testing
