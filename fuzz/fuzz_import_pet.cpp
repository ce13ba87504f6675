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
  // Written as escaped "basic" strings only: toml++ 3.3 writes a run of quotes inside a
  // multi-line literal string unescaped and drops a leading line feed after its opening
  // quotes, which would blame the reader for the writer's faults.
  std::ostringstream written;
  written << toml::toml_formatter(toml::table{{"snippets", std::move(snippets)}},
                                  toml::toml_formatter::default_flags &
                                      ~(toml::format_flags::allow_literal_strings |
                                        toml::format_flags::allow_multi_line_strings));
  const std::string text = written.str();
  if (first.records.empty()) return 0;
  CheckSameRecords(first, ParsePetToml(QByteArrayView(text.data(), qsizetype(text.size()))));
  return 0;
}
