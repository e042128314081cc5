#pragma once
// The texts of the windows, looked up by section and key in the language
// catalogue, and the filling of their placeholders. Language files are
// editable by anyone, so their formats are never handed to printf: each
// %s, %d, %u or %c takes the next value as text, "%%" is "%", and missing
// values leave the placeholder empty.
#include <QString>
#include <QStringList>

namespace pictorix {
class LanguageCatalogue;
}

namespace pictorix::ui {

// The catalogue the windows read (the process's own unless replaced).
LanguageCatalogue& Catalogue();
// Replaces the catalogue (tests use their own language folders); nullptr
// returns to the process's own. The caller keeps it alive.
void UseCatalogue(LanguageCatalogue* catalogue);

QString Text(const char* section, const char* key);
// A text of the "Messages" section.
QString Message(const char* key);
QString FillFormat(const QString& format, const QStringList& values);

}  // namespace pictorix::ui
