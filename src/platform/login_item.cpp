/*
 * Builds the text of a login item as a string and writes nothing to disk. Each of the two
 * renderers has its own escaping: the desktop entry passes the path through ExecArgument, the
 * property list passes its values through XmlEscaped. Keep them apart, since neither escaping fits
 * the other format.
 */
#include "platform/login_item.h"

namespace {

QString XmlEscaped(QString text) {
  // The ampersand goes first: replaced later, it would turn the &lt; made from < into &amp;lt;.
  text.replace(u'&', QLatin1String("&amp;"));
  text.replace(u'<', QLatin1String("&lt;"));
  text.replace(u'>', QLatin1String("&gt;"));
  return text;
}

// One argument of an Exec line: quoted, with the characters the quoting reserves escaped,
// then escaped again as a string value, which the reader undoes first.
QString ExecArgument(const QString& argument) {
  QString quoted;
  for (QChar c : argument) {
    if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') quoted += u'\\';
    if (c == u'%') quoted += u'%';  // a literal percent is doubled, never a field code
    quoted += c;
  }
  // The outer quotes are added after the loop, so they are not escaped themselves, and they keep a
  // path with spaces one argument.
  quoted = u'"' + quoted + u'"';
  QString value;
  for (QChar c : quoted) {
    // Second pass, over the quoted text: the path /opt/a$b is "/opt/a\$b" by now and leaves as
    // "/opt/a\\$b"; a single backslash in the path ends up as four.
    if (c == u'\\') value += QLatin1String("\\\\");
    else if (c == u'\n') value += QLatin1String("\\n");
    else if (c == u'\t') value += QLatin1String("\\t");
    else if (c == u'\r') value += QLatin1String("\\r");
    else value += c;
  }
  return value;
}

}  // namespace

QString RenderAutostartEntry(const QString& appPath) {
  return QStringLiteral("[Desktop Entry]\n"
                        "Type=Application\n"
                        "Name=Quorvil\n"
                        "Comment=Terminal command snippets\n"
                        "Exec=") +
         ExecArgument(appPath) +
         QStringLiteral("\n"
                        "Terminal=false\n"
                        "X-GNOME-Autostart-enabled=true\n");
}

QString RenderLaunchAgent(const QString& appId, const QString& appPath) {
  QString text = QStringLiteral(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
      "<plist version=\"1.0\">\n"
      "<dict>\n"
      "\t<key>Label</key>\n"
      "\t<string>{appid}</string>\n"
      "\t<key>ProgramArguments</key>\n"
      "\t<array>\n"
      "\t\t<string>/usr/bin/open</string>\n"
      "\t\t<string>{apppath}</string>\n"
      "\t</array>\n"
      "\t<key>RunAtLoad</key>\n"
      "\t<true/>\n"
      "\t<key>KeepAlive</key>\n"
      "\t<false/>\n"
      "\t<key>LimitLoadToSessionType</key>\n"
      "\t<string>Aqua</string></dict>\n"
      "</plist>");
  text.replace(QLatin1String("{appid}"), XmlEscaped(appId));
  text.replace(QLatin1String("{apppath}"), XmlEscaped(appPath));
  return text;
}
