#pragma once
// A small write to the library done on a thread of its own, over a connection of its own: a
// commit that reaches the disk takes longer than a frame, and the copy it follows must not
// wait for it.
#include <QString>
#include <functional>
#include <thread>

#include "store/database.h"

class WritingAside {
 public:
  WritingAside() = default;
  ~WritingAside() { Finish(); }
  WritingAside(const WritingAside&) = delete;
  WritingAside& operator=(const WritingAside&) = delete;
  // Finishes the write before, then starts this one. A library another program holds is
  // waited for a short while only: what is written aside is a convenience, never the
  // user's data.
  void Start(const QString& libraryPath, std::function<void(SnippetDatabase&)> write);
  // Waits until the last write given is done (or could not be).
  void Finish();

 private:
  std::thread thread_;
};
