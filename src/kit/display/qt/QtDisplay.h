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
// Starts Qt now, on the calling thread (the main one, after SetDesktopEntry and before
// BApplication::Run), with the process's command line: Qt takes out the options that are its own
// (-platform, -display, -style, -name…) and `argc`, `argv` are left with the rest, argv[0] first
// (the strings stay the caller's). It needs a display, as Run does. Without this call Run starts Qt
// with none of the user's arguments.
void StartQt(int* argc, char** argv);
// Ends what StartQt started, for a program that ends without running its display (after --help).
void StopQt();
} // namespace kit
