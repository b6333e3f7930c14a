# Compiler cache, linker and warnings.
find_program(ZYV_CCACHE ccache)
if(ZYV_CCACHE)
  # ccache through a launcher that makes the build folder's paths relative: clones share the cache.
  set(CMAKE_C_COMPILER_LAUNCHER "${CMAKE_SOURCE_DIR}/scripts/ccache-launch")
  set(CMAKE_CXX_COMPILER_LAUNCHER "${CMAKE_SOURCE_DIR}/scripts/ccache-launch")
endif()

find_program(ZYV_MOLD mold)
if(ZYV_MOLD)
  add_link_options(-fuse-ld=mold)
endif()

add_compile_options(-Wall -Wextra)

# __FILE__ names a source by its path inside the tree, not by the clone's folder: Qt Test's macros
# put it into every test's code, so without this no test object of one clone is a cache hit for
# another (scripts/ccache-launch leaves the option itself out of the hash, as its value is the
# clone's folder).
add_compile_options(-fmacro-prefix-map=${CMAKE_SOURCE_DIR}/=)

# Line tables are enough for backtraces and sanitizer reports (file and line), and cost far less to
# compile and link than full debug information; ZYV_FULL_DEBUG_INFO brings -g back for a debugger.
option(ZYV_FULL_DEBUG_INFO "Full debug information (-g) instead of line tables only" OFF)
if(NOT ZYV_FULL_DEBUG_INFO)
  foreach(lang C CXX)
    foreach(config RELWITHDEBINFO DEBUG)
      string(REGEX REPLACE "(^| )-g( |$)" "\\1-gline-tables-only\\2" CMAKE_${lang}_FLAGS_${config} "${CMAKE_${lang}_FLAGS_${config}}")
    endforeach()
  endforeach()
endif()

# The layer libraries and the test folders' programs compile in unity batches: most of a file's
# compile time is spent in the Qt, QCoro and JSON headers, which a batch parses once. Benchmarks and
# fuzz targets stay one program per unit. Names in anonymous namespaces must therefore be unique
# within a layer, and within a test folder (a test file whose helpers repeat a neighbour's keeps
# them in a namespace named after the file).
option(ZYV_UNITY_BUILD "Compile the layer libraries and the test programs in unity batches" ON)
set(ZYV_UNITY_BATCH_SIZE 16 CACHE STRING "Source files per unity batch")
set(ZYV_TEST_UNITY_BATCH_SIZE 32 CACHE STRING "Test files per unity batch of a folder's test program")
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
