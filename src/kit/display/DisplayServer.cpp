#include "DisplayServer.h"

#include <atomic>

namespace {
std::atomic<DisplayServer*> gServer{nullptr};
}

DisplayServer* DisplayServer::Current() { return gServer.load(); }

void DisplayServer::Install(DisplayServer* server) { gServer.store(server); }
