#pragma once
// Passwords kept out of what the program says: a database atlas's connection URI may carry one
// ("postgresql://user:secret@host/city", "...?password=secret"), and the URI names its tables
// in every message about them.

#include <QString>

namespace base {

// `text` with the password of every connection URI or keyword in it replaced by "***".
QString HidePasswords(const QString& text);

} // namespace base
