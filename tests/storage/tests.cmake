# The storage tests use only the core library and the shared fixtures.
