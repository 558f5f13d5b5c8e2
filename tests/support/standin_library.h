// The stand-in encoder library, loaded into the process-wide table the way the
// plug-in's initialisation loads it (LoadEncoderLibrary, from beside the test
// executable). Test executables that use it link the stand-in (QuarnelEncoder) so
// that it is built and its test-only exports (encoder_standin/standin_test_api.h)
// can be called.
//
//   CEncoderLibrary& library = LoadedStandinLibrary();
//   qrnlTestReset();
//   CEncoderInstance encoder(&library);
#pragma once

#include "encoder/encoder_library.h"

// g_encoder_library after LoadEncoderLibrary(); aborts the test binary with a message
// when the stand-in cannot be loaded, since nothing after that could pass.
CEncoderLibrary& LoadedStandinLibrary();
