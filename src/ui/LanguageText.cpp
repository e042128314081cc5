/*
 * Resolves window texts through a catalogue that an atomic pointer can replace, and fills
 * printf-like formats by putting the values in, in order, as plain text.
 */
#include "ui/LanguageText.h"

#include <atomic>

#include "app/jobs/LanguageCatalogue.h"
#include "app/jobs/LanguageKeys.h"

namespace pictorix::ui {
namespace {

std::atomic<LanguageCatalogue*>& Replacement() {
  static std::atomic<LanguageCatalogue*> catalogue{nullptr};
  return catalogue;
}

}  // namespace

LanguageCatalogue& Catalogue() {
  LanguageCatalogue* replacement = Replacement().load();
  return replacement != nullptr ? *replacement : LanguageCatalogue::Instance();
}

void UseCatalogue(LanguageCatalogue* catalogue) { Replacement().store(catalogue); }

QString Text(const char* section, const char* key) {
  return QString::fromStdString(Catalogue().Text(section, key));
}

QString Message(const char* key) { return Text(language_keys::kMessages, key); }

QString FillFormat(const QString& format, const QStringList& values) {
  QString out;
  out.reserve(format.size() + 32);
  qsizetype next = 0;
  for (qsizetype i = 0; i < format.size(); ++i) {
    const QChar c = format[i];
    // A "%" at the very end is copied as it is.
    if (c != u'%' || i + 1 >= format.size()) {
      out += c;
      continue;
    }
    // Flags, width and length modifiers between "%" and the conversion are skipped.
    qsizetype j = i + 1;
    while (j < format.size() && QStringLiteral("-+ #0123456789.lhIL").contains(format[j])) ++j;
    // A format that ends inside a placeholder, such as "%5", is copied from the "%" on.
    if (j >= format.size()) {
      out += format.mid(i);
      break;
    }
    const QChar conversion = format[j];
    if (conversion == u'%') {
      out += u'%';
    } else if (QStringLiteral("sdiucxXfS").contains(conversion)) {
      if (next < values.size()) out += values[next];
      // next advances even when no value is left, so "%s %s" with the single value "a" gives "a ".
      ++next;
    } else {
      // Unknown conversions such as "%p" stay in the output unchanged.
      out += format.mid(i, j - i + 1);
    }
    i = j;
  }
  return out;
}

}  // namespace pictorix::ui
