// What the shell asks of the system it runs on besides SDL: which video
// driver to start with, and giving freed memory back. One implementation per
// platform family.
#pragma once

namespace fok {

// Before SDL's video starts: the driver the program's window should use,
// unless the user named one.
void prefer_video_driver();

// A build of the atlas frees its file copies and pixels inside the heap,
// which the C library may keep for good; a program that runs all day gives
// them back.
void give_back_free_memory();

}  // namespace fok
