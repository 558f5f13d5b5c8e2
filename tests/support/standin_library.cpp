/*
 * Fills the process-wide encoder table and hands it out, ending the test run when the library did
 * not load.
 */
#include "support/standin_library.h"

#include <cstdio>
#include <cstdlib>

CEncoderLibrary& LoadedStandinLibrary() {
  LoadEncoderLibrary();
  if (!g_encoder_library.loaded) {
    std::fprintf(stderr, "the stand-in %s was not found beside the test executable\n",
                 EncoderLibraryFileName());
    std::abort();
  }
  return g_encoder_library;
}
