#include "host/script_host.h"

#include <cstddef>

namespace {

struct Export_Names {
  const char* start;
  const char* submit;
  const char* pickup;
};

constexpr Export_Names Request_Names{"InitDLL", "Send_Query", "Receive_Information"};
constexpr Export_Names Streaming_Names{"Online_Init", "Online_Subscribe", "Online_Data"};

}  // namespace

Load_Outcome Open_Script_Module(const char* path, Build_Kind kind, Script_Module& module,
                                std::string* missing) {
  const Export_Names& names = kind == Build_Kind::Request ? Request_Names : Streaming_Names;
  void* handle = Open_Module(path);
  if (handle == nullptr) return Load_Outcome::Not_Loadable;
  // Filled in a local first, so the caller's module stays untouched on every failure path.
  Script_Module loaded;
  loaded.handle = handle;
  loaded.start = reinterpret_cast<Start_Export>(Module_Symbol(handle, names.start));
  loaded.submit = reinterpret_cast<Submit_Export>(Module_Symbol(handle, names.submit));
  loaded.pickup = reinterpret_cast<Pickup_Export>(Module_Symbol(handle, names.pickup));
  if (loaded.start == nullptr || loaded.submit == nullptr || loaded.pickup == nullptr) {
    // Tested in the order start, submit, pickup: a file lacking both Send_Query and
    // Receive_Information reports Send_Query.
    if (missing != nullptr) {
      *missing = loaded.start == nullptr    ? names.start
                 : loaded.submit == nullptr ? names.submit
                                            : names.pickup;
    }
    Close_Module(handle);
    return Load_Outcome::Missing_Export;
  }
  module = loaded;
  return Load_Outcome::Loaded;
}

bool Load_Script_Module(const char* path, Build_Kind kind, Script_Module& module) {
  return Open_Script_Module(path, kind, module) == Load_Outcome::Loaded;
}

void Unload_Script_Module(Script_Module& module) {
  Close_Module(module.handle);
  // Clears the export pointers along with the handle, since they point into code that may no
  // longer be mapped.
  module = Script_Module{};
}

int Submit(const Script_Module& module, const Query_Fields& fields) {
  // The export takes a non-const pointer and fields is const, so it gets the address of a local
  // copy.
  int reserved = fields.reserved;
  return module.submit(&reserved, fields.key.c_str(), fields.symbol.c_str(), fields.timeframe,
                       fields.usertime.c_str(), fields.lastopen.c_str(), fields.instrument.c_str(),
                       fields.lastloaded.c_str(), fields.mtgmt.c_str(), fields.ver.c_str(),
                       fields.days, fields.customstart.c_str(), fields.customend.c_str(),
                       fields.company.c_str(), fields.account);
}

std::u16string Pick_Up_Text(const Script_Module& module, const std::u16string& key, int* length) {
  // Stays -1 if the export writes no length, which tells that apart from a written 0. The returned
  // text is measured by its NUL, not by this number.
  int written = -1;
  const char16_t* answer = module.pickup(&written, key.c_str());
  if (length != nullptr) *length = written;
  return answer != nullptr ? std::u16string(answer) : std::u16string();
}
