// The Qt display server, for programs: install it before BApplication::Run with
//   DisplayServer::Install(kit::QtDisplay());
// The header includes no Qt header, so program code can use it.
#pragma once

class DisplayServer;

namespace kit
{
// The process's Qt display server (created on first use, never destroyed).
DisplayServer* QtDisplay();
} // namespace kit
