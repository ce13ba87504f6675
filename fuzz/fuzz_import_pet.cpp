// Any bytes read as pet's TOML: no crash, and every snippet read written back as a
// [[snippets]] table (its category as the tag, its notes as the output) reads again to the
// same values.
#include <sstream>
#include <toml++/toml.h>

#include "import_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const ParsedImport first =
      ParsePetToml(QByteArrayView(reinterpret_cast<const char*>(bytes), qsizetype(size)));
  toml::array snippets;
  for (const ImportRecord& record : first.records) {
    const Snippet& s = record.snippet;
    snippets.push_back(toml::table{{"description", s.description.toStdString()},
                                   {"command", s.command.toStdString()},
                                   {"tag", toml::array{s.category.toStdString()}},
                                   {"output", s.notes.toStdString()}});
  }
  std::ostringstream written;
  written << toml::table{{"snippets", std::move(snippets)}};
  const std::string text = written.str();
  if (first.records.empty()) return 0;
  CheckSameRecords(first, ParsePetToml(QByteArrayView(text.data(), qsizetype(text.size()))));
  return 0;
}
