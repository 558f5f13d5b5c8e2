// PipeByName: a pipe that code under test opens by a file name for writing, with a
// reader on a thread of its own that keeps every byte written. The name is that of a
// FIFO in a folder on POSIX and of a named pipe (\\.\pipe\...) on Windows; either way a
// writer finds a file it cannot seek in.
//
//   PipeByName pipe(dir.path());
//   ASSERT_TRUE(pipe.Ready());
//   Write(pipe.Path()); ...                      // opens, writes and closes the name
//   std::vector<unsigned char> got = pipe.Bytes();
#pragma once

#include <filesystem>
#include <memory>
#include <vector>

class PipeByName {
 public:
  // `folder` holds the FIFO on POSIX; Windows names its pipe in a namespace of its own.
  explicit PipeByName(const std::filesystem::path& folder);
  // Lets a reader that still waits for a writer go on, and ends it.
  ~PipeByName();
  PipeByName(const PipeByName&) = delete;
  PipeByName& operator=(const PipeByName&) = delete;

  bool Ready() const;  // the pipe was made and its reader waits for a writer
  const std::filesystem::path& Path() const;
  // Waits for the writer to close its end (at most kHangDeadline, then the test fails
  // and the reader is let go); the bytes it wrote, in order.
  std::vector<unsigned char> Bytes();

 private:
  // Releases the reader until it ends (aborting after 30 s, should a writer never
  // close), and joins it.
  void EndReader();

  struct Impl;
  std::unique_ptr<Impl> impl_;
};
