// What the shell asks of the system it runs on besides SDL: no session bus
// of the program's own making, which video driver to start with, and giving
// freed memory back. One implementation per platform family.
#pragma once

namespace fok {

// Where the session has no bus, none is started for the program: libdbus
// (inside SDL) and GLib (inside a dialog program we start) would otherwise
// launch one on the X display through dbus-launch, which outlives the
// program. A bus the session has is used as before. Call first thing in
// main, before any thread starts: it may set an environment variable.
void keep_session_bus_from_autolaunching();

// Before SDL's video starts: the driver the program's window should use,
// unless the user named one.
void prefer_video_driver();

// A build of the atlas frees its file copies and pixels inside the heap,
// which the C library may keep for good; a program that runs all day gives
// them back.
void give_back_free_memory();

}  // namespace fok
