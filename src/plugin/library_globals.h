// The library-wide initialisation that StaticInit runs once per rise of its user count.
#pragma once

// Detects the CPU level and loads the encoder library; true when the library is ready.
using LibraryInitialisation = bool (*)();

// [control-thread] Replaces the initialisation (tests make it fail or throw); returns
// the one before. The default is LoadEncoderLibrary.
LibraryInitialisation SetLibraryInitialisationForTesting(LibraryInitialisation initialisation);
