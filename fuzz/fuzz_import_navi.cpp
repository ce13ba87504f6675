// Any bytes read as a navi cheatsheet: no crash, and every cheat read written back (its
// category and leftover tags on a % line, its description on a # line, its command, a blank
// line) reads again to the same values.
#include "import_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const ParsedImport first =
      ParseNaviCheat(QByteArrayView(reinterpret_cast<const char*>(bytes), qsizetype(size)));
  // A cheat whose notes hold more than its tags (a description too long for its field, the
  // options of a choices line) cannot be written back as a cheat: it is left out of the check.
  ParsedImport kept = first;
  kept.records.clear();
  for (const ImportRecord& record : first.records)
    if (record.snippet.notes.isEmpty() ||
        (record.snippet.notes.startsWith(QLatin1String("Tags: ")) && !record.snippet.notes.contains(u'\n')))
      kept.records.push_back(record);
  QString written;
  for (const ImportRecord& record : kept.records) {
    const Snippet& s = record.snippet;
    QStringList tags{s.category};
    if (s.notes.startsWith(QLatin1String("Tags: ")))
      tags << s.notes.mid(6).split(QStringLiteral(", "));
    written += "% " + tags.join(", ") + "\n# " + s.description + "\n" + s.command + "\n\n";
  }
  CheckSameRecords(kept, ParseNaviCheat(written.toUtf8()));
  return 0;
}
