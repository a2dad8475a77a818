// The Qt display server, for programs: install it before BApplication::Run with
//   DisplayServer::Install(kit::QtDisplay());
// The header includes no Qt header, so program code can use it.
#pragma once

class DisplayServer;

namespace kit
{
// The process's Qt display server (created on first use, never destroyed).
DisplayServer* QtDisplay();
// The desktop entry the program's windows belong to, by its file name without ".desktop"
// ("org.pictra.Pictra"): on Wayland it is the windows' app id, by which the desktop finds the
// entry's name and icon. Takes effect when the display starts (BApplication::Run).
void SetDesktopEntry(const char* id);
} // namespace kit
