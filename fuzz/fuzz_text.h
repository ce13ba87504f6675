#pragma once
// Turns fuzzer bytes into the program's texts: raw UTF-16 units, so NUL characters, lone
// surrogates and every other unit a widget or the database could hand over all occur.
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fuzzer/FuzzedDataProvider.h>

inline QString FromUnits(const std::string& bytes) {
  QString text(qsizetype(bytes.size() / 2), Qt::Uninitialized);
  std::memcpy(text.data(), bytes.data(), std::size_t(text.size()) * 2);
  return text;
}

inline QString TakeText(FuzzedDataProvider& data, std::size_t maxUnits) {
  const std::size_t units = data.ConsumeIntegralInRange<std::size_t>(0, maxUnits);
  return FromUnits(data.ConsumeBytesAsString(units * 2));
}

inline QString RemainingText(FuzzedDataProvider& data) {
  return FromUnits(data.ConsumeRemainingBytesAsString());
}

#define FUZZ_CHECK(condition)                                                  \
  do {                                                                         \
    if (!(condition)) {                                                        \
      fprintf(stderr, "check failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__); \
      abort();                                                                 \
    }                                                                          \
  } while (0)
