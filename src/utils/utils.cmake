# Image decoding, the icon reader and the pictures compiled into the core.
target_sources(fokulator_core PRIVATE
  ${PROJECT_SOURCE_DIR}/src/utils/image.cpp
  ${PROJECT_SOURCE_DIR}/src/utils/icon.cpp
  ${PROJECT_SOURCE_DIR}/src/utils/embedded_texture.cpp
  ${PROJECT_SOURCE_DIR}/src/utils/paths.cpp
  ${PROJECT_SOURCE_DIR}/src/utils/xdg_user_dirs.cpp)

# stb_image: header plus Debian's prebuilt implementation in libstb.
if(WIN32)
  # The Windows dependency script provides stb as a target or a plain library.
  if(NOT TARGET stb)
    find_path(FOK_STB_INCLUDE_DIR stb_image.h PATH_SUFFIXES stb REQUIRED)
    find_library(FOK_STB_LIBRARY stb REQUIRED)
    add_library(stb UNKNOWN IMPORTED)
    set_target_properties(stb PROPERTIES IMPORTED_LOCATION ${FOK_STB_LIBRARY}
      INTERFACE_INCLUDE_DIRECTORIES ${FOK_STB_INCLUDE_DIR})
  endif()
  target_link_libraries(fokulator_core PUBLIC stb)
else()
  pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
  target_link_libraries(fokulator_core PUBLIC PkgConfig::STB)
endif()

fok_embed(fokulator_core icon_ico ${PROJECT_SOURCE_DIR}/assets/icon.ico)
fok_embed(fokulator_core surprise_png ${PROJECT_SOURCE_DIR}/assets/surprise.png)
# The committed QR picture encodes the default address; another address
# gets its own picture, made at build time and checked by decoding it back.
if(FOK_BTC_ADDRESS STREQUAL FOK_BTC_ADDRESS_DEFAULT)
  fok_embed(fokulator_core btc_qr_png ${PROJECT_SOURCE_DIR}/assets/btc_qr.png)
else()
  set(fok_qr ${CMAKE_CURRENT_BINARY_DIR}/btc_qr.png)
  add_custom_command(OUTPUT ${fok_qr}
    COMMAND ${PROJECT_SOURCE_DIR}/assets/make-qr ${FOK_BTC_ADDRESS} ${fok_qr}
    DEPENDS ${PROJECT_SOURCE_DIR}/assets/make-qr
    COMMENT "Making the donation QR picture"
    VERBATIM)
  fok_embed(fokulator_core btc_qr_png ${fok_qr})
endif()
fok_embed(fokulator_core emoji_sleeping_png ${PROJECT_SOURCE_DIR}/assets/emoji/sleeping.png)
fok_embed(fokulator_core emoji_zzz_png ${PROJECT_SOURCE_DIR}/assets/emoji/zzz.png)
fok_embed(fokulator_core emoji_party_png ${PROJECT_SOURCE_DIR}/assets/emoji/party.png)
fok_embed(fokulator_core emoji_heart_png ${PROJECT_SOURCE_DIR}/assets/emoji/heart.png)
