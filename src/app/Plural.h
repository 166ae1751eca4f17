#ifndef PELMATIC_APP_PLURAL_H
#define PELMATIC_APP_PLURAL_H

#include <QString>

namespace pelmatic::app {

/// Returns "N word" with the Russian form for N: `one` (1, 21, …), `few` (2–4, 22–24, …) or `many`.
inline QString CountOf(unsigned long long n, const char* one, const char* few, const char* many)
{
    const unsigned long long tens = n % 100, units = n % 10;
    const char* word = tens >= 11 && tens <= 14 ? many : units == 1 ? one : units >= 2 && units <= 4 ? few : many;
    return QStringLiteral("%1 %2").arg(n).arg(QString::fromUtf8(word));
}

} // namespace pelmatic::app

#endif
