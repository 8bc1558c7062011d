// The order of a whole-file write, the same on every system; the steps are
// the system's (files_posix.cpp, files_win32.cpp).
#include "platform/files.h"

namespace fok {

bool is_temporary_file_name(std::string_view name) {
    constexpr std::string_view prefix = ".fokulator-";
    constexpr std::string_view suffix = ".tmp";
    constexpr std::size_t digits = 16;
    if (name.size() != prefix.size() + digits + suffix.size()) return false;
    if (!name.starts_with(prefix) || !name.ends_with(suffix)) return false;
    for (const char c : name.substr(prefix.size(), digits)) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

FileWriteResult write_whole_file(Disk& disk, const std::string& path, std::string_view contents, Placement placement,
                                 Durability durability) {
    const Disk::Target target = disk.look_up(path);
    if (target.kind == Disk::Target::Kind::other) {
        if (placement == Placement::only_if_free) {
            FileWriteResult taken;
            taken.kind = FileWriteResult::Kind::name_taken;
            return taken;
        }
        return disk.write_in_place(target.path, contents);
    }

    const std::string folder = folder_of(target.path);
    std::string temp;
    FileWriteResult result = disk.write_temporary(folder, contents, temp);
    if (!result.ok()) return result;
    // The bytes before the name, on every write: a file system that commits
    // the rename first would otherwise show an empty or cut file after a
    // power cut, in place of the whole one before.
    result = disk.force_file(temp);
    if (!result.ok()) {
        disk.remove(temp);
        return result;
    }
    result = disk.move_into_place(temp, target.path, placement);
    if (!result.ok()) {
        disk.remove(temp);
        return result;
    }
    // Without this a power cut may undo the move, or on some file systems
    // keep the name and lose what the folder says it holds.
    if (durability == Durability::forced) disk.force_folder(folder);
    result.state = disk.state(target.path);
    return result;
}

FileWriteResult write_whole_file(const std::string& path, std::string_view contents, Placement placement) {
    return write_whole_file(system_disk(), path, contents, placement, Durability::forced);
}

}  // namespace fok
