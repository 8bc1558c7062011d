/* stb_image's readers compiled from Debian's header for the fuzz targets,
   instrumented like the rest, so that the fuzzer follows their branches and
   AddressSanitizer checks their reads; the program itself links Debian's
   libstb. */
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
