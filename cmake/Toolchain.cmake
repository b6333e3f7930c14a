# Compiler cache, linker and warnings.
find_program(ZYV_CCACHE ccache)
if(ZYV_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER "${ZYV_CCACHE}")
  set(CMAKE_CXX_COMPILER_LAUNCHER "${ZYV_CCACHE}")
endif()

find_program(ZYV_MOLD mold)
if(ZYV_MOLD)
  add_link_options(-fuse-ld=mold)
endif()

add_compile_options(-Wall -Wextra)
# Qt's moc output and our own code should both stay warning-free; these come from system headers.
add_compile_options(-Wno-deprecated-declarations)

# AddressSanitizer and UndefinedBehaviorSanitizer over the whole tree (scripts/test --sanitize).
# Undefined behaviour stops the program, so a test cannot pass over it.
option(ZYV_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
# The fuzz targets (fuzz/) need the sanitizers and coverage on everything they reach, so that one
# build serves the sanitizer suite, the seed replays and the fuzzing itself.
option(ZYV_FUZZ "Build the libFuzzer targets under fuzz/" OFF)
if(ZYV_FUZZ)
  set(ZYV_SANITIZE ON)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
if(ZYV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
