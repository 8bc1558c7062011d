# Wayland protocol glue, made at build time from the protocol files that
# Debian's packages install (never kept in the repository):
#   fok_wayland_protocol(<target> <xml>)
# runs wayland-scanner's client-header and private-code on <xml> into the
# build folder and adds both to <target>; the header is included by its
# name, <xml's base name>-client-protocol.h.
pkg_check_modules(WAYLAND_CLIENT REQUIRED IMPORTED_TARGET wayland-client)
pkg_check_modules(WAYLAND_SCANNER_PKG REQUIRED wayland-scanner)
pkg_get_variable(WAYLAND_SCANNER wayland-scanner wayland_scanner)
if(NOT WAYLAND_SCANNER)
  message(FATAL_ERROR "wayland-scanner's pkg-config file names no program (install libwayland-bin)")
endif()

# The wlr protocol files come with the sources of Rust crates: on Debian 12
# in wayland-protocols 0.29 (librust-wayland-protocols-dev), on Debian 13 in
# wayland-protocols-wlr 0.3 (librust-wayland-protocols-wlr-dev). The newest
# copy found is taken; none found leaves a path that names the package.
function(fok_wlr_protocol_default var file)
  file(GLOB found "/usr/share/cargo/registry/wayland-protocols*/wlr-protocols/unstable/${file}")
  list(SORT found COMPARE NATURAL ORDER DESCENDING)
  if(found)
    list(GET found 0 path)
  else()
    set(path "/usr/share/cargo/registry/wayland-protocols-wlr (librust-wayland-protocols-wlr-dev or librust-wayland-protocols-dev)/${file}")
  endif()
  set(${var} "${path}" PARENT_SCOPE)
endfunction()

# The protocol files, at the places Debian installs them.
fok_wlr_protocol_default(wlr_toplevel wlr-foreign-toplevel-management-unstable-v1.xml)
set(FOK_WLR_FOREIGN_TOPLEVEL_XML "${wlr_toplevel}"
  CACHE FILEPATH "wlr foreign-toplevel-management protocol (a Rust wayland-protocols crate's source)")
set(FOK_KDE_IDLE_XML "/usr/share/plasma-wayland-protocols/idle.xml"
  CACHE FILEPATH "KDE idle protocol (plasma-wayland-protocols)")
fok_wlr_protocol_default(wlr_pointer wlr-virtual-pointer-unstable-v1.xml)
set(FOK_WLR_VIRTUAL_POINTER_XML "${wlr_pointer}"
  CACHE FILEPATH "wlr virtual-pointer protocol, for the tests' pointer input (a Rust wayland-protocols crate's source)")
set(FOK_EXT_IDLE_NOTIFY_XML "/usr/share/wayland-protocols/staging/ext-idle-notify/ext-idle-notify-v1.xml"
  CACHE FILEPATH "ext-idle-notify protocol (wayland-protocols)")
set(FOK_IDLE_INHIBIT_XML "/usr/share/wayland-protocols/unstable/idle-inhibit/idle-inhibit-unstable-v1.xml"
  CACHE FILEPATH "idle-inhibit protocol, for the tests' inhibiting window (wayland-protocols)")
set(FOK_XDG_SHELL_XML "/usr/share/wayland-protocols/stable/xdg-shell/xdg-shell.xml"
  CACHE FILEPATH "xdg-shell protocol, for the tests' own windows (wayland-protocols)")

function(fok_wayland_protocol target xml)
  if(NOT EXISTS "${xml}")
    message(FATAL_ERROR "Wayland protocol file ${xml} is missing (run scripts/install-deps)")
  endif()
  get_filename_component(name "${xml}" NAME_WE)
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/wayland-protocols")
  set(header "${dir}/${name}-client-protocol.h")
  set(code "${dir}/${name}-protocol.c")
  file(MAKE_DIRECTORY "${dir}")
  add_custom_command(OUTPUT "${header}"
    COMMAND "${WAYLAND_SCANNER}" client-header "${xml}" "${header}"
    DEPENDS "${xml}" VERBATIM)
  add_custom_command(OUTPUT "${code}"
    COMMAND "${WAYLAND_SCANNER}" private-code "${xml}" "${code}"
    DEPENDS "${xml}" VERBATIM)
  # The commands live in the calling folder, which need not be the target's;
  # a custom target here makes them run before the target compiles.
  # Named after the target too: two folders may each make glue from one file.
  string(MAKE_C_IDENTIFIER "fok_protocol_${target}_${name}" generator)
  add_custom_target(${generator} DEPENDS "${header}" "${code}")
  add_dependencies(${target} ${generator})
  target_sources(${target} PRIVATE "${header}" "${code}")
  target_include_directories(${target} PRIVATE "${dir}")
endfunction()
