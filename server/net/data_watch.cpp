// With --data, the folder's files are served as they are now: start-up loads
// them, io's thread looks at their names, sizes and times every second, a
// worker reads them again when they changed, and io's thread puts the new
// data in place. A request already on a worker finishes with the data it was
// given.
#include <chrono>
#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "server/log.h"
#include "server/net/data_report.h"
#include "server/net/server.h"

namespace {

// How often the folder is looked at.
constexpr int Watch_Period_Ms = 1000;

struct Data_Watch {
  explicit Data_Watch(asio::io_context& io) : timer(io) {}
  asio::steady_timer timer;
  std::string stamp;  // of the files last loaded, or tried
  bool loading = false;
};

// One load of the folder's files: what it served, whether the folder could
// be read, and what it left out.
struct Data_Load {
  std::shared_ptr<User_Data> data = std::make_shared<User_Data>();
  bool loaded = false;
  std::string error;
  User_Data_Notes notes;
};

// Loads dir into load; a file the system cannot read now keeps its rows
// from before.
void Load_Files(const std::string& dir, const User_Data& before, Data_Load* load) {
  load->loaded = Load_User_Data(dir, before, {}, load->data.get(), &load->error, &load->notes);
}

void Load_Again(Server& server, const std::shared_ptr<Data_Watch>& watch) {
  watch->loading = true;
  asio::post(server.workers, [&server, watch = watch, dir = server.options.directory,
                              before = server.user_data]() mutable {
    Data_Load load;
    try {
      Load_Files(dir, *before, &load);
    } catch (const std::exception& failure) {
      load.error = std::string("cannot load ") + dir + ": " + failure.what();
    }
    asio::post(server.io, [&server, watch = std::move(watch), data = std::move(load.data),
                           loaded = load.loaded, error = std::move(load.error),
                           notes = std::move(load.notes)] {
      watch->loading = false;
      if (!loaded) {
        return Log_Warning("kept the data loaded before: " + error);
      }
      server.user_data = data;
      Log_Event("server", "-",
                "reloaded " + Log_Safe(server.options.directory) + ": " +
                    std::to_string(data->size()) + (data->size() == 1 ? " file" : " files"));
      Log_Unserved_Files(server.options.directory, notes);
      Log_Loaded_Files(*data);
    });
  });
}

void Watch(Server& server, const std::shared_ptr<Data_Watch>& watch) {
  watch->timer.expires_after(std::chrono::milliseconds(Watch_Period_Ms));
  watch->timer.async_wait([&server, watch](std::error_code error) {
    if (error) return;
    if (!watch->loading) {
      std::string stamp = User_Data_Stamp(server.options.directory);
      if (stamp != watch->stamp) {
        watch->stamp = std::move(stamp);
        Load_Again(server, watch);
      }
    }
    Watch(server, watch);
  });
}

}  // namespace

bool Load_Data(Server& server, std::string* error) {
  Data_Load load;
  Load_Files(server.options.directory, *server.user_data, &load);
  server.user_data = std::move(load.data);
  Log_Unserved_Files(server.options.directory, load.notes);
  *error = std::move(load.error);
  return load.loaded;
}

void Start_Data_Watch(Server& server) {
  auto watch = std::make_shared<Data_Watch>(server.io);
  watch->stamp = User_Data_Stamp(server.options.directory);
  Watch(server, watch);
}
