// The library-wide initialisation that StaticInit runs once per rise of its user count,
// and what the exports tell it.
#pragma once

// Detects the CPU level and loads the encoder library; true when the library is ready.
using LibraryInitialisation = bool (*)();

// [control-thread] Replaces the initialisation (tests make it fail or throw); returns
// the one before. The default is LoadEncoderLibrary.
LibraryInitialisation SetLibraryInitialisationForTesting(LibraryInitialisation initialisation);

// [any-thread] VORTAN_Plugin_Init was called: the next rise of the user count from 0 may
// begin a new load, so what the host handed in before its use ended and no module check
// can place (a log function in no module, a level parked without a function) is dropped
// then. Stores one atomic flag: no lock, no log, no frame.
void NoteDescriptorRequested() noexcept;
