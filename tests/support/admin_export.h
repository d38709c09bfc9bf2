// An export file holding the Subject "Admin" with one Administrative item,
// "commands", that fetches its command files from a given location: what an
// imported file brings when it asks to run command files.
#pragma once

#include <memory>
#include <string>

#include "model/export_file.h"
#include "model/profile.h"

namespace tl::test {

inline std::string AdministrativeExport(const std::string& location) {
  auto subject = std::make_shared<CProfile>(0);
  subject->WithLock([](ProfileValues& v) {
    v.Kind = kind::kSubject;
    v.Name = "Admin";
  });
  auto item = std::make_shared<CProfile>(1);
  item->WithLock([&](ProfileValues& v) {
    v.Kind = kind::kNeverRetrieved;
    v.Name = "commands";
    v.Location = location;
    v.Visible = 0;
    v.FileExt = ".txt";
    // Due at every start, whatever the time of day: the default schedule
    // (once a day at 8:00) would make it due only after 8:00.
    v.UpdateOnStartup = 1;
  });
  return WriteExportFile({subject, item});
}

}  // namespace tl::test
